// A session finds its gateway through the real session-side discovery: a python-zeroconf peer
// announces the fake gateway in the far one of two test namespaces.
#include "cdf/command.h"
#include "cdf/connections.h"
#include "cdf/error_handlers.h"
#include "cdf/mode_sessions.h"
#include "cdf_fixture.h"
#include "discovery/session_discovery.h"
#include "gw/can_msg.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/network_namespace.h"
#include "tests/support/sim_can_bus.h"
#include "tests/support/veth_namespaces.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

// The session's search and the peer's announcement share these two strings. They must match, or
// the session would go on searching.
constexpr const char *kType = "_aurik-gw-can._udp";
constexpr const char *kName = "0B:1234:Workshop";

// Without AUR_SOURCE_DIR the path is relative to the working directory, as in
// ./tests/support/zeroconf_peer.py.
std::string SupportFile(const char *name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

class CTransmitOne final : public aur::cdf::IMsgModeCommand
{
public:
  CTransmitOne() : IMsgModeCommand(aur::cstring("transmit")) {}
  void Execute(IErrorMgr *errors, Session *, Connection *connection) override
  {
    // Zeroed first, so the second data byte is 0; the test looks for the 0xAB in the first.
    can_msg record{};
    record.id = aur::gw::StandardIdWord(0x123);
    record.length = 2;
    record.data[0] = 0xAB;
    uint32_t count = 1;
    connection->Tx(errors, &record, &count);
  }
};

TEST(SessionDiscovery, ASessionSearchesUntilThePeerAnnouncesItsGatewayThenReachesIt)
{
  CVethNamespaces net;
  if (!net.Made())
    GTEST_SKIP() << "no test network: " << net.Why();
  std::unique_ptr<aur::test::CFakeGateway> gateway;
  std::unique_ptr<aur::test::CSimCanBus> bus;
  {
    // A socket belongs to the namespace it is created in, so the gateway has to start inside this
    // scope; it stays in the far namespace after the block ends.
    CVethNamespaces::Scope far(net.Far());
    ASSERT_TRUE(far.Entered());
    gateway = std::make_unique<aur::test::CFakeGateway>("::", 0, 0);
    ASSERT_TRUE(gateway->Start());
    bus = std::make_unique<aur::test::CSimCanBus>(*gateway);
  }

  // Held to the end of the test, so that discovery and the session work from the near side.
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  aur::cdf::CDiscovery &discovery = aur::cdf::CDiscovery::Instance();
  discovery.Start({kType}, true, false);

  // Searching errors are retried until the gateway is known; the texts are kept.
  auto searched = std::make_shared<std::atomic<int>>(0);
  // Runs for the session's errors while the test thread reads the count, hence the shared atomic.
  // Answering true to everything keeps the command alive until the peer appears.
  auto policy = [searched](IError *error) {
    if (error->GetCode() == 10738)
      ++*searched;
    return true;
  };
  auto session = std::make_unique<aur::cdf::CMsgModeSession>(
      std::make_unique<aur::cdf::CErrorHandlerNonInteractive>(policy), aur::cstring("Bench"),
      aur::cstring(kName), 0, 0, 0, 1, true);
  CTransmitOne command;
  session->Queue(&command);
  // Two searches before the peer starts prove that the gateway was unknown at first and that the
  // command was retried.
  ASSERT_TRUE(cdftest::Eventually([&] { return searched->load() >= 2; }, 10s)) << "the session searches";

  std::vector<std::string> argv{aur::test::PythonPath(),
                                SupportFile("zeroconf_peer.py"),
                                kType,
                                kName,
                                std::to_string(gateway->Target().port),
                                "fe80::2"};
  for (const char *item : {"txtvers=1", "hw=0x0B000001", "canif=0", "cankbaud=500", "gw_set=256",
                           "gw_examine=256", "gw_overlap=1"})
    argv.push_back(item);
  CPeerProcess peer(net.Far(), argv);
  ASSERT_TRUE(peer.WaitForLine("ready", 30)) << "the zeroconf peer did not announce";

  // The command queued before the announcement is the one that completes; it is not queued again.
  ASSERT_TRUE(command.WaitDoneFor(60s));
  EXPECT_FALSE(command.IsFailed());
  // A finished command shows only that the session's side succeeded; the bus shows that the frame
  // arrived in the far namespace.
  ASSERT_TRUE(bus->WaitForTransmitted(1, 5s));
  EXPECT_EQ(bus->TransmittedFrames().front().frame.data[0], 0xAB);
  // The session goes first, while the command and discovery it uses still exist.
  session.reset();
  discovery.Stop();
  EXPECT_EQ(peer.Finish(30), 0);
}

} // namespace
