// A transport whose datagrams a test lays out in advance, for checking exactly how a command
// reads and waits; everything a command sends is kept.
#pragma once

#include "gw/transport.h"
#include "tests/support/fake_gateway.h"

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

class ScriptedTransport : public aur::gw::ITransport
{
public:
  using Bytes = std::vector<uint8_t>;

  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Recv(uint8_t *buffer, int32_t capacity, uint32_t *received) override
  {
    *received = 0;
    if (failRecv || incoming.empty())
      return false;
    const Bytes d = incoming.front();
    incoming.pop_front();
    const size_t n = std::min<size_t>(d.size(), static_cast<size_t>(capacity));
    if (n > 0)
      std::memcpy(buffer, d.data(), n);
    *received = static_cast<uint32_t>(n);
    return true;
  }
  bool Send(const uint8_t *data, uint32_t length) override
  {
    sent.emplace_back(data, data + length);
    if (onSend)
      onSend(sent.back());
    return !failSend;
  }
  bool WaitReadable(uint32_t milliseconds) override
  {
    waits.push_back(milliseconds);
    return !incoming.empty();
  }

  // A response packet with sync bytes and a header CRC from the fake gateway's own CRC.
  static Bytes Response(uint8_t command, uint8_t sequence, Bytes payload, uint8_t session = 0x21)
  {
    Bytes b(9 + payload.size());
    b[0] = 0x80, b[1] = 0x81, b[2] = 0x86;
    b[3] = static_cast<uint8_t>(4 + payload.size());
    b[4] = static_cast<uint8_t>(command | 0x10);
    b[5] = session;
    b[6] = sequence;
    for (size_t i = 0; i < payload.size(); ++i)
      b[7 + i] = payload[i];
    const uint16_t crc = aur::test::CFakeGateway::Crc16(b.data() + 3, b[3]);
    b[b.size() - 2] = static_cast<uint8_t>(crc >> 8);
    b[b.size() - 1] = static_cast<uint8_t>(crc);
    return b;
  }

  std::deque<Bytes> incoming;
  std::vector<Bytes> sent;
  std::vector<uint32_t> waits;
  std::function<void(const Bytes &)> onSend;
  bool failRecv = false;
  bool failSend = false;
};
