/*
 * Keeps a sink informed of one adapter and of the devices heard on its bus. The thread reports the
 * gateway, then opens the stream over a bridge and receives until stopped, reopening whenever the
 * receive ends; batches arrive in OnRx, which adds, updates and expires devices. The keep-alive
 * lent to the receive moves its host id away from ids heard from other hosts. The sink must
 * outlive the object, whose destructor stops the thread before it removes the remaining devices.
 */
#include "usb/discovery.h"

#include "framework/crc.h"
#include "framework/system.h"
#include "usb/tick.h"

namespace Hesk::Discovery {

namespace {
constexpr uint32_t kPresenceId = 0x1CF80000;
constexpr uint32_t kPresenceMask = 0xFFFF;
constexpr uint32_t kExpiryMs = 60000;
} // namespace

// The low 16 bits of the id must equal the CRC of the 7 data bytes; otherwise p is left untouched.
// Bytes 3, 5, 0x01, 0x2C, 1, 0x12, 0x13 give type 5, serial 300, version 1 and bases 0x120 and
// 0x130. With 2 in the fifth byte the other layout applies: version 3 and bases 0x20 and 0x120.
bool DecodePresence(const can_msg &record, Presence &p)
{
  if (record.length != 7 || aur::Crc16(record.data, 7) != (record.id & 0xFFFF))
    return false;
  const uint8_t *d = record.data;
  p.type = d[1];
  p.serial = static_cast<uint16_t>(d[2] << 8 | d[3]);
  if ((d[1] == 5 || d[1] == 26) && d[4] == 1) {
    p.commsVersion = d[4];
    p.requestBase = static_cast<uint16_t>(d[5] << 4);
    p.responseBase = static_cast<uint16_t>(d[6] << 4);
  } else {
    p.commsVersion = d[0];
    p.requestBase = static_cast<uint16_t>(d[4] << 4);
    p.responseBase = static_cast<uint16_t>(d[5] << 4);
  }
  return true;
}

// Once the 2 s are over it stays due until Restart or a move to another id sets the clock again.
bool CDiscovery::CCommsKeepAlive::IsDue()
{
  return std::chrono::steady_clock::now() - m_last > m_period;
}

void CDiscovery::CCommsKeepAlive::NoteUsedId(uint16_t id)
{
  m_used.insert(id);
  if (id != m_hostId)
    return;
  // Every id can be in use (the bus is outside input): then there is nowhere to move to.
  uint16_t next = m_hostId;
  // Counts up with 16-bit wrap-around: from id 7, with 7 and 8 in use, it settles on 9. Coming
  // back to the start means no id is free.
  do
    ++next;
  while (m_used.count(next) != 0 && next != m_hostId);
  if (next == m_hostId)
    return;
  m_hostId = next;
  m_last = std::chrono::steady_clock::now();
}

CDiscovery::CDiscovery(USB::GW::IGateway *gateway, uint16_t port, uint8_t bitRate, uint32_t number,
                       uint8_t version, std::string description, Manager::IDiscovery *sink)
    : m_gateway(gateway), m_port(port), m_number(number), m_version(version),
      m_description(std::move(description)), m_sink(sink), m_bitRate(bitRate),
      m_bridge(USB::Comms::CreateBridge(gateway)), m_stream(m_bridge)
{
}

CDiscovery::~CDiscovery()
{
  Stop();
  while (!m_devices.empty()) {
    m_sink->Remove(m_devices.back().handle);
    m_devices.pop_back();
  }
}

void CDiscovery::Start()
{
  m_thread = std::thread([this] { Run(); });
}

void CDiscovery::Stop()
{
  // Set before the bridge shuts down: Run leaves its loop on this flag, and would otherwise try to
  // reopen a dead bridge.
  m_stop = true;
  // The stream receive looks at the stop flag only when a batch arrives; a silent bus or a
  // dead adapter would keep it waiting through all its time-outs.
  m_bridge->Shutdown();
  if (m_thread.joinable())
    m_thread.join();
}

void CDiscovery::Run()
{
  aur::SetThreadName("Hesk Discovery");
  const uint32_t handle = m_sink->AddGateway(m_bitRate, m_port, m_number, m_version, m_description.c_str());
  m_keepAlive.Restart();
  while (!m_stop) {
    const int32_t opened = m_stream.Open(kPresenceId, kPresenceMask, 0, m_bitRate, false, 1, 10, 1, false);
    if (opened >= 0 && !m_stop)
      m_stream.StreamRx(255, this, &m_keepAlive);
    m_stream.Close();
  }
  m_sink->Remove(handle);
}

void CDiscovery::OnRx(const can_msg *records, uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i) {
    Presence p;
    if (!DecodePresence(records[i], p))
      continue;
    const uint32_t expiry = USB::Tick() + kExpiryMs;
    auto found = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device &d) {
      return d.presence.type == p.type && d.presence.serial == p.serial;
    });
    if (found != m_devices.end()) {
      Presence &known = found->presence;
      if (known.commsVersion != p.commsVersion || known.requestBase != p.requestBase ||
          known.responseBase != p.responseBase) {
        known = p;
        m_sink->UpdateDevice(found->handle, p.commsVersion, p.requestBase, p.responseBase);
      }
      found->expiry = expiry;
      continue;
    }
    // Type 0 is another host, and its serial is the host id it occupies.
    if (p.type == 0)
      m_keepAlive.NoteUsedId(p.serial);
    Device device{p, expiry, 0};
    device.handle = m_sink->AddDevice(m_bitRate, m_port, p.type, p.serial, p.commsVersion, p.requestBase,
                                      p.responseBase, m_number);
    m_devices.push_back(device);
  }
  // Swept after the records, so a device heard in this batch is renewed first. A silent one is
  // dropped by the first batch after its expiry: heard at tick 5000, it expires at 65000.
  const uint32_t now = USB::Tick();
  for (auto it = m_devices.begin(); it != m_devices.end();) {
    if (!USB::IsPast(now, it->expiry)) {
      ++it;
      continue;
    }
    if (it->presence.type == 0)
      m_keepAlive.ForgetId(it->presence.serial);
    m_sink->Remove(it->handle);
    it = m_devices.erase(it);
  }
}

void CreateDiscovery(USB::GW::IGateway *gateway, uint16_t port, uint8_t bitRate, uint32_t number,
                     uint8_t version, const std::string &description, Manager::IDiscovery *sink)
{
  auto discovery = std::make_shared<CDiscovery>(gateway, port, bitRate, number, version, description, sink);
  discovery->Start();
  gateway->AddService(std::move(discovery));
}

} // namespace Hesk::Discovery
