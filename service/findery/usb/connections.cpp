/*
 * Carries packets between a gateway endpoint and its two kinds of client. A receive thread hands
 * accepted UDP datagrams to the gateway with a peer as the return address, and answers go back
 * through that peer's Deliver to SendTo. The bridge does the same inside the process: its Send
 * enters the gateway directly, and Deliver fills a buffer that WaitReadable and Recv empty.
 * Servers and bridges hold the gateway as a bare pointer, so it must outlive their use of it.
 */
#include "usb/connections.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"

#include <algorithm>
#include <cstring>

namespace USB {

namespace UDP {

namespace {
constexpr uint32_t kDatagramSize = 65536;
}

void CPeer::Deliver(const uint8_t *data, uint32_t length)
{
  if (const std::shared_ptr<CUDP> server = m_server.lock())
    server->SendTo(data, length, m_address);
}

// Run makes a new peer for each datagram, so two objects can stand for one client; equal
// addresses, port included, make them the same. The server is not compared.
bool CPeer::IsSame(const GW::IConnection &other) const
{
  if (&other == this)
    return true;
  const auto *peer = dynamic_cast<const CPeer *>(&other);
  return peer != nullptr && std::memcmp(&peer->m_address, &m_address, sizeof m_address) == 0;
}

CUDP::CUDP(GW::IGateway *gateway, uint16_t family, bool anySource) : m_gateway(gateway), m_filter(anySource)
{
  aur::CIPAddress local;
  local.family = family;
  m_socket.SetAddress(local);
}

CUDP::~CUDP()
{
  Stop();
}

bool CUDP::Start(std::weak_ptr<CUDP> self)
{
  if (!m_socket.Open())
    return false;
  // Set before the thread starts, because Run copies it into each peer without a lock.
  m_self = std::move(self);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CUDP::Stop()
{
  m_stop = true;
  // Shutting the socket down ends the blocked receive; it is closed once the thread is gone.
  m_socket.Shutdown();
  if (m_thread.joinable())
    m_thread.join();
  // Waits for a send in progress, so the socket is not closed under it.
  std::lock_guard guard(m_sendLock);
  m_socket.Close();
}

bool CUDP::SendTo(const uint8_t *data, uint32_t length, const aur::CIPAddress &to)
{
  std::lock_guard guard(m_sendLock);
  return m_socket.SendTo(data, length, to);
}

void CUDP::Run()
{
  std::vector<uint8_t> buffer(kDatagramSize);
  while (!m_stop) {
    uint32_t received = 0;
    aur::CIPAddress source;
    if (!m_socket.RecvFrom(buffer.data(), static_cast<int32_t>(buffer.size()), &received, &source) || m_stop)
      continue;
    if (!m_filter.IsAccepted(source))
      continue;
    m_gateway->Send(std::make_shared<CPeer>(source, m_self), buffer.data(), received);
  }
}

uint16_t CreateServer(GW::IGateway *gateway, uint16_t family)
{
  bool anySource = false;
  if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr())
    anySource = prefs->GetIntValue(kAcceptAnyClientPref, 0) != 0;
  auto server = std::make_shared<CUDP>(gateway, family, anySource);
  if (!server->Start(server))
    return 0;
  const uint16_t port = server->GetPort();
  gateway->AddService(std::move(server));
  return port;
}

} // namespace UDP

namespace Comms {

namespace {
// How often a wait looks whether the endpoint has closed.
constexpr DWORD kClosedCheckMs = 50;
} // namespace

CBridge::CBridge(GW::IGateway *gateway)
    : m_gateway(gateway), m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

CBridge::~CBridge()
{
  if (m_event != nullptr)
    CloseHandle(m_event);
}

void CBridge::Deliver(const uint8_t *data, uint32_t length)
{
  std::lock_guard guard(m_lock);
  m_buffer.insert(m_buffer.end(), data, data + length);
  if (!m_buffer.empty())
    SetEvent(m_event);
}

bool CBridge::Recv(uint8_t *buffer, int32_t capacity, uint32_t *received)
{
  std::lock_guard guard(m_lock);
  const size_t count = std::min<size_t>(capacity > 0 ? static_cast<size_t>(capacity) : 0, m_buffer.size());
  if (count > 0)
    std::memcpy(buffer, m_buffer.data(), count);
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(count));
  // Clears a signal for bytes already taken, or the next wait would end with nothing to read. With
  // 10 bytes buffered and a capacity of 4, 6 remain and the event stays as it is, so a reader must
  // drain the buffer before it waits again.
  if (m_buffer.empty())
    ResetEvent(m_event);
  if (received != nullptr)
    *received = static_cast<uint32_t>(count);
  return true;
}

bool CBridge::Send(const uint8_t *data, uint32_t length)
{
  if (m_shutDown)
    return false;
  const std::shared_ptr<CBridge> self = shared_from_this();
  m_gateway->Send(self, data, length);
  return true;
}

bool CBridge::WaitReadable(uint32_t milliseconds)
{
  // A closed endpoint answers nothing more (its adapter failed or was unplugged): the wait
  // ends with it instead of running to its time-out, which may be an erase's 20 s.
  const DWORD start = GetTickCount();
  for (;;) {
    if (m_shutDown)
      return false;
    const DWORD waited = GetTickCount() - start;
    // The unsigned difference stays right when the tick count wraps. For a 120 ms wait with 100
    // gone the slice is 20; with 130 gone it is 0, a last poll before the time-out.
    const DWORD slice = std::min<DWORD>(milliseconds - std::min<DWORD>(waited, milliseconds), kClosedCheckMs);
    if (WaitForSingleObject(m_event, slice) == WAIT_OBJECT_0)
      return !m_shutDown;
    if (waited >= milliseconds || (m_gateway != nullptr && m_gateway->IsClosed()))
      return false;
  }
}

void CBridge::Shutdown()
{
  // Flag first: a waiter woken by the event reads it to tell the shutdown from data.
  m_shutDown = true;
  SetEvent(m_event);
}

std::shared_ptr<CBridge> CreateBridge(GW::IGateway *gateway)
{
  return std::make_shared<CBridge>(gateway);
}

} // namespace Comms
} // namespace USB
