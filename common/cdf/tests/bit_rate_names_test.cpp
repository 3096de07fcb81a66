#include "cdf/bit_rate_names.h"

#include <gtest/gtest.h>

namespace {

TEST(BitRateNames, TheSixNamesComeFromTheStringTableInIndexOrder)
{
  const std::array<tstring, 6> expected = {L"1 Mbps",   L"500 Kbps", L"250 Kbps",
                                           L"125 Kbps", L"66 Kbps",  L"33 Kbps"};
  EXPECT_EQ(aur::cdf::BitRateNames(), expected);
  for (uint8_t i = 0; i < aur::cdf::kBitRateCount; ++i)
    EXPECT_EQ(aur::cdf::BitRateName(i), expected[i]);
  EXPECT_EQ(aur::cdf::BitRateName(6), L"");
  EXPECT_EQ(aur::cdf::BitRateName(255), L"");
}

} // namespace
