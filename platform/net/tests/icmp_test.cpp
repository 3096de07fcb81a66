// ICMP echo between two test namespaces, over both the unprivileged ping sockets and the raw
// sockets that root falls back to, with Windows' records and results.
#include "icmpapi.h"
#include "tests/support/child_process.h"
#include "tests/support/veth_namespaces.h"
#include "windows.h"
#include "ws2tcpip.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::test::CVethNamespaces;

// sizeof counts the closing zero, so each request carries 11 bytes: 10 of text and 1 zero.
constexpr char kPayload[] = "Aurik-PING";
// The reply buffers the discovery engine uses: 24 + payload text + 29 (IPv4) or 37 (IPv6).
constexpr DWORD kReply4 = 63;
// 24 + 10 + 37 = 71; the 10 is the text without its closing zero, although 11 bytes are sent. The
// last test checks that the room still suffices.
constexpr DWORD kReply6 = 71;

// Returns the outcome besides recording a failure, so that a test can wrap the call in ASSERT_TRUE
// and stop there.
bool RunTool(std::vector<std::string> argv)
{
  const aur::test::ChildResult r = aur::test::RunChild(argv, {}, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

IPAddr V4(const char *text)
{
  IN_ADDR a{};
  inet_pton(AF_INET, text, &a);
  IPAddr out;
  std::memcpy(&out, &a, 4);
  return out;
}

SOCKADDR_IN6 V6(const char *text, ULONG scope)
{
  SOCKADDR_IN6 a{};
  a.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &a.sin6_addr);
  a.sin6_scope_id = scope;
  return a;
}

// ping_group_range of the near namespace: "1 0" (nobody: raw sockets) or every group.
class Icmp : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    if (!ns.Made())
      GTEST_SKIP() << ns.Why();
    ASSERT_TRUE(RunTool({"/usr/sbin/ip", "-n", ns.Near(), "addr", "add", "169.254.77.1/24", "dev",
                         CVethNamespaces::kNearLink}));
    ASSERT_TRUE(RunTool({"/usr/sbin/ip", "-n", ns.Far(), "addr", "add", "169.254.77.2/24", "dev",
                         CVethNamespaces::kFarLink}));
    // The range runs from lowest to highest group, so "1 0" is empty and no group may open a ping
    // socket.
    const std::string range = GetParam() ? "0 2147483647" : "1 0";
    ASSERT_TRUE(RunTool({"/usr/sbin/ip", "netns", "exec", ns.Near(), "/usr/sbin/sysctl", "-q", "-w",
                         "net.ipv4.ping_group_range=" + range}));
  }

  unsigned NearIndex()
  {
    const aur::test::ChildResult r = aur::test::RunChild(
        {"/usr/sbin/ip", "-n", ns.Near(), "-o", "link", "show", CVethNamespaces::kNearLink}, {},
        std::chrono::seconds(30));
    // The line starts with the index, as in "5: aurveth0@...", and stoul stops at the colon.
    // Output without a leading number would throw.
    return static_cast<unsigned>(std::stoul(r.out));
  }

  CVethNamespaces ns;
};

TEST_P(Icmp, EchoOverIPv4GivesOneReplyWithTheData)
{
  // The thread enters the near namespace before the handle is made, because a socket belongs to
  // the namespace in which it is opened.
  CVethNamespaces::Scope scope(ns.Near());
  ASSERT_TRUE(scope.Entered());
  HANDLE icmp = IcmpCreateFile();
  ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
  IP_OPTION_INFORMATION options{};
  options.Ttl = 255;
  alignas(8) unsigned char reply[kReply4] = {};
  const DWORD count = IcmpSendEcho2(icmp, nullptr, nullptr, nullptr, V4("169.254.77.2"), (LPVOID)kPayload,
                                    sizeof kPayload, &options, reply, sizeof reply, 5000);
  ASSERT_EQ(count, 1u) << GetLastError();
  const auto *r = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply);
  EXPECT_EQ(r->Status, static_cast<ULONG>(IP_SUCCESS));
  EXPECT_EQ(r->Address, V4("169.254.77.2"));
  ASSERT_EQ(r->DataSize, sizeof kPayload);
  EXPECT_EQ(std::memcmp(r->Data, kPayload, sizeof kPayload), 0);
  // The reply's data must lie behind the record in the caller's buffer and not overlap it.
  EXPECT_GE(static_cast<const unsigned char *>(r->Data), reply + sizeof(ICMP_ECHO_REPLY));
  EXPECT_EQ(IcmpParseReplies(reply, sizeof reply), 1u);
  EXPECT_TRUE(IcmpCloseHandle(icmp));
}

TEST_P(Icmp, EchoOverIPv6LinkLocalNeedsTheScope)
{
  CVethNamespaces::Scope scope(ns.Near());
  ASSERT_TRUE(scope.Entered());
  HANDLE icmp = Icmp6CreateFile();
  ASSERT_NE(icmp, INVALID_HANDLE_VALUE);
  IP_OPTION_INFORMATION options{};
  options.Ttl = 255;
  SOCKADDR_IN6 source = V6("::", 0);
  // fe80::2 could be on any link, so the scope id names the near interface to send from; the reply
  // must carry the same id.
  SOCKADDR_IN6 target = V6("fe80::2", NearIndex());
  alignas(8) unsigned char reply[kReply6] = {};
  const DWORD count = Icmp6SendEcho2(icmp, nullptr, nullptr, nullptr, &source, &target, (LPVOID)kPayload,
                                     sizeof kPayload, &options, reply, sizeof reply, 5000);
  ASSERT_EQ(count, 1u) << GetLastError();
  EXPECT_EQ(Icmp6ParseReplies(reply, sizeof reply), 1u);
  const auto *r = reinterpret_cast<const ICMPV6_ECHO_REPLY *>(reply);
  EXPECT_EQ(r->Status, static_cast<ULONG>(IP_SUCCESS));
  EXPECT_EQ(std::memcmp(r->Address.sin6_addr, &target.sin6_addr, 16), 0);
  // The address record is packed, as Windows has it: read its fields by value.
  const ULONG scopeId = r->Address.sin6_scope_id;
  EXPECT_EQ(scopeId, NearIndex());
  EXPECT_TRUE(IcmpCloseHandle(icmp));
}

// With the far end down nobody answers, and both calls must say IP_REQ_TIMED_OUT rather than a
// local unreachable error. The limits add up to 600 ms; the 3 seconds leave room for that and for
// the child process that NearIndex starts inside the measured span.
TEST_P(Icmp, NoAnswerTimesOutWithinTheLimit)
{
  CVethNamespaces::Scope scope(ns.Near());
  ASSERT_TRUE(scope.Entered());
  ASSERT_TRUE(RunTool({"/usr/sbin/ip", "-n", ns.Far(), "link", "set", CVethNamespaces::kFarLink, "down"}));
  HANDLE icmp4 = IcmpCreateFile();
  HANDLE icmp6 = Icmp6CreateFile();
  alignas(8) unsigned char reply[kReply6] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IcmpSendEcho2(icmp4, nullptr, nullptr, nullptr, V4("169.254.77.2"), (LPVOID)kPayload,
                          sizeof kPayload, nullptr, reply, kReply4, 300),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
  SOCKADDR_IN6 target = V6("fe80::2", NearIndex());
  EXPECT_EQ(Icmp6SendEcho2(icmp6, nullptr, nullptr, nullptr, nullptr, &target, (LPVOID)kPayload,
                           sizeof kPayload, nullptr, reply, kReply6, 300),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
  EXPECT_EQ(Icmp6ParseReplies(reply, kReply6), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  IcmpCloseHandle(icmp4);
  IcmpCloseHandle(icmp6);
}

INSTANTIATE_TEST_SUITE_P(Sockets, Icmp, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "PingSocket" : "RawSocket"; });

TEST(IcmpArguments, RefusedBeforeAnythingIsSent)
{
  HANDLE icmp4 = IcmpCreateFile();
  HANDLE icmp6 = Icmp6CreateFile();
  ASSERT_NE(icmp4, INVALID_HANDLE_VALUE);
  ASSERT_NE(icmp6, INVALID_HANDLE_VALUE);
  alignas(8) unsigned char reply[128] = {};
  const IPAddr loopback = V4("127.0.0.1");
  struct Case
  {
    HANDLE handle;
    HANDLE event;
    DWORD replySize;
    DWORD error;
  };
  // Serves twice below: as an event argument, which is not supported, and as a handle of the wrong
  // kind.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The first two sizes fail differently. With 8-byte pointers the record takes 40 bytes: 39
  // cannot hold it, while 40 + 11 + 7 = 58 holds record and data but is one short of the 8 further
  // bytes required. The fourth case hands an IPv6 handle to the IPv4 call.
  const Case cases[] = {
      {icmp4, nullptr, sizeof(ICMP_ECHO_REPLY) - 1, ERROR_INSUFFICIENT_BUFFER},
      {icmp4, nullptr, sizeof(ICMP_ECHO_REPLY) + sizeof kPayload + 7, IP_BUF_TOO_SMALL},
      {icmp4, event, sizeof reply, ERROR_NOT_SUPPORTED},
      {icmp6, nullptr, sizeof reply, ERROR_INVALID_PARAMETER},
      {INVALID_HANDLE_VALUE, nullptr, sizeof reply, ERROR_INVALID_HANDLE},
      {event, nullptr, sizeof reply, ERROR_INVALID_HANDLE},
  };
  for (const Case &c : cases) {
    // Clears the last error so that a value left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(IcmpSendEcho2(c.handle, c.event, nullptr, nullptr, loopback, (LPVOID)kPayload, sizeof kPayload,
                            nullptr, reply, c.replySize, 100),
              0u);
    EXPECT_EQ(GetLastError(), c.error) << c.replySize;
  }
  SOCKADDR_IN6 target = V6("::1", 0);
  EXPECT_EQ(Icmp6SendEcho2(icmp6, nullptr, nullptr, nullptr, nullptr, &target, (LPVOID)kPayload,
                           sizeof kPayload, nullptr, reply, sizeof(ICMPV6_ECHO_REPLY) + 3, 100),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(IP_BUF_TOO_SMALL));
  EXPECT_TRUE(IcmpCloseHandle(icmp4));
  EXPECT_FALSE(IcmpCloseHandle(icmp4));
  // A handle of another kind is refused and stays open, so CloseHandle still has to release it.
  EXPECT_FALSE(IcmpCloseHandle(event));
  EXPECT_TRUE(IcmpCloseHandle(icmp6));
  CloseHandle(event);
}

// The records the engine's reply buffers must hold, with its 11-byte request.
TEST(IcmpArguments, TheEnginesBuffersHoldARecordAndTheData)
{
  // In numbers, with 8-byte pointers: 40 + 11 + 8 = 59 of 63 bytes, and for IPv6 36 + 11 + 8 = 55
  // of 71.
  EXPECT_GE(kReply4, sizeof(ICMP_ECHO_REPLY) + sizeof kPayload + 8);
  EXPECT_GE(kReply6, sizeof(ICMPV6_ECHO_REPLY) + sizeof kPayload + 8);
}

} // namespace
