// The transport the device sessions create for every gateway connection: the UDP transport,
// with every datagram copied into the process's traffic log once there is one. The first
// transport made while "<app key>.GWTransportLoggingEnabled" is on creates the log; it then
// stays for the rest of the run.
#pragma once

#include "gw/udp_transport_basic.h"

namespace aur::gw {

class CTransport : public ITransport
{
public:
  CTransport();
  ~CTransport() override;

  bool Open() override;
  bool Close() override;
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override;
  bool Send(const uint8_t *data, uint32_t length) override;
  bool WaitReadable(uint32_t milliseconds) override;
  bool SetAddress(const CIPAddress &address);

private:
  CUDPTransportBasic m_udp;
};

} // namespace aur::gw
