// A simulated VRD behind the fake gateway on loopback, reached by a VRD Tarn session whose
// location function points at it, and a main window on a thread of its own that collects the
// status texts.
#pragma once

#include "apps/vrd/core/vrd_commands.h"
#include "cdf/tests/cdf_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_tarn_bus.h"
#include "tests/support/sim_vrd_device.h"
#include "tests/support/veth_namespaces.h"
#include "ui/core/async_lambda.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace vrdtest {

using namespace std::chrono_literals;

// An image with gaps and the version tag, as srec_cat writes it, and its bytes as srec_cat
// reads them back over the whole program memory.
struct Image
{
  std::filesystem::path path;
  std::vector<uint8_t> binary;
  uint32_t sendCount = 0;
};

inline Image MakeImage(const std::filesystem::path &folder,
                       const std::string &tagged = "VRD V1.3 simulated firmware")
{
  std::filesystem::create_directories(folder);
  Image image;
  image.path = folder / "vrd.hex";
  const auto tag = folder / "tag.bin";
  std::ofstream(tag, std::ios::binary) << tagged << std::string(200, '\0');
  const std::string s = image.path.string();
  const auto made =
      aur::test::RunChild({"/usr/bin/srec_cat", tag.string(), "-binary", "-offset", "0xD100", "-generate",
                           "0xD000", "0xD080", "-random", "-generate", "0xE000", "0xE400", "-constant",
                           "0x5A", "-generate", "0xFD00", "0xFD40", "-random",
                           // A build's image ends in its termination record.
                           "-execution-start-address=0xD000", "-o", s});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  const auto back = aur::test::RunChild({"/usr/bin/srec_cat", s, "-fill", "0xFF", "0xD000", "0xFE00",
                                         "-offset", "-0xD000", "-o", "-", "-binary"});
  EXPECT_EQ(back.exitCode, 0) << back.err;
  image.binary.assign(back.out.begin(), back.out.end());
  image.sendCount = 0xFD40 - 0xD000;
  return image;
}

// The gateway simulator, started in the namespace, places the device ("vrd 1234", with a
// firmware version after it if wanted) and announces it.
inline void PlaceAndAnnounce(aur::test::CPeerProcess &simulator, const std::string &device)
{
  ASSERT_TRUE(simulator.Started());
  ASSERT_TRUE(simulator.WaitForLine("ready 47811", 10));
  ASSERT_TRUE(simulator.WriteLine("place " + device));
  ASSERT_TRUE(simulator.WaitForLine("ok", 10));
  ASSERT_TRUE(simulator.WriteLine("announce"));
  ASSERT_TRUE(simulator.WaitForLine("ok", 10));
}

inline aur::discovery::comms::CLocation DeviceLocation(const aur::test::GatewayTarget &target,
                                                       uint16_t serial)
{
  return cdftest::MakeLocation(target, "0F:" + std::to_string(serial), cdftest::DefaultTxt(),
                               VRD::comms::kServiceType);
}

// A main window that runs the session's posted closures.
class CUiThread : public cdftest::CUiThread
{
public:
  CUiThread() { cdftest::CTestMainWindow::asyncHandler = &aur::ExecuteAsyncMessage; }
};

class VrdDeviceTest : public testing::Test
{
protected:
  void SetUp() override
  {
    device =
        static_cast<aur::test::CSimVrdDevice *>(bus.Place(std::make_unique<aur::test::CSimVrdDevice>(1234)));
    ASSERT_TRUE(fake.Start());
  }

  std::unique_ptr<VRD::comms::CTarnModeSession> MakeSession(bool updating = false)
  {
    auto session = std::make_unique<VRD::comms::CTarnModeSession>(1234, updating);
    const aur::test::GatewayTarget target = fake.Target();
    session->Impl()->locate = [target] { return DeviceLocation(target, 1234); };
    return session;
  }

  // Runs the command on a read-mode session; true when it succeeded.
  bool Run(aur::cdf::ITarnModeCommand &command)
  {
    if (!session)
      session = MakeSession();
    session->Queue(&command);
    EXPECT_TRUE(command.WaitDoneFor(20s)) << command.GetName();
    return !command.IsFailed();
  }

  CUiThread ui;
  aur::test::CFakeGateway fake;
  aur::test::CSimTarnBus bus{fake};
  aur::test::CSimVrdDevice *device = nullptr;
  std::unique_ptr<VRD::comms::CTarnModeSession> session;
};

} // namespace vrdtest
