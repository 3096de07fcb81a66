// The services clients have findery announce: one record per announcement, published,
// republished and withdrawn through the core's queue, and a thread ("Discovery Announce") that
// withdraws short-lived announcements whose lifetime has run out.
#pragma once

#include "announce_records.h"

#include <atlbase.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CAurDiscovery;

class CAurAnnouncer
{
public:
  // Starts the thread.
  explicit CAurAnnouncer(CAurDiscovery *core);
  ~CAurAnnouncer();
  CAurAnnouncer(const CAurAnnouncer &) = delete;
  CAurAnnouncer &operator=(const CAurAnnouncer &) = delete;

  // Queues the publication; the handle is never reused in the process.
  uint32_t Announce(const std::string &serviceType, const std::string &name, uint16_t port,
                    int32_t interfaceIndex, uint32_t options);
  // Unlists the record and queues its withdrawal; an unknown handle changes nothing.
  void Revoke(uint32_t handle);
  // Queues a new publication of a listed record.
  void Republish(uint32_t handle);
  void Update(uint32_t handle) { Republish(handle); }
  // The listed record, for the announce objects of the service.
  std::shared_ptr<CAurAnnounce> Find(uint32_t handle);

  // Discovery thread, inside the engine's state callback.
  void PublishAll();
  void ResetAll();
  // Discovery thread: every published service names the host the core gives now.
  void MoveAll(AvahiServer *server);
  // At the core's end: ends the thread (a second call does nothing), then forgets the groups
  // the engine has freed.
  void Stop();
  void Clear();

private:
  void AnnounceThread();
  void Queue(const std::shared_ptr<CAurAnnounce> &record, bool publish);

  CAurDiscovery *const m_core;
  ATL::CComAutoCriticalSection m_lock;
  std::vector<std::shared_ptr<CAurAnnounce>> m_records;
  std::atomic<bool> m_stopFlag{false};
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  std::thread m_thread;
};
