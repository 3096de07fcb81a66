// Datagrams from a party to the USB gateway endpoint, on a party that owns session 0x21 of
// sub-channel 1. Whatever the endpoint writes to the adapter must be whole requests that begin
// with the sync bytes; every reply to the party must be a well-formed 10-byte error reply or
// nothing.
#include "service/findery/usb/tests/packets.h"
#include "service/findery/usb/tests/scripted_handle.h"
#include "usb/gateway.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CScriptedHandle handle;
  auto party = std::make_shared<CRecorder>();
  {
    auto gateway = USB::GW::CreateGateway(&handle);
    const auto open = Packet(0x20, 0, 1, {0});
    gateway->Send(party, open.data(), static_cast<uint32_t>(open.size()));
    handle.Feed(Packet(0x30, 0x21, 1, {0}));
    if (!party->WaitFor(1))
      std::abort();
    gateway->Send(party, data, static_cast<uint32_t>(size));
  }
  const auto writes = handle.Writes();
  for (const auto &w : writes)
    if (w.size() < 9 || std::memcmp(w.data(), "\x80\x81\x86", 3) != 0 || w.size() < 5u + w[3])
      std::abort();
  const auto delivered = party->Delivered();
  for (size_t i = 1; i < delivered.size(); ++i)
    if (delivered[i].size() != 10 || delivered[i][3] != 5 || !(delivered[i][4] & 0x10))
      std::abort();
  return 0;
}
