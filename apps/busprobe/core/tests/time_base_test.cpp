/*
 * Drives CTimeBase with a hand-moved host clock and made-up device timestamps, so each expected
 * time is exact. The cases cover the first record, device spacing, a clock wrap and drift on both
 * sides of the limit; a last one runs on the system clock and can check the first time only by
 * range.
 */
#include "apps/busprobe/core/time_base.h"

#include <gtest/gtest.h>

namespace {

using aur::CAN::CTimeBase;

can_msg At(uint32_t deviceTime)
{
  can_msg record{};
  record.id = 0x40000000;
  record.timestamp = deviceTime;
  return record;
}

class TimeBase : public testing::Test
{
protected:
  int64_t host = 1000000000;
  // The lambda reads host at each call, so a test moves time by adding to it.
  CTimeBase base{[this] { return host; }};
};

TEST_F(TimeBase, TheFirstRecordGetsTheHostTimeSinceResetAndLaterOnesTheDeviceSpacing)
{
  base.Reset();
  host += 1234;
  EXPECT_EQ(base.Convert(At(5000000)), 1234);
  host += 7;
  EXPECT_EQ(base.Convert(At(5000250)), 1234 + 250) << "device steps, not host steps";
  host += 90000;
  EXPECT_EQ(base.Convert(At(5000500)), 1234 + 500);

  // The next capture starts again from its own Reset.
  host += 5000000;
  base.Reset();
  host += 10;
  EXPECT_EQ(base.Convert(At(77)), 10);
}

TEST_F(TimeBase, AWrapOfTheDeviceClockFallsOntoTheHostTime)
{
  base.Reset();
  host += 1000;
  const int64_t before = base.Convert(At(4294967000u));
  EXPECT_EQ(before, 1000);
  // The device clock counts 296 us up to 2^32 and 200 more after it, which makes the same 496.
  host += 496;
  const int64_t after = base.Convert(At(200));
  EXPECT_EQ(after, 1496) << "the host time, not a jump back by 2^32 us";
  host += 100;
  EXPECT_EQ(base.Convert(At(300)), 1596) << "device steps again after the correction";
}

TEST_F(TimeBase, DriftIsCorrectedOnlyBeyond100Milliseconds)
{
  base.Reset();
  host += 500;
  EXPECT_EQ(base.Convert(At(0)), 500);
  // The device clock falls behind: after 1 s of host time it has counted 100 ms less.
  host += 1000000;
  EXPECT_EQ(base.Convert(At(900000)), 500 + 900000) << "a gap of exactly 100,000 us stays";
  // The gap is now 100,001 us and goes into the offset in full, so the same device time yields a
  // later result.
  host += 1;
  EXPECT_EQ(base.Convert(At(900000)), 500 + 1000001) << "one more microsecond is pulled onto the host";
  // And ahead: 150 ms ahead of the host is pulled back too.
  host += 1000;
  EXPECT_EQ(base.Convert(At(900000 + 1000 + 150000)), 500 + 1001001);
}

TEST(TimeBaseClock, TheSystemClockGivesTheElapsedTimeOfTheFirstRecord)
{
  CTimeBase base;
  base.Reset();
  const int64_t first = base.Convert(At(123));
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 1000000);
  EXPECT_EQ(base.Convert(At(123 + 250)), first + 250);
}

} // namespace
