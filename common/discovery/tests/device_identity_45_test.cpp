// The table as the programs that carry it only up to id 45 link it.
#include "discovery/device_identity.h"

#include <gtest/gtest.h>

TEST(DeviceIdentityShortTable, EndsAtId45)
{
  EXPECT_EQ(aur::GetDeviceTypeName(45), "Lorpi Display Module");
  EXPECT_EQ(aur::GetDeviceTypeName(11), "Hesk");
  for (int id = 46; id <= 49; ++id)
    EXPECT_EQ(aur::GetDeviceTypeName(static_cast<uint8_t>(id)), "Unknown device") << id;
  EXPECT_EQ(aur::FormatDeviceName("2F:9:bay"), "Unknown device #9 bay");
}
