// The discovery of one served adapter: it announces the adapter, listens on its bus for the
// presence messages of devices and other hosts, reports them, drops devices silent for 60 s,
// and lends the stream receive this host's own presence message.
#pragma once

#include "gw/msg_stream_protocol.h"
#include "gw/rx_control.h"
#include "service/findery/hesk_interfaces.h"
#include "usb/connections.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace Hesk::Discovery {

// The presence message fields of one CAN record; false when it is not one.
struct Presence
{
  uint8_t type = 0;
  uint16_t serial = 0;
  uint8_t commsVersion = 0;
  uint16_t requestBase = 0;
  uint16_t responseBase = 0;
};
bool DecodePresence(const can_msg &record, Presence &presence);

class CDiscovery final : public USB::GW::IService, public aur::gw::IRxControl
{
public:
  class CCommsKeepAlive final : public aur::gw::IKeepAlive
  {
  public:
    bool IsDue() override;
    uint32_t GetInterval() override { return 1000; }
    uint16_t GetHostId() override { return m_hostId; }
    uint8_t GetRequestBase() override { return 54; }
    uint8_t GetResponseBase() override { return 55; }
    void NoteUsedId(uint16_t id);
    void ForgetId(uint16_t id) { m_used.erase(id); }
    void Restart() { m_last = std::chrono::steady_clock::now(); }

  private:
    uint16_t m_hostId = 0;
    std::set<uint16_t> m_used;
    std::chrono::nanoseconds m_period{2'000'000'000};
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
  };

  CDiscovery(USB::GW::IGateway *gateway, uint16_t port, uint8_t bitRate, uint32_t number, uint8_t version,
             std::string description, Manager::IDiscovery *sink);
  ~CDiscovery() override;
  void Start();
  void Stop() override;

  bool IsStopRequested() override { return m_stop; }
  void OnRx(const can_msg *records, uint32_t count) override;
  bool Continue() override { return true; }
  CCommsKeepAlive &GetKeepAlive() { return m_keepAlive; }

private:
  struct Device
  {
    Presence presence;
    uint32_t expiry = 0;
    uint32_t handle = 0;
  };
  void Run();

  [[maybe_unused]] USB::GW::IGateway *m_gateway; // the endpoint, which owns this object
  uint16_t m_port;
  uint32_t m_number;
  uint8_t m_version;
  std::string m_description;
  Manager::IDiscovery *m_sink;
  uint8_t m_bitRate;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::shared_ptr<USB::Comms::CBridge> m_bridge;
  aur::gw::CMsgStreamProtocol m_stream;
  CCommsKeepAlive m_keepAlive;
  std::deque<Device> m_devices;
};

void CreateDiscovery(USB::GW::IGateway *gateway, uint16_t port, uint8_t bitRate, uint32_t number,
                     uint8_t version, const std::string &description, Manager::IDiscovery *sink);

} // namespace Hesk::Discovery
