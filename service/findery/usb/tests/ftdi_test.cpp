// FTDI access against the simulated D2XX library beside the test program.
#include "gw/traffic_log.h"
#include "usb_fixture.h"

#include <fstream>
#include <future>
#include <sstream>

using USB::FTDI::DeviceInfo;

// Drives the device list, the handles and the traffic log through simulated adapters. A test plugs
// its adapters into the simulator, then either refreshes the list and reads it by index or opens
// an adapter directly by its location, without refreshing first. Reads that are meant to block run
// on a second thread, so that the test can close or unplug underneath them. A handle's life ends
// with Close and then Release.
class FtdiTest : public UsbFixture
{
};

TEST_F(FtdiTest, ListsOnlyHeskAdaptersWithTheirOpenedFlag)
{
  auto foreign = Adapter(0x100);
  foreign.deviceId = 0x04036001;
  ftdi_sim::Plug(foreign);
  ftdi_sim::Plug(Adapter(0x200));
  auto held = Adapter(0x300);
  held.openedElsewhere = true;
  held.description = "held";
  ftdi_sim::Plug(held);

  ASSERT_EQ(USB::FTDI::RefreshDeviceList(), 0);
  ASSERT_EQ(USB::FTDI::GetDeviceCount(), 2u);
  DeviceInfo info;
  // Indexes count accepted adapters only. The foreign one shares 0x0403 but not 0xDCD8 and takes
  // no place, so index 0 is location 0x200 although it was plugged second.
  ASSERT_EQ(USB::FTDI::GetDeviceInfo(0, info), 0);
  EXPECT_EQ(info.locationId, 0x200u);
  EXPECT_EQ(info.deviceId, 0x0403DCD8u);
  EXPECT_FALSE(info.opened);
  EXPECT_EQ(info.description, "Hesk USB-CAN 512");
  ASSERT_EQ(USB::FTDI::GetDeviceInfo(1, info), 0);
  EXPECT_EQ(info.locationId, 0x300u);
  EXPECT_TRUE(info.opened);
  EXPECT_EQ(info.description, "held");

  DeviceInfo untouched;
  untouched.locationId = 77;
  // Index 2 is one past the end of a list of two. The 77 set beforehand shows that the failure
  // leaves the caller's structure alone.
  EXPECT_EQ(USB::FTDI::GetDeviceInfo(2, untouched), -6);
  EXPECT_EQ(untouched.locationId, 77u);
  EXPECT_EQ(USB::FTDI::OpenByLocation(0x300), nullptr);

  USB::IHandle *handle = USB::FTDI::OpenByLocation(0x200);
  ASSERT_NE(handle, nullptr);
  // The opened flag is looked at after a new refresh, and a handle of this process counts as much
  // as one held elsewhere.
  ASSERT_EQ(USB::FTDI::RefreshDeviceList(), 0);
  ASSERT_EQ(USB::FTDI::GetDeviceInfo(0, info), 0);
  EXPECT_TRUE(info.opened);
  handle->Close();
  handle->Release();

  ftdi_sim::Unplug(0x200);
  ftdi_sim::Unplug(0x300);
  ASSERT_EQ(USB::FTDI::RefreshDeviceList(), 0);
  EXPECT_EQ(USB::FTDI::GetDeviceCount(), 0u);
}

TEST_F(FtdiTest, FailingEnumerationGivesTheNegatedStatus)
{
  ftdi_sim::Plug(Adapter(0x200));
  ASSERT_EQ(USB::FTDI::RefreshDeviceList(), 0);
  // The two statuses fail with different results: 4 as the first argument leaves the old entry in
  // the list, 2 as the second leaves the list empty.
  ftdi_sim::SetListStatus(4, 0);
  EXPECT_EQ(USB::FTDI::RefreshDeviceList(), -4);
  EXPECT_EQ(USB::FTDI::GetDeviceCount(), 1u) << "the list keeps its content";
  ftdi_sim::SetListStatus(0, 2);
  EXPECT_EQ(USB::FTDI::RefreshDeviceList(), -2);
  EXPECT_EQ(USB::FTDI::GetDeviceCount(), 0u);
}

TEST_F(FtdiTest, CloseDuringABlockedReadFailsTheRead)
{
  ftdi_sim::Plug(Adapter(0x200));
  USB::IHandle *handle = USB::FTDI::OpenByLocation(0x200);
  ASSERT_NE(handle, nullptr);
  auto read = std::async(std::launch::async, [handle] {
    uint8_t buffer[8];
    return handle->Read(buffer, sizeof buffer);
  });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  auto closed = std::async(std::launch::async, [handle] { handle->Close(); });
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(read.get(), -1);
  uint8_t byte = 0;
  // Between Close and Release the object still exists, so a transfer may be tried and has to
  // report -1.
  EXPECT_EQ(handle->Write(&byte, 1), -1);
  handle->Release();
}

TEST_F(FtdiTest, ZeroByteCompletionAndUnplugFailTransfers)
{
  ftdi_sim::Plug(Adapter(0x200));
  USB::IHandle *handle = USB::FTDI::OpenByLocation(0x200);
  ASSERT_NE(handle, nullptr);
  uint8_t buffer[4];
  // Asking for no bytes succeeds with 0, unlike a request for 4 bytes that completes with none.
  EXPECT_EQ(handle->Read(buffer, 0), 0);
  ftdi_sim::Inject(0x200, ftdi_sim::Fault::ZeroCompletion);
  EXPECT_EQ(handle->Read(buffer, 4), -1) << "a completion without bytes must not spin";
  auto read = std::async(std::launch::async, [&] { return handle->Read(buffer, 4); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ftdi_sim::Unplug(0x200);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(read.get(), -1);
  handle->Close();
  handle->Release();
}

// The traffic log is one per process, so one test sees it absent and then made.
TEST_F(FtdiTest, TrafficIsLoggedOnlyForHandlesMadeWhileLoggingIsOn)
{
  ftdi_sim::Plug(Adapter(0x200));
  const uint8_t sent[] = {0x5A, 0x01, 0x02};
  USB::IHandle *quiet = USB::FTDI::OpenByLocation(0x200);
  ASSERT_NE(quiet, nullptr);
  ASSERT_EQ(quiet->Write(sent, sizeof sent), 3);
  quiet->Close();
  quiet->Release();
  // Opening and writing with the preference off must not create the log.
  EXPECT_EQ(aur::gw::CTrafficLog::Get(), nullptr);

  // Set before the open, because the handle takes up logging when it is made.
  m_prefs->SetInt("findery.HeskLoggingEnabled", 1);
  USB::IHandle *logged = USB::FTDI::OpenByLocation(0x200);
  ASSERT_NE(logged, nullptr);
  ASSERT_EQ(logged->Write(sent, sizeof sent), 3);
  logged->Close();
  logged->Release();
  m_prefs->SetInt("findery.HeskLoggingEnabled", 0);
  aur::gw::CTrafficLog *log = aur::gw::CTrafficLog::Get();
  ASSERT_NE(log, nullptr);
  const std::string path = log->GetPath();
  EXPECT_NE(path.find("Aurik.Hesk_"), std::string::npos) << path;
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("(w): 5A 01 02 ") != std::string::npos;
  })) << path;
}
