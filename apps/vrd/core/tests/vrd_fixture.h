// A simulated VRD behind the fake gateway on loopback, reached by a VRD Tarn session whose
// location function points at it, and a main window on a thread of its own that collects the
// status texts.
#pragma once

#include "apps/vrd/core/vrd_commands.h"
#include "cdf/tests/cdf_fixture.h"
#include "tests/support/sim_tarn_bus.h"
#include "tests/support/sim_vrd_device.h"

#include <gtest/gtest.h>
#include <memory>

namespace vrdtest {

using namespace std::chrono_literals;

inline aur::discovery::comms::CLocation DeviceLocation(const aur::test::GatewayTarget &target,
                                                       uint16_t serial)
{
  return cdftest::MakeLocation(target, "0F:" + std::to_string(serial), cdftest::DefaultTxt(),
                               VRD::comms::kServiceType);
}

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

  cdftest::CUiThread ui;
  aur::test::CFakeGateway fake;
  aur::test::CSimTarnBus bus{fake};
  aur::test::CSimVrdDevice *device = nullptr;
  std::unique_ptr<VRD::comms::CTarnModeSession> session;
};

} // namespace vrdtest
