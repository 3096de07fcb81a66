/*
 * Tests the S-record loader through CVRDFirmwareLoader and a small adapter subclass. Images made
 * by srec_cat or put together record by record go through Load, Read and GetVersion, from files
 * and from streams. The load tests then compare the result code, the region's bytes and its lowest
 * and highest addresses; the version tests compare the extracted text and check that a failed
 * search leaves the caller's string alone. VrdImage pairs a loader with its region, so that each
 * image is loaded into fresh memory.
 */
#include "srec_fixture.h"
#include "tasks/vrd_firmware_loader.h"

#include <chrono>
#include <cstring>
#include <future>
#include <sstream>
#include <sys/stat.h>

using namespace srec_test;

namespace {

// Both ends are inclusive, which makes a region of 0x2E00 bytes; VrdRegionsAndFreeing checks these
// bounds against the loader's own region.
constexpr uint32_t kVrdStart = 0xD000;
constexpr uint32_t kVrdEnd = 0xFDFF;

// The adapter's variant of the loader, as findery builds it: S2 images held in memory.
class CAdapterLoader : public CFirmwareLoader
{
public:
  // Both arguments must spell the same tag: 48 is H, 20 the space and 56 the V.
  CAdapterLoader() : CFirmwareLoader("4865736B2056", "Hesk V") {}
  const char *GetFileName() override { return "hesk.mot"; }
  void AddRegions(CMemoryRegion **regions, int *count) override
  {
    // A window mask of 0 turns address translation off, so the region answers for just these image
    // addresses.
    regions[(*count)++] = new CMemoryRegion(0x0C0000, 0x0FBFFF, 0, 0, 0, 0);
  }
};

struct VrdImage
{
  CVRDFirmwareLoader loader;
  Regions regions;
  // The region is added at construction, so Region() is valid before anything is loaded.
  VrdImage() { loader.AddRegions(regions.entries, &regions.count); }
  int LoadText(const std::string &text)
  {
    std::istringstream stream(text);
    return loader.Load(stream, regions.entries, regions.count);
  }
  CMemoryRegion &Region() { return regions[0]; }
};

// --- srec_cat images ------------------------------------------------------------------------

struct SrecVariant
{
  const char *name;
  // Bytes per address: 2, 3 or 4 select S1, S2 or S3 data records, so the record type is one less
  // than this.
  int addressLength;
  bool crlf;
  int blockSize;
  // GoogleTest prints a parameter through PrintTo; without it a failure would show the struct's
  // raw bytes.
  friend void PrintTo(const SrecVariant &v, std::ostream *os) { *os << v.name; }
};

class SrecCatImage : public testing::TestWithParam<SrecVariant>
{
};

// SrecImage's rendering of the same text, one byte for each region address, is the yardstick. The
// loader must arrive at the same bytes from a file and from a stream.
TEST_P(SrecCatImage, LoadsTheBytesSrecCatReads)
{
  const SrecVariant &v = GetParam();
  // Random data with gaps, reaching both ends of the region.
  std::vector<std::string> args{"-generate",
                                "0xD000",
                                "0xD7F3",
                                "-random",
                                "-generate",
                                "0xE123",
                                "0xF000",
                                "-random",
                                "-generate",
                                "0xFD00",
                                "0xFE00",
                                "-random",
                                "-execution-start-address=0xD000",
                                "-o",
                                "-",
                                "-address-length=" + std::to_string(v.addressLength),
                                "-obs=" + std::to_string(v.blockSize)};
  if (v.crlf)
    args.push_back("-crlf");
  const std::string text = SrecCat(args);
  // These checks make sure that srec_cat honoured the options, so that a variant cannot pass on
  // the wrong line ends or record type. The type is read from the second line, past the header
  // record: an address length of 3 must show S2 there.
  ASSERT_NE(text.find(v.crlf ? "\r\n" : "\n"), std::string::npos);
  ASSERT_EQ(v.crlf, text.find('\r') != std::string::npos);
  ASSERT_EQ(text.substr(text.find('\n') + 1, 2), "S" + std::to_string(v.addressLength - 1));
  const std::string expected = SrecImage(text, kVrdStart, kVrdEnd);
  ASSERT_EQ(expected.size(), kVrdEnd - kVrdStart + 1u);

  const std::filesystem::path path = WriteScratch(std::string(v.name) + ".hex", text);
  VrdImage fromFile;
  ASSERT_EQ(fromFile.loader.Load(tstring(path.wstring()), fromFile.regions.entries, fromFile.regions.count),
            0);
  EXPECT_TRUE(fromFile.regions.Bytes(0) == expected);
  EXPECT_EQ(fromFile.Region().GetLowest(), kVrdStart);
  // srec_cat leaves out the upper bound of a generated range, so 0xFD00 to 0xFE00 fills up to
  // 0xFDFF, the region's last address.
  EXPECT_EQ(fromFile.Region().GetHighest(), kVrdEnd);
  // The gaps between the three ranges count as well, since a send count runs from the lowest to
  // the highest address.
  EXPECT_EQ(fromFile.Region().GetSendCount(), kVrdEnd - kVrdStart + 1);
  EXPECT_EQ(fromFile.Region().GetFirstData(), fromFile.Region().GetData());

  VrdImage fromMemory;
  ASSERT_EQ(fromMemory.LoadText(text), 0);
  EXPECT_TRUE(fromMemory.regions.Bytes(0) == expected);
}

// Each address length runs with both kinds of line end. A block size of 250 with 4-byte addresses
// gives the largest byte count a record can state: 4 + 250 + 1 for the checksum is 255. The lambda
// names the cases.
INSTANTIATE_TEST_SUITE_P(
    Variants, SrecCatImage,
    testing::Values(SrecVariant{"s1_crlf", 2, true, 16}, SrecVariant{"s1_lf", 2, false, 250},
                    SrecVariant{"s2_crlf", 3, true, 250}, SrecVariant{"s2_lf", 3, false, 32},
                    SrecVariant{"s3_crlf", 4, true, 64}, SrecVariant{"s3_lf", 4, false, 250}),
    [](const testing::TestParamInfo<SrecVariant> &info) { return info.param.name; });

TEST(FirmwareLoader, AdapterImageInMemoryUsesS2Records)
{
  // These addresses need more than 16 bits, hence three address bytes. The second range stops at
  // 0x0FBFFF, so both ends of the region are reached and a loader that cut addresses to 16 bits
  // would fail.
  const std::string text =
      SrecCat({"-generate", "0x0C0000", "0x0C1234", "-random", "-generate", "0x0FB000", "0x0FC000", "-random",
               "-execution-start-address=0x0C0000", "-o", "-", "-address-length=3", "-crlf"});
  const std::string expected = SrecImage(text, 0x0C0000, 0x0FBFFF);
  CAdapterLoader loader;
  Regions regions;
  loader.AddRegions(regions.entries, &regions.count);
  std::istringstream stream(text);
  ASSERT_EQ(loader.Load(stream, regions.entries, regions.count), 0);
  EXPECT_TRUE(regions.Bytes(0) == expected);
  EXPECT_EQ(regions[0].GetFirstAddress(), 0x0C0000u);
  EXPECT_EQ(regions[0].GetLastAddress(), 0x0FBFFFu);
}

// --- record rules ---------------------------------------------------------------------------

TEST(FirmwareLoader, HeaderDataAndEndRecords)
{
  VrdImage image;
  // The S0 and S5 records must pass without storing anything: the lowest address below comes from
  // the first S1 record, not from their address fields.
  const std::string text = Join({Record(0, 0, {'h', 'd', 'r'}), Record(1, 0xD010, {1, 2, 3, 4}),
                                 Record(5, 0x0002, {}), Record(1, 0xD100, {5, 6}), Record(9, 0xD000, {})});
  ASSERT_EQ(image.LoadText(text), 0);
  EXPECT_EQ(image.Region().GetLowest(), 0xD010u);
  // The last data record starts at 0xD100 and holds two bytes, so the highest address is the
  // second one's.
  EXPECT_EQ(image.Region().GetHighest(), 0xD101u);
  EXPECT_EQ(image.Region().GetSendCount(), 0xD101u - 0xD010u + 1);
  EXPECT_EQ(image.Region().GetUsedSize(), 0xD101u - 0xD010u + 1);
  const uint8_t *data = image.Region().GetData();
  EXPECT_EQ(image.Region().GetFirstData(), data + 0x10);
  // Bytes that no record covers must read 0xFF after a load, although a new region's buffer starts
  // as zeros. The two bytes next to the record also show that nothing was written one place off.
  EXPECT_EQ(data[0x0F], 0xFF);
  EXPECT_EQ(data[0x10], 1);
  EXPECT_EQ(data[0x13], 4);
  EXPECT_EQ(data[0x14], 0xFF);
  EXPECT_EQ(data[0x100], 5);
  EXPECT_EQ(data[0x101], 6);
  EXPECT_EQ(data[kVrdEnd - kVrdStart], 0xFF);
}

TEST(FirmwareLoader, SpellingsTheReaderAccepts)
{
  VrdImage image;
  // Lower-case digits, spaces before numbers, LF-only line ends and a last line without one.
  std::string lower = Record(1, 0xD000, {0xAB, 0xCD});
  // This turns the leading S into s as well, so the reader has to take the record mark in either
  // case.
  for (char &c : lower)
    c = static_cast<char>(std::tolower(c));
  // The checksum is the inverted low byte of the sum over count, address and data: 05 + D0 + 02 +
  // EF + 01 is 0x1C7, and 0xC7 inverted is 0x38.
  const std::string spaced = "S1 05 D002  EF 01 " + Hex(~(5 + 0xD0 + 0x02 + 0xEF + 0x01) & 0xFF, 2);
  const std::string text =
      lower + "\n" + spaced + "\n" + Record(1, 0xD000, {0x11}) + "\n" + Record(9, 0xD000, {});
  ASSERT_EQ(image.LoadText(text), 0);
  const uint8_t *data = image.Region().GetData();
  // The later record for the same address wins.
  EXPECT_EQ(data[0], 0x11);
  // The later record holds one byte, so its neighbour keeps the value from the first record.
  EXPECT_EQ(data[1], 0xCD);
  EXPECT_EQ(data[2], 0xEF);
  EXPECT_EQ(data[3], 0x01);
  // Going back to 0xD000 must not pull the highest address down again.
  EXPECT_EQ(image.Region().GetHighest(), 0xD003u);
}

struct Corruption
{
  const char *name;
  // The line under test, without a line end; Join puts it among the sound records.
  std::string bad;
  int result;
  friend void PrintTo(const Corruption &c, std::ostream *os) { *os << c.name; }
};

class CorruptImage : public testing::TestWithParam<Corruption>
{
};

TEST_P(CorruptImage, StopsWithItsCodeAndKeepsEarlierBytes)
{
  const Corruption &c = GetParam();
  VrdImage image;
  // The bad line stands between two sound data records: the first must be kept, and the second
  // must not be reached.
  const std::string text = Join({Record(0, 0, {}), Record(1, 0xD000, {0x12, 0x34}), c.bad,
                                 Record(1, 0xD010, {0x56}), Record(9, 0, {})});
  EXPECT_EQ(image.LoadText(text), c.result);
  const uint8_t *data = image.Region().GetData();
  EXPECT_EQ(data[0], 0x12);
  EXPECT_EQ(data[1], 0x34);
  // Nothing after the bad line, and nothing of the refused record, was stored.
  EXPECT_EQ(data[0x10], 0xFF);
  EXPECT_EQ(image.Region().GetLowest(), 0xD000u);
  EXPECT_EQ(image.Region().GetHighest(), 0xD001u);
  // Checks the rest of the region byte by byte, so a refused record that was stored in part would
  // show wherever it landed.
  for (uint32_t a = 2; a < image.Region().GetSize(); ++a)
    ASSERT_EQ(data[a], 0xFF) << std::hex << a;
}

// The same record with its checksum byte one higher.
std::string OffByOne(const std::string &line)
{
  const uint32_t checksum = static_cast<uint32_t>(std::stoul(line.substr(line.size() - 2), nullptr, 16));
  // The mask turns 0xFF into 00, so the line keeps exactly two checksum digits.
  return line.substr(0, line.size() - 2) + Hex((checksum + 1) & 0xFF, 2);
}

// Code 4 is a checksum error, 5 a short record and 6 no matching region. Most bad lines keep a
// valid checksum so that a later check has to refuse them: in S106D020010206 the bytes 06, D0, 20,
// 01, 02 and 06 add up to 0xFF. The low 16 bits of 0x01D020 lie inside the region, so cutting the
// address would wrongly accept it. Three bytes from 0xFDFE would end at 0xFE00, one past the
// region, and eight from 0xFFFFFFFE would wrap round to 5 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptImage,
    testing::Values(Corruption{"checksum_off_by_one", OffByOne(Record(1, 0xD020, {9, 9})), 4},
                    Corruption{"bad_checksum_in_header", OffByOne(Record(0, 0, {'x'})), 4},
                    Corruption{"blank_line", "", 4}, Corruption{"ten_characters", Record(1, 0xD020, {}), 5},
                    // The count announces more bytes than the line holds (the checksum still adds up).
                    Corruption{"count_beyond_line", Record(1, 0xD020, {1, 2, 3}, 0x20), 5},
                    // Count 6: three data bytes and a checksum, of which the line holds only the bytes.
                    Corruption{"missing_checksum", "S106D020010206", 5},
                    Corruption{"no_data_bytes", Record(2, 0xD020, {}), 5},
                    // Count and address alone add up; not short by the length rule, but with no data.
                    Corruption{"twelve_character_s3", "S3050000D02A", 5},
                    // The count leaves the line's last data byte out; the checksum over the line
                    // still adds up.
                    Corruption{"count_short_of_line", Record(1, 0xD020, {1, 2}, 0x04), 5},
                    // Record types are decimal digits.
                    Corruption{"type_a", "SA" + Record(1, 0xD020, {1}).substr(2), 5},
                    Corruption{"type_not_a_digit", "S:" + Record(1, 0xD020, {1}).substr(2), 5},
                    Corruption{"below_region", Record(1, 0xC000, {1}), 6},
                    Corruption{"above_region", Record(2, 0x01D020, {1}), 6},
                    Corruption{"runs_past_region_end", Record(1, 0xFDFE, {1, 2, 3}), 6},
                    Corruption{"runs_past_address_space", Record(3, 0xFFFFFFFE, std::vector<uint8_t>(8, 7)),
                               6}),
    [](const testing::TestParamInfo<Corruption> &info) { return info.param.name; });

TEST(FirmwareLoader, ImageWithoutDataIsAnError)
{
  EXPECT_EQ(CFirmwareLoader::GetErrorText(CFirmwareLoader::kNoData),
            L"The HEX file holds no data for the device");
  {
    VrdImage image;
    // Empty text lacks both data and an end record; the missing data is what gets reported.
    EXPECT_EQ(image.LoadText(""), CFirmwareLoader::kNoData);
    EXPECT_EQ(image.regions.Bytes(0), std::string(image.Region().GetSize(), '\xFF'));
    EXPECT_EQ(image.Region().GetSendCount(), 0u);
    EXPECT_EQ(image.Region().GetUsedSize(), 0u);
    // With no record stored the lowest address stays 0xFFFFFFFF, so an offset taken from it would
    // point far outside the buffer.
    EXPECT_EQ(image.Region().GetFirstData(), image.Region().GetData());
  }
  {
    VrdImage image;
    EXPECT_EQ(image.LoadText(Join({Record(0, 0, {'x'}), Record(9, 0xD000, {})})), CFirmwareLoader::kNoData);
  }
  VrdImage image;
  const std::filesystem::path path = WriteScratch("empty.hex", "");
  // An empty regular file can be opened, so the result is the same as for empty text and not
  // kCannotOpen.
  EXPECT_EQ(image.loader.Load(tstring(path.wstring()), image.regions.entries, image.regions.count),
            CFirmwareLoader::kNoData);
}

TEST(FirmwareLoader, AnImageCutShortIsRefusedWhereverItWasCut)
{
  EXPECT_EQ(CFirmwareLoader::GetErrorText(CFirmwareLoader::kNoEndRecord),
            L"The HEX file has no end record: it is incomplete");
  // srec_cat's image of the whole region, in S1, S2 and S3 records with their end records.
  for (const char *length : {"-address-length=2", "-address-length=3", "-address-length=4"}) {
    SCOPED_TRACE(length);
    const std::string text = SrecCat(
        {"-generate", "0xD000", "0xFDFF", "-random", "-execution-start-address=0xD000", "-o", "-", length});
    VrdImage whole;
    ASSERT_EQ(whole.LoadText(text), 0);
    // Finds the line break before the last record, so endRecord + 1 is where that record begins.
    const size_t endRecord = text.rfind("\nS");
    ASSERT_NE(endRecord, std::string::npos);
    ASSERT_TRUE(text.compare(endRecord + 1, 2, "S7") == 0 || text.compare(endRecord + 1, 2, "S8") == 0 ||
                text.compare(endRecord + 1, 2, "S9") == 0);
    // Cut on a record boundary: every record that is there is sound, the end is missing.
    const size_t half = text.find('\n', text.size() / 2);
    // Both pieces keep their final line break. The first loses just the end record, the second
    // about half of the image, and both must give the same code from a stream and from a file.
    for (const std::string &cut : {text.substr(0, endRecord + 1), text.substr(0, half + 1)}) {
      VrdImage image;
      EXPECT_EQ(image.LoadText(cut), CFirmwareLoader::kNoEndRecord);
      const std::filesystem::path path = WriteScratch("cut.hex", cut);
      EXPECT_EQ(image.loader.Load(tstring(path.wstring()), image.regions.entries, image.regions.count),
                CFirmwareLoader::kNoEndRecord);
    }
  }
  // The end record ends the image: a line after it is not read.
  VrdImage image;
  EXPECT_EQ(image.LoadText(Join({Record(1, 0xD000, {1}), Record(9, 0xD000, {}), "junk"})), 0);
}

TEST(FirmwareLoader, AFifoOrAFolderIsRefusedAtOnce)
{
  const std::filesystem::path fifo = ScratchFolder() / "fifo.hex";
  // A FIFO left by an earlier run would make mkfifo fail because the name exists.
  std::filesystem::remove(fifo);
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Nothing ever writes to it: a reader that waited for a writer would not come back.
  auto load = std::async(std::launch::async, [&] {
    VrdImage image;
    cstring version;
    // GetVersion opens the path itself, so it is put to the FIFO as well as Load.
    const bool found = image.loader.GetVersion(tstring(fifo.wstring()), version, false);
    return std::make_pair(
        image.loader.Load(tstring(fifo.wstring()), image.regions.entries, image.regions.count), found);
  });
  // The load runs on a thread of its own so that this one can time it. The lambda refers to the
  // local path, which stays valid because the future is destroyed first and its destructor waits
  // for the thread.
  ASSERT_EQ(load.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the load waited on the FIFO";
  const auto [result, found] = load.get();
  EXPECT_EQ(result, CFirmwareLoader::kCannotOpen);
  EXPECT_FALSE(found);
  std::filesystem::remove(fifo);
}

TEST(FirmwareLoader, UnreadableSourceLeavesRegionsAlone)
{
  VrdImage image;
  // 0x5A differs from both the zeros of a new buffer and the 0xFF of a load, so any touch of the
  // region shows. Each failure below must therefore come before the region is filled.
  std::memset(image.Region().GetData(), 0x5A, image.Region().GetSize());
  EXPECT_EQ(image.loader.Load(L"/nonexistent/vrd.hex", image.regions.entries, image.regions.count), 3);
  // Opening a folder for reading can succeed, so the refusal has to come from it being no regular
  // file.
  EXPECT_EQ(image.loader.Load(tstring(ScratchFolder().wstring()), image.regions.entries, image.regions.count),
            3);
  std::istringstream failed(Record(1, 0xD000, {1}));
  // The text itself is sound; only the stream's state tells Read that it cannot be used.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(image.loader.Read(failed, image.regions.entries, image.regions.count), 3);
  EXPECT_EQ(image.regions.Bytes(0), std::string(image.Region().GetSize(), '\x5A'));
}

TEST(FirmwareLoader, SwapBytesAfterReadingAlsoOnError)
{
  for (const bool fail : {false, true}) {
    VrdImage image;
    // With the flag set, each pair of bytes changes places after reading: 1 2 3 4 becomes 2 1 4 3.
    // In the second round the record at 0xC000 ends the load with code 6, and the bytes already
    // stored must be swapped all the same.
    image.Region().SetSwapBytes(true);
    std::vector<std::string> lines{Record(1, 0xD000, {1, 2, 3, 4})};
    if (fail)
      lines.push_back(Record(1, 0xC000, {1}));
    lines.push_back(Record(9, 0xD000, {}));
    EXPECT_EQ(image.LoadText(Join(lines)), fail ? 6 : 0);
    const uint8_t *data = image.Region().GetData();
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[1], 1);
    EXPECT_EQ(data[2], 4);
    EXPECT_EQ(data[3], 3);
  }
}

TEST(FirmwareLoader, WindowedRegionsAndArrayOrder)
{
  CVRDFirmwareLoader loader;
  Regions regions;
  // Image addresses 0x12xxxx reach the first region's 0x0000-0x0FFF; the device sees 0x80xxxx.
  regions.Add(0x0000, 0x0FFF, 0xFF0000, 0x120000, 0x800000, 0x00FFFF);
  // The second region also covers all of the third, so the order in the array decides which of
  // them gets a record.
  regions.Add(0x0000, 0xFFFF);
  regions.Add(0x2000, 0x2FFF);
  // 0x120010 masked with 0xFF0000 equals the window match, and the address mask reduces it to
  // 0x0010. 0x0020 is outside the window but lies in the first region as it stands. 0x2000 misses
  // the first region and goes to the second, ahead of the third.
  std::istringstream text(Join({Record(2, 0x120010, {0xAA, 0xBB}), Record(1, 0x0020, {0xCC}),
                                Record(1, 0x2000, {0xDD}), Record(8, 0x120010, {})}));
  ASSERT_EQ(loader.Load(text, regions.entries, regions.count), 0);
  EXPECT_TRUE(regions[0].Contains(0x120FFF));
  // Outside the window the address is compared unreduced, and 0x130010 is far above 0x0FFF.
  EXPECT_FALSE(regions[0].Contains(0x130010));
  EXPECT_EQ(regions[0].GetData()[0x10], 0xAA);
  EXPECT_EQ(regions[0].GetData()[0x20], 0xCC);
  // The lowest stored address 0x0010 with the device bits OR-ed in. The count below is 0x20 - 0x10
  // + 1 = 0x11, the same with or without those bits.
  EXPECT_EQ(regions[0].GetFirstAddress(), 0x800010u);
  EXPECT_EQ(regions[0].GetLastAddress(), 0x800020u);
  EXPECT_EQ(regions[0].GetSendCount(), 0x11u);
  EXPECT_EQ(regions[1].GetData()[0x2000], 0xDD);
  // A region no record reached.
  EXPECT_EQ(regions[2].GetSendCount(), 0u);
  EXPECT_EQ(regions[2].GetFirstData(), regions[2].GetData());
  uint32_t address = 0x12ABCD;
  regions[0].Translate(address);
  EXPECT_EQ(address, 0xABCDu);
  // An address outside the window must come back unchanged.
  address = 0x13ABCD;
  regions[0].Translate(address);
  EXPECT_EQ(address, 0x13ABCDu);
}

TEST(FirmwareLoader, VrdRegionsAndFreeing)
{
  CVRDFirmwareLoader loader;
  EXPECT_STREQ(loader.GetFileName(), "vrd.hex");
  CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;
  // One entry is taken beforehand, so the loader has to append at index 1 and leave index 0 alone.
  regions[0] = new CMemoryRegion(0, 0xFF, 0, 0, 0, 0);
  count = 1;
  loader.AddRegions(regions, &count);
  ASSERT_EQ(count, 2);
  const CMemoryRegion &vrd = *regions[1];
  EXPECT_EQ(vrd.GetStart(), 0xD000u);
  EXPECT_EQ(vrd.GetEnd(), 0xFDFFu);
  EXPECT_EQ(vrd.GetSize(), 0x2E00u);
  EXPECT_EQ(vrd.GetWindowMask() | vrd.GetWindowMatch() | vrd.GetDeviceBits() | vrd.GetAddressMask(), 0u);
  // The lowest address starts above the highest, which is how IsUsed knows that no record has
  // arrived.
  EXPECT_EQ(vrd.GetLowest(), 0xFFFFFFFFu);
  EXPECT_EQ(vrd.GetHighest(), 0u);
  // The loop ends only if each call raises the count. The further call after it meets a full array
  // and must neither write nor count past kMaxRegions.
  while (count < CFirmwareLoader::kMaxRegions)
    loader.AddRegions(regions, &count);
  loader.AddRegions(regions, &count);
  EXPECT_EQ(count, CFirmwareLoader::kMaxRegions);
  CFirmwareLoader::FreeRegions(regions, count);
  // FreeRegions must also clear the entries, so that no pointer to a deleted region stays in the
  // caller's array.
  for (CMemoryRegion *r : regions)
    EXPECT_EQ(r, nullptr);
}

TEST(FirmwareLoader, ErrorTexts)
{
  // The last two codes have no text of their own here and fall back to the general one; 0xFFFFFFFF
  // is what -1 becomes as unsigned.
  const std::pair<unsigned, const wchar_t *> table[] = {
      {0, L"Success"},
      {1, L"An error has occurred while sending the firmware to the device"},
      {2, L"No memory regions have been specified for the selected device"},
      {3, L"Could not open the HEX file"},
      {4, L"Checksum error in HEX file"},
      {5, L"Short record in HEX file"},
      {6, L"There is a record in the HEX file that does not match any of the device's regions"},
      {7, L"Unable to put the device into loader"},
      {8,
       L"BootLoader in the device is too old, the bootloader needs to be upgraded before the firmware can be "
       L"upgraded."},
      {9, L"An error has occurred while sending the firmware to the device"},
      {0xFFFFFFFF, L"An error has occurred while sending the firmware to the device"},
  };
  for (const auto &[code, text] : table)
    EXPECT_EQ(CFirmwareLoader::GetErrorText(code), text) << code;
}

TEST(FirmwareLoader, ParseHexAndChecksum)
{
  struct Case
  {
    const char *text;
    int digits;
    uint32_t value;
    // How far the position moves, skipped spaces included: two spaces and two digits give 4.
    size_t consumed;
  };
  // Reading stops at the digit limit, after eight digits even when nine are asked for, or at the
  // first character that is no hexadecimal digit: 7G gives 7 after one character. Where no digit
  // is found the value is 0 and the position stays.
  const Case cases[] = {
      {"1A2B", 2, 0x1A, 2}, {"  ff", 2, 0xFF, 4}, {"123456789", 9, 0x12345678, 8}, {"7G", 2, 0x7, 1},
      {"xyz", 2, 0, 0},     {"", 4, 0, 0},        {"abcdef", 6, 0xABCDEF, 6},
  };
  for (const Case &c : cases) {
    const char *p = c.text;
    EXPECT_EQ(CFirmwareLoader::ParseHex(p, c.digits), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
  }
  EXPECT_TRUE(CFirmwareLoader::IsChecksumValid("S1130000285F245F2212226A000424290008237C2A"));
  // The bytes after the type add up to a low byte of 0xFF: 03 + 00 + 03 + F9. With F8 they come to
  // 0xFE, and a line without any bytes cannot pass.
  EXPECT_TRUE(CFirmwareLoader::IsChecksumValid("S5030003F9"));
  EXPECT_FALSE(CFirmwareLoader::IsChecksumValid("S5030003F8"));
  EXPECT_FALSE(CFirmwareLoader::IsChecksumValid("S5"));
  EXPECT_FALSE(CFirmwareLoader::IsChecksumValid(""));
}

// --- version --------------------------------------------------------------------------------

// A 0x2E00-byte image with text at the given offset, written by srec_cat in records of
// blockSize bytes.
std::string ImageWith(const std::string &text, size_t offset, int blockSize = 16)
{
  std::string image(kVrdEnd - kVrdStart + 1, '\0');
  // The filler runs from @ to V and starts over, so it holds no space and no zero byte and cannot
  // form a tag by accident.
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>(0x40 + i % 23);
  // Overwrites as many bytes as the text is long, so the image keeps its size and offsets near its
  // end stay exact.
  image.replace(offset, text.size(), text);
  const std::filesystem::path bin = WriteScratch("image.bin", image);
  return SrecCat({bin.string(), "-binary", "-offset", "0xD000", "-execution-start-address=0xD000", "-o", "-",
                  "-address-length=2", "-obs=" + std::to_string(blockSize), "-crlf"});
}

bool VersionOf(const std::string &srec, cstring &version, bool raw = false)
{
  // No regions are added: the version is found in the records themselves, without loading the
  // image.
  CVRDFirmwareLoader loader;
  const std::filesystem::path path = WriteScratch("vrd.hex", srec);
  return loader.GetVersion(tstring(path.wstring()), version, raw);
}

TEST(FirmwareVersion, FoundAfterTheTag)
{
  cstring version;
  ASSERT_TRUE(VersionOf(ImageWith("VRD V1.05 build", 0x400), version));
  EXPECT_EQ(version, "1.05");
  // Here the tag starts in the middle of other text and need not follow a break.
  ASSERT_TRUE(VersionOf(ImageWith("xxVRD V2.10 ", 0x1000), version));
  EXPECT_EQ(version, "2.10");
  // Split across two records of 16 bytes.
  ASSERT_TRUE(VersionOf(ImageWith("VRD V3.4 ", 0x200 + 13), version));
  // Offset 0x20D is 13 bytes into a record, so VRD ends one record and the rest of the tag begins
  // the next.
  EXPECT_EQ(version, "3.4");
  ASSERT_TRUE(VersionOf(ImageWith("VRD V ", 0x20), version));
  EXPECT_EQ(version, "");
  ASSERT_TRUE(VersionOf(ImageWith(std::string("VRD V1.05 raw\0tail", 18), 0x300), version, true));
  // The explicit length of 18 keeps the zero byte and the tail in the image. Raw mode passes over
  // the space and ends at the zero byte.
  EXPECT_EQ(version, "1.05 raw");
  // Records of the longest kind srec_cat writes.
  ASSERT_TRUE(VersionOf(ImageWith("VRD V7.77 ", 0x1234, 250), version));
  EXPECT_EQ(version, "7.77");
}

TEST(FirmwareVersion, NotFound)
{
  cstring version = "unchanged";
  const size_t size = kVrdEnd - kVrdStart + 1;
  // Within the last 100 bytes of the image.
  EXPECT_FALSE(VersionOf(ImageWith("VRD V1.05 ", size - 100), version));
  // Counted from its first byte, this tag has 60 bytes left before the end of the image; the one
  // above has exactly 100, which is still too few.
  EXPECT_FALSE(VersionOf(ImageWith("VRD V1.05 ", size - 60), version));
  EXPECT_FALSE(VersionOf(ImageWith("no tag here", 0x100), version));
  // None of the failed searches may have touched the caller's string.
  EXPECT_EQ(version, "unchanged");
  // 101 bytes after the tag's start are enough.
  EXPECT_TRUE(VersionOf(ImageWith("VRD V1.05 ", size - 101), version));
  // The scan ends at the first bad record.
  std::string broken = ImageWith("VRD V1.05 ", 0x1000);
  // The bytes 03, 00, 00 and FF add up to 0x102, whose low byte is not 0xFF, so the checksum
  // fails. The line goes in after the first one, well ahead of the record with the tag.
  broken.insert(broken.find("\r\n") + 2, "S1030000FF\r\n");
  EXPECT_FALSE(VersionOf(broken, version));
  CVRDFirmwareLoader loader;
  EXPECT_FALSE(loader.GetVersion(L"/nonexistent/vrd.hex", version, false));
}

TEST(FirmwareVersion, AdapterTagInMemoryWithLowerCaseDigits)
{
  std::string image(0x400, '\x01');
  // The tag and version take 11 characters, the closing space included, and leave far more than
  // 100 bytes behind them.
  image.replace(0x80, 11, "Hesk V2.26 ");
  const std::filesystem::path bin = WriteScratch("hesk.bin", image);
  std::string text = SrecCat({bin.string(), "-binary", "-offset", "0x0C0000",
                              "-execution-start-address=0x0C0000", "-o", "-", "-address-length=3"});
  CAdapterLoader loader;
  cstring version;
  std::istringstream upper(text);
  ASSERT_TRUE(loader.GetVersion(upper, version, false));
  EXPECT_EQ(version, "2.26");
  // Lower case changes the spelling of the digits but not the bytes: 6B in the tag becomes 6b, so
  // the search has to ignore case.
  for (char &c : text)
    c = static_cast<char>(std::tolower(c));
  std::istringstream lower(text);
  // Emptied so that the result of the first search cannot satisfy the second check.
  version.clear();
  ASSERT_TRUE(loader.GetVersion(lower, version, false));
  EXPECT_EQ(version, "2.26");
}

TEST(FirmwareVersion, ExtractFromCollectedText)
{
  CVRDFirmwareLoader loader;
  cstring version;
  // ExtractVersion works on hexadecimal text: 56 52 44 20 56 is the tag, 31 2E 30 35 reads 1.05,
  // and the byte 20 ends it, so the 41 is left out.
  EXPECT_TRUE(loader.ExtractVersion("00"
                                    "5652442056"
                                    "312E3035"
                                    "20"
                                    "41",
                                    version, false));
  EXPECT_EQ(version, "1.05");
  // A "20" that straddles two bytes is no space: 0x32 0x03 0x20.
  EXPECT_TRUE(loader.ExtractVersion("5652442056"
                                    "3203"
                                    "3220"
                                    "41",
                                    version, false));
  // The bytes after the tag are 32 03 32 20 41, so the search for a space must step by whole
  // bytes. The literal is in two parts because \x032 would be read as one escape.
  EXPECT_EQ(version, "2\x03"
                     "2");
  // Without a space the version runs to the end of the digits, whereas a tag with nothing after
  // it, as below, is not found.
  EXPECT_TRUE(loader.ExtractVersion("5652442056"
                                    "3132",
                                    version, false));
  EXPECT_EQ(version, "12");
  EXPECT_FALSE(loader.ExtractVersion("5652442056", version, false));
  EXPECT_FALSE(loader.ExtractVersion("41424344", version, false));
  EXPECT_TRUE(loader.ExtractVersion("5652442056"
                                    "31203200"
                                    "33",
                                    version, true));
  // Raw mode keeps the space, and the byte 00 ends the text before the 33.
  EXPECT_EQ(version, "1 2");

  // The plain-text form matches the tag in either case too.
  EXPECT_TRUE(loader.ExtractVersionText("image vrd v1.05 built", version, false));
  EXPECT_EQ(version, "1.05");
  EXPECT_TRUE(loader.ExtractVersionText("VRD V  ", version, false));
  EXPECT_EQ(version, "");
  // Unlike the hexadecimal form, this one needs the closing space unless raw is set, when the rest
  // of the text is taken.
  EXPECT_FALSE(loader.ExtractVersionText("VRD V1.05", version, false));
  EXPECT_TRUE(loader.ExtractVersionText("VRD V1.05", version, true));
  EXPECT_EQ(version, "1.05");
  EXPECT_FALSE(loader.ExtractVersionText("VRD", version, true));
}

} // namespace
