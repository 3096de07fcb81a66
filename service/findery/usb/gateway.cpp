#include "usb/gateway.h"

#include "framework/crc.h"
#include "gw/byte_order.h"
#include "usb/tick.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace USB::GW {

namespace {

constexpr uint8_t kSync[3] = {0x80, 0x81, 0x86};
constexpr uint8_t kResponseBit = 0x10;
constexpr uint8_t kNoSessionBit = 0x80;
constexpr size_t kBufferSize = 65536;
constexpr size_t kRequestBytes = 17;
// Outside input feeds the pending queue: each party may have this many requests in flight,
// and a request the adapter never answered is forgotten after a lifetime longer than the
// longest protocol time-out (an erase may take 20 s).
constexpr size_t kMaxPendingPerParty = 256;
constexpr uint32_t kPendingLifetimeMs = 60000;
// A session whose owner sent nothing for this long may be taken over (its owner may have gone
// without closing it); streaming clients send a heartbeat every few seconds.
constexpr uint32_t kSessionIdleMs = 30000;

enum Code : uint8_t
{
  kOpen = 0,
  kClose = 1,
  kKeepAlive = 2,
  kSet = 3,
  kExamine = 4,
  kMode = 6,
  kTransmit = 8,
  kReceive = 9,
};

uint16_t Crc(const uint8_t *p, uint32_t n)
{
  return aur::Crc16(p, static_cast<uint16_t>(n));
}

struct Session
{
  std::shared_ptr<IConnection> owner;
  bool streaming = false;
  // When the owner last sent a request on it (or opened it).
  uint32_t lastUsed = 0;
};

struct Pending
{
  uint8_t request[kRequestBytes] = {};
  std::shared_ptr<IConnection> requester;
  // Queued by the endpoint itself for the next response of a stream.
  bool rearmed = false;
  uint32_t queuedAt = 0;
};

// Whether the block after a successful examine or receive response carries a CRC, from the
// request that asked for it.
bool ResponseBlockHasCrc(uint8_t code, const uint8_t *request)
{
  return code == kExamine ? !(request[11] & 1) : !(request[7] & 1);
}

class CGateway final : public IGateway
{
public:
  CGateway(IHandle *handle, LogFunction log) : m_handle(handle), m_log(std::move(log))
  {
    m_reader = std::thread([this] {
      while (ReadResponse() >= 0) {
      }
      m_closed = true;
    });
  }

  void Release() override
  {
    // The services' threads (UDP receive, discovery) may still be sending: they end first,
    // while the adapter is still open.
    for (const auto &service : m_services)
      service->Stop();
    m_closed = true;
    m_handle->Close();
    if (m_reader.joinable())
      m_reader.join();
    {
      std::lock_guard guard(m_lock);
      m_handle->Release();
      m_handle = nullptr;
      for (auto &table : m_sessions)
        for (auto &entry : table)
          entry.second.owner.reset();
      m_pending.clear();
    }
    m_services.clear();
    delete this;
  }

  void Send(const std::shared_ptr<IConnection> &connection, const uint8_t *data, uint32_t length) override
  {
    if (m_closed || !connection)
      return;
    uint32_t offset = 0;
    while (length - offset >= 3 && std::memcmp(data + offset, kSync, 3) == 0) {
      const int used = HandleRequest(connection, data + offset + 3, length - offset - 3);
      if (used < 0)
        return;
      offset += 3 + static_cast<uint32_t>(used);
    }
  }

  bool IsClosed() const override { return m_closed; }

  void AddService(std::shared_ptr<IService> service) override
  {
    if (service)
      m_services.push_back(std::move(service));
  }

private:
  ~CGateway() override = default;

  static void ErrorReply(IConnection &to, const uint8_t *request, uint8_t code)
  {
    uint8_t reply[10] = {kSync[0],   kSync[1],   kSync[2], 5, static_cast<uint8_t>(request[1] | kResponseBit),
                         request[2], request[3], code};
    const uint16_t crc = Crc(reply + 3, 5);
    reply[8] = static_cast<uint8_t>(crc >> 8);
    reply[9] = static_cast<uint8_t>(crc);
    to.Deliver(reply, sizeof reply);
  }

  Session *FindSession(uint8_t command, uint8_t session)
  {
    if (command & kNoSessionBit)
      return nullptr;
    return &m_sessions[(command >> 5) & 3][session];
  }

  // p is the length byte; the sync bytes lie right before it.
  int HandleRequest(const std::shared_ptr<IConnection> &from, const uint8_t *p, uint32_t n)
  {
    if (n < 4)
      return -1;
    const uint32_t length = p[0];
    if (length < 4 || length > 17) {
      ErrorReply(*from, p, kErrorLength);
      return -1;
    }
    if (n < length + 2)
      return -1;
    if (Crc(p, length) != aur::gw::ReadBE16(p + length)) {
      ErrorReply(*from, p, kErrorCrc);
      return -1;
    }
    if (p[1] & kResponseBit) {
      ErrorReply(*from, p, kErrorResponseBit);
      return -1;
    }
    const uint8_t code = p[1] & 0x0F;
    uint32_t block = 0;
    bool blockCrc = false;
    if (code == kSet || code == kTransmit) {
      if (length != (code == kSet ? 12u : 8u)) {
        ErrorReply(*from, p, kErrorBlockLength);
        return -1;
      }
      block = code == kSet ? aur::gw::ReadBE16(p + 8) : aur::gw::ReadBE16(p + 4);
      blockCrc = !(p[code == kSet ? 11 : 7] & 1);
    }
    const uint32_t used = length + 2 + block + (block > 0 && blockCrc ? 2 : 0);
    if (n < used)
      return -1;
    if (block > 0 && blockCrc && Crc(p + length + 2, block) != aur::gw::ReadBE16(p + length + 2 + block)) {
      ErrorReply(*from, p, kErrorCrc);
      return -1;
    }
    return Admit(from, p, used) ? static_cast<int>(used) : -1;
  }

  bool Admit(const std::shared_ptr<IConnection> &from, const uint8_t *p, uint32_t used)
  {
    std::lock_guard guard(m_lock);
    if (m_handle == nullptr)
      return false;
    const uint8_t command = p[1];
    const uint8_t code = command & 0x0F;
    if (code != kOpen) {
      Session *session = FindSession(command, p[2]);
      if (session == nullptr || !session->owner || !from->IsSame(*session->owner)) {
        ErrorReply(*from, p, kErrorSession);
        return true;
      }
      session->lastUsed = Tick();
      if (code == kMode)
        session->streaming = p[0] > 12 && p[12] == 3;
    } else if (p[2] == 0xFF && !(command & kNoSessionBit) && !from->IsInProcess() &&
               !MayTakeOver(*from, (command >> 5) & 3)) {
      // A takeover would cut every other party off the sub-channel; only a party that holds
      // one of its sessions itself may force it while others still use theirs. The service's
      // own discovery reopens that way after a failed stream and is never refused.
      if (m_log)
        m_log("Refused a takeover of sub-channel " + std::to_string((command >> 5) & 3) +
              " by a party that owns none of its sessions");
      ErrorReply(*from, p, kErrorSession);
      return true;
    }
    if (m_handle->Write(p - 3, used + 3) != static_cast<int>(used + 3)) {
      m_closed = true;
      return false;
    }
    Queue(from, p, used);
    return true;
  }

  bool MayTakeOver(const IConnection &from, unsigned subChannel) const
  {
    const uint32_t now = Tick();
    bool others = false;
    for (const auto &entry : m_sessions[subChannel]) {
      if (!entry.second.owner)
        continue;
      if (from.IsSame(*entry.second.owner))
        return true;
      if (!IsPast(now, entry.second.lastUsed + kSessionIdleMs))
        others = true;
    }
    return !others;
  }

  void Queue(const std::shared_ptr<IConnection> &from, const uint8_t *p, uint32_t used)
  {
    const uint32_t now = Tick();
    size_t mine = 0;
    auto oldestMine = m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      if (!it->rearmed && IsPast(now, it->queuedAt + kPendingLifetimeMs)) {
        it = m_pending.erase(it);
        continue;
      }
      if (from->IsSame(*it->requester)) {
        if (mine++ == 0)
          oldestMine = it;
      }
      ++it;
    }
    if (mine >= kMaxPendingPerParty)
      m_pending.erase(oldestMine);
    Pending entry;
    std::memcpy(entry.request, p, std::min<uint32_t>(used, kRequestBytes));
    entry.requester = from;
    entry.queuedAt = now;
    m_pending.push_back(std::move(entry));
  }

  // Reads through the bytes put back first.
  bool ReadExact(uint8_t *to, uint32_t count)
  {
    const uint32_t stashed = std::min<uint32_t>(count, static_cast<uint32_t>(m_stash.size()));
    std::copy_n(m_stash.begin(), stashed, to);
    m_stash.erase(m_stash.begin(), m_stash.begin() + stashed);
    return stashed == count ||
           m_handle->Read(to + stashed, count - stashed) == static_cast<int>(count - stashed);
  }

  // A late or duplicated examine or receive answer still carries its data block, and whether
  // a block CRC follows was the forgotten request's to say: skip the block, then take the CRC
  // only when the next packet's sync bytes do not follow at once.
  bool SkipUnmatchedBlock(const uint8_t *p)
  {
    const uint8_t code = p[1] & 0x0F;
    if (p[4] != 0 || (code != kExamine && code != kReceive) || p[0] != 7)
      return true;
    const uint32_t block = aur::gw::ReadBE16(p + 5);
    if (block == 0)
      return true;
    if (block > kBufferSize - 16 || !ReadExact(m_buffer, block))
      return false;
    uint8_t next[3];
    if (!ReadExact(next, 3))
      return false;
    if (std::memcmp(next, kSync, 3) == 0)
      m_stash.assign(next, next + 3);
    else
      m_stash.assign(next + 2, next + 3);
    return true;
  }

  int ReadResponse()
  {
    if (!ReadExact(m_buffer, 8) || std::memcmp(m_buffer, kSync, 3) != 0)
      return -1;
    const uint8_t *p = m_buffer + 3;
    const uint32_t length = p[0];
    if (length < 4 || length > 32 || !ReadExact(m_buffer + 8, length - 3))
      return -1;
    if (Crc(p, length) != aur::gw::ReadBE16(p + length) || !(p[1] & kResponseBit))
      return -1;
    const uint8_t request = p[1] & static_cast<uint8_t>(~kResponseBit);
    Pending taken;
    bool matched = false;
    {
      std::lock_guard guard(m_lock);
      auto it = m_pending.begin();
      for (; it != m_pending.end(); ++it) {
        const uint8_t session = it->request[2];
        if ((session == 0 || session == 0xFF || session == p[2]) && it->request[3] == p[3] &&
            it->request[1] == request)
          break;
      }
      if (it != m_pending.end()) {
        taken = std::move(*it);
        m_pending.erase(it);
        matched = true;
      }
    }
    // Skipped without the lock: the skip reads on from the adapter, and a request that the
    // adapter is waiting for must still get in meanwhile.
    if (!matched)
      return SkipUnmatchedBlock(p) ? 0 : -1;
    uint32_t total = length + 5;
    const uint8_t code = p[1] & 0x0F;
    if (p[4] == 0 && (code == kExamine || code == kReceive)) {
      if (length != 7)
        return -1;
      const uint32_t block = aur::gw::ReadBE16(p + 5);
      const bool blockCrc = ResponseBlockHasCrc(code, taken.request);
      if (block > 0) {
        const uint32_t whole = total + block + (blockCrc ? 2 : 0);
        if (whole > kBufferSize || !ReadExact(m_buffer + total, whole - total))
          return -1;
        if (blockCrc && Crc(m_buffer + total, block) != aur::gw::ReadBE16(m_buffer + total + block))
          return -1;
        total = whole;
      }
    }
    return Route(taken, total);
  }

  int Route(Pending &taken, uint32_t total)
  {
    std::lock_guard guard(m_lock);
    const uint8_t *p = m_buffer + 3;
    const uint8_t command = p[1];
    const uint8_t code = command & 0x0F;
    const uint8_t status = p[4];
    Session *session = FindSession(command, p[2]);
    if (status == kErrorSession && session != nullptr)
      session->owner.reset();
    if (code == kOpen) {
      if (status != 0) {
        taken.requester->Deliver(m_buffer, total);
        return 0;
      }
      if (taken.request[2] == 0xFF) {
        if (command & kNoSessionBit)
          return -1;
        for (auto &entry : m_sessions[(command >> 5) & 3])
          entry.second.owner.reset();
      }
      if (session == nullptr)
        return -1;
      session->owner = taken.requester;
      session->lastUsed = Tick();
    }
    if (session == nullptr || !session->owner)
      return 0;
    if (code == kKeepAlive) {
      // Only the stream entries of this very session: another party's request on another
      // sub-channel may carry the same session byte.
      std::erase_if(m_pending, [&](const Pending &e) {
        return e.rearmed && e.request[2] == p[2] && (e.request[1] & 0xE0) == (command & 0xE0);
      });
    }
    if (code == kReceive && status == 0 && session->streaming && aur::gw::ReadBE16(taken.request + 4) >= 17) {
      Pending next = taken;
      ++next.request[3];
      next.rearmed = true;
      next.queuedAt = Tick();
      m_pending.push_back(std::move(next));
    }
    session->owner->Deliver(m_buffer, total);
    if (code == kClose && status == 0)
      session->owner.reset();
    return 0;
  }

  IHandle *m_handle;
  LogFunction m_log;
  std::thread m_reader;
  std::mutex m_lock;
  std::atomic<bool> m_closed{false};
  std::deque<std::shared_ptr<IService>> m_services;
  std::map<uint8_t, Session> m_sessions[4];
  std::deque<Pending> m_pending;
  std::vector<uint8_t> m_stash;
  uint8_t m_buffer[kBufferSize];
};

} // namespace

std::shared_ptr<IGateway> CreateGateway(IHandle *handle, LogFunction log)
{
  if (handle == nullptr)
    return nullptr;
  try {
    return std::shared_ptr<IGateway>(new CGateway(handle, std::move(log)), [](IGateway *g) { g->Release(); });
  } catch (const std::system_error &) {
    return nullptr;
  }
}

} // namespace USB::GW
