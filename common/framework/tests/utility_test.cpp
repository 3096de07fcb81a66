// The small building blocks: number texts, printf into strings, string objects and whole-file
// byte buffers.
#include "framework/aur_string.h"
#include "framework/byte_buffer.h"
#include "framework/number_text.h"
#include "framework/printf_text.h"
#include "framework/text.h"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

TEST(DoubleToString, Table)
{
  const struct
  {
    // digits counts significant digits: 123456789 with 3 gives 123000000, or 1.23E+08 when an
    // exponent is allowed. Allowing one does not force it, as 5 stays "5". Trailing zeros are not
    // added, and negative zero loses its sign.
    double value;
    int digits;
    bool exponent;
    const char *text;
  } cases[] = {
      {1234.5, 6, false, "1234.5"},
      {1200, 3, false, "1200"},
      {0.05, 3, false, "0.05"},
      {-2.5, 4, false, "-2.5"},
      {0, 3, false, "0"},
      {0, 1, false, "0.0"},
      {-0.0, 3, false, "0"},
      {-0.0, 1, true, "0.0"},
      {0.00000015, 6, true, "1.5E-07"},
      {123456789, 3, true, "1.23E+08"},
      {5, 1, true, "5"},
      {123456789, 3, false, "123000000"},
      {0.126, 2, false, "0.13"},
      {99.96, 3, false, "100"},
      {-1e-5, 2, true, "-1E-05"},
      {1e100, 3, true, "1E+100"},
      {2.0 / 3.0, 5, true, "6.6667E-01"}, // five digits after the point
      {2.0 / 3.0, 5, false, "0.66667"},
      {1.0 / 3.0, 30, false, "?"}, // more than 28 digits in the fixed form
      {1e70, 3, false, "?"},       // would not fit the text
      {1.5, 0, false, "2"},        // fewer than one digit counts as one
  };
  for (const auto &c : cases)
    EXPECT_EQ(aur::DoubleToString(c.value, c.digits, c.exponent), c.text) << c.value << " / " << c.digits;
  EXPECT_EQ(aur::DoubleToString(std::numeric_limits<double>::infinity(), 3, true), "?");
  EXPECT_EQ(aur::DoubleToString(std::nan(""), 3, false), "?");
}

// Replacing just the decimal point of the classic locale frees the test from needing a comma
// locale installed.
struct CommaPoint : std::numpunct<char>
{
  char do_decimal_point() const override { return ','; }
};

TEST(DoubleToString, UsesTheGlobalLocaleDecimalPoint)
{
  // The new locale takes over the facet by reference counting and deletes it, so the test does
  // not. The call returns the former global locale, which is put back at the end.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  EXPECT_EQ(aur::DoubleToString(1234.5, 6, false), "1234,5");
  EXPECT_EQ(aur::DoubleToString(0.00000015, 6, true), "1,5E-07");
  std::locale::global(previous);
}

TEST(Doubles, AbsAndNearlyEqual)
{
  EXPECT_EQ(aur::Abs(-2.5), 2.5);
  EXPECT_EQ(aur::Abs(2.5), 2.5);
  EXPECT_TRUE(std::signbit(aur::Abs(0.0))); // not greater than 0: the sign bit flips
  EXPECT_FALSE(std::signbit(aur::Abs(-0.0)));
  // The limit is 0.000001 and the order of the arguments does not matter: a gap of 0.0000005 is
  // near, 0.000002 is not.
  EXPECT_TRUE(aur::NearlyEqual(1.0, 1.0000005));
  EXPECT_FALSE(aur::NearlyEqual(1.0, 1.000002));
  EXPECT_TRUE(aur::NearlyEqual(1.0000005, 1.0));
  EXPECT_FALSE(aur::NearlyEqual(0.0, 0.000001)); // strictly below
}

TEST(SPrintf, FormatsWithWindowsConventions)
{
  EXPECT_EQ(aur::SPrintf(L"%s%03d", L"x", 7), L"x007");
  // In a wide format %s takes wide text and %S narrow text, as on Windows; standard C reads %s as
  // narrow there.
  EXPECT_EQ(aur::SPrintf(L"%S-%ld", "narrow", 42), L"narrow-42");
  EXPECT_EQ(aur::SPrintf("%s%03d", "x", 7), "x007");
  EXPECT_EQ(aur::SPrintf("%08X", 0xBEEFu), "0000BEEF");
  EXPECT_EQ(aur::SPrintf(L"%.2f", 2.376), L"2.38");
  EXPECT_EQ(aur::SPrintf(L"100%%"), L"100%");
  EXPECT_EQ(aur::SPrintf(L""), L"");
}

TEST(SPrintf, AnOverlongResultGivesTheFormat)
{
  const aur::tstring wide(5000, L'w');
  EXPECT_EQ(aur::SPrintf(L"<%s>", wide.c_str()), L"<%s>");
  const std::string narrow(4095, 'n');
  EXPECT_EQ(aur::SPrintf("%s", narrow.c_str()), narrow); // 4095 still fits
  // 4095 characters and a terminator fill 4096. The exclamation mark is one too many, so the
  // format comes back unexpanded.
  EXPECT_EQ(aur::SPrintf("%s!", narrow.c_str()), "%s!");
}

TEST(AurString, HandsTextAcrossAndReleasesItself)
{
  IAurString *text = new CAurString(L"Aurik");
  EXPECT_STREQ(text->GetText(), L"Aurik");
  text->Release();
  IAurString *empty = new CAurString();
  EXPECT_STREQ(empty->GetText(), L"");
  empty->Release();
}

// Gives each test a new directory of its own and removes it afterwards, so file names used in
// different tests cannot collide.
class ByteBuffer : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "aur-bytes-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs writable text, and m_root is set
    // only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override
  {
    std::error_code ignored;
    // The overload with an error code keeps a failed clean-up from throwing.
    fs::remove_all(m_root, ignored);
  }
  aur::tstring W(const char *name) const { return aur::Utf8ToWideString((m_root / name).string()); }

  fs::path m_root;
};

TEST_F(ByteBuffer, SaveAndLoadRoundTrip)
{
  aur::CByteBuffer out;
  // 7 is odd, so the low byte of i * 7 takes all 256 values before it repeats, and zero bytes and
  // 0xFF go through the file too.
  for (int i = 0; i < 100000; ++i)
    out.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_TRUE(out.Save(W("data.bin")));
  EXPECT_EQ(fs::file_size(m_root / "data.bin"), out.size());

  // The old bytes show that Load replaces the content and does not append.
  aur::CByteBuffer in{1, 2, 3};
  ASSERT_TRUE(in.Load(W("data.bin"), 0, FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_EQ(in, out);

  // Saving again replaces the old content entirely.
  aur::CByteBuffer shorter{9, 8, 7};
  ASSERT_TRUE(shorter.Save(W("data.bin")));
  ASSERT_TRUE(in.Load(W("data.bin"), 0, FILE_SHARE_READ));
  EXPECT_EQ(in, shorter);
}

TEST_F(ByteBuffer, EmptyFilesAndLimits)
{
  aur::CByteBuffer empty;
  ASSERT_TRUE(empty.Save(W("empty")));
  EXPECT_TRUE(fs::exists(m_root / "empty"));
  EXPECT_EQ(fs::file_size(m_root / "empty"), 0u);
  aur::CByteBuffer loaded{5};
  EXPECT_TRUE(loaded.Load(W("empty"), 0, FILE_SHARE_READ));
  EXPECT_TRUE(loaded.empty());

  aur::CByteBuffer hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i)
    hundred[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(hundred.Save(W("hundred")));
  aur::CByteBuffer first;
  // A count other than 0 caps what is read, while 0 takes the whole file.
  ASSERT_TRUE(first.Load(W("hundred"), 10, FILE_SHARE_READ));
  EXPECT_EQ(first, aur::CByteBuffer(hundred.begin(), hundred.begin() + 10));

  aur::CByteBuffer kept{1, 2};
  EXPECT_FALSE(kept.Load(W("missing"), 0, FILE_SHARE_READ));
  // A file that cannot be opened leaves the buffer's content as it was.
  EXPECT_EQ(kept, (aur::CByteBuffer{1, 2}));
  EXPECT_FALSE(hundred.Save(W("no/such/folder")));
}

TEST_F(ByteBuffer, LoadFromAnOpenHandleReadsFromItsPosition)
{
  std::ofstream(m_root / "f", std::ios::binary) << "0123456789";
  HANDLE file =
      CreateFileW(W("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  aur::CByteBuffer buffer;
  // Each load goes on where the last one stopped, so two loads of 4 leave the position at 8. The
  // load with 0 then wants 10 bytes, the size of the file, and finds only 2.
  ASSERT_TRUE(buffer.Load(file, 4));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123");
  ASSERT_TRUE(buffer.Load(file, 4));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "4567");
  // The count is the file's size, so from the middle the read falls short.
  EXPECT_FALSE(buffer.Load(file, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_TRUE(CloseHandle(file)); // still open after the loads
}

TEST_F(ByteBuffer, AShortWriteFailsAndLeavesNoPartialFile)
{
  // The file-size limit cuts the write short after 1000 bytes, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored because its default action ends the process. Ignored, it lets the write
  // fail with an error that Save can report.
  struct rlimit previous;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct rlimit limit = previous;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // limit again.
  limit.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const aur::CByteBuffer buffer(5000, 0xAA);
  const bool saved = buffer.Save(W("big"));
  // The error is taken at once, before later calls can change it. The limit is lifted before the
  // checks, so it cannot cut short what the test runner writes.
  const DWORD error = GetLastError();
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_FALSE(fs::exists(m_root / "big"));
}

TEST(ByteBufferDevices, SaveFailsOnAFullFileSystem)
{
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full here";
  aur::CByteBuffer buffer(4096, 0x55);
  // Linux fails writes to /dev/full with ENOSPC, which has to arrive here as ERROR_DISK_FULL.
  EXPECT_FALSE(buffer.Save(L"/dev/full"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_TRUE(fs::exists("/dev/full")); // a device is never removed
  aur::CByteBuffer empty;
  EXPECT_TRUE(empty.Save(L"/dev/full")); // nothing to write, nothing fails
}

} // namespace
