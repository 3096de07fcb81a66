/*
 * Runs a transfer as a series of chunked requests, several of which may be in flight at once.
 * Execute drives the loop: Encode fills the window with packets, Send packs the unsent ones into
 * datagrams, and Receive waits for answers, which Match ties to packets by sequence number and
 * command. m_pending holds the requests still in flight, oldest first, while m_submitted counts
 * what has been cut into requests and m_completed decides when the transfer is done. After a
 * failure the requests are either sent again through Recover or, where repeating is not allowed,
 * waited out by Settle.
 */
#include "gw/async_cmd.h"

#include "gw/min_req_cmd.h"
#include "gw/status.h"

#include <algorithm>
#include <cstring>
#include <winerror.h>

namespace aur::gw {

namespace {
// The keep-alive used for recovery has its own limits, independent of the command's timeout and
// tries.
constexpr uint32_t kRecoverTimeoutMs = 1000;
constexpr uint32_t kRecoverTries = 3;
} // namespace

// The second header byte carries the prefix in its top three bits and the code in the low four:
// prefix 2 with code 5 gives 0x45. Resynchronise shifts the prefix back out of it.
CAsyncCmd::CAsyncCmd(ITransport *transport, CSeqCounter *counter, uint8_t frameLength, uint8_t prefix,
                     uint8_t code, uint8_t session, uint16_t chunkLimit, uint8_t window, uint32_t total)
    : CCmd(transport, counter), m_refillMark(static_cast<uint8_t>(window / 2)),
      m_template{frameLength, static_cast<uint8_t>(((prefix & 0x07) << 5) | (code & 0x0F)), session, 0},
      m_chunkLimit(chunkLimit), m_total(total), m_window(window)
{
}

CAsyncCmd &CAsyncCmd::SetRefillMark(uint8_t mark)
{
  m_refillMark = mark;
  return *this;
}

bool CAsyncCmd::WindowFull() const
{
  // An empty queue never counts as full, so even a window of 0 lets one request out at a time.
  return !m_pending.empty() && m_pending.size() >= m_window;
}

void CAsyncCmd::Encode()
{
  // At least 1, since the remainder below would otherwise divide by zero.
  const uint16_t unit = std::max<uint16_t>(ChunkUnit(), 1);
  while (!WindowFull() && m_submitted < m_total) {
    uint16_t chunk = static_cast<uint16_t>(std::min<uint32_t>(m_total - m_submitted, m_chunkLimit));
    // Rounds down to whole units: with 1000 left, a limit of 300 and a unit of 128, the chunk is
    // 256. With only 100 left it becomes 0 and the transfer stalls.
    chunk = static_cast<uint16_t>(chunk - chunk % unit);
    if (chunk == 0) {
      m_stalled = true;
      return;
    }
    CPacket packet(m_template);
    BuildRequest(packet, chunk);
    packet.Prepare(m_counter->Next(), GetTimeout());
    // Advanced only after BuildRequest, which therefore still sees the offset where this chunk
    // starts.
    m_submitted += chunk;
    m_pending.push_back(packet);
  }
}

int32_t CAsyncCmd::Send()
{
  // Checked before anything goes out, so that an impossible request sends nothing.
  for (const auto &packet : m_pending)
    if (!packet.sent && packet.WireLength() > kMaxDatagram)
      return GW_E_PROGRAM_BUG;

  uint8_t datagram[kMaxDatagram];
  uint32_t used = 0;
  auto flush = [&] {
    const bool ok = used == 0 || m_transport->Send(datagram, used);
    used = 0;
    return ok;
  };
  for (auto &packet : m_pending) {
    if (packet.sent)
      continue;
    // A packet is never split: if it does not fit behind those already gathered, they go out
    // first. The check above ensures that it fits an empty datagram.
    if (used + packet.WireLength() > kMaxDatagram && !flush())
      return GW_E_TRANSPORT;
    std::memcpy(datagram + used, packet.frame, packet.FrameLength());
    used += packet.FrameLength();
    if (packet.hasData) {
      if (packet.dataLength > 0)
        std::memcpy(datagram + used, packet.data, packet.dataLength);
      used += packet.dataLength;
      if (packet.dataCrcPresent) {
        // The checksum goes out high byte first, so 0x1234 is written as 0x12, 0x34.
        datagram[used++] = static_cast<uint8_t>(packet.dataCrc >> 8);
        datagram[used++] = static_cast<uint8_t>(packet.dataCrc);
      }
    }
    packet.sent = true;
  }
  return flush() ? 0 : GW_E_TRANSPORT;
}

std::deque<CPacket>::iterator CAsyncCmd::FindPending(uint8_t sequence)
{
  return std::find_if(m_pending.begin(), m_pending.end(),
                      [&](const CPacket &p) { return p.Sequence() == sequence; });
}

std::deque<CPacket>::const_iterator CAsyncCmd::FindPending(uint8_t sequence) const
{
  return std::find_if(m_pending.begin(), m_pending.end(),
                      [&](const CPacket &p) { return p.Sequence() == sequence; });
}

int32_t CAsyncCmd::Match(const CResponseHeader &header) const
{
  const auto packet = FindPending(header.Sequence());
  if (packet == m_pending.end())
    return GW_E_SEQUENCE;
  // An answer repeats the request's command with the response flag added, so the flag is masked
  // off before comparing.
  return (header.Command() & ~kResponseFlag) == packet->Command() ? 0 : GW_E_INVALID_RESPONSE;
}

int32_t CAsyncCmd::Resynchronise()
{
  DropReceived();
  CMinReqCmd keepAlive(m_transport, m_counter, static_cast<uint8_t>(m_template[1] >> 5), kCodeKeepAlive,
                       m_template[2], kRecoverTimeoutMs, kRecoverTries);
  return keepAlive.Execute(OnSent{});
}

int32_t CAsyncCmd::Recover()
{
  const int32_t alive = Resynchronise();
  if (alive < 0)
    return alive;
  for (auto &packet : m_pending) {
    // The packets keep their content and only get a new sequence number and timeout, so
    // m_submitted needs no rewinding and the next Send picks them up.
    packet.sent = false;
    packet.Prepare(m_counter->Next(), GetTimeout());
  }
  return alive;
}

// Waits until no request is in flight, without sending anything. True means that none had to be
// given up: one expired request or a transport failure makes it false.
bool CAsyncCmd::Settle()
{
  bool answered = true;
  for (;;) {
    while (!m_pending.empty() && m_pending.front().Remaining(MonotonicNow()) == 0) {
      m_pending.pop_front();
      answered = false;
    }
    if (m_pending.empty())
      return answered;
    const int32_t result = Receive(m_pending.front().Remaining(MonotonicNow()));
    if (result == GW_E_TRANSPORT) {
      m_pending.clear();
      return false;
    }
    // What could not be read is dropped with the rest of its datagram: the answers it may
    // have held count as lost.
    if (result != 0 && result != kKeepWaiting && result != GW_E_TIMEOUT)
      DropReceived();
  }
}

int32_t CAsyncCmd::Execute(const OnSent &onSent)
{
  DrainStale();
  uint32_t tries = GetTries();
  int32_t result = 0;
  for (;;) {
    if (tries == 0 || m_completed >= m_total)
      return result;
    Encode();
    // Nothing left in flight while the transfer is short: either no chunk can be formed, or
    // the gateway accepted less than was sent. Either way no answer can come.
    if (m_pending.empty())
      return m_stalled ? static_cast<int32_t>(E_INVALIDARG) : GW_E_SEND_FAILURE;
    const int32_t sent = Send();
    // Called after each sending attempt, before its result is looked at, so also when sending
    // failed.
    if (onSent)
      onSent();
    if (sent < 0)
      return sent;

    do {
      result = m_pending.empty() ? GW_E_SEND_FAILURE : Receive(m_pending.front().Remaining(MonotonicNow()));
    } while (result == kKeepWaiting);

    // The tries count failures in a row: with 3 allowed, two failures followed by a success
    // restore the full 3.
    --tries;
    if (result == 0)
      tries = GetTries();
    if (result == GW_S_SHORT_READ) {
      if (m_pending.empty())
        return result;
      // The requests queued behind a short read are given up. Where repeating is allowed, Recover
      // then only resynchronises, and the short read is returned below.
      m_pending.clear();
    }
    if (result != 0 && result != kKeepWaiting && !MayRepeat()) {
      if (Settle()) {
        // The failure was no answer of a request in flight (a damaged duplicate, say).
        result = 0;
        tries = GetTries();
        continue;
      }
      // Its result is ignored: whether or not the gateway answers, it stays unknown if the lost
      // request was carried out.
      Resynchronise();
      return GW_E_TX_UNCONFIRMED;
    }
    if (result != 0 && result != kKeepWaiting) {
      const int32_t recovered = Recover();
      if (recovered < 0)
        return recovered;
    }
    if (result == GW_S_SHORT_READ)
      return result;
  }
}

} // namespace aur::gw
