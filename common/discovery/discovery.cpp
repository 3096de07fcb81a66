/*
 * Browses the local network for services of the given types and resolves one on request to its
 * address, port, host name and TXT data, with the Avahi engine driven by one worker thread. Browse
 * events pass from the engine through BrowseCallback to the caller's IEventHandler. Resolve queues
 * a shared request, wakes the worker and blocks; the worker starts an engine resolver, whose
 * callback fills the request and sets its done event, and the waiting thread copies the result
 * into an IDetails. The queue is guarded by m_queueLock, while the running resolvers are left to
 * the worker until it has been joined.
 */
#include "discovery/discovery.h"

#include "discovery/engine_host.h"
#include "discovery/win32_poll.h"
#include "framework/sync_event.h"
#include "framework/system.h"

#include <algorithm>
#include <atomic>
#include <avahi-common/domain.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-core/core.h>
#include <avahi-core/lookup.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace aur::discovery {

namespace {

// Upper bound on how long Resolve blocks its caller for an answer. The engine's resolver is not
// cancelled when it passes.
constexpr auto kResolveLimit = std::chrono::seconds(10);

// Shared by the waiting thread, the queue and the engine's resolver, so that a wait that ends
// by time-out, or a client that goes away, leaves nothing pointing at freed memory.
struct ResolveRequest
{
  AvahiServer *server = nullptr;
  // The client whose worker runs the resolver.
  void *owner = nullptr;
  std::string type;
  std::string name;
  int32_t interfaceIndex = 0;
  AvahiProtocol protocol = AVAHI_PROTO_INET6;
  uint8_t address[16] = {};
  // Set once the outcome is settled, whether found, failed, refused or shut down. The result
  // fields are written before it is set, so a waiter reads them only after seeing it.
  CSyncEvent done{false};
  // Non-null only while an engine resolver runs for this request; whoever frees the resolver
  // clears it.
  AvahiSServiceResolver *resolver = nullptr;
  std::string hostName;
  std::string txt;
  std::vector<std::string> txtItems;
  uint16_t port = 0;
  uint16_t family = 0;
  // Stays false on every path except a found event, which is how Resolve tells failure from
  // success once done is set.
  bool found = false;
};

} // namespace

class CDiscovery::impl
{
public:
  // A copy of the result that is independent of the request and of the engine, so it stays usable
  // after the CDiscovery is gone. The caller owns it and ends it with Release.
  class CDetails final : public IDetails
  {
  public:
    explicit CDetails(const ResolveRequest &result)
        : m_family(result.family), m_port(result.port), m_txt(result.txt), m_hostName(result.hostName),
          m_txtItems(result.txtItems)
    {
      std::memcpy(m_address, result.address, sizeof m_address);
    }

    void Release() override { delete this; }
    uint16_t GetFamily() const override { return m_family; }
    // Points at 16 bytes inside this object, valid until Release. For an IPv4 result only the
    // first 4 hold the address.
    const uint8_t *GetAddress() const override { return m_address; }
    uint16_t GetPort() const override { return m_port; }
    std::string GetTxt() const override { return m_txt; }
    std::string GetHostName() const override { return m_hostName; }
    std::vector<std::string> GetTxtItems() const override { return m_txtItems; }

  private:
    uint16_t m_family = 0;
    uint8_t m_address[16] = {};
    uint16_t m_port = 0;
    std::string m_txt;
    std::string m_hostName;
    std::vector<std::string> m_txtItems;
  };

  // Context handed to the engine as userdata for one service type. Each is allocated separately,
  // so its address holds while m_browsers grows.
  struct Browser
  {
    impl *owner = nullptr;
    std::string type;
    AvahiSServiceBrowser *browser = nullptr;
  };

  impl(IEventHandler *handler, const std::vector<std::string> &types, bool useIPv6)
      : m_handler(handler), m_types(types),
        m_protocol(useIPv6 ? AVAHI_PROTO_INET6 : AVAHI_PROTO_INET)
  {
    // Log routing is set up once for the whole process, however many instances are created.
    static std::once_flag routed;
    std::call_once(routed, [] { engine::RouteLogToLogMgr(); });
    // Without a poll there is no server and no worker: Resolve then returns null at once, and the
    // destructor skips what was never created.
    m_poll = avahi_win32_poll_new();
    if (m_poll == nullptr)
      return;
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    // This instance only listens: nothing about the host is published, wide-area lookup is off,
    // and just one IP family is enabled, the same one the browsers and resolvers ask for.
    config.publish_hinfo = 0;
    config.publish_addresses = 0;
    config.publish_workstation = 0;
    config.publish_domain = 0;
    config.use_ipv4 = !useIPv6;
    config.use_ipv6 = useIPv6;
    config.check_response_ttl = 1;
    config.enable_wide_area = 0;
    config.n_wide_area_servers = 0;
    config.disable_publishing = 1;
    m_server = avahi_server_new(avahi_win32_poll_get(m_poll), &config, nullptr, nullptr, nullptr);
    avahi_server_config_free(&config);
    if (m_server != nullptr) {
      for (const std::string &type : m_types) {
        auto entry = std::make_unique<Browser>();
        entry->owner = this;
        entry->type = type;
        entry->browser =
            avahi_s_service_browser_new(m_server, AVAHI_IF_UNSPEC, m_protocol, type.c_str(), nullptr,
                                        static_cast<AvahiLookupFlags>(0), BrowseCallback, entry.get());
        m_browsers.push_back(std::move(entry));
      }
    }
    // Started last, after the server and browsers exist, because from here on the engine is driven
    // from the worker.
    m_worker = std::thread([this] { Work(); });
  }

  // The order matters. The flag silences browse events, then the worker is stopped and joined, so
  // nothing else touches the engine during teardown. Browsers and resolvers are freed before the
  // server they were created on, and the poll goes last because the server runs on it.
  ~impl()
  {
    m_stopping.store(true, std::memory_order_release);
    if (m_poll)
      avahi_win32_poll_quit(m_poll);
    if (m_worker.joinable())
      m_worker.join();
    for (auto &entry : m_browsers)
      if (entry->browser)
        avahi_s_service_browser_free(entry->browser);
    m_browsers.clear();
    // Resolvers still running belong to requests whose waiters may still hold them.
    for (const std::shared_ptr<ResolveRequest> &request : m_resolving) {
      avahi_s_service_resolver_free(request->resolver);
      request->resolver = nullptr;
      request->done.Set(true);
    }
    m_resolving.clear();
    {
      std::lock_guard<std::mutex> lock(m_queueLock);
      // These never reached the engine, so there is no resolver to free; setting done lets their
      // waiters return null now rather than at the deadline.
      for (const std::shared_ptr<ResolveRequest> &request : m_queue)
        request->done.Set(true);
      m_queue.clear();
    }
    if (m_server)
      avahi_server_free(m_server);
    if (m_poll)
      avahi_win32_poll_free(m_poll);
  }

  // Blocks until the worker answers or ten seconds pass, and returns null on time-out or failure.
  // It must not be called from an event handler running on the worker, which would then be waiting
  // for itself. The caller releases the result.
  IDetails *Resolve(const std::string &type, const std::string &name, int32_t interfaceIndex)
  {
    if (m_server == nullptr)
      return nullptr;
    auto request = std::make_shared<ResolveRequest>();
    request->server = m_server;
    request->type = type;
    request->name = name;
    request->interfaceIndex = interfaceIndex;
    request->protocol = m_protocol;
    {
      std::lock_guard<std::mutex> lock(m_queueLock);
      m_queue.push_back(request);
    }
    // The worker sleeps in the poll with no time limit, so without this the request would sit
    // until some other event woke it.
    avahi_win32_poll_wakeup(m_poll);
    const auto deadline = std::chrono::steady_clock::now() + kResolveLimit;
    {
      std::unique_lock<std::mutex> lock(request->done.lock);
      // The predicate covers both spurious wake-ups and an answer that came before the wait began.
      // On time-out only this thread's reference is dropped; the queue or m_resolving keeps the
      // request alive for the engine.
      if (!request->done.signal.wait_until(lock, deadline, [&] { return request->done.state; }))
        return nullptr;
      if (!request->found)
        return nullptr;
      return new CDetails(*request);
    }
  }

private:
  void Work()
  {
    SetThreadName("aur::discovery::CDiscovery");
    // The Windows C runtime keeps the rand state per thread, so the seed has to be set on the
    // thread that runs the engine.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Each pass handles engine events, then drains the whole queue, since one wake-up may stand
    // for several requests. StartResolve runs with m_queueLock held and so must not take it.
    while (avahi_win32_poll_iterate(m_poll, -1) == 0) {
      std::lock_guard<std::mutex> lock(m_queueLock);
      while (!m_queue.empty()) {
        std::shared_ptr<ResolveRequest> request = std::move(m_queue.front());
        m_queue.pop_front();
        StartResolve(request);
      }
    }
  }

  void StartResolve(const std::shared_ptr<ResolveRequest> &request)
  {
    request->owner = this;
    // The engine asserts on a name it cannot make a key of (invalid UTF-8, too long), and
    // names reach here from the network: it is asked only about names it can look up.
    char full[AVAHI_DOMAIN_NAME_MAX];
    if (!avahi_is_valid_service_name(request->name.c_str()) ||
        !avahi_is_valid_service_type_generic(request->type.c_str()) ||
        avahi_service_name_join(full, sizeof full, request->name.c_str(), request->type.c_str(), "local") <
            0 ||
        !avahi_is_valid_domain_name(full)) {
      request->done.Set(true);
      return;
    }
    // Registered before the resolver is created, because ResolveCallback ignores a request it
    // cannot find here and may run inside the creating call.
    m_resolving.insert(request);
    AvahiSServiceResolver *resolver = avahi_s_service_resolver_new(
        request->server, request->interfaceIndex, m_protocol, request->name.c_str(), request->type.c_str(),
        nullptr, m_protocol, static_cast<AvahiLookupFlags>(0), ResolveCallback, request.get());
    // Gone from the set means the callback has already run, freed the resolver and set done;
    // storing the returned pointer would leave it dangling.
    if (!m_resolving.count(request))
      return;
    request->resolver = resolver;
    if (resolver == nullptr) {
      // Refused at once (a malformed name or type): nothing will call back.
      m_resolving.erase(request);
      request->done.Set(true);
    }
  }

  static void BrowseCallback(AvahiSServiceBrowser *, AvahiIfIndex interface, AvahiProtocol,
                             AvahiBrowserEvent event, const char *name, const char *type, const char *,
                             AvahiLookupResultFlags, void *userdata)
  {
    Browser *entry = static_cast<Browser *>(userdata);
    impl *self = entry->owner;
    if (self->m_stopping.load(std::memory_order_acquire))
      return;
    // Falls back to the type this browser was created for when the event carries none.
    const std::string serviceType = type ? type : entry->type;
    switch (event) {
    case AVAHI_BROWSER_NEW:
      if (self->m_handler && name)
        self->m_handler->OnAdd(serviceType, name, interface);
      break;
    case AVAHI_BROWSER_REMOVE:
      if (self->m_handler && name)
        self->m_handler->OnRemove(serviceType, name, interface);
      break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
      if (self->m_handler)
        self->m_handler->AllForNow(serviceType);
      break;
    // Makes the same quit call as the destructor, ending the worker's loop.
    case AVAHI_BROWSER_FAILURE:
      avahi_win32_poll_quit(self->m_poll);
      break;
    }
  }

  static void ResolveCallback(AvahiSServiceResolver *resolver, AvahiIfIndex, AvahiProtocol protocol,
                              AvahiResolverEvent event, const char *, const char *, const char *,
                              const char *hostName, const AvahiAddress *address, uint16_t port,
                              AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
  {
    ResolveRequest *asked = static_cast<ResolveRequest *>(userdata);
    impl *self = static_cast<impl *>(asked->owner);
    std::shared_ptr<ResolveRequest> request;
    // The engine hands back a raw pointer, so the owning reference is looked up by address. That
    // local copy keeps the request alive after it is erased from the set below, until done has
    // been set.
    for (const std::shared_ptr<ResolveRequest> &candidate : self->m_resolving)
      if (candidate.get() == asked) {
        request = candidate;
        break;
      }
    if (!request)
      return;
    if (event == AVAHI_RESOLVER_FOUND) {
      char *text = avahi_string_list_to_string(txt);
      request->found = true;
      // Winsock address family values: 23 is AF_INET6 and 2 is AF_INET.
      request->family = protocol == AVAHI_PROTO_INET6 ? 23 : 2;
      if (address)
        std::memcpy(request->address, address->data.data, sizeof request->address);
      request->port = port;
      request->txt = text ? text : "";
      // The engine keeps the items last first.
      request->txtItems.clear();
      // Each item is built with its explicit size because TXT data may contain zero bytes. A list
      // walked as c, b, a is then reversed to a, b, c.
      for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item))
        request->txtItems.emplace_back(reinterpret_cast<const char *>(avahi_string_list_get_text(item)),
                                       avahi_string_list_get_size(item));
      std::reverse(request->txtItems.begin(), request->txtItems.end());
      request->hostName = hostName ? hostName : "";
      avahi_free(text);
    }
    // Reached for failures too: one event ends the request, and a failed one is reported with
    // found still false.
    avahi_s_service_resolver_free(resolver);
    request->resolver = nullptr;
    self->m_resolving.erase(request);
    request->done.Set(true);
  }

  IEventHandler *m_handler = nullptr;
  std::vector<std::string> m_types;
  AvahiProtocol m_protocol = AVAHI_PROTO_INET6;
  std::atomic<bool> m_stopping{false};
  AvahiWin32Poll *m_poll = nullptr;
  AvahiServer *m_server = nullptr;
  std::vector<std::unique_ptr<Browser>> m_browsers;
  std::thread m_worker;
  std::deque<std::shared_ptr<ResolveRequest>> m_queue;
  std::mutex m_queueLock;
  // Requests whose resolver runs; touched only on the worker (and after it has ended).
  std::set<std::shared_ptr<ResolveRequest>> m_resolving;
};

CDiscovery::CDiscovery(IEventHandler *handler, const std::vector<std::string> &serviceTypes, bool useIPv6)
    : m_impl(std::make_unique<impl>(handler, serviceTypes, useIPv6))
{
}

// Defined here, where impl is a complete type, as the unique_ptr needs in order to delete it.
CDiscovery::~CDiscovery() = default;

void CDiscovery::Release()
{
  delete this;
}

IDetails *CDiscovery::Resolve(const std::string &serviceType, const std::string &name, int32_t interfaceIndex)
{
  return m_impl->Resolve(serviceType, name, interfaceIndex);
}

} // namespace aur::discovery
