/*
 * Checks how received bytes become a status, a count of bytes consumed and a data block. Header
 * and WithData build packets whose CRCs come from the fake gateway, so the parser is compared with
 * a second calculation. ParseResponse is tried on packets that start at the length byte, and
 * NextResponse on the same layout behind three sync bytes. CResponseHeader is checked as a view
 * that picks single fields out of such a packet.
 */
#include "gw/response.h"
#include "gw/status.h"
#include "tests/support/fake_gateway.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace aur::gw;

constexpr uint8_t kResp = 0x10 | 0x20; // response flag, prefix 1

// A response from its length byte on: L, command, session, sequence, L - 4 payload bytes and
// the header CRC, computed with the fake gateway's own CRC.
Bytes Header(uint8_t length, uint8_t command, Bytes payload, bool goodCrc = true)
{
  Bytes b = {length, command, 0x21, 0x07};
  // Pads the payload with zeros or trims it to fit L: length 32 with {0, 7, 1} gains 25 zeros. The
  // length must be at least 4, because 3 - 4u would wrap to a huge size.
  payload.resize(length - 4u);
  b.insert(b.end(), payload.begin(), payload.end());
  // Covers the L bytes from the length byte on, so the finished packet is L + 2 bytes long.
  uint16_t crc = aur::test::CFakeGateway::Crc16(b.data(), b.size());
  if (!goodCrc)
    crc ^= 0x0100;
  b.push_back(static_cast<uint8_t>(crc >> 8));
  b.push_back(static_cast<uint8_t>(crc));
  return b;
}

// Appends a data block after a finished header. Its CRC covers the data alone, not the header, and
// -1 leaves the two CRC bytes out.
Bytes WithData(Bytes header, Bytes data, int crc /* -1 none, 0 good, 1 wrong */)
{
  header.insert(header.end(), data.begin(), data.end());
  if (crc >= 0) {
    uint16_t c = aur::test::CFakeGateway::Crc16(data.data(), data.size());
    if (crc == 1)
      c ^= 0x8000;
    header.push_back(static_cast<uint8_t>(c >> 8));
    header.push_back(static_cast<uint8_t>(c));
  }
  return header;
}

Bytes Cut(Bytes b, size_t n)
{
  b.resize(n);
  return b;
}

struct Case
{
  const char *name;
  Bytes bytes;
  bool expectDataCrc;
  int32_t status;
  // Bytes the parser reports as spent, on failure too. A header of length L with its CRC takes L +
  // 2, and a data block adds its length and, if expected, 2 more for its CRC.
  uint32_t consumed;
  // Stays 0 when the data is refused, even though its bytes count as consumed.
  uint32_t dataLength;
};

TEST(ParseResponse, FollowsTheFramingRules)
{
  // The last two payload bytes give the data length, high byte first, here 3. With the data and
  // its CRC the packet spends 9 + 3 + 2 = 14 bytes.
  const Bytes examine3 = Header(7, kResp | 4, {0, 0, 3});
  const Case cases[] = {
      {"fewer than 4 bytes", {5, kResp, 0}, true, GW_E_BAD_PACKET, 3, 0},
      {"L = 3", {3, kResp | 2, 0x21, 0x07, 0x12, 0x34}, true, GW_E_BAD_PACKET, 6, 0},
      {"L = 4 has no status byte", Header(4, kResp | 2, {}), true, GW_E_BAD_PACKET, 6, 0},
      {"L = 5 keep-alive", Header(5, kResp | 2, {0}), true, 0, 7, 0},
      {"L = 32 is accepted", Header(32, kResp | 15, {0, 7, 1}), true, 0, 34, 0},
      {"L = 33 is refused even with a right CRC", Header(33, kResp | 15, {0, 7, 1}), true, GW_E_BAD_PACKET,
       35, 0},
      {"cut short before its CRC", Cut(Header(6, kResp | 15, {0, 7}), 7), true, GW_E_BAD_PACKET, 7, 0},
      {"wrong header CRC", Header(7, kResp | 15, {0, 7, 1}, false), true, GW_E_PACKET_CRC, 9, 0},
      {"response flag clear", Header(5, 0x20 | 2, {0}), true, GW_E_BAD_PACKET, 7, 0},
      {"gateway error", Header(5, kResp | 0, {0x23}), true, GatewayError(0x23), 7, 0},
      {"error status on a short examine", Header(5, kResp | 4, {0x11}), true, GatewayError(0x11), 7, 0},
      {"error status on a receive with data length", Header(7, kResp | 9, {0x05, 0, 17}), true,
       GatewayError(5), 9, 0},
      {"examine of length 6", Header(6, kResp | 4, {0, 0}), true, GW_E_BAD_PACKET, 8, 0},
      {"examine without data has no data CRC", Header(7, kResp | 4, {0, 0, 0}), true, 0, 9, 0},
      {"examine with data and CRC", WithData(examine3, {1, 2, 3}, 0), true, 0, 14, 3},
      {"examine data CRC wrong has the CRC code", WithData(examine3, {1, 2, 3}, 1), true, GW_E_CRC, 14, 0},
      {"examine data without CRC when none is expected", WithData(examine3, {1, 2, 3}, -1), false, 0, 12, 3},
      {"examine data cut short", Cut(WithData(examine3, {1, 2, 3}, 0), 13), true, GW_E_BAD_PACKET, 13, 0},
      {"receive with records", WithData(Header(7, kResp | 9, {0, 0, 17}), Bytes(17, 0x5A), 0), true, 0, 28,
       17},
      {"other codes carry no data block", WithData(Header(7, kResp | 8, {0, 0, 17}), Bytes(4, 0), -1), true,
       0, 9, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of exactly the bytes given, so that a read past them is caught by the sanitizer.
    const std::vector<uint8_t> exact(c.bytes);
    const ParsedResponse parsed =
        ParseResponse(exact.data(), static_cast<uint32_t>(exact.size()), c.expectDataCrc);
    EXPECT_EQ(parsed.status, c.status);
    EXPECT_EQ(parsed.consumed, c.consumed);
    EXPECT_EQ(parsed.dataLength, c.dataLength);
    if (c.dataLength > 0) {
      // The result points into the caller's buffer, so that buffer must outlive it. Offset 9 is
      // the 7 header bytes plus their CRC.
      EXPECT_EQ(parsed.data, exact.data() + 9);
    }
  }
}

TEST(ParseResponse, HeaderViewReadsTheFields)
{
  // The command byte is 0x3F: Code() must drop the upper bits to give 15. Payload index 0 is the
  // status, so 7 and 2 are at indexes 1 and 2.
  const Bytes b = Header(7, kResp | 15, {0, 7, 2});
  const CResponseHeader h(b.data());
  EXPECT_EQ(h.Length(), 7);
  EXPECT_EQ(h.Code(), 15);
  EXPECT_EQ(h.Session(), 0x21);
  EXPECT_EQ(h.Sequence(), 0x07);
  EXPECT_EQ(h.Status(), 0);
  EXPECT_EQ(h.PayloadSize(), 3u);
  EXPECT_EQ(h.Payload(1), 7);
  EXPECT_EQ(h.Payload(2), 2);
}

TEST(NextResponse, ChecksTheSyncBytesFirst)
{
  const Bytes packet = Header(5, kResp | 2, {0});
  Bytes good = {0x80, 0x81, 0x86};
  good.insert(good.end(), packet.begin(), packet.end());
  const auto parsed = NextResponse(good.data(), static_cast<uint32_t>(good.size()), true);
  EXPECT_EQ(parsed.status, 0);
  // Three sync bytes, L = 5 and the two CRC bytes make 10.
  EXPECT_EQ(parsed.consumed, 10u);

  Bytes wrong = good;
  wrong[2] = 0x87;
  for (const auto &[name, bytes] : {std::pair<const char *, Bytes>{"wrong sync", wrong},
                                    {"two bytes", Bytes{0x80, 0x81}},
                                    {"nothing", Bytes{}}}) {
    const auto r = NextResponse(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    EXPECT_EQ(r.status, GW_E_BAD_PACKET) << name;
    // Without valid sync bytes nothing is consumed, so a caller that loops over a datagram must
    // stop on the status and not count on progress.
    EXPECT_EQ(r.consumed, 0u) << name;
  }
  // Sync bytes with nothing after them: the rest of the datagram is spent.
  const Bytes syncOnly = {0x80, 0x81, 0x86, 0x05};
  // One byte after the sync bytes is too short for a header, so the count is the 3 sync bytes plus
  // that remaining one.
  const auto r = NextResponse(syncOnly.data(), 4, true);
  EXPECT_EQ(r.status, GW_E_BAD_PACKET);
  EXPECT_EQ(r.consumed, 4u);
}

} // namespace
