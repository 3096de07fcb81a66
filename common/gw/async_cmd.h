// A chunked transfer: up to window requests in flight, packed into shared datagrams of at
// most kMaxDatagram bytes. The wait always runs to the deadline of the oldest request; when
// it fails, a keep-alive resynchronises and every pending request goes out again under new
// numbers. Three failures in a row end the transfer; any success restores the count.
//
// A command whose requests act when they arrive (a transmit puts frames on the bus) never
// sends one again: after a failure it waits for the answers still due, and when a request that
// went out stays unanswered it ends with GW_E_TX_UNCONFIRMED, its result counting only what
// the gateway confirmed. A lost answer cannot be told from a lost request, so a repeat could
// put the frames on the bus twice.
#pragma once

#include "gw/cmd.h"

#include <deque>

namespace aur::gw {

class CAsyncCmd : public CCmd
{
public:
  CAsyncCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix, uint8_t code,
            uint8_t session, uint16_t chunkLimit, uint8_t window, uint32_t total);

  int32_t Execute(const OnSent &onSent) override;
  // Fills the window: requests of at most the chunk limit until window requests are pending
  // (a window of 0 keeps one) or everything is submitted.
  void Encode() override;
  int32_t Send() override;

  // Only stores the mark; it has no effect on sending.
  virtual CAsyncCmd &SetRefillMark(uint8_t mark);
  // 0 for a response to a pending request, GW_E_SEQUENCE when none has its number,
  // GW_E_INVALID_RESPONSE when the command differs.
  virtual int32_t Match(const CResponseHeader &header) const;
  bool IsOwnAnswer(const CResponseHeader &header) const override { return Match(header) == 0; }

  // Empties the receive buffer, exchanges a keep-alive and re-arms every pending request.
  int32_t Recover();

  uint32_t Completed() const { return m_completed; }
  uint32_t Submitted() const { return m_submitted; }
  uint32_t Total() const { return m_total; }

protected:
  // Writes the payload and data settings of one new request of chunk bytes starting at
  // Submitted(); the packet is then prepared and queued.
  virtual void BuildRequest(CPacket &packet, uint16_t chunk) = 0;
  // Chunks are rounded down to a multiple of this (17 for CAN records).
  virtual uint16_t ChunkUnit() const { return 1; }
  // Whether a request that has gone out may go out again after a failure.
  virtual bool MayRepeat() const { return true; }

  // The pending request with this sequence number, or end().
  std::deque<CPacket>::iterator FindPending(uint8_t sequence);
  std::deque<CPacket>::const_iterator FindPending(uint8_t sequence) const;
  // Decoders count what an answered request contributed.
  void AddCompleted(uint32_t bytes) { m_completed += bytes; }

  std::deque<CPacket> m_pending;

private:
  bool WindowFull() const;
  // After a failure of a command that may not repeat: waits for the answers still due, each
  // until its own deadline. True when every request in flight was answered after all.
  bool Settle();
  // Empties the receive buffer and exchanges a keep-alive; its status.
  int32_t Resynchronise();

  uint8_t m_refillMark;
  uint32_t m_completed = 0;
  uint32_t m_submitted = 0;
  uint8_t m_template[4];
  uint16_t m_chunkLimit;
  uint32_t m_total;
  uint8_t m_window;
  // The chunk limit is below one unit: no request can make progress.
  bool m_stalled = false;
};

} // namespace aur::gw
