// The datagram transport through which the gateway protocol sees its socket.
#pragma once

#include <cstdint>

namespace aur {

class ITransport
{
public:
  virtual ~ITransport() = default;
  // True when the transport can carry datagrams.
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  // Reads one datagram of at most capacity bytes; received is 0 unless it succeeds.
  virtual bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) = 0;
  // True when all length bytes were handed over.
  virtual bool Send(const uint8_t *data, uint32_t length) = 0;
};

namespace gw {

class ITransport : public aur::ITransport
{
public:
  // True when a datagram can be read before the time runs out; 0 polls.
  virtual bool WaitReadable(uint32_t milliseconds) = 0;
};

} // namespace gw
} // namespace aur
