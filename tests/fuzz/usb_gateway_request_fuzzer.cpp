// Datagrams from a party to the USB gateway endpoint, on a party that owns session 0x21 of
// sub-channel 1. Whatever the endpoint writes to the adapter must be whole requests that begin
// with the sync bytes; every reply to the party must be a well-formed 10-byte error reply or
// nothing.
#include "service/findery/usb/tests/scripted_handle.h"
#include "usb/gateway.h"

#include <cstdlib>
#include <cstring>

namespace {

std::vector<uint8_t> Packet(uint8_t command, uint8_t session, uint8_t sequence, std::vector<uint8_t> fields)
{
  std::vector<uint8_t> p = {0x80,    0x81,    0x86,    static_cast<uint8_t>(4 + fields.size()),
                            command, session, sequence};
  p.insert(p.end(), fields.begin(), fields.end());
  uint16_t reg = 0xFFFF;
  for (size_t i = 3; i < p.size(); ++i) {
    reg ^= static_cast<uint16_t>(p[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = static_cast<uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
  }
  p.push_back(static_cast<uint8_t>(reg >> 8));
  p.push_back(static_cast<uint8_t>(reg));
  return p;
}

} // namespace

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
