// The configuration record: its byte form, check, validity, default, equality and pair list.
#include "apps/kt6config/core/config_record.h"
#include "apps/kt6config/core/device_config.h"
#include "framework/crc.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using KT6::CConfigRecord;

// CRC-16/XMODEM bit by bit, apart from the library's table.
uint16_t Xmodem(const uint8_t *data, size_t length)
{
  // The parameters of this CRC are a start value of 0, polynomial 0x1021, highest bit first, and
  // no final inversion.
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    // The byte enters at the top of the register, so the eight shifts below bring each of its bits
    // to 0x8000 in turn.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

// A switched-output record with three pairs, neither signed nor given a header. A pair holds its
// mode in the low byte and its ID in the high one, so 0x6303 is mode 3 with ID 0x63, which is 99.
CConfigRecord Sample()
{
  CConfigRecord record;
  record.mode = 14;
  record.id = 31;
  record.SetPairs({0x0102, 0x6303, 0x0F0E});
  record.output = 0;
  return record;
}

// Gives a copy the header and a matching check. The record is taken by value, so the caller's one
// stays unsigned. Any later change to a covered byte makes the check stale, which the cases below
// use.
CConfigRecord Signed(CConfigRecord record, uint16_t header)
{
  record.header = header;
  record.check = KT6::ComputeConfigCheck(record);
  return record;
}

TEST(ConfigRecord, TheCheckIsXmodemOverBytesFourToTheEnd)
{
  // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits. Both routines must
  // reach it before one is used to judge the other.
  const char digits[] = "123456789";
  EXPECT_EQ(aur::Crc16Update(0, digits, 9), 0x31C3);
  EXPECT_EQ(Xmodem(reinterpret_cast<const uint8_t *>(digits), 9), 0x31C3);

  CConfigRecord record = Sample();
  // The last reserved byte sits at offset 40 + 18 = 58. With it non-zero, a check that stopped one
  // byte early would differ from the 55 bytes from offset 4 to 58.
  record.reserved[18] = 0x42;
  const auto bytes = record.ToBytes();
  EXPECT_EQ(KT6::ComputeConfigCheck(record), Xmodem(bytes.data() + 4, 55));
  record.header = 1;
  const uint16_t check = KT6::ComputeConfigCheck(record);
  record.header = 0xBEEF;
  record.check = 0x1234;
  EXPECT_EQ(KT6::ComputeConfigCheck(record), check) << "header and check are not covered";
}

// Each case builds its record in a function, called in the loop below. The headers try both ends
// of the accepted range, 100 and 109, and the nearest values outside it, 99 and 110, all with a
// correct check so that only the header decides.
TEST(ConfigRecord, Validity)
{
  const struct
  {
    const char *what;
    std::function<CConfigRecord()> make;
    bool valid;
  } cases[] = {
      {"header 100", [] { return Signed(Sample(), 100); }, true},
      {"header 105", [] { return Signed(Sample(), 105); }, true},
      {"header 109", [] { return Signed(Sample(), 109); }, true},
      {"header 99", [] { return Signed(Sample(), 99); }, false},
      {"header 110", [] { return Signed(Sample(), 110); }, false},
      {"a wrong check",
       [] {
         CConfigRecord r = Signed(Sample(), 106);
         r.check ^= 0x0100;
         return r;
       },
       false},
      {"reserved bytes covered by the check",
       [] {
         CConfigRecord r = Sample();
         // Set before signing, so the check is computed over these bytes; the next case changes
         // one after signing and must fail.
         r.reserved = {1, 2, 3};
         return Signed(r, 106);
       },
       true},
      {"a reserved byte changed without the check",
       [] {
         CConfigRecord r = Signed(Sample(), 106);
         r.reserved[7] = 9;
         return r;
       },
       false},
      {"a header changed within the family after signing",
       [] {
         CConfigRecord r = Signed(Sample(), 106);
         // The check does not cover the header, so moving from 106 to 101 keeps the record valid
         // without signing it again.
         r.header = 101;
         return r;
       },
       true},
      {"the default record", [] { return KT6::DefaultConfigRecord(); }, false},
      {"the default record prepared",
       [] {
         // The default carries check 0 and is not valid as it stands; PrepareForWriting has to
         // come before it can pass.
         CConfigRecord r = KT6::DefaultConfigRecord();
         KT6::PrepareForWriting(r);
         return r;
       },
       true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(KT6::IsConfigValid(c.make()), c.valid) << c.what;

  const CConfigRecord fallback = KT6::DefaultConfigRecord();
  EXPECT_EQ(fallback.header, 106);
  EXPECT_EQ(fallback.check, 0);
  // The header is stored high byte first, so 106 appears as 0x00, 0x6A. Forty bytes are listed, up
  // to the output at offset 39; the 19 reserved ones after them are zero-initialised.
  EXPECT_EQ(fallback.ToBytes(),
            (CConfigRecord::Bytes{0x00, 0x6A, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}))
      << "any mode, any ID, no pairs, output 1, reserved 0";
}

// Two records count as the same when they configure the device alike: mode, ID, pairs in use and
// kind of output matter, while header, check, reserved bytes and unused slots do not.
TEST(ConfigRecord, Equality)
{
  // Starts from a fresh Sample each time, so a case differs from the reference only by its own
  // change.
  const auto changed = [](std::function<void(CConfigRecord &)> change) {
    CConfigRecord r = Sample();
    change(r);
    return r;
  };
  const struct
  {
    const char *what;
    CConfigRecord b;
    bool same;
  } cases[] = {
      {"a pair slot beyond the count", changed([](CConfigRecord &r) {
         // Sample uses three pairs, slots 0 to 2, so slot 5 must not influence the comparison.
         r.pairs[5] = {7, 7};
       }),
       true},
      {"the reserved bytes", changed([](CConfigRecord &r) { r.reserved[0] = 1; }), true},
      {"header and check", changed([](CConfigRecord &r) { r = Signed(r, 99); }), true},
      {"output 0 against 0xFF", changed([](CConfigRecord &r) { r.output = 0xFF; }), false},
      {"a pair in use", changed([](CConfigRecord &r) { r.pairs[2].id = 4; }), false},
      {"the pair count", changed([](CConfigRecord &r) { r.pairCount = 2; }), false},
      {"the mode", changed([](CConfigRecord &r) { r.mode = 0xFF; }), false},
      {"the ID", changed([](CConfigRecord &r) { r.id = 0xFF; }), false},
  };
  // Both functions are asked, as they must stay exact opposites.
  for (const auto &c : cases) {
    EXPECT_EQ(KT6::IsSameConfig(Sample(), c.b), c.same) << c.what;
    EXPECT_EQ(KT6::IsConfigChanged(Sample(), c.b), !c.same) << c.what;
  }
  // Any output other than 0 means the CAN bus, so 1 and 0xFF are the same configuration although
  // the bytes differ.
  CConfigRecord one = Sample(), many = Sample();
  one.output = 1;
  many.output = 0xFF;
  EXPECT_TRUE(KT6::IsSameConfig(one, many)) << "both on the CAN bus";

  CConfigRecord claims = Sample(), also = Sample();
  // The count comes from a byte and can claim more than the array holds; comparing 200 slots would
  // read past its end.
  claims.pairCount = also.pairCount = 200;
  EXPECT_TRUE(KT6::IsSameConfig(claims, also)) << "a count beyond the slots compares the 16 slots";
}

TEST(ConfigRecord, TheByteFormPutsEveryFieldAtItsOffset)
{
  // Pair i has mode i and ID 0x40 + i, for example 0x4F0F for the last. The two halves never share
  // a value, so swapped or shifted bytes show up.
  std::vector<uint16_t> sixteen;
  for (uint16_t i = 0; i < 16; ++i)
    sixteen.push_back(static_cast<uint16_t>((0x40 + i) << 8 | i));
  CConfigRecord record;
  record.header = 0x1234;
  record.check = 0xABCD;
  record.mode = 3;
  record.id = 77;
  record.SetPairs(sixteen);
  record.output = 0x77;
  for (size_t i = 0; i < record.reserved.size(); ++i)
    record.reserved[i] = static_cast<uint8_t>(0xA0 + i);
  const auto bytes = record.ToBytes();
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 0xCD);
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[5], 77);
  EXPECT_EQ(bytes[6], 16);
  // The pairs start at offset 7 and take two bytes each, mode first. Pair 15 therefore lies at 37
  // and 38, directly before the output at 39.
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(bytes[7 + 2 * i], i) << "mode of pair " << i;
    EXPECT_EQ(bytes[8 + 2 * i], 0x40 + i) << "ID of pair " << i;
  }
  EXPECT_EQ(bytes[38], 0x4F) << "the last pair ends at 38";
  EXPECT_EQ(bytes[39], 0x77) << "output untouched by the pairs";
  EXPECT_EQ(bytes[40], 0xA0);
  EXPECT_EQ(bytes[58], 0xA0 + 18);

  // Reading the bytes back and writing them again must lose nothing, reserved bytes included.
  const CConfigRecord back = CConfigRecord::FromBytes(bytes.data());
  EXPECT_EQ(back.ToBytes(), bytes);
  EXPECT_EQ(back.header, 0x1234);
  EXPECT_EQ(back.check, 0xABCD);

  // All 16 slots were filled above, so this shows that a shorter list also clears the slots it no
  // longer uses.
  record.SetPairs({0x0201});
  EXPECT_EQ(record.pairCount, 1);
  EXPECT_EQ(record.pairs[1], CConfigRecord::Pair{}) << "slots from the count on are 0";
}

TEST(DeviceConfig, PairsAreRebuiltOnlyFromAValidRecordOfAKnownDevice)
{
  KT6::CDeviceConfig config;
  config.record = Signed(Sample(), 106);
  // A leftover list, to show that RebuildPairs empties it when it cannot rebuild, instead of
  // leaving the old pairs in place.
  config.pairList = {9, 9};
  config.RebuildPairs();
  EXPECT_TRUE(config.pairList.empty()) << "no device known";

  config.valid = true;
  config.RebuildPairs();
  EXPECT_EQ(config.pairList, (std::vector<uint16_t>{0x0102, 0x6303, 0x0F0E}));

  // Changed after signing, so the check no longer matches while the device still counts as known.
  // The list filled in the step before must become empty again.
  config.record.reserved[3] = 1;
  config.RebuildPairs();
  EXPECT_TRUE(config.pairList.empty()) << "an invalid record";

  CConfigRecord claims = Sample();
  // Signed with the excessive count, so the record is valid and only the limit to the 16 slots can
  // hold the list back.
  claims.pairCount = 40;
  config.record = Signed(claims, 106);
  config.RebuildPairs();
  EXPECT_EQ(config.pairList.size(), 16u) << "never more pairs than slots";
}

} // namespace
