/*
 * Keeps the clients' announcements in one list under m_lock and hands their publication and
 * withdrawal to the core's queue, so client threads make no engine calls themselves. The discovery
 * thread walks the list on engine state and host changes, while the announcer's own thread looks
 * for expired records every 250 ms. At the end Stop joins that thread before Clear empties the
 * list.
 */
#include "announcer.h"

#include "discovery.h"
#include "discovery_actions.h"
#include "framework/system.h"

#include <chrono>

namespace {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

} // namespace

CAurAnnouncer::CAurAnnouncer(CAurDiscovery *core) : m_core(core)
{
  m_thread = std::thread([this] { AnnounceThread(); });
}

CAurAnnouncer::~CAurAnnouncer()
{
  Stop();
}

void CAurAnnouncer::Queue(const std::shared_ptr<CAurAnnounce> &record, bool publish)
{
  m_core->QueueAction(std::make_unique<CAurDiscovery::CAnnounceAction>(record, publish));
}

uint32_t CAurAnnouncer::Announce(const std::string &serviceType, const std::string &name, uint16_t port,
                                 int32_t interfaceIndex, uint32_t options)
{
  auto record = std::make_shared<CAurAnnounce>(m_core, serviceType, name, port, interfaceIndex, options);
  Hold hold(m_lock);
  // Queued and listed under one hold, so a walk on the discovery thread that gets the lock
  // afterwards finds the record listed.
  Queue(record, true);
  m_records.push_back(record);
  return record->GetHandle();
}

void CAurAnnouncer::Revoke(uint32_t handle)
{
  std::shared_ptr<CAurAnnounce> record;
  {
    Hold hold(m_lock);
    for (auto at = m_records.begin(); at != m_records.end(); ++at)
      if ((*at)->GetHandle() == handle) {
        // Moved out so that the record outlives its list entry and can be queued once the lock is
        // released.
        record = std::move(*at);
        m_records.erase(at);
        break;
      }
  }
  if (record)
    Queue(record, false);
}

void CAurAnnouncer::Republish(uint32_t handle)
{
  if (std::shared_ptr<CAurAnnounce> record = Find(handle))
    Queue(record, true);
}

std::shared_ptr<CAurAnnounce> CAurAnnouncer::Find(uint32_t handle)
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    if (record->GetHandle() == handle)
      return record;
  return nullptr;
}

void CAurAnnouncer::PublishAll()
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    record->PublishNow();
}

void CAurAnnouncer::MoveAll(AvahiServer *server)
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    record->MoveHost(server);
}

void CAurAnnouncer::ResetAll()
{
  Hold hold(m_lock);
  for (const auto &record : m_records)
    record->Reset();
}

void CAurAnnouncer::Stop()
{
  {
    // Set under m_wakeLock, so the thread cannot test the flag, miss the notification and then
    // sleep out its 250 ms.
    std::lock_guard<std::mutex> hold(m_wakeLock);
    m_stopFlag.store(true);
  }
  m_wake.notify_all();
  if (m_thread.joinable())
    m_thread.join();
}

void CAurAnnouncer::Clear()
{
  Hold hold(m_lock);
  // A record handed out by Find can outlive the list, so it must drop its group pointer here.
  for (const auto &record : m_records)
    record->ForgetGroup();
  m_records.clear();
}

void CAurAnnouncer::AnnounceThread()
{
  aur::SetThreadName("Discovery Announce");
  std::unique_lock<std::mutex> wait(m_wakeLock);
  while (!m_stopFlag.load()) {
    wait.unlock();
    {
      Hold hold(m_lock);
      // An expired record is withdrawn but stays listed, so Republish still works with its handle.
      for (const auto &record : m_records)
        if (record->IsExpired())
          Queue(record, false);
    }
    wait.lock();
    m_wake.wait_for(wait, std::chrono::milliseconds(250), [this] { return m_stopFlag.load(); });
  }
}
