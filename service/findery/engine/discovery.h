// findery's process-wide discovery core: the multicast DNS engine on its own thread ("the
// discovery thread"), which runs the engine's poll loop and, between iterations, a FIFO of
// actions that other threads queue. Every call into the engine happens on that thread; COM
// threads, the adapter bridge's threads and the announcer's thread queue actions or read the
// data model under locks.
//
// Lock order: instance lock, then state lock, browser lock, device lock; announcer lock, then
// queue lock; the queue lock and the log lock are leaves. Events are raised with no browser or
// device lock held.
#pragma once

#include "announce_records.h"
#include "announcer.h"
#include "discovery_browser.h"
#include "discovery_events.h"
#include "service/findery/hesk_interfaces.h"
#include "system_responder.h"

#include <atlcom.h>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AvahiWin32Poll;

namespace USB::Qorv {

class IDiscovery : public USB::IDiscovery
{
public:
  // The second argument is not used.
  virtual uint32_t Add(uint16_t port, uint32_t unused) = 0;
  virtual void Remove(uint32_t handle) = 0;
};

} // namespace USB::Qorv

class CAurDiscovery : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IUnknown
{
public:
  BEGIN_COM_MAP(CAurDiscovery)
  COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()

  // The unit of work of the discovery thread, which owns it once queued and destroys it after
  // it ran (or, at the core's end, without running it).
  class CAurDiscoveryAction
  {
  public:
    virtual ~CAurDiscoveryAction() = default;
    virtual bool Run(CAurDiscovery &core) = 0;
  };

  // Creates the manager of the USB adapter bridge; replaceable for tests.
  using ManagerFactory = std::function<USB::IManager *(Hesk::Manager::IDiscovery *sink, uint8_t bitRate)>;

  // The sink the adapter manager reports to: every adapter and device becomes a record,
  // published and withdrawn through queued actions. Handles are the records' own.
  class CAurHeskDiscoveryDevices final : public Hesk::Manager::IDiscovery
  {
  public:
    explicit CAurHeskDiscoveryDevices(CAurDiscovery *core) : m_core(core) {}

    void Log(const char *text) override;
    uint32_t AddGateway(uint8_t bitRate, uint16_t port, uint32_t adapterNumber, uint8_t gatewayVersion,
                        const char *description) override;
    uint32_t AddDevice(uint8_t bitRate, uint16_t port, uint8_t deviceType, uint16_t serial,
                       uint8_t commsVersion, uint16_t requestBase, uint16_t responseBase,
                       uint32_t adapterNumber) override;
    void UpdateDevice(uint32_t handle, uint8_t commsVersion, uint16_t requestBase,
                      uint16_t responseBase) override;
    void Remove(uint32_t handle) override;

    // Discovery thread, inside the engine's state callback.
    void PublishAll(AvahiServer *server);
    void ResetAll();
    void MoveAll(AvahiServer *server);
    // Discovery thread: a record was renamed after a collision; the devices behind it (when it
    // is a gateway) publish its new name.
    void OnRenamed(const CAurHeskDevice *gateway);
    // At the core's end, after the engine freed every group.
    void Clear();

  private:
    std::shared_ptr<CAurHeskDevice> Find(uint32_t handle);

    CAurDiscovery *const m_core;
    ATL::CComAutoCriticalSection m_lock;
    std::vector<std::shared_ptr<CAurHeskDevice>> m_records;
    std::map<uint32_t, std::weak_ptr<CAurHeskDevice>> m_gateways;
  };

  class CAurQorvDiscoveryDevice final : public USB::Qorv::IDiscovery
  {
  public:
    explicit CAurQorvDiscoveryDevice(CAurDiscovery *core) : m_core(core) {}

    void Log(const char *text) override;
    uint32_t Add(uint16_t port, uint32_t unused) override;
    void Remove(uint32_t handle) override;
    void PublishAll(AvahiServer *server);
    void ResetAll();
    void MoveAll(AvahiServer *server);
    void Clear();

  private:
    CAurDiscovery *const m_core;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<CAurQorvDevice>> m_records;
  };

  CAurDiscovery();
  ~CAurDiscovery();
  void FinalRelease();

  // The process's core with a reference for the caller, created (log opened, engine and threads
  // started) on first use. Throws on allocation failure.
  static CAurDiscovery *GetInstance();
  // Closes the log and drops the process's own reference; holders keep the core running.
  static void ReleaseInstance();
  // The service's end: the core closes at once, whoever still holds it (every record withdrawn
  // with its goodbyes, the engine and its threads stopped), then as ReleaseInstance. Holders
  // then find a core that discovers and publishes nothing.
  static void CloseInstance();
  void Close();

  void AddEventSink(IDiscoveryEvents *sink) { m_events.Add(sink); }
  void RemoveEventSink(IDiscoveryEvents *sink) { m_events.Remove(sink); }
  static void AddLogSink(IDiscoveryLogEvent *sink);
  static void RemoveLogSink(IDiscoveryLogEvent *sink);

  bool QueueAddBrowser(const char *serviceType);
  bool QueueRemoveBrowser(const char *serviceType);
  // A null location resolves every location of the device.
  bool QueueResolve(const char *serviceType, const char *name, const char *location);
  bool QueuePing(const char *serviceType, const char *name, int32_t timeoutMs);
  bool QueueAction(std::unique_ptr<CAurDiscoveryAction> action);

  unsigned GetBrowserCount();
  unsigned GetBrowsers(CAurDiscoveryBrowser **browsers, unsigned capacity);
  bool FindBrowser(const char *serviceType, CAurDiscoveryBrowser **browser = nullptr);
  bool FindDevice(const char *serviceType, const char *name, CAurDiscoveryDevice **device = nullptr);
  bool GetAutoResolve(const char *serviceType);
  bool SetAutoResolve(const char *serviceType, bool on);

  void EnableHeskDiscovery(bool enable);
  uint8_t GetHeskBitrate();
  bool SetHeskBitrate(uint8_t code);
  static void SetManagerFactory(ManagerFactory factory);

  CAurAnnouncer *GetAnnouncer() { return m_announcer.get(); }
  CAurHeskDiscoveryDevices &GetHeskSink() { return m_heskSink; }
  CAurQorvDiscoveryDevice &GetQorvSink() { return m_qorvSink; }
  AvahiServer *GetServer() const { return m_server; }
  // For family 2 or 23; INVALID_HANDLE_VALUE for any other.
  HANDLE GetIcmpHandle(int family) const;
  CDiscoveryEvents &GetEvents() { return m_events; }
  // This host's name as the engine uses it now (short form), readable on any thread.
  std::string GetHostName() const;
  // Discovery thread: the full name the services' SRV records name.
  std::string GetHostNameFqdn() const;
  // Discovery thread: the host name SRV records give, or null for the engine's own (no system
  // responder).
  const char *GetServiceHost() const;
  // Discovery thread: the system's responder now owns fqdn (empty: it has gone). Its host then
  // has the address records, and every published service's SRV record names it; without it
  // the engine publishes this host's addresses again under its own name.
  void FollowResponder(const std::string &fqdn);

  // The log hook: engine messages and the adapter sinks' texts (kind 3). Never throws: the
  // engine's C code calls it.
  static void LogLine(int32_t kind, const char *text);
  // The local time as the C library's "%c" shows it; empty when it cannot be known.
  static std::string LogTimeText(std::time_t when);
  static FILE *GetLogFile();
  // The path of the open log file (empty when none).
  static std::string GetLogPath();

  // Discovery thread: called by the engine on its state changes and by the poll layer on
  // network changes.
  static void OnServerState(AvahiServer *server, AvahiServerState state, void *userdata);
  static void OnNetworkChange();

  // Resolvers in flight, so that the core's end can free them; discovery thread only.
  void AddResolving(CAurDiscoveryDevice *device);
  void RemoveResolving(CAurDiscoveryDevice *device);

private:
  class CAddBrowserAction;
  class CRemoveBrowserAction;
  class CResolveDeviceAction;
  class CPingDeviceAction;
  class CHeskAction;
  class CQorvAction;
  class CAnnounceAction;
  class CResponderAction;
  friend class CAurAnnouncer;

  void Start();
  void ThreadProc();
  void RunLoop();
  void Shutdown();
  void StopThread();
  void UpdateHeskManager();
  void SetHostName(const char *name);
  // Discovery thread, on a collision of the host's name: when the name's other owner is a
  // responder of this host (its answers give only this host's addresses), the engine leaves it
  // the name and the addresses, as beside the system's responder.
  bool YieldToLocalResponder(AvahiServer *server);
  static void OpenLog();
  static void CloseLog();

  AvahiServer *m_server = nullptr;
  AvahiWin32Poll *m_poll = nullptr;
  std::thread m_thread;
  CDiscoveryEvents m_events;
  HANDLE m_icmp4 = INVALID_HANDLE_VALUE;
  HANDLE m_icmp6 = INVALID_HANDLE_VALUE;
  std::vector<CAurDiscoveryBrowser *> m_browsers;
  int32_t m_heskUseCount = 0;
  uint8_t m_heskBitrate = 0;
  USB::IManager *m_heskManager = nullptr;
  CAurHeskDiscoveryDevices m_heskSink;
  CAurQorvDiscoveryDevice m_qorvSink;
  std::unique_ptr<CAurAnnouncer> m_announcer;
  std::deque<std::unique_ptr<CAurDiscoveryAction>> m_actions;
  ATL::CComAutoCriticalSection m_queueLock;
  ATL::CComAutoCriticalSection m_stateLock;
  bool m_closed = false; // under m_stateLock
  mutable std::mutex m_hostLock;
  std::string m_hostName;
  // Empty without a system responder; changed on the discovery thread (and before it starts)
  // under m_hostLock.
  std::string m_systemHost;
  findery::CResponderWatch m_responderWatch;
  std::vector<CAurDiscoveryDevice *> m_resolving;
};
