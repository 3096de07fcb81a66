/*
 * Runs an open and a version command against a fake gateway on a link-local address, inside a
 * network namespace where that address can be added to the loopback link. The address is first
 * tried without a scope id, which must fail, then with the interface index as scope. The steps run
 * in a callback that reports through its int result, which the test checks afterwards.
 */
#include "gw/min_req_cmd.h"
#include "gw/open_cmd.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/network_namespace.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// In a namespace of its own, the loopback link gets the link-local address fe80::1.
const std::vector<std::vector<std::string>> kLink = {
    {"link", "set", "lo", "up"},
    {"-6", "addr", "add", "fe80::1/64", "dev", "lo", "nodad"},
};

// Returns 0 on success, so a caller's "if (int r = Check(...))" leaves at the first failure.
int Check(bool ok, const char *what)
{
  if (!ok)
    std::fprintf(stderr, "failed: %s\n", what);
  return ok ? 0 : 1;
}

TEST(LinkLocalGateway, AConversationOverALinkLocalAddressUsesItsScope)
{
  const auto run = aur::test::RunInNetworkNamespace(kLink, [] {
    const uint32_t index = aur::test::InterfaceIndex("lo");
    aur::test::CFakeGateway fake("fe80::1", 0, index);
    if (int r = Check(index != 0 && fake.Start(), "fake gateway on fe80::1%lo"))
      return r;
    aur::CIPAddress address;
    address.family = 23;
    // Port 0 lets the system choose, so the real port is known only after Start.
    address.port = fake.Target().port;
    std::memcpy(address.address, fake.Target().address.data(), 16);

    // Without its scope a link-local destination cannot be reached.
    aur::CUDPTransportBasic unscoped;
    unscoped.SetAddress(address);
    if (int r = Check(!unscoped.Open(), "open without a scope id is refused"))
      return r;

    address.scopeId = index;
    aur::CUDPTransportBasic transport;
    transport.SetAddress(address);
    if (int r = Check(transport.Open(), "open with the scope id"))
      return r;
    aur::gw::CSeqCounter counter(0xFF);
    aur::gw::COpenCmd open(&transport, &counter, 1, 0, 5, false);
    if (int r = Check(open.Execute({}) == 0, "open command"))
      return r;
    aur::gw::CVersionCmd version(&transport, &counter, 1, open.GetSession());
    if (int r = Check(version.Execute({}) == 0 && version.GetMajor() == 7, "version command"))
      return r;
    // Exactly two requests: the refused open sent nothing, and no recovery was needed.
    return Check(fake.RequestCount() == 2 && fake.Problems().empty(), "the fake saw both requests");
  });
  if (!run.made)
    GTEST_SKIP() << run.why;
  EXPECT_EQ(run.result, 0) << run.why << " (details on stderr)";
}

} // namespace
