/*
 * Runs the process's shared mDNS core: an Avahi server, its poll and the one thread that drives
 * both. Other threads hand over work through QueueAction, which wakes the poll, and RunLoop runs
 * the actions between poll iterations. The engine's state callback resets the published records
 * while the host name is being registered and publishes them once the server runs. m_stateLock
 * guards the browsers and the Hesk manager, m_queueLock the actions and m_hostLock the host names.
 * Shutdown joins the thread before it takes the engine apart.
 */
#include "discovery.h"

#include "adapter_info.h"
#include "discovery/engine_answers.h"
#include "discovery/win32_poll.h"
#include "discovery_actions.h"
#include "framework/system.h"
#include "icmpapi.h"
#include "objbase.h"
#include "system_responder.h"

#include <algorithm>
#include <avahi-common/alternative.h>
#include <avahi-common/malloc.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <cstdlib>
#include <ctime>
#include <strings.h>

namespace {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

// The instance pointer and the process's own reference.
std::recursive_mutex g_instanceLock;
CAurDiscovery *g_instance = nullptr;

std::mutex g_factoryLock;
CAurDiscovery::ManagerFactory g_factory = [](Hesk::Manager::IDiscovery *sink, uint8_t bitRate) {
  return Hesk::Manager::CreateManager(sink, bitRate);
};

} // namespace

// Carries a host name from the responder watch to the discovery thread, where the engine may be
// called. An empty name means that the responder has gone.
class CAurDiscovery::CResponderAction final : public CAurDiscoveryAction
{
public:
  explicit CResponderAction(std::string fqdn) : m_fqdn(std::move(fqdn)) {}
  bool Run(CAurDiscovery &core) override
  {
    core.FollowResponder(m_fqdn);
    return true;
  }

private:
  std::string m_fqdn;
};

// --- Lifetime

CAurDiscovery::CAurDiscovery() : m_heskSink(this), m_qorvSink(this)
{
  // The announcer's thread starts here, before the engine exists. That works because its list is
  // still empty, and QueueAction merely stores actions while m_poll is null.
  m_announcer = std::make_unique<CAurAnnouncer>(this);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  m_icmp4 = IcmpCreateFile();
  m_icmp6 = Icmp6CreateFile();
}

CAurDiscovery::~CAurDiscovery() = default;

CAurDiscovery *CAurDiscovery::GetInstance()
{
  std::lock_guard<std::recursive_mutex> hold(g_instanceLock);
  if (g_instance == nullptr) {
    auto *core = new ATL::CComObjectNoLock<CAurDiscovery>();
    g_instance = core;
    OpenLog();
    core->Start();
    // This is the process's own reference, given back by ReleaseInstance. The one taken below is
    // the caller's, so a first call takes two and later calls one.
    core->AddRef();
  }
  g_instance->AddRef();
  return g_instance;
}

void CAurDiscovery::ReleaseInstance()
{
  CAurDiscovery *core = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(g_instanceLock);
    if (g_instance == nullptr)
      return;
    CloseLog();
    core = g_instance;
    g_instance = nullptr;
  }
  // Outside the instance lock: the last reference ends the core, which waits for its thread.
  core->Release();
}

void CAurDiscovery::CloseInstance()
{
  CAurDiscovery *core = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(g_instanceLock);
    if (g_instance == nullptr)
      return;
    core = g_instance;
    // Taken under the lock, so a ReleaseInstance on another thread cannot end the core before
    // Close has run.
    core->AddRef();
  }
  core->Close();
  core->Release();
  ReleaseInstance();
}

void CAurDiscovery::Close()
{
  Shutdown();
}

void CAurDiscovery::Start()
{
  AvahiServerConfig config;
  avahi_server_config_init(&config);
  config.use_ipv4 = 1;
  config.use_ipv6 = 1;
  config.publish_addresses = 1;
  config.publish_hinfo = 0;
  config.publish_workstation = 0;
  config.publish_domain = 0;
  // Avahi then ignores responses whose IP TTL is not 255, which may have come through a router.
  config.check_response_ttl = 1;
  config.enable_wide_area = 0;
  config.n_wide_area_servers = 0;
  // Beside the system's responder, which owns this host's name and addresses, the engine
  // claims neither: its services name that responder's host, which answers for the addresses.
  const std::string onBus = findery::SystemResponderHostName();
  m_systemHost = onBus;
  // One not reachable on the bus (a daemon without one, or another program) is known by its
  // answers: asked for this host's name, it gives only this host's own addresses.
  if (m_systemHost.empty())
    m_systemHost = findery::LocalResponderHostName();
  if (!m_systemHost.empty()) {
    config.publish_addresses = 0;
    avahi_free(config.host_name);
    // Avahi wants the bare label: for "box.local" find gives 3 and "box" is copied. Without a dot
    // find gives npos and the whole name is taken. The copy comes from Avahi's allocator because
    // avahi_server_config_free releases it.
    config.host_name = avahi_strndup(m_systemHost.c_str(), m_systemHost.find('.'));
    avahi_log_info("The system's mDNS responder owns %s: services are published on it", m_systemHost.c_str());
  }
  m_poll = avahi_win32_poll_new();
  if (m_poll) {
    avahi_win32_poll_set_change_hook(m_poll, &CAurDiscovery::OnNetworkChange);
    int error = 0;
    // Avahi can call OnServerState from inside this call, before m_server is set, which is why the
    // callback works on the server it is handed.
    m_server =
        avahi_server_new(avahi_win32_poll_get(m_poll), &config, &CAurDiscovery::OnServerState, this, &error);
    if (m_server)
      SetHostName(avahi_server_get_host_name(m_server));
  }
  avahi_server_config_free(&config);
  // Started only after the server has been created, so that two threads are never in the engine
  // during setup.
  m_thread = std::thread([this] { ThreadProc(); });
  // The responder on the bus may come, be renamed or go while the core runs.
  if (m_server)
    m_responderWatch.Start(
        onBus, [this](const std::string &fqdn) { QueueAction(std::make_unique<CResponderAction>(fqdn)); });
}

void CAurDiscovery::ThreadProc()
{
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  aur::SetThreadName("CAurDiscovery::ThreadProc");
  RunLoop();
  CoUninitialize();
}

// Empties the queue before each wait on the poll. An action runs after m_queueLock is released, so
// it can queue further actions itself, and other threads are not held up while it runs.
void CAurDiscovery::RunLoop()
{
  if (m_poll == nullptr)
    return;
  for (;;) {
    std::unique_ptr<CAurDiscoveryAction> action;
    {
      Hold hold(m_queueLock);
      if (!m_actions.empty()) {
        action = std::move(m_actions.front());
        m_actions.pop_front();
      }
    }
    if (action) {
      action->Run(*this);
      continue;
    }
    // The wait has no time limit, so newly queued work depends on the wakeup in QueueAction. A
    // quit is noticed only here, with the queue found empty, so actions queued earlier still run.
    if (avahi_win32_poll_iterate(m_poll, -1) != 0)
      break;
  }
}

// Must be called from another thread, as a thread cannot join itself.
void CAurDiscovery::StopThread()
{
  if (m_poll)
    avahi_win32_poll_quit(m_poll);
  if (m_thread.joinable())
    m_thread.join();
}

void CAurDiscovery::Shutdown()
{
  m_responderWatch.Stop();
  {
    Hold hold(m_stateLock);
    // Once closed (the service ending while clients still hold the core), the core stays so.
    if (m_closed)
      return;
    // Set in the same hold that destroys the manager; UpdateHeskManager checks it under this lock,
    // so a later EnableHeskDiscovery cannot create a new one.
    m_closed = true;
    if (m_heskManager) {
      m_heskManager->Destroy();
      m_heskManager = nullptr;
    }
  }
  // After the join no other thread drives the engine, so the steps below may touch browsers,
  // resolvers and records from the calling thread.
  StopThread();
  m_events.OnDiscoveryClosing();
  std::vector<CAurDiscoveryBrowser *> browsers;
  {
    Hold hold(m_stateLock);
    // Swapped out so that the browsers are stopped and released without m_stateLock held, while
    // lookups from clients already find an empty list.
    browsers.swap(m_browsers);
  }
  for (CAurDiscoveryBrowser *browser : browsers) {
    browser->Stop();
    browser->Release();
  }
  // Resolvers still in flight hold their devices; the thread is gone, so they are freed here.
  std::vector<CAurDiscoveryDevice *> resolving;
  resolving.swap(m_resolving);
  // A device can be listed once for each resolve in flight. Sorting brings equal pointers
  // together, so {A, B, A} becomes {A, B} and each device is cancelled once.
  std::sort(resolving.begin(), resolving.end());
  resolving.erase(std::unique(resolving.begin(), resolving.end()), resolving.end());
  for (CAurDiscoveryDevice *device : resolving)
    device->CancelResolves();
  // The engine frees every entry group with the server: the records forget theirs first.
  m_heskSink.Clear();
  m_qorvSink.Clear();
  m_announcer->Stop();
  m_announcer->Clear();
  // Freeing the server withdraws every record it still holds, its goodbyes sent on the way.
  if (m_server)
    avahi_server_free(m_server);
  m_server = nullptr;
  // The poll goes after the server, whose watches and timers live on it. QueueAction tests m_poll
  // under the same lock, so it cannot wake a poll that has been freed.
  AvahiWin32Poll *poll = nullptr;
  {
    // Other threads may still queue (and wake) while clients hold the core.
    Hold hold(m_queueLock);
    poll = m_poll;
    m_poll = nullptr;
  }
  if (poll)
    avahi_win32_poll_free(poll);
}

void CAurDiscovery::FinalRelease()
{
  // Returns early if CloseInstance has already closed the core; otherwise the whole teardown
  // happens here, on the last release.
  Shutdown();
  if (m_icmp4 != INVALID_HANDLE_VALUE)
    IcmpCloseHandle(m_icmp4);
  if (m_icmp6 != INVALID_HANDLE_VALUE)
    IcmpCloseHandle(m_icmp6);
  {
    std::lock_guard<std::recursive_mutex> hold(g_instanceLock);
    // After ReleaseInstance a new core may already be registered, and that pointer must stay.
    if (g_instance == this)
      g_instance = nullptr;
  }
  m_announcer->Stop();
  Hold hold(m_queueLock);
  // Drops the actions that were queued after the loop ended and so never ran.
  m_actions.clear();
}

// --- Operations

bool CAurDiscovery::QueueAction(std::unique_ptr<CAurDiscoveryAction> action)
{
  // The result says only that the action was queued. After closing it is still accepted, but it
  // waits unrun until FinalRelease.
  Hold hold(m_queueLock);
  m_actions.push_back(std::move(action));
  if (m_poll)
    avahi_win32_poll_wakeup(m_poll);
  return true;
}

bool CAurDiscovery::QueueAddBrowser(const char *serviceType)
{
  // Null becomes an empty string, since a std::string must not be built from a null pointer. The
  // queue methods below do the same.
  return QueueAction(std::make_unique<CAddBrowserAction>(serviceType ? serviceType : ""));
}

bool CAurDiscovery::QueueRemoveBrowser(const char *serviceType)
{
  return QueueAction(std::make_unique<CRemoveBrowserAction>(serviceType ? serviceType : ""));
}

bool CAurDiscovery::QueueResolve(const char *serviceType, const char *name, const char *location)
{
  return QueueAction(std::make_unique<CResolveDeviceAction>(serviceType ? serviceType : "", name ? name : "",
                                                            location ? location : ""));
}

bool CAurDiscovery::QueuePing(const char *serviceType, const char *name, int32_t timeoutMs)
{
  return QueueAction(
      std::make_unique<CPingDeviceAction>(serviceType ? serviceType : "", name ? name : "", timeoutMs));
}

unsigned CAurDiscovery::GetBrowserCount()
{
  Hold hold(m_stateLock);
  return static_cast<unsigned>(m_browsers.size());
}

// Fills at most capacity entries and returns how many: with 3 browsers and a capacity of 2 it
// returns 2. The list may have changed since GetBrowserCount, so go by this result. The caller
// must release each pointer it gets.
unsigned CAurDiscovery::GetBrowsers(CAurDiscoveryBrowser **browsers, unsigned capacity)
{
  Hold hold(m_stateLock);
  unsigned n = 0;
  for (; n < capacity && n < m_browsers.size(); ++n) {
    browsers[n] = m_browsers[n];
    browsers[n]->AddRef();
  }
  return n;
}

bool CAurDiscovery::FindBrowser(const char *serviceType, CAurDiscoveryBrowser **browser)
{
  Hold hold(m_stateLock);
  for (CAurDiscoveryBrowser *b : m_browsers)
    if (b->IsType(serviceType)) {
      // A caller that only asks whether the type is browsed may pass null. When nothing matches,
      // *browser is left as it was.
      if (browser) {
        b->AddRef();
        *browser = b;
      }
      return true;
    }
  return false;
}

// Only the first browser of the type is asked, and its answer is final even if it does not know
// the device.
bool CAurDiscovery::FindDevice(const char *serviceType, const char *name, CAurDiscoveryDevice **device)
{
  Hold hold(m_stateLock);
  for (CAurDiscoveryBrowser *b : m_browsers)
    if (b->IsType(serviceType))
      return b->FindDevice(name, device);
  return false;
}

bool CAurDiscovery::GetAutoResolve(const char *serviceType)
{
  Hold hold(m_stateLock);
  for (CAurDiscoveryBrowser *b : m_browsers)
    if (b->IsType(serviceType))
      return b->GetAutoResolve();
  // A type without a browser reports true, whereas SetAutoResolve returns false for it and stores
  // nothing.
  return true;
}

bool CAurDiscovery::SetAutoResolve(const char *serviceType, bool on)
{
  Hold hold(m_stateLock);
  for (CAurDiscoveryBrowser *b : m_browsers)
    if (b->IsType(serviceType)) {
      b->SetAutoResolve(on);
      return true;
    }
  return false;
}

// Null makes Avahi use its own host name for a service. The pointer leads into m_systemHost and
// holds only until the next change. After Start those changes happen on the discovery thread,
// which can therefore read it here without m_hostLock.
const char *CAurDiscovery::GetServiceHost() const
{
  return m_systemHost.empty() ? nullptr : m_systemHost.c_str();
}

std::string CAurDiscovery::GetHostNameFqdn() const
{
  {
    std::lock_guard<std::mutex> hold(m_hostLock);
    if (!m_systemHost.empty())
      return m_systemHost;
  }
  const char *fqdn = m_server ? avahi_server_get_host_name_fqdn(m_server) : nullptr;
  return fqdn ? fqdn : "";
}

void CAurDiscovery::FollowResponder(const std::string &fqdn)
{
  {
    std::lock_guard<std::mutex> hold(m_hostLock);
    if (fqdn == m_systemHost)
      return;
    // Stored before the records are moved, because MoveHost asks the core for the host to name.
    m_systemHost = fqdn;
  }
  if (m_server == nullptr)
    return;
  // The addresses go before the responder probes for them, and come back under the engine's
  // own name (probed again) once it has gone; the services keep their names throughout.
  aur::discovery::engine::PublishAddresses(m_server, fqdn.empty());
  if (fqdn.empty())
    avahi_log_info("The system's mDNS responder has gone: this host's addresses are published as %s",
                   avahi_server_get_host_name_fqdn(m_server));
  else
    avahi_log_info("The system's mDNS responder owns %s: services are published on it", fqdn.c_str());
  m_heskSink.MoveAll(m_server);
  m_qorvSink.MoveAll(m_server);
  m_announcer->MoveAll(m_server);
}

// 2 selects the IPv4 handle and 23 the IPv6 one. Any other family gives INVALID_HANDLE_VALUE, as
// does a handle that could not be opened in the constructor.
HANDLE CAurDiscovery::GetIcmpHandle(int family) const
{
  if (family == 2)
    return m_icmp4;
  if (family == 23)
    return m_icmp6;
  return INVALID_HANDLE_VALUE;
}

std::string CAurDiscovery::GetHostName() const
{
  std::lock_guard<std::mutex> hold(m_hostLock);
  return m_hostName;
}

void CAurDiscovery::SetHostName(const char *name)
{
  std::lock_guard<std::mutex> hold(m_hostLock);
  m_hostName = name ? name : "";
}

// Takes no lock, as m_resolving belongs to the discovery thread until Shutdown has joined it.
// Duplicates are kept, and RemoveResolving erases one entry per call, so a device added twice must
// be removed twice.
void CAurDiscovery::AddResolving(CAurDiscoveryDevice *device)
{
  m_resolving.push_back(device);
}

void CAurDiscovery::RemoveResolving(CAurDiscoveryDevice *device)
{
  const auto at = std::find(m_resolving.begin(), m_resolving.end(), device);
  if (at != m_resolving.end())
    m_resolving.erase(at);
}

// --- Engine callbacks

void CAurDiscovery::OnServerState(AvahiServer *server, AvahiServerState state, void *userdata)
{
  auto *self = static_cast<CAurDiscovery *>(userdata);
  switch (state) {
  case AVAHI_SERVER_REGISTERING:
    self->SetHostName(avahi_server_get_host_name(server));
    // While the host name is being probed the services must not stand; the reset keeps their
    // groups, which are filled again in the running state.
    self->m_heskSink.ResetAll();
    self->m_qorvSink.ResetAll();
    self->m_announcer->ResetAll();
    break;
  case AVAHI_SERVER_RUNNING:
    self->SetHostName(avahi_server_get_host_name(server));
    self->m_heskSink.PublishAll(server);
    self->m_qorvSink.PublishAll(server);
    self->m_announcer->PublishAll();
    break;
  case AVAHI_SERVER_COLLISION: {
    // Tried before renaming: if the name belongs to another responder on this same host, it is
    // shared instead of replaced.
    if (self->YieldToLocalResponder(server))
      break;
    char *name = avahi_alternative_host_name(avahi_server_get_host_name(server));
    // Avahi registers the host again under the new name, such as "box-2" after "box", and the
    // services reset below are published when the server runs again.
    const bool renamed = name && avahi_server_set_host_name(server, name) == 0;
    avahi_free(name);
    if (renamed) {
      self->SetHostName(avahi_server_get_host_name(server));
      self->m_heskSink.ResetAll();
      self->m_qorvSink.ResetAll();
      self->m_announcer->ResetAll();
    }
    break;
  }
  default:
    break;
  }
}

// Returns false when no local responder answers or its name differs from ours, and the caller then
// picks another name. The comparison ignores case, as DNS names do. Setting the unchanged name
// works because Avahi accepts it in the collision state, where this is called; otherwise it would
// report that nothing changed.
bool CAurDiscovery::YieldToLocalResponder(AvahiServer *server)
{
  const std::string fqdn = findery::LocalResponderHostName();
  const char *ours = avahi_server_get_host_name_fqdn(server);
  if (fqdn.empty() || ours == nullptr || strcasecmp(fqdn.c_str(), ours) != 0)
    return false;
  {
    std::lock_guard<std::mutex> hold(m_hostLock);
    m_systemHost = fqdn;
  }
  avahi_log_info("Another mDNS responder of this host owns %s: services are published on it", fqdn.c_str());
  aur::discovery::engine::PublishAddresses(server, false);
  // Registered again under the same name, now without addresses: the records are reset and
  // published again (naming that responder's host) as the server runs once more.
  return avahi_server_set_host_name(server, avahi_server_get_host_name(server)) == 0;
}

void CAurDiscovery::OnNetworkChange()
{
  // Discards the cached adapter data, so the next use reads the changed network.
  aur::CAdapterInfo::Invalidate();
}

// --- Adapter discovery

void CAurDiscovery::SetManagerFactory(ManagerFactory factory)
{
  // Affects only managers created later; one already running stays.
  std::lock_guard<std::mutex> hold(g_factoryLock);
  g_factory = std::move(factory);
}

void CAurDiscovery::EnableHeskDiscovery(bool enable)
{
  Hold hold(m_stateLock);
  // Counts users: after two enables and one disable the manager still runs, and the second disable
  // destroys it. A surplus disable at zero is ignored.
  if (enable)
    ++m_heskUseCount;
  else if (m_heskUseCount > 0)
    --m_heskUseCount;
  UpdateHeskManager();
}

uint8_t CAurDiscovery::GetHeskBitrate()
{
  Hold hold(m_stateLock);
  return m_heskBitrate;
}

bool CAurDiscovery::SetHeskBitrate(uint8_t code)
{
  Hold hold(m_stateLock);
  // The manager receives the code when it is created, so it is fixed while in use: with code 2
  // active, asking for 2 succeeds and asking for 3 is refused.
  if (m_heskUseCount > 0)
    return code == m_heskBitrate;
  m_heskBitrate = code;
  return true;
}

// Call with m_stateLock held. If the factory is empty or returns null, no manager exists and the
// next enable tries again.
void CAurDiscovery::UpdateHeskManager()
{
  if (m_heskUseCount == 0 || m_closed) {
    if (m_heskManager) {
      m_heskManager->Destroy();
      m_heskManager = nullptr;
    }
    return;
  }
  if (m_heskManager == nullptr) {
    ManagerFactory factory;
    {
      // Copied so that the factory runs without g_factoryLock held.
      std::lock_guard<std::mutex> hold(g_factoryLock);
      factory = g_factory;
    }
    m_heskManager = factory ? factory(&m_heskSink, m_heskBitrate) : nullptr;
  }
}
