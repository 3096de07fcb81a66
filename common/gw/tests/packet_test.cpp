/*
 * Checks the building blocks below the protocols: sequence numbers, packet framing and deadlines,
 * the CAN record's wire form, and conversions of network addresses. Results are compared with
 * bytes written out by hand or with the fake gateway's separate CRC routine, so a mistake in the
 * code under test is not repeated in the expectation. No gateway is started and the cases share no
 * state.
 */
#include "gw/byte_order.h"
#include "gw/can_msg.h"
#include "gw/ip_address.h"
#include "gw/packet.h"
#include "gw/seq_counter.h"
#include "tests/support/fake_gateway.h"
#include "winsock2.h"
#include "ws2tcpip.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace aur::gw;

// The first draw is 1, and 0 comes only after the limit. With limit 15, draw 16 gives 0 and draw
// 33 gives 1; with limit 0 the result stays 0.
TEST(SeqCounter, WrapsPastTheLimitToZero)
{
  struct Case
  {
    uint8_t limit;
    int draws;
    uint8_t expected;
  };
  // Draw number n (1-based) of a fresh counter.
  for (const Case c :
       {Case{0xFF, 1, 1}, Case{0xFF, 255, 255}, Case{0xFF, 256, 0}, Case{0xFF, 257, 1}, Case{0x0F, 15, 15},
        Case{0x0F, 16, 0}, Case{0x0F, 17, 1}, Case{0x0F, 33, 1}, Case{0x00, 1, 0}, Case{0x00, 5, 0}}) {
    CSeqCounter counter(c.limit);
    uint8_t last = 0;
    for (int i = 0; i < c.draws; ++i)
      last = counter.Next();
    EXPECT_EQ(last, c.expected) << "limit " << int(c.limit) << " draw " << c.draws;
  }
}

TEST(Packet, PrepareFramesTheHeaderWithItsCrc)
{
  // Length 6 stands for four header bytes and two payload bytes. With three bytes in front and two
  // of CRC behind, the frame has 11.
  CPacket packet(6, 1, kCodeOpen, 0xFF);
  packet.Payload()[0] = 2;
  packet.Payload()[1] = 5;
  packet.Prepare(0x42, 1000);
  const uint8_t expected[] = {0x80, 0x81, 0x86, 6, 0x20, 0xFF, 0x42, 2, 5};
  ASSERT_EQ(packet.FrameLength(), 11u);
  EXPECT_EQ(std::memcmp(packet.frame, expected, sizeof expected), 0);
  // Checked with the fake gateway's own bitwise CRC.
  const uint16_t crc = aur::test::CFakeGateway::Crc16(packet.frame + 3, 6);
  EXPECT_EQ(packet.frame[9], crc >> 8);
  EXPECT_EQ(packet.frame[10], crc & 0xFF);
  EXPECT_EQ(packet.WireLength(), 11u);

  const uint8_t header[4] = {12, (1 << 5) | kCodeSet, 0x21, 0};
  CPacket set(header);
  EXPECT_EQ(set.Code(), kCodeSet);
  EXPECT_EQ(set.Prefix(), 1);
  EXPECT_EQ(set.Session(), 0x21);
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  // Filling in the block does not yet make it part of the packet: the flag set below does. The
  // sizes are 3 + 12 + 2 = 17 without it, 17 + 5 + 2 = 24 with block and CRC, and 22 once the CRC
  // is left out.
  set.SetData(block, 5, true);
  EXPECT_EQ(set.WireLength(), 17u) << "no data block without hasData";
  set.hasData = true;
  EXPECT_EQ(set.WireLength(), 24u);
  EXPECT_EQ(set.dataCrc, aur::test::CFakeGateway::Crc16(block, 5));
  set.dataCrcPresent = false;
  EXPECT_EQ(set.WireLength(), 22u);
}

// Timeouts are given in milliseconds and kept in nanoseconds, so 100 becomes 100000000. The
// deadline itself still counts as in time; one nanosecond later is expired. Passing the time in
// avoids sleeping.
TEST(Packet, RemainingCountsDownAndNeverGoesNegative)
{
  CPacket packet(4, 1, kCodeKeepAlive, 0);
  packet.Prepare(1, 100);
  const int64_t t0 = packet.start;
  EXPECT_FALSE(packet.Expired(t0 + 100000000));
  EXPECT_EQ(packet.Remaining(t0 + 40000000), 60000000);
  EXPECT_TRUE(packet.Expired(t0 + 100000001));
  EXPECT_EQ(packet.Remaining(t0 + 500000000), 0);
  // A new Prepare starts a new deadline.
  packet.Prepare(2, 5000);
  EXPECT_GE(packet.start, t0);
  EXPECT_EQ(packet.timeout, 5000000000);
}

// On the wire the identifier and timestamp are big-endian, with the length at offset 4; in memory
// it sits at offset 12.
TEST(CanMsg, WireFormPutsTheLengthBeforeTheData)
{
  can_msg m{};
  m.id = 0x12345678;
  for (int i = 0; i < 8; ++i)
    m.data[i] = static_cast<uint8_t>(0xA0 + i);
  m.length = 8;
  m.timestamp = 0xCAFEBABE;
  uint8_t wire[17];
  ToWire(m, wire);
  const uint8_t expected[17] = {0x12, 0x34, 0x56, 0x78, 8,    0xA0, 0xA1, 0xA2, 0xA3,
                                0xA4, 0xA5, 0xA6, 0xA7, 0xCA, 0xFE, 0xBA, 0xBE};
  EXPECT_EQ(std::memcmp(wire, expected, 17), 0);
  // In memory the length follows the data.
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(&m)[12], 8);
  can_msg back{};
  FromWire(wire, back);
  // Comparing raw memory works because the record has no padding, which the 17-byte array stride
  // below confirms.
  EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);

  can_msg array[2];
  EXPECT_EQ(reinterpret_cast<uint8_t *>(&array[1]) - reinterpret_cast<uint8_t *>(&array[0]), 17);
}

// A standard identifier is shifted up by 18 bits and marked with bit 30, so 0x100 becomes
// 0x44000000. An extended one keeps its 29 bits in place and is marked with bit 31.
TEST(CanMsg, IdentifierWordsCarryTheFrameFormat)
{
  EXPECT_EQ(StandardIdWord(0x100), (0x100u << 18) | 0x40000000u);
  EXPECT_EQ(StandardIdWord(0x7FF) >> 30, 1u);
  EXPECT_EQ(ExtendedIdWord(0x1ABCDEF0), 0x9ABCDEF0u);
  // Out-of-range ids cannot reach the format bits.
  EXPECT_EQ(StandardIdWord(0xFFFF) >> 29, 2u);
  EXPECT_EQ(ExtendedIdWord(0xFFFFFFFF), 0x9FFFFFFFu);
  uint8_t b[4];
  WriteBE32(b, 0x01020304);
  EXPECT_EQ(ReadBE32(b), 0x01020304u);
  WriteBE16(b, 0xBEEF);
  EXPECT_EQ(b[0], 0xBE);
  EXPECT_EQ(ReadBE16(b), 0xBEEF);
}

// Text that does not parse is recorded as a failure, but the address is still returned.
aur::CIPAddress Ipv6(const char *text, uint16_t port, uint32_t scope)
{
  aur::CIPAddress a;
  a.family = AF_INET6;
  a.port = port;
  a.scopeId = scope;
  EXPECT_EQ(inet_pton(AF_INET6, text, a.address), 1) << text;
  return a;
}

TEST(IPAddress, TextFormsAsWindowsSocketsWritesThem)
{
  struct Case
  {
    aur::CIPAddress address;
    const wchar_t *text;
  };
  aur::CIPAddress v4;
  v4.family = AF_INET;
  v4.port = 5353;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  std::memcpy(v4.address, loopback, 4);
  // An IPv4 address must print without its scope.
  v4.scopeId = 9;
  aur::CIPAddress unset;
  unset.port = 80;
  aur::CIPAddress other = v4;
  other.family = 17;
  // The scope appears only for the link-local address; 2001:db8::1 has scope 3 as well and prints
  // without it. Families other than the two known ones give empty text, whatever the port.
  for (const Case &c : {Case{v4, L"127.0.0.1:5353"}, Case{Ipv6("fe80::2", 17000, 3), L"[fe80::2%3]:17000"},
                        Case{Ipv6("2001:db8::1", 1, 3), L"[2001:db8::1]:1"},
                        Case{Ipv6("::1", 0, 0), L"[::1]:0"}, Case{unset, L""}, Case{other, L""}})
    EXPECT_EQ(c.address.ToString(), c.text);
}

TEST(IPAddress, OnlyLinkLocalDestinationsKeepTheirScope)
{
  struct Case
  {
    const char *text;
    uint32_t scope;
  };
  // Link-local means the top ten bits match fe80, so febf is the last prefix inside and fec0 the
  // first outside. The multicast address loses its scope too.
  for (const Case c : {Case{"fe80::1", 7}, Case{"febf::1", 7}, Case{"fec0::1", 0}, Case{"2001:db8::1", 0},
                       Case{"::1", 0}, Case{"ff02::fb", 0}}) {
    const auto address = Ipv6(c.text, 0x1234, 7);
    SOCKADDR_IN6 out;
    // The filler makes a field that the conversion forgets to write stand out.
    std::memset(&out, 0xAA, sizeof out);
    ASSERT_TRUE(address.ToSockAddrIn6(&out));
    EXPECT_EQ(out.sin6_family, AF_INET6);
    EXPECT_EQ(out.sin6_port, htons(0x1234));
    EXPECT_EQ(out.sin6_flowinfo, 0u);
    EXPECT_EQ(out.sin6_scope_id, c.scope) << c.text;
    EXPECT_EQ(std::memcmp(out.sin6_addr.s6_addr, address.address, 16), 0);
  }
  for (uint16_t family : {uint16_t{0}, uint16_t{AF_INET}}) {
    aur::CIPAddress other;
    other.family = family;
    SOCKADDR_IN6 untouched{};
    untouched.sin6_port = 99;
    EXPECT_FALSE(other.ToSockAddrIn6(&untouched));
    EXPECT_EQ(untouched.sin6_port, 99);
  }
}

// One record is reused for three conversions, so leftovers from the family before are visible: the
// IPv4 step must reset the scope from 3 to 0 but leaves the tail of the address alone.
TEST(IPAddress, FromSockAddrFillsTheRecordOfEitherFamily)
{
  aur::CIPAddress a = Ipv6("2001:db8::5", 1, 3);
  SOCKADDR_IN v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(5000);
  inet_pton(AF_INET, "10.1.2.3", &v4.sin_addr);
  a.FromSockAddr(reinterpret_cast<const SOCKADDR *>(&v4));
  EXPECT_EQ(a.family, AF_INET);
  EXPECT_EQ(a.port, 5000);
  EXPECT_EQ(a.scopeId, 0u);
  const uint8_t first[4] = {10, 1, 2, 3};
  EXPECT_EQ(std::memcmp(a.address, first, 4), 0);
  EXPECT_EQ(a.address[15], 5) << "the other 12 bytes keep their values";

  SOCKADDR_IN6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(6000);
  v6.sin6_scope_id = 9;
  inet_pton(AF_INET6, "fe80::9", &v6.sin6_addr);
  a.FromSockAddr(reinterpret_cast<const SOCKADDR *>(&v6));
  EXPECT_EQ(a, Ipv6("fe80::9", 6000, 9));

  SOCKADDR other{};
  // For an unknown family the family is taken over and the port stays as it was.
  other.sa_family = 1;
  const aur::CIPAddress before = a;
  a.FromSockAddr(&other);
  EXPECT_EQ(a.family, 1);
  EXPECT_EQ(a.port, before.port);

  aur::CIPAddress zero;
  const uint8_t zeros[24] = {};
  // A new record is 24 zero bytes: two each for family and port, 16 for the address and four for
  // the scope.
  EXPECT_EQ(std::memcmp(&zero, zeros, 24), 0);
  EXPECT_NE(zero, a);
}

} // namespace
