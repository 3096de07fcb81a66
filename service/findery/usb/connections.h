// The two kinds of party of a gateway endpoint: network clients, through a UDP server per
// adapter that passes each datagram on with a peer standing for its source; and the service's
// own sessions, through an in-process bridge that is also a gateway transport.
#pragma once

#include "gw/ip_address.h"
#include "gw/transport.h"
#include "gw/udp_server_transport_basic.h"
#include "usb/gateway.h"
#include "usb/peer_filter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

namespace USB {

namespace UDP {

class CUDP;

class CPeer final : public GW::IConnection
{
public:
  CPeer(const aur::CIPAddress &address, std::weak_ptr<CUDP> server)
      : m_address(address), m_server(std::move(server))
  {
  }
  void Deliver(const uint8_t *data, uint32_t length) override;
  bool IsSame(const GW::IConnection &other) const override;
  const aur::CIPAddress &Address() const { return m_address; }

private:
  aur::CIPAddress m_address;
  // Weak: a peer kept in a session table must not keep the server (and so its thread) alive.
  std::weak_ptr<CUDP> m_server;
};

class CUDP final : public GW::IService
{
public:
  CUDP(GW::IGateway *gateway, uint16_t family, bool anySource);
  ~CUDP() override;
  CUDP(const CUDP &) = delete;
  CUDP &operator=(const CUDP &) = delete;

  // Binds and starts the receive thread; false when the socket cannot be bound.
  bool Start(std::weak_ptr<CUDP> self);
  // Ends the receive thread and closes the socket; the endpoint calls it before it closes.
  void Stop() override;
  bool SendTo(const uint8_t *data, uint32_t length, const aur::CIPAddress &to);
  uint16_t GetPort() const { return m_socket.GetAddress().port; }

private:
  void Run();

  aur::CUDPServerTransportBasic m_socket;
  GW::IGateway *m_gateway;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::weak_ptr<CUDP> m_self;
  std::mutex m_sendLock;
  CPeerFilter m_filter;
};

// The preference that lets clients beyond this host's links use the adapters (0: loopback
// and on-link sources only).
constexpr const char *kAcceptAnyClientPref = "findery.HeskAcceptAnyClient";

// Serves the endpoint on an ephemeral port of the family (23 for IPv6) and attaches the
// server to it; the bound port, or 0 when no socket could be bound (then no server runs).
uint16_t CreateServer(GW::IGateway *gateway, uint16_t family);

} // namespace UDP

namespace Comms {

class CBridge final : public GW::IConnection,
                      public aur::gw::ITransport,
                      public std::enable_shared_from_this<CBridge>
{
public:
  explicit CBridge(GW::IGateway *gateway);
  ~CBridge() override;
  CBridge(const CBridge &) = delete;
  CBridge &operator=(const CBridge &) = delete;

  void Deliver(const uint8_t *data, uint32_t length) override;
  bool IsSame(const GW::IConnection &other) const override { return &other == this; }
  bool IsInProcess() const override { return true; }

  bool Open() override { return true; }
  bool Close() override { return true; }
  // The buffered bytes as a stream, whatever the packet boundaries; count 0 when empty.
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override;
  // Hands the bytes to the endpoint; throws bad_weak_ptr unless owned by a shared pointer.
  bool Send(const uint8_t *data, uint32_t length) override;
  // Waits for a Deliver (auto-reset: a wait consumes it); false soon after the endpoint closes.
  bool WaitReadable(uint32_t milliseconds) override;
  // Ends its user's conversation: a waiting WaitReadable returns, and every later Send and
  // WaitReadable fails at once.
  void Shutdown();

private:
  GW::IGateway *m_gateway;
  std::vector<uint8_t> m_buffer;
  HANDLE m_event;
  std::mutex m_lock;
  std::atomic<bool> m_shutDown{false};
};

std::shared_ptr<CBridge> CreateBridge(GW::IGateway *gateway);

} // namespace Comms
} // namespace USB
