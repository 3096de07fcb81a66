/*
 * Checks that the bit rate names stay the program's own while a language library is loaded and
 * after it is freed, and that the six come back in index order.
 */
#include "cdf/bit_rate_names.h"
#include "framework/string_resource.h"

#include <gtest/gtest.h>

namespace {

// First in the file, so that the table is loaded while the language library is held.
TEST(BitRateNames, ALanguageLibraryLeavesTheProgramsOwnNames)
{
  ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
  EXPECT_EQ(aur::LoadString(10714), L"Kommunikation fehlgeschlagen: {0}.")
      << "the library's texts are in use";
  EXPECT_EQ(aur::LoadString(10682), L"1 MBit/s");
  // The library words 10682 differently, so this name cannot have come from its texts.
  EXPECT_EQ(aur::cdf::BitRateName(0), L"1 Mbps");
  EXPECT_EQ(aur::cdf::BitRateName(2), L"250 Kbps");
  aur::FreeLanguageModule();
  EXPECT_EQ(aur::cdf::BitRateName(0), L"1 Mbps");
}

TEST(BitRateNames, TheSixNamesComeFromTheStringTableInIndexOrder)
{
  const std::array<tstring, 6> expected = {L"1 Mbps",   L"500 Kbps", L"250 Kbps",
                                           L"125 Kbps", L"66 Kbps",  L"33 Kbps"};
  EXPECT_EQ(aur::cdf::BitRateNames(), expected);
  for (uint8_t i = 0; i < aur::cdf::kBitRateCount; ++i)
    EXPECT_EQ(aur::cdf::BitRateName(i), expected[i]);
  // Valid indexes end at 5, so 6 and 255 must both give an empty string.
  EXPECT_EQ(aur::cdf::BitRateName(6), L"");
  EXPECT_EQ(aur::cdf::BitRateName(255), L"");
}

} // namespace
