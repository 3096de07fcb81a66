// Lets a background receive and a foreground transmit share one gateway transport: every
// answer goes to the thread that sent the request of its command code and sequence number (the
// answers to both threads may share one datagram), so neither thread swallows the other's
// answers. One thread at a time reads the socket for all of them; a failed read is the reading
// thread's failure.
#pragma once

#include "gw/transport.h"

#include <memory>

namespace aur::gw {

class CRoutingTransport : public ITransport
{
public:
  explicit CRoutingTransport(std::shared_ptr<ITransport> inner);
  ~CRoutingTransport() override;

  bool Open() override;
  bool Close() override;
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override;
  bool Send(const uint8_t *data, uint32_t length) override;
  bool WaitReadable(uint32_t milliseconds) override;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace aur::gw
