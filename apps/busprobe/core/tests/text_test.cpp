/*
 * Pins the exact text of times, identifiers, lengths and data bytes, and how a raw record is
 * copied into a CMsg. The table tests feed edge values such as the ends of the int64_t range and
 * identifier words of neither frame format. One test switches the process-wide locale and has to
 * put it back, since the other time checks expect a point.
 */
#include "apps/busprobe/core/can_text.h"

#include <gtest/gtest.h>
#include <locale>

namespace {

using namespace aur::CAN;

CMsg Msg(uint32_t id)
{
  CMsg msg;
  msg.id = id;
  return msg;
}

TEST(TextForms, FixedPointTimes)
{
  // The width counts integer digits and leaves out the sign: -7 with 2 decimals and width 3 is 000
  // and 07 behind a minus. INT64_MIN is listed because its magnitude does not fit int64_t, so a
  // plain negation would overflow.
  const struct
  {
    int64_t value;
    uint8_t decimals, width;
    const wchar_t *text;
  } cases[] = {
      {1234567, 6, 0, L"1.234567"},
      {5, 6, 0, L"0.000005"},
      {-5, 6, 0, L"-0.000005"},
      {-1234567, 6, 0, L"-1.234567"},
      {0, 6, 0, L"0.000000"},
      {42, 0, 0, L"42"},
      {42, 0, 4, L"0042"},
      {-7, 2, 3, L"-000.07"},
      {4294967296, 6, 0, L"4294.967296"},
      {INT64_MIN, 6, 0, L"-9223372036854.775808"},
      {INT64_MAX, 6, 0, L"9223372036854.775807"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(aur::FormatFixed(c.value, c.decimals, c.width), c.text) << c.value;
  EXPECT_EQ(FormatTime(1234567), L"1.234567");
}

TEST(TextForms, TheOnScreenTimeFollowsTheLocalesSeparator)
{
  std::locale german;
  // The constructor throws for a locale the system does not have. FAIL then leaves the test before
  // the global locale is touched.
  try {
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error &) {
    FAIL() << "the locale de_DE.UTF-8 is missing: run scripts/setup";
  }
  const std::locale before = std::locale::global(german);
  // EXPECT rather than ASSERT, so that a mismatch still reaches the line that restores the locale.
  EXPECT_EQ(FormatTime(1234567), L"1,234567");
  EXPECT_EQ(aur::FormatFixed(-5, 6, 0), L"-0,000005");
  std::locale::global(before);
  EXPECT_EQ(FormatTime(1234567), L"1.234567");
}

TEST(TextForms, IdentifiersByFrameFormat)
{
  const struct
  {
    uint32_t id;
    const wchar_t *text;
  } cases[] = {
      {aur::gw::StandardIdWord(0x123), L"123"},
      {aur::gw::StandardIdWord(0), L"0"},
      {aur::gw::StandardIdWord(0x7FF), L"7FF"},
      {aur::gw::ExtendedIdWord(0x18FEF100), L"18FEF100x"},
      {aur::gw::ExtendedIdWord(0x100), L"00000100x"},
      {aur::gw::ExtendedIdWord(0x1FFFFFFF), L"1FFFFFFFx"},
      // Neither format: bits 28-0 as they are, without the marker.
      {0x00000ABC, L"ABC"},
      {0xC0000ABC, L"ABC"},
      {0xFFFFFFFF, L"1FFFFFFF"},
      {0, L"0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatId(Msg(c.id)), c.text) << std::hex << c.id;
}

TEST(TextForms, LengthAndData)
{
  const uint8_t bytes[8] = {0x01, 0xA2, 0xFF, 0x00, 0x10, 0x20, 0x30, 0x4F};
  EXPECT_EQ(FormatLength(0), L"0");
  EXPECT_EQ(FormatLength(8), L"8");
  EXPECT_EQ(FormatData(3, bytes, L' '), L"01 A2 FF");
  EXPECT_EQ(FormatData(0, bytes, L' '), L"");
  EXPECT_EQ(FormatData(1, bytes, L'-'), L"01");
  EXPECT_EQ(FormatData(8, bytes, L' '), L"01 A2 FF 00 10 20 30 4F");
  // A length of 12 prints the eight bytes a frame can hold and reads no further.
  EXPECT_EQ(FormatData(12, bytes, L':'), L"01:A2:FF:00:10:20:30:4F");
}

TEST(Msg, ALengthBytePastEightKeepsEightBytes)
{
  can_msg record{};
  record.id = aur::gw::StandardIdWord(0x55);
  for (uint8_t i = 0; i < 8; ++i)
    record.data[i] = static_cast<uint8_t>(0x11 * (i + 1));
  record.length = 12;
  const CMsg msg(record, -3);
  EXPECT_EQ(msg.length, 8);
  EXPECT_EQ(msg.id, record.id);
  EXPECT_EQ(msg.time, -3);
  EXPECT_EQ(FormatData(msg.length, msg.data, L' '), L"11 22 33 44 55 66 77 88");

  // Byte 2 of the record still holds 0x33 from the loop, so a zero in the copy shows that copying
  // stopped at the length.
  record.length = 2;
  const CMsg shorter(record, 0);
  EXPECT_EQ(shorter.length, 2);
  EXPECT_EQ(shorter.data[2], 0) << "bytes past the length are not copied";
}

} // namespace
