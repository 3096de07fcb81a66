// Runs from a folder without the simulated library, or beside the one that lacks
// FT_SetEventNotification: both must be refused.
#include "usb/ftdi.h"
#include "usb/manager.h"

#include <gtest/gtest.h>

TEST(FtdiLoad, IsRefusedWithoutACompleteLibrary)
{
  EXPECT_FALSE(USB::FTDI::Load());
  EXPECT_FALSE(USB::FTDI::IsLoaded());
  EXPECT_EQ(USB::FTDI::OpenByLocation(1), nullptr);
  EXPECT_EQ(Hesk::Manager::CreateManager(nullptr, 1), nullptr) << "no manager without the library";
}

#ifdef FTDI_LIBRARY_BESIDE
#include <windows.h>

TEST(FtdiLoad, TheLibraryBesideLacksOnlyTheEventNotification)
{
  HMODULE module = LoadLibraryW(L"ftd2xx.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "FT_W32_CancelIo"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "FT_SetEventNotification"), nullptr);
  FreeLibrary(module);
}
#endif
