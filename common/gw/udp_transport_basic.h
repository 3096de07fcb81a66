// The UDP socket of one gateway conversation, connected to the gateway's IPv6 address; and an
// unconnected, bound form for servers built on it.
#pragma once

#include "gw/ip_address.h"
#include "gw/transport.h"

#include <atomic>

namespace aur {

class CUDPTransportBasic : public gw::ITransport
{
public:
  // Starts Winsock 2.2; the destructor closes a socket left open and cleans Winsock up again.
  CUDPTransportBasic();
  ~CUDPTransportBasic() override;
  CUDPTransportBasic(const CUDPTransportBasic &) = delete;
  CUDPTransportBasic &operator=(const CUDPTransportBasic &) = delete;

  // Connects to the stored address; only AF_INET6 destinations can be opened. An open
  // transport stays as it is, even when the address has changed since.
  bool Open() override;
  bool Close() override;
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override;
  bool Send(const uint8_t *data, uint32_t length) override;
  bool WaitReadable(uint32_t milliseconds) override;
  // Stores a new destination for the next Open; true when it differs from the stored one.
  virtual bool SetAddress(const CIPAddress &address);

  // Binds to the stored address instead of connecting; afterwards the address holds the port
  // the system chose.
  bool OpenBound();
  bool RecvFrom(uint8_t *buffer, int32_t capacity, uint32_t *received, CIPAddress *sender);
  bool SendTo(const uint8_t *data, uint32_t length, const CIPAddress &destination);

protected:
  bool CreateSocket(SOCKADDR_IN6 &target);

  CIPAddress m_address;
  // The Winsock SOCKET; INVALID_SOCKET while closed. Atomic: Close may come from another thread
  // while a receive blocks on the socket.
  std::atomic<uintptr_t> m_socket{~uintptr_t{0}};
};

} // namespace aur
