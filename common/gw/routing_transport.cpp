#include "gw/routing_transport.h"

#include "gw/byte_order.h"
#include "gw/packet.h"
#include "gw/response.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace aur::gw {

namespace {

using Clock = std::chrono::steady_clock;
// How long one reader holds the socket before others may look at their mail.
constexpr std::chrono::milliseconds kSlice{10};

// The size of one of our own requests in a datagram, data block included; 0 when the bytes
// are not a request.
uint32_t RequestSize(const uint8_t *p, uint32_t left)
{
  if (left < 7 || p[0] != kSync0 || p[1] != kSync1 || p[2] != kSync2)
    return 0;
  const uint8_t length = p[3];
  uint32_t size = 3u + length + 2u;
  const uint8_t code = p[4] & 0x0F;
  const uint8_t *payload = p + 7;
  if (code == kCodeSet && length >= 12)
    size += ReadBE16(payload + 4) + ((payload[7] & 1) ? 0u : 2u);
  else if (code == kCodeTransmit && length >= 7)
    size += ReadBE16(payload) + ((length >= 8 && (payload[3] & 1)) ? 0u : 2u);
  return size <= left ? size : 0;
}

// Whether the answer to this request carries a CRC after its data block.
bool AnswerHasDataCrc(const uint8_t *p)
{
  const uint8_t length = p[3];
  const uint8_t code = p[4] & 0x0F;
  const uint8_t *payload = p + 7;
  if (code == kCodeExamine)
    return !(length >= 12 && (payload[7] & 1));
  if (code == kCodeReceive)
    return !(length >= 8 && (payload[3] & 1));
  return true;
}

struct Owner
{
  std::thread::id thread;
  bool dataCrc = true;
};

// An answer is its request's by command code and sequence number.
uint16_t Key(uint8_t code, uint8_t sequence)
{
  return static_cast<uint16_t>((code & 0x0F) << 8 | sequence);
}

} // namespace

struct CRoutingTransport::Impl
{
  std::shared_ptr<ITransport> inner;
  std::mutex lock;
  std::mutex sendLock;
  std::condition_variable mail;
  bool reading = false;
  std::map<uint16_t, Owner> owners;
  // An empty datagram in a box stands for a failed receive of the socket.
  std::map<std::thread::id, std::deque<std::vector<uint8_t>>> boxes;

  // Each answer of a datagram goes to the thread of its request; the answers of one thread stay
  // together, in their order. What cannot be told apart (no sound framing, no known request)
  // goes, with the rest of the datagram, to the owner of the answer before it, or to the reader.
  void Route(const std::vector<uint8_t> &datagram)
  {
    std::vector<std::pair<std::thread::id, std::vector<uint8_t>>> parts;
    std::thread::id to = std::this_thread::get_id();
    const uint8_t *p = datagram.data();
    uint32_t left = static_cast<uint32_t>(datagram.size());
    while (left > 0) {
      uint32_t size = left;
      if (const uint8_t *sound = SoundResponseHeader(p, left)) {
        const CResponseHeader header(sound);
        const auto owner = owners.find(Key(header.Code(), header.Sequence()));
        if (owner != owners.end()) {
          to = owner->second.thread;
          size = 3u + header.Length() + 2u;
          if (HasDataBlock(header))
            size += ReadBE16(sound + 5) + (owner->second.dataCrc ? 2u : 0u);
          size = std::min(size, left);
        }
      }
      if (parts.empty() || parts.back().first != to)
        parts.emplace_back(to, std::vector<uint8_t>());
      parts.back().second.insert(parts.back().second.end(), p, p + size);
      p += size;
      left -= size;
    }
    for (auto &[thread, bytes] : parts)
      boxes[thread].push_back(std::move(bytes));
  }
};

CRoutingTransport::CRoutingTransport(std::shared_ptr<ITransport> inner) : m_impl(std::make_unique<Impl>())
{
  m_impl->inner = std::move(inner);
}

CRoutingTransport::~CRoutingTransport() = default;

bool CRoutingTransport::Open()
{
  return m_impl->inner->Open();
}

bool CRoutingTransport::Close()
{
  {
    std::lock_guard guard(m_impl->lock);
    m_impl->boxes.clear();
    m_impl->owners.clear();
  }
  return m_impl->inner->Close();
}

bool CRoutingTransport::Send(const uint8_t *data, uint32_t length)
{
  {
    std::lock_guard guard(m_impl->lock);
    const auto me = std::this_thread::get_id();
    for (uint32_t at = 0; at < length;) {
      const uint32_t size = RequestSize(data + at, length - at);
      if (size == 0)
        break;
      m_impl->owners[Key(data[at + 4], data[at + 6])] = Owner{me, AnswerHasDataCrc(data + at)};
      at += size;
    }
  }
  std::lock_guard guard(m_impl->sendLock);
  return m_impl->inner->Send(data, length);
}

bool CRoutingTransport::WaitReadable(uint32_t milliseconds)
{
  const auto me = std::this_thread::get_id();
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock guard(m_impl->lock);
  for (;;) {
    if (auto box = m_impl->boxes.find(me); box != m_impl->boxes.end() && !box->second.empty())
      return true;
    const auto now = Clock::now();
    if (now >= deadline && milliseconds > 0)
      return false;
    if (!m_impl->reading) {
      m_impl->reading = true;
      guard.unlock();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      const uint32_t slice =
          static_cast<uint32_t>(std::clamp(left, std::chrono::milliseconds(0), kSlice).count());
      std::vector<uint8_t> datagram;
      bool failed = false;
      if (m_impl->inner->WaitReadable(slice)) {
        datagram.resize(kMaxDatagram);
        uint32_t received = 0;
        failed = !m_impl->inner->Recv(datagram.data(), static_cast<int32_t>(datagram.size()), &received);
        datagram.resize(failed ? 0 : received);
      }
      guard.lock();
      m_impl->reading = false;
      if (failed)
        m_impl->boxes[me].emplace_back();
      else if (!datagram.empty())
        m_impl->Route(datagram);
      m_impl->mail.notify_all();
      if (milliseconds == 0) {
        auto box = m_impl->boxes.find(me);
        return box != m_impl->boxes.end() && !box->second.empty();
      }
      continue;
    }
    if (milliseconds == 0)
      return false;
    m_impl->mail.wait_until(guard, std::min(deadline, now + kSlice));
  }
}

bool CRoutingTransport::Recv(uint8_t *buffer, int32_t capacity, uint32_t *received)
{
  *received = 0;
  std::lock_guard guard(m_impl->lock);
  auto box = m_impl->boxes.find(std::this_thread::get_id());
  if (box == m_impl->boxes.end() || box->second.empty() || capacity < 0)
    return false;
  const auto datagram = std::move(box->second.front());
  box->second.pop_front();
  if (datagram.empty())
    return false;
  const uint32_t n =
      std::min<uint32_t>(static_cast<uint32_t>(datagram.size()), static_cast<uint32_t>(capacity));
  std::memcpy(buffer, datagram.data(), n);
  *received = n;
  return true;
}

} // namespace aur::gw
