// The adapter manager: a thread that polls the FTDI list every 250 ms and turns each Hesk
// adapter found into a served gateway (endpoint, firmware check, UDP server, discovery).
#pragma once

#include "service/findery/hesk_interfaces.h"
#include "usb/firmware.h"
#include "usb/gateway.h"

#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <windows.h>

namespace Hesk::Manager {

class CManager final : public USB::IManager
{
public:
  CManager(IDiscovery *sink, uint8_t bitRate);
  void Destroy() override;

private:
  ~CManager() override;
  void ThreadRun();
  void Pass();

  std::deque<std::shared_ptr<USB::GW::IGateway>> m_gateways;
  IDiscovery *m_sink;
  uint8_t m_bitRate;
  std::thread m_thread;
  HANDLE m_stop;
  uint32_t m_lastNumber = 0;
  std::map<uint32_t, FW::AdapterRecord> m_numbers;
};

// The gateway protocol version of a freshly taken adapter; 0 when it cannot be asked.
uint8_t QueryGatewayVersion(USB::GW::IGateway *gateway);

} // namespace Hesk::Manager
