// The gateway simulator program with an Ostrel and a KT6 on its CAN bus, placed by its
// command-line options, read by the programs' commands on real small-device sessions.
#include "apps/kt6config/core/device_commands.h"
#include "apps/ostrel/core/device_commands.h"
#include "cdf/mode_sessions.h"
#include "tests/support/fixed_location.h"
#include "tests/support/sim_process.h"
#include "tests/support/small_device_bench.h"
#include "tests/support/veth_namespaces.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A loopback port free a moment ago.
uint16_t FreePort()
{
  // The probe lives until the return and then gives the port up, so the simulator can bind it; 0
  // means that the probe did not start.
  aur::test::CFakeGateway probe;
  return probe.Start() ? probe.Target().port : 0;
}

template <class Command>
std::vector<aur::test::SeenError> RunOn(aur::cdf::CSmallDeviceModeSession &session,
                                        aur::test::CGiveUpHandler &handler, Command &command)
{
  // Queue returns before the command has run, so the errors are taken after the wait; 30 s keeps a
  // silent device from hanging the test.
  session.Queue(&command);
  EXPECT_TRUE(command.WaitDoneFor(std::chrono::seconds(30)));
  return handler.Take();
}

TEST(GatewaySimulator, PlacesAnOstrelAndAKT6OnItsBus)
{
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  // The KT6 is given its base address in the option, the Ostrel none; the sessions below reach
  // them at 0x4E4 and 0xE8.
  aur::test::CPeerProcess simulator("", {aur::test::GatewaySimPath(), "--small", "ostrel", "--small",
                                         "kt6@0x4E4", "::1", std::to_string(port)});
  ASSERT_TRUE(simulator.Started());
  // The line tells that the simulator has its port; a session opened earlier could find nobody
  // there.
  ASSERT_TRUE(simulator.WaitForLine("ready " + std::to_string(port), 10));

  aur::test::GatewayTarget target;
  // With the last byte set to 1 the address is ::1, the one the simulator was started with.
  target.address[15] = 1;
  target.port = port;
  const auto location = aur::test::MakeFixedLocation(target, "0B::Simulated gateway");
  // The session owns the handler, so the plain pointer handed out is taken before the move and is
  // good as long as the session lives.
  const auto session = [&location](uint16_t base, aur::test::CGiveUpHandler *&handler) {
    auto owned = std::make_unique<aur::test::CGiveUpHandler>();
    handler = owned.get();
    auto made = std::make_unique<aur::cdf::CSmallDeviceModeSession>(
        std::move(owned), aur::cstring("0B::Simulated gateway"), 0, base, 3000, 0, false);
    // Replaces the search for the gateway by name with the fixed location.
    made->Impl()->locate = [location] { return location; };
    return made;
  };

  aur::test::CGiveUpHandler *ostrelErrors = nullptr, *kt6Errors = nullptr;
  auto ostrel = session(0xE8, ostrelErrors);
  auto kt6 = session(0x4E4, kt6Errors);
  uint16_t ostrelVersion = 0, kt6Version = 0;
  OT::CStatusRecord status;
  // A value the device does not report, so the 0 expected below must have been read.
  status.FlashState = 9;
  OT::cmd::CGetVersion getOstrelVersion(&ostrelVersion);
  OT::cmd::CGetStatus getStatus(&status);
  KT6::cmd::CGetVersion getKT6Version(&kt6Version);
  EXPECT_TRUE(RunOn(*ostrel, *ostrelErrors, getOstrelVersion).empty());
  EXPECT_TRUE(RunOn(*ostrel, *ostrelErrors, getStatus).empty());
  EXPECT_TRUE(RunOn(*kt6, *kt6Errors, getKT6Version).empty());
  EXPECT_EQ(ostrelVersion, 12);
  EXPECT_EQ(status.FlashState, 0);
  EXPECT_EQ(kt6Version, 0x0203);
  // The sessions close before the simulator is asked to finish and to exit with 0.
  ostrel.reset();
  kt6.reset();
  EXPECT_EQ(simulator.Finish(10), 0);
}

} // namespace
