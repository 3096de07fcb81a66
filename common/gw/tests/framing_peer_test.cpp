// The commands against a gateway written apart from them in Python (framing_peer.py), over real
// UDP on the loopback: its answers are built from the wire tables with Python's own CRC, and it
// checks the framing of every request it receives.
#include "gw/can_cmds.h"
#include "gw/memory_cmds.h"
#include "gw/min_req_cmd.h"
#include "gw/status.h"
#include "gw/udp_transport_basic.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "winsock2.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace aur::gw;

constexpr uint8_t kPrefix = 1;
constexpr uint8_t kSession = 0x42;

// What the peer keeps in its memory: the byte at address a is (a * 7 + 3) mod 256.
std::vector<uint8_t> PeerMemory(uint32_t address, uint32_t count)
{
  std::vector<uint8_t> bytes(count);
  for (uint32_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>((address + i) * 7 + 3);
  return bytes;
}

class FramingPeer : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const char *root = std::getenv("AUR_SOURCE_DIR");
    const std::string script = std::string(root ? root : ".") + "/common/gw/tests/framing_peer.py";
    std::string problem;
    ASSERT_TRUE(m_peer.Start(aur::test::PythonPath(), {script}, problem)) << problem;
    aur::CIPAddress address;
    address.family = AF_INET6;
    address.port = m_peer.Port();
    address.address[15] = 1;
    m_transport.SetAddress(address);
    ASSERT_TRUE(m_transport.Open());
  }

  void Answer(const std::string &kind) { ASSERT_EQ(m_peer.Command("answer " + kind), "ok"); }

  // The requests the peer saw since the last call (code:sequence:session, and bad:<reason>
  // for framing faults), and the sizes of the datagrams that carried them.
  void Seen(std::vector<std::string> &packets, std::vector<uint32_t> &sizes)
  {
    const std::string line = m_peer.Command("log");
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    std::istringstream left(line.substr(0, bar)), right(line.substr(bar + 1));
    packets.clear();
    sizes.clear();
    for (std::string word; left >> word;)
      packets.push_back(word);
    for (uint32_t size; right >> size;)
      sizes.push_back(size);
  }

  std::vector<std::string> Packets()
  {
    std::vector<std::string> packets;
    std::vector<uint32_t> sizes;
    Seen(packets, sizes);
    return packets;
  }

  aur::test::CSimulatorProcess m_peer;
  aur::CUDPTransportBasic m_transport;
  CSeqCounter m_counter{0xFF};
};

struct VersionCase
{
  const char *answer;
  int32_t status;
};

TEST_F(FramingPeer, VersionAnswersAreJudgedByTheWireRules)
{
  const VersionCase cases[] = {
      {"good", GW_S_OK},
      {"length-32", GW_S_OK},
      {"length-33", GW_E_BAD_PACKET},
      {"length-3", GW_E_BAD_PACKET},
      {"header-crc", GW_E_PACKET_CRC},
      {"error-23", GatewayError(0x23)},
      {"no-flag", GW_E_BAD_PACKET},
      {"two-bytes", GW_E_BAD_PACKET},
      {"cut", GW_E_BAD_PACKET},
      {"no-sync", GW_E_BAD_PACKET},
      {"empty", GW_E_BAD_PACKET},
      // Longer than any datagram of the protocol: the answer at its front still counts.
      {"oversized", GW_S_OK},
      {"stray-then-good", GW_S_OK},
      {"wrong-sequence", GW_E_TIMEOUT},
      {"wrong-command", GW_E_TIMEOUT},
      {"silent", GW_E_TIMEOUT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    CVersionCmd version(&m_transport, &m_counter, kPrefix, kSession);
    version.SetTimeout(300);
    version.SetTries(1);
    EXPECT_EQ(version.Execute({}), c.status);
    if (c.status == GW_S_OK) {
      EXPECT_EQ(version.GetMajor(), 9);
      EXPECT_EQ(version.GetMinor(), 3);
    }
    const auto packets = Packets();
    ASSERT_FALSE(packets.empty());
    const uint8_t sequence = version.Request().Sequence();
    EXPECT_EQ(packets.front(), "15:" + std::to_string(sequence) + ":" + std::to_string(kSession));
    // Every failure but the open's and the keep-alive's own is followed by one keep-alive.
    EXPECT_EQ(packets.size(), c.status < 0 ? 2u : 1u);
    if (packets.size() == 2) {
      EXPECT_EQ(packets[1].substr(0, 2), "2:");
    }
  }
}

struct ExamineCase
{
  const char *answer;
  int32_t status;
  // Bytes read, of the 100 asked for in chunks of 64 and 36.
  uint32_t done;
};

TEST_F(FramingPeer, ExamineAnswersAreJudgedByTheWireRules)
{
  constexpr uint32_t kAddress = 0x1234, kCount = 100, kGuard = 16;
  const ExamineCase cases[] = {
      {"good", GW_S_OK, kCount},
      {"examine-short", GW_S_SHORT_READ, 63},
      {"examine-none", GW_S_SHORT_READ, 0},
      // Longer than asked: nothing past the request's place in the buffer is written.
      {"examine-long", GW_E_BAD_PACKET, 0},
      {"examine-data-crc", GW_E_CRC, 0},
      // A refusal ends at its status byte whatever the command.
      {"examine-error-short", GatewayError(0x23), 0},
      {"examine-length-8", GW_E_BAD_PACKET, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    std::vector<uint8_t> buffer(kCount + kGuard, 0xEE);
    uint32_t done = 99;
    CExamineCmd examine(&m_transport, &m_counter, kPrefix, kSession, 64, 2, kCount);
    examine.SetDestination(buffer.data());
    examine.SetVersionMajor(9).SetMemorySpace(1).SetAddress(kAddress).SetResult(&done);
    examine.SetTimeout(300);
    EXPECT_EQ(examine.Execute({}), c.status);
    EXPECT_EQ(done, c.done);
    const auto memory = PeerMemory(kAddress, kCount);
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + c.done, buffer.begin()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kCount, buffer.end()),
              std::vector<uint8_t>(kGuard, 0xEE));
    for (const auto &packet : Packets())
      EXPECT_NE(packet.substr(0, 4), "bad:") << packet;
  }
}

TEST_F(FramingPeer, SetRequestsAreFramedAndPackedAsTheWireTablesSay)
{
  Answer("good");
  const auto data = PeerMemory(0, 3000);
  struct
  {
    uint16_t chunk;
    uint8_t window;
    std::vector<uint32_t> sizes;
  } const cases[] = {
      // A 17-byte frame before each chunk and its 2 CRC bytes after it; at most 1452 bytes a
      // datagram, packed in sending order.
      {1024, 4, {1043, 1043, 971}},
      {400, 8, {1257, 1257, 638}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chunk);
    uint32_t done = 0;
    CSetCmd set(&m_transport, &m_counter, kPrefix, kSession, c.chunk, c.window, 3000);
    set.SetVersionMajor(9)
        .SetMemorySpace(1)
        .SetAddress(0)
        .SetData(const_cast<uint8_t *>(data.data()))
        .SetResult(&done);
    EXPECT_EQ(set.Execute({}), GW_S_OK);
    EXPECT_EQ(done, 3000u);
    std::vector<std::string> packets;
    std::vector<uint32_t> sizes;
    Seen(packets, sizes);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(packets.size(), (3000u + c.chunk - 1) / c.chunk);
    for (const auto &packet : packets)
      EXPECT_EQ(packet.substr(0, 2), "3:") << packet;
  }
}

struct ReceiveCase
{
  const char *answer;
  int32_t status;
  uint32_t count;
};

TEST_F(FramingPeer, ReceivedRecordsNeverPassTheRequestsOrTheCallersArray)
{
  constexpr uint32_t kRecords = 10, kGuard = 4;
  const ReceiveCase cases[] = {
      {"good", GW_S_OK, kRecords},
      // Fewer than asked for is the gateway's right; each request still completes.
      {"receive-fewer", GW_S_OK, 6},
      // One record more than asked for could not be stored: the answer is refused.
      {"receive-extra", GW_E_BAD_PACKET, 0},
  };
  can_msg guard{};
  guard.id = 0xDEADBEEF;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    std::vector<can_msg> records(kRecords + kGuard, guard);
    uint32_t count = kRecords;
    // Five records a request, two requests in flight.
    CRxCmdV3 rx(&m_transport, &m_counter, kPrefix, kSession, 5 * kCanMsgWireSize, 2, records.data(), &count);
    EXPECT_EQ(rx.Execute({}), c.status);
    EXPECT_EQ(count, c.count);
    for (uint32_t i = 0; i < count; ++i) {
      // The wire's big-endian words in host order, the length byte before the data on the wire;
      // the peer numbers its records on from 0 in the order it sends them.
      const uint32_t id = records[i].id, timestamp = records[i].timestamp;
      const uint8_t length = records[i].length, last = records[i].data[7];
      EXPECT_EQ(id, 0x80000000u | i) << i;
      EXPECT_EQ(length, 8) << i;
      EXPECT_EQ(last, static_cast<uint8_t>(i + 7)) << i;
      EXPECT_EQ(timestamp, 1000u + i) << i;
    }
    for (uint32_t i = kRecords; i < records.size(); ++i) {
      const uint32_t id = records[i].id;
      EXPECT_EQ(id, 0xDEADBEEFu) << "record " << i << " past the caller's array was written";
    }
    for (const auto &packet : Packets())
      EXPECT_NE(packet.substr(0, 4), "bad:") << packet;
  }
}

} // namespace
