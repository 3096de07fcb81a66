// The base of every gateway command: it owns the receive buffer of its exchange and reads,
// validates and dispatches one response packet at a time. A command lives for one protocol
// operation and runs entirely on the thread that calls Execute.
#pragma once

#include "gw/packet.h"
#include "gw/response.h"
#include "gw/seq_counter.h"
#include "gw/transport.h"

#include <cstdint>
#include <functional>

namespace aur::gw {

// Runs after every send pass of a command, whether the send succeeded or not.
using OnSent = std::function<void()>;

class CCmd
{
public:
  CCmd(ITransport *transport, CSeqCounter *counter) : m_transport(transport), m_counter(counter) {}
  virtual ~CCmd() = default;
  CCmd(const CCmd &) = delete;
  CCmd &operator=(const CCmd &) = delete;

  virtual int32_t Execute(const OnSent &onSent) = 0;
  // Answer time-out of one try, in milliseconds.
  virtual uint32_t GetTimeout() const { return m_timeout; }
  virtual uint32_t GetTries() const { return m_tries; }
  // Builds the next request packet or packets.
  virtual void Encode() = 0;
  // Hands unsent packets to the transport.
  virtual int32_t Send() = 0;
  // Takes one validated success response: 0 done, kKeepWaiting (not this command's response,
  // or not finished), any other status ends the wait. data and dataLength describe the
  // response's checked data block, if it has one.
  virtual int32_t Decode(const CResponseHeader &header, const uint8_t *data, uint32_t dataLength) = 0;
  // Data blocks of this command carry a CRC-16 after them.
  virtual bool HasDataCrc() const { return true; }
  // Whether a response (its framing sound) answers this command. Any other is skipped before
  // its status or data block is looked at: an answer to another request, a late or duplicated
  // one, never ends or fails this command.
  virtual bool IsOwnAnswer(const CResponseHeader &) const { return true; }

  // Reads (when the buffer is empty, waiting at most remainingNs) and dispatches one response
  // packet; returns what the decoder returned or the failure.
  int32_t Receive(int64_t remainingNs);

  // Forgets the datagram in hand and every datagram already waiting: before a request goes out,
  // nothing that is waiting can be its answer.
  void DrainStale();

  void SetTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
  void SetTries(uint32_t tries) { m_tries = tries; }

protected:
  // Forgets the rest of the datagram in hand.
  void DropReceived() { m_bytesLeft = 0; }

  ITransport *m_transport;
  CSeqCounter *m_counter;

private:
  uint8_t m_buffer[kMaxDatagram] = {};
  uint32_t m_readOffset = 0;
  uint32_t m_bytesLeft = 0;
  uint32_t m_timeout = 1000;
  uint32_t m_tries = 3;
};

} // namespace aur::gw
