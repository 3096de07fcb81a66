// The CAN bus behind a simulated adapter: every session of the adapter that streams hears
// every frame of the bus, one-shot receives take frames from the bus's backlog, and
// transmitted frames are recorded.
#pragma once

#include "tests/support/fake_gateway.h"
#include "tests/support/sim_can_bus.h"

#include <memory>
#include <vector>

namespace ftdi_sim {

class CAdapterBus
{
public:
  // Installs the receive, transmit and keep-alive handling on the fake.
  explicit CAdapterBus(aur::test::CFakeGateway &fake);
  ~CAdapterBus();
  CAdapterBus(const CAdapterBus &) = delete;
  CAdapterBus &operator=(const CAdapterBus &) = delete;

  void Put(const aur::test::SimFrame &frame);
  // Numbered frames (aur::test::CSimCanBus::Numbered), perSecond a second (0: at once).
  void Produce(uint32_t first, uint32_t count, uint32_t perSecond);
  void SetStreamBatch(uint32_t records);
  size_t StreamCount() const;
  // The adapter lost power (unplugged or restarting): its streams and held receives end.
  void PowerOff();
  std::vector<aur::test::SimFrame> Transmitted() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace ftdi_sim
