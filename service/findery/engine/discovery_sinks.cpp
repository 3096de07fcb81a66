// The sinks through which the USB adapter bridge reports adapters and the devices behind them.
#include "discovery.h"
#include "discovery_actions.h"

namespace {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

} // namespace

void CAurDiscovery::CAurHeskDiscoveryDevices::Log(const char *text)
{
  CAurDiscovery::LogLine(3, text);
}

// The record is entered twice: by adapter number, so that AddDevice can find its gateway, and in
// m_records, which keeps it alive. A later gateway with the same number takes over the first entry
// only.
uint32_t CAurDiscovery::CAurHeskDiscoveryDevices::AddGateway(uint8_t bitRate, uint16_t port,
                                                             uint32_t adapterNumber, uint8_t gatewayVersion,
                                                             const char *description)
{
  auto record = std::make_shared<CAurHeskGWDevice>(m_core, bitRate, port, adapterNumber, gatewayVersion,
                                                   description ? description : "");
  {
    Hold hold(m_lock);
    m_gateways[adapterNumber] = record;
    m_records.push_back(record);
  }
  // Must follow the insertion, since UpdateDevice finds the record by its handle in m_records. A
  // gateway has no request or response base, hence the zeros.
  UpdateDevice(record->GetHandle(), gatewayVersion, 0, 0);
  return record->GetHandle();
}

uint32_t CAurDiscovery::CAurHeskDiscoveryDevices::AddDevice(uint8_t bitRate, uint16_t port,
                                                            uint8_t deviceType, uint16_t serial,
                                                            uint8_t commsVersion, uint16_t requestBase,
                                                            uint16_t responseBase, uint32_t adapterNumber)
{
  std::shared_ptr<const CAurRecordGroup> gateway;
  {
    Hold hold(m_lock);
    // Null when no gateway has this adapter number or its record is gone; the device is then
    // created with an empty gateway name.
    gateway = m_gateways[adapterNumber].lock();
  }
  auto record = std::make_shared<CAurHeskDevice>(m_core, gateway ? gateway->GetName() : std::string(), bitRate,
                                                 port, deviceType, serial, adapterNumber);
  // Set before the record is listed, so that another thread cannot find it without its gateway.
  record->SetGateway(gateway);
  {
    Hold hold(m_lock);
    m_records.push_back(record);
  }
  UpdateDevice(record->GetHandle(), commsVersion, requestBase, responseBase);
  return record->GetHandle();
}

// Returns a shared reference, so the caller can go on using the record after the lock is released,
// even if it is removed meanwhile. Null for an unknown handle.
std::shared_ptr<CAurHeskDevice> CAurDiscovery::CAurHeskDiscoveryDevices::Find(uint32_t handle)
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    if (record->GetHandle() == handle)
      return record;
  return nullptr;
}

void CAurDiscovery::CAurHeskDiscoveryDevices::UpdateDevice(uint32_t handle, uint8_t commsVersion,
                                                           uint16_t requestBase, uint16_t responseBase)
{
  std::shared_ptr<CAurHeskDevice> record = Find(handle);
  if (!record)
    return;
  // The identity is set before the action is queued, so the action meets the new values whenever
  // it runs.
  record->SetIdentity(requestBase, responseBase, commsVersion);
  m_core->QueueAction(std::make_unique<CHeskAction>(record, true));
}

void CAurDiscovery::CAurHeskDiscoveryDevices::Remove(uint32_t handle)
{
  std::shared_ptr<CAurHeskDevice> record = Find(handle);
  if (!record)
    return;
  // Queued before the lock is taken, and given the record itself, because the handle can no longer
  // be looked up after the erase.
  m_core->QueueAction(std::make_unique<CHeskAction>(record, false));
  Hold hold(m_lock);
  // The local reference outlasts the lock, so erasing the list's reference does not destroy the
  // record while the lock is held.
  std::erase_if(m_records, [&](const auto &r) { return r->GetHandle() == handle; });
}

void CAurDiscovery::CAurHeskDiscoveryDevices::PublishAll(AvahiServer *server)
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    record->Publish(server, true);
}

void CAurDiscovery::CAurHeskDiscoveryDevices::MoveAll(AvahiServer *server)
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    record->MoveHost(server);
}

void CAurDiscovery::CAurHeskDiscoveryDevices::ResetAll()
{
  // Read once before locking, so the core is not called under the list's lock and all records
  // follow the same name.
  const std::string host = m_core->GetHostName();
  Hold hold(m_lock);
  for (const auto &record : m_records) {
    record->Reset();
    // Emptied, a gateway's group may take a new name.
    record->FollowHost(host);
  }
}

// Publishes again the records behind the renamed gateway. The lock is re-entrant, so this may also
// run on a thread that is already walking the list in PublishAll or MoveAll.
void CAurDiscovery::CAurHeskDiscoveryDevices::OnRenamed(const CAurHeskDevice *gateway)
{
  AvahiServer *server = m_core->GetServer();
  Hold hold(m_lock);
  for (const auto &record : m_records)
    if (record->IsBehind(gateway))
      record->Publish(server, true);
}

void CAurDiscovery::CAurHeskDiscoveryDevices::Clear()
{
  Hold hold(m_lock);
  // Each record lets go of its group first, as a reference held elsewhere can keep the record
  // alive after the list is emptied. Unlike Remove, this queues no action.
  for (const auto &record : m_records)
    record->ForgetGroup();
  m_records.clear();
}

void CAurDiscovery::CAurQorvDiscoveryDevice::Log(const char *text)
{
  CAurDiscovery::LogLine(3, text);
}

// The second argument is ignored. The record is listed before its action is queued, and the mutex
// is released in between.
uint32_t CAurDiscovery::CAurQorvDiscoveryDevice::Add(uint16_t port, uint32_t)
{
  auto record = std::make_shared<CAurQorvDevice>(m_core, port, 0, 0);
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_records.push_back(record);
  }
  m_core->QueueAction(std::make_unique<CQorvAction>(record, true));
  return record->GetHandle();
}

// The mutex is taken twice, once to find the record and once to erase it, so that it is free while
// the action is queued. An unknown handle does nothing.
void CAurDiscovery::CAurQorvDiscoveryDevice::Remove(uint32_t handle)
{
  std::shared_ptr<CAurQorvDevice> record;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (const auto &r : m_records)
      if (r->GetHandle() == handle)
        record = r;
  }
  if (!record)
    return;
  m_core->QueueAction(std::make_unique<CQorvAction>(record, false));
  std::lock_guard<std::mutex> hold(m_mutex);
  std::erase_if(m_records, [&](const auto &r) { return r->GetHandle() == handle; });
}

// The mutex is held across every Publish and, unlike the lock of the Hesk list, is not re-entrant:
// nothing called from here may come back into this list on the same thread. The same holds for
// MoveAll, ResetAll and Clear.
void CAurDiscovery::CAurQorvDiscoveryDevice::PublishAll(AvahiServer *server)
{
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const auto &record : m_records)
    record->Publish(server, true);
}

void CAurDiscovery::CAurQorvDiscoveryDevice::MoveAll(AvahiServer *server)
{
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const auto &record : m_records)
    record->MoveHost(server);
}

// Records here are only reset; no host name is handed to them as in the Hesk list.
void CAurDiscovery::CAurQorvDiscoveryDevice::ResetAll()
{
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const auto &record : m_records)
    record->Reset();
}

void CAurDiscovery::CAurQorvDiscoveryDevice::Clear()
{
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const auto &record : m_records)
    record->ForgetGroup();
  m_records.clear();
}
