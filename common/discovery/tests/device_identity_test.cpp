/*
 * Checks how announced names of the form type:serial:text are split into a hexadecimal type byte
 * and a 16-bit serial, how they turn into display text, and which type ids have a name. One table
 * sends every name through both parsers and the formatter, so a name the formatter returns
 * unchanged still shows what the parsers read from it. The remaining tests walk all 256 ids and
 * try a name of 200,005 characters.
 */
#include "discovery/device_identity.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct NameCase
{
  const char *name;
  uint8_t type;
  uint16_t serial;
  const char *display;
};

// Numbers keep their low bits while the display keeps the serial's digits as announced: 10B gives
// type 0x0B, and 70000 gives serial 70000 - 65536 = 4464. With fewer than two colons the name is
// displayed unchanged.
const NameCase kNames[] = {
    {"0B:1234:Workshop", 0x0B, 1234, "Hesk #1234 Workshop"},
    {"0B:1234:Workshop #2", 0x0B, 1234, "Hesk #1234 Workshop"},
    {"0B:1234:Workshop:3", 0x0B, 1234, "Hesk #1234 Workshop"},
    {"0B:1234:", 0x0B, 1234, "Hesk #1234"},
    {"0B::Workshop", 0x0B, 0, "Hesk Workshop"},
    {"0B:1234", 0x0B, 1234, "0B:1234"},
    {"06:7:x", 0x06, 7, "Unknown device #7 x"},
    {"1F:2:x", 31, 2, "Coppa #2 x"},
    {"1f:2:x", 31, 2, "Coppa #2 x"},
    {"10B:5:x", 0x0B, 5, "Hesk #5 x"},
    {"0F:70000:bench", 0x0F, 4464, "VRD #70000 bench"},
    {"0F:0042:lab", 0x0F, 42, "VRD #0042 lab"},
    {"2F:9:bay 4   ", 47, 9, "Qorv #9 bay 4"},
    {"31:1:end", 0x31, 1, "GlintoN Display Module #1 end"},
    {"32:1:past", 0x32, 1, "Unknown device #1 past"},
    {"1a2b", 0x2B, 1, "1a2b"},
    {"42", 0x42, 42, "42"},
    {"zz:5:x", 0, 5, "zz:5:x"},
    {"", 0, 0, ""},
    {"0B:-3:neg", 0x0B, 65533, "0B:-3:neg"},
    {"123456789ABCDEF0123:1:long", 0xFF, 1, "Hobra #1 long"},
};

TEST(DeviceIdentity, ParsesAndFormatsAnnouncedNames)
{
  for (const NameCase &c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(aur::ParseDeviceType(c.name), c.type);
    EXPECT_EQ(aur::ParseDeviceSerial(c.name), c.serial);
    EXPECT_EQ(aur::FormatDeviceName(c.name), c.display);
  }
}

TEST(DeviceIdentity, TableHasEveryRowAndNothingElse)
{
  EXPECT_EQ(aur::GetDeviceTypeName(0), "Dalvo");
  EXPECT_EQ(aur::GetDeviceTypeName(5), "Jastro");
  EXPECT_EQ(aur::GetDeviceTypeName(6), "Unknown device");
  EXPECT_EQ(aur::GetDeviceTypeName(11), "Hesk");
  EXPECT_EQ(aur::GetDeviceTypeName(15), "VRD");
  EXPECT_EQ(aur::GetDeviceTypeName(29), "VRD_C");
  EXPECT_EQ(aur::GetDeviceTypeName(45), "Lorpi Display Module");
  EXPECT_EQ(aur::GetDeviceTypeName(46), "Mivan");
  EXPECT_EQ(aur::GetDeviceTypeName(47), "Qorv");
  EXPECT_EQ(aur::GetDeviceTypeName(49), "GlintoN Display Module");
  EXPECT_EQ(aur::GetDeviceTypeName(50), "Unknown device");
  EXPECT_EQ(aur::GetDeviceTypeName(255), "Unknown device");
  int known = 0;
  for (int id = 0; id < 256; ++id)
    known += aur::GetDeviceTypeName(static_cast<uint8_t>(id)) != "Unknown device";
  // Ids 0 to 49 are 50 values, less the gap at 6.
  EXPECT_EQ(known, 49);
}

} // namespace

TEST(DeviceIdentity, OverlongNameIsReturnedUnchangedWithoutFailing)
{
  const std::string name = "0B:1:" + std::string(200000, 'a');
  EXPECT_EQ(aur::FormatDeviceName(name), name);
  EXPECT_EQ(aur::ParseDeviceType(name), 0x0B);
  EXPECT_EQ(aur::ParseDeviceSerial(name), 1);
}
