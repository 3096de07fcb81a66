/*
 * One worker thread polls for adapters: a pass drops the gateways that have closed, then takes
 * adapters not yet open through opening, firmware check, UDP server and discovery. A gateway
 * enters m_gateways only once its server has a port; one that fails earlier is closed again.
 */
#include "usb/manager.h"

#include "framework/system.h"
#include "gw/tarn_protocol.h"
#include "usb/connections.h"
#include "usb/discovery.h"
#include "usb/ftdi.h"

#include <system_error>

namespace Hesk::Manager {

namespace {
constexpr DWORD kPollMs = 250;
constexpr uint16_t kFamilyIPv6 = 23;
} // namespace

USB::IManager *CreateManager(IDiscovery *sink, uint8_t bitRate)
{
  if (!USB::FTDI::Load())
    return nullptr;
  FW::StartImageLoad();
  return new CManager(sink, bitRate);
}

CManager::CManager(IDiscovery *sink, uint8_t bitRate)
    : m_sink(sink), m_bitRate(bitRate), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
  if (m_stop == nullptr)
    throw std::system_error(static_cast<int>(HRESULT_FROM_WIN32(GetLastError())), std::system_category());
  try {
    m_thread = std::thread([this] { ThreadRun(); });
  } catch (...) {
    // No destructor runs after a throw from the constructor, so the event has to be closed here.
    CloseHandle(m_stop);
    throw;
  }
}

CManager::~CManager()
{
  CloseHandle(m_stop);
}

void CManager::Destroy()
{
  // Pass works on m_gateways without a lock, so the thread must end first; Unload waits until the
  // gateways have closed their handles.
  SetEvent(m_stop);
  if (m_thread.joinable())
    m_thread.join();
  while (!m_gateways.empty())
    m_gateways.pop_back();
  USB::FTDI::Unload();
  delete this;
}

void CManager::ThreadRun()
{
  aur::SetThreadName("CManager::ThreadRun");
  while (WaitForSingleObject(m_stop, kPollMs) == WAIT_TIMEOUT)
    Pass();
}

void CManager::Pass()
{
  std::erase_if(m_gateways, [](const auto &gateway) { return gateway->IsClosed(); });
  USB::FTDI::RefreshDeviceList();
  const unsigned count = USB::FTDI::GetDeviceCount();
  for (unsigned i = 0; i < count; ++i) {
    USB::FTDI::DeviceInfo info;
    if (USB::FTDI::GetDeviceInfo(i, info) != 0 || info.opened)
      continue;
    USB::IHandle *handle = USB::FTDI::OpenByLocation(info.locationId);
    if (handle == nullptr)
      continue;
    std::shared_ptr<USB::GW::IGateway> gateway =
        USB::GW::CreateGateway(handle, [sink = m_sink](const std::string &text) { sink->Log(text.c_str()); });
    if (!gateway) {
      // A null result leaves the handle with us: only a constructed endpoint closes and releases
      // it.
      handle->Close();
      handle->Release();
      continue;
    }
    FW::AdapterRecord &adapter = m_numbers[info.locationId];
    // Numbers start at 1, so 0 marks a record just created; an adapter back at the same location
    // keeps its number.
    if (adapter.number == 0)
      adapter.number = ++m_lastNumber;
    // Leaving the loop body destroys the shared pointer, whose deleter closes and releases the
    // adapter, so a later pass can open it again.
    if (FW::CheckAdapter(adapter, m_sink, gateway.get()) != FW::kServe)
      continue;
    const uint16_t port = USB::UDP::CreateServer(gateway.get(), kFamilyIPv6);
    // Without a socket nobody could reach the adapter: it is closed and tried again.
    if (port == 0)
      continue;
    m_gateways.push_back(gateway);
    const uint8_t version = QueryGatewayVersion(gateway.get());
    Discovery::CreateDiscovery(gateway.get(), port, m_bitRate, adapter.number, version, info.description,
                               m_sink);
  }
}

uint8_t QueryGatewayVersion(USB::GW::IGateway *gateway)
{
  auto bridge = USB::Comms::CreateBridge(gateway);
  aur::gw::CTarnProtocol protocol(bridge);
  if (protocol.Open(0, 0, 0, 1024, 1024, 2, 0, 0, 5, 1, false) < 0)
    return 0;
  const uint8_t version = protocol.VersionMajor();
  protocol.Close();
  return version;
}

} // namespace Hesk::Manager
