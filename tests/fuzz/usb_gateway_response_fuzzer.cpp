// The adapter's byte stream as the USB gateway endpoint reads it, after a party opened session
// 0x21 and asked for an examine (sequence 2, block CRC) and a streamed receive (sequence 3).
// The reader must stop cleanly at the first framing fault, whatever the bytes.
#include "service/findery/usb/tests/packets.h"
#include "service/findery/usb/tests/scripted_handle.h"
#include "usb/gateway.h"

#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CScriptedHandle handle;
  auto party = std::make_shared<CRecorder>();
  auto gateway = USB::GW::CreateGateway(&handle);
  const auto send = [&](const std::vector<uint8_t> &p) {
    gateway->Send(party, p.data(), static_cast<uint32_t>(p.size()));
  };
  send(Packet(0x20, 0, 1, {0}));
  handle.Feed(Packet(0x30, 0x21, 1, {0}));
  if (!party->WaitFor(1))
    std::abort();
  std::vector<uint8_t> mode(12, 0);
  mode[8] = 3;
  send(Packet(0x26, 0x21, 4, mode));
  send(Packet(0x24, 0x21, 2, {0, 0, 0, 0, 0, 16, 1, 0}));
  send(Packet(0x29, 0x21, 3, {0xFF, 0xFF, 0, 0}));
  handle.Feed(std::vector<uint8_t>(data, data + size));
  handle.End();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gateway->IsClosed())
    if (std::chrono::steady_clock::now() > limit)
      std::abort();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  return 0;
}
