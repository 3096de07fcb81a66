// A fake CAN gateway for tests: a UDP server that speaks the gateway side of the protocol from
// the wire tables, with an encoder and decoder of its own (it shares no code with the client,
// so that a fault in one cannot hide in the other). It answers open (both forms), close,
// keep-alive, version and mode; further commands join through SetHandler. On request it
// drops, delays, duplicates or corrupts its answers.
#pragma once

#include "tests/support/gateway_target.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aur::test {

// One request as the fake decoded it.
struct GatewayRequest
{
  uint8_t length = 0;
  uint8_t command = 0;
  uint8_t code = 0;
  uint8_t prefix = 0;
  uint8_t session = 0;
  uint8_t sequence = 0;
  std::vector<uint8_t> payload;
  // The data block after the header, when the command has one.
  std::vector<uint8_t> data;
  bool dataCrcPresent = false;
  // Which datagram (counted from 0) carried the request.
  size_t datagram = 0;
  // The request's bytes as they arrived, data block included.
  std::vector<uint8_t> wire;
  // Which client address (counted from 0 in order of first contact) sent it; Push answers it.
  int client = -1;
};

// What the fake answers to one request.
struct GatewayReply
{
  uint8_t status = 0;
  // Payload after the status byte (a response with a data block gives its length here).
  std::vector<uint8_t> fields;
  // Data block after the header CRC, and whether a CRC of it follows.
  std::vector<uint8_t> data;
  bool dataCrc = true;
  // Header session byte; by default the request's.
  int session = -1;
  bool send = true;
};

enum class GatewayFault
{
  Drop,              // no answer
  Delay,             // answer after the rule's delay
  Duplicate,         // the answer twice, in two datagrams
  CorruptHeaderCrc,  // one bit of the header CRC flipped
  CorruptDataCrc,    // one bit of the data block's CRC flipped
  CorruptSync,       // the first sync byte replaced
  ClearResponseFlag, // bit 4 of the command byte cleared, CRC made right again
  StaleSequence,     // first an answer with the previous sequence number, then the right one
  WrongCommand,      // the answer's command code changed, CRC made right again
};

struct GatewayFaultRule
{
  GatewayFault fault = GatewayFault::Drop;
  // How many answers it applies to.
  int count = 1;
  // Only answers to this command code; -1 for any.
  int code = -1;
  std::chrono::milliseconds delay{0};
  // Of the answers it matches, every every-th has the fault (the every-th, twice that ...);
  // count counts those.
  int every = 1;
  // Matching answers passed over so far.
  int seen = 0;
};

class CFakeGateway
{
public:
  // Answers one request; runs on the fake's thread. The data rule tells the decoder how long
  // the request's data block is and whether a CRC follows it.
  using Handler = std::function<GatewayReply(const GatewayRequest &request)>;
  struct DataRule
  {
    std::function<size_t(const GatewayRequest &)> length;
    std::function<bool(const GatewayRequest &)> crc;
  };

  // Binds the given address (IPv6 text, with scope id for link-local addresses); port 0
  // takes one the system chooses.
  explicit CFakeGateway(std::string address = "::1", uint16_t port = 0, uint32_t scopeId = 0);
  ~CFakeGateway();
  CFakeGateway(const CFakeGateway &) = delete;
  CFakeGateway &operator=(const CFakeGateway &) = delete;

  // False (with the reason in Problems) when the socket cannot be bound.
  bool Start();
  void Stop();
  GatewayTarget Target() const;

  // The gateway's own behaviour.
  void SetVersion(uint8_t major, uint8_t minor);
  // The session byte the next open hands out (then counting up, never 0x00 or 0xFF).
  void SetNextSession(uint8_t session);
  // Old gateways: the long open answered with error 0x23, the version request with 0x22.
  void SetShortOpenOnly(bool on);
  void SetVersionUnknown(bool on);
  // Answer every request of this code with this error byte (0 removes the rule).
  void SetErrorFor(uint8_t code, uint8_t errorByte);
  // Requests on a session that is not open get error 4 (on by default).
  void SetCheckSessions(bool on);
  // Answers to the requests of one datagram go out together in one datagram.
  void SetPackAnswers(bool on);
  // Adds or replaces the handling of a command code.
  void SetHandler(uint8_t code, Handler handler, DataRule rule = {});
  // The data of a memory Set (code 3; payload: address, 16-bit length, space, flags): as long
  // as the payload says, with a CRC after it unless bit 0 of the flags is set.
  static DataRule MemorySetRule();

  // Faults apply, in the order given, to the next answers they match.
  void InjectFault(GatewayFaultRule rule);
  void ClearFaults();

  std::vector<GatewayRequest> Requests() const;
  size_t RequestCount() const;
  size_t DatagramCount() const;
  void ClearRequests();
  // Waits (up to the limit) until at least count requests have arrived.
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit) const;
  // Malformed requests and other things a correct client never causes.
  std::vector<std::string> Problems() const;
  // The last mode request's payload, empty before one.
  std::vector<uint8_t> LastMode() const;

  // Sends an answer of its own accord (a stream batch, a held receive) to the request's client;
  // the fault rules apply to it as to any answer.
  // With stillDue, the answer goes only when it holds at the moment of sending; it is asked
  // under the lock the handlers run under, so an answer a handler has since made out of date
  // (a batch of a stream that its end has overtaken) is never sent after the handler's own.
  bool Push(const GatewayRequest &request, const GatewayReply &reply, uint8_t sequence,
            const std::function<bool()> &stillDue = {});

  // The fake's own CRC-16/CCITT-FALSE, bit by bit.
  static uint16_t Crc16(const uint8_t *data, size_t length, uint16_t reg = 0xFFFF);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace aur::test
