/*
 * Keeps the interfaces on which each service was announced and turns one of them into a location
 * by resolving it through a discovery client. Events pass the gate in Client, update the map under
 * m_mutex, and reach the owner's callbacks once the lock is released. Lookups take the client and
 * the interface under the same mutex but resolve without it, so a slow resolve does not hold the
 * lock. Failed resolves are remembered per type, name and interface, and are retried after a
 * growing delay.
 */
#include "discovery/session_discovery.h"

#include "discovery/discovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace aur::cdf {

using discovery::comms::CLocation;

using ClientFactory = CDiscovery::ClientFactory;

class CDiscovery::impl final : public discovery::IEventHandler
{
public:
  impl(CDiscovery *self, ClientFactory factory) : m_self(self), m_factory(std::move(factory)) {}
  ~impl() { Stop(); }

  void Start(const std::vector<std::string> &types, bool useIPv6, bool interfaceOneOnly)
  {
    // Stored before the client exists, so its very first events are already filtered by the new
    // setting.
    m_interfaceOneOnly.store(interfaceOneOnly);
    // Built outside the lock because the factory may raise events at once, and OnAdd and OnRemove
    // lock m_mutex themselves.
    std::shared_ptr<Client> started = std::make_shared<Client>(this, m_factory, types, useIPv6);
    std::shared_ptr<Client> earlier;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      earlier = std::exchange(m_client, started);
    }
    // Retired after the lock is released, so that the client's Release does not run with m_mutex
    // held.
    Retire(std::move(earlier));
  }

  void Stop()
  {
    std::shared_ptr<Client> stopped;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      stopped = std::move(m_client);
    }
    Retire(std::move(stopped));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emptied after the gate is shut, so events that reach the gate later cannot fill the maps
    // again.
    m_services.clear();
    m_failed.clear();
  }

  CLocation GetLocation(const std::string &type, const std::string &name)
  {
    std::shared_ptr<Client> client;
    int32_t interfaceIndex = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const std::vector<int32_t> *list = Find(type, name);
      if (!m_client || !list)
        return CLocation();
      client = m_client;
      // The front of the list is the interface in use. DiscardLocation changes which one that is.
      interfaceIndex = list->front();
    }
    return Resolve(*client, type, name, interfaceIndex);
  }

  // How long a service whose resolve failed is given up before it is resolved again: a
  // session's search asks every 250 ms, and each resolve of a service that never resolves
  // (a malformed record, an address of the other family) would hold it for the resolve limit.
  static constexpr std::chrono::seconds kFirstBackOff{10};
  // With doubling, the delays run 10, 20, 40 and 80 seconds and then stay at 80.
  static constexpr std::chrono::seconds kLongestBackOff{80};

  void DiscardLocation(const CLocation &location)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto byType = m_services.find(location.GetServiceType());
    if (byType == m_services.end())
      return;
    auto byName = byType->second.find(location.GetInstanceName());
    // With a single interface there is nothing to switch to, so the list stays as it is.
    if (byName == byType->second.end() || byName->second.size() < 2)
      return;
    // Moves the front interface to the back: 3, 5, 7 becomes 5, 7, 3, and the next GetLocation
    // resolves on 5. The interface stored in the location is not consulted.
    std::rotate(byName->second.begin(), byName->second.begin() + 1, byName->second.end());
  }

  void EnumerateServices(const std::function<void(const std::string &, const std::string &)> &callback)
  {
    // The callback works on a copy without the lock, so it may call back into this object. Changes
    // made meanwhile do not show up in the walk.
    Services copy;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      copy = m_services;
    }
    for (const auto &[type, names] : copy)
      for (const auto &entry : names)
        callback(type, entry.first);
  }

  void EnumerateLocations(const std::string &type, const std::string &name,
                          const std::function<void(const CLocation &)> &callback)
  {
    std::shared_ptr<Client> client;
    std::vector<int32_t> interfaces;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const std::vector<int32_t> *list = Find(type, name);
      if (!m_client || !list)
        return;
      client = m_client;
      interfaces = *list;
    }
    for (int32_t interfaceIndex : interfaces) {
      // A failed or postponed resolve still reaches the callback, as a location whose IsValid is
      // false.
      const CLocation location = Resolve(*client, type, name, interfaceIndex);
      callback(location);
    }
  }

  void AllForNow(const std::string &type) override
  {
    if (m_self->m_allForNow)
      m_self->m_allForNow(type);
  }

  void OnAdd(const std::string &type, const std::string &name, int32_t interfaceIndex) override
  {
    if (Filtered(interfaceIndex))
      return;
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::vector<int32_t> &list = m_services[type][name];
      // Only the first interface of a service is reported: announcements on 3 and then 5 call
      // m_added once.
      first = list.empty();
      list.push_back(interfaceIndex);
      ForgetFailures(type, name);
    }
    // Called without the lock, since std::mutex is not recursive and the callback may ask for a
    // location.
    if (first && m_self->m_added)
      m_self->m_added(type, name);
  }

  void OnRemove(const std::string &type, const std::string &name, int32_t interfaceIndex) override
  {
    if (Filtered(interfaceIndex))
      return;
    bool went = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto &names = m_services[type];
      std::vector<int32_t> &list = names[name];
      // Removes every copy of the index, so one withdrawal also covers repeated announcements on
      // that interface.
      std::erase(list, interfaceIndex);
      ForgetFailures(type, name);
      if (list.empty()) {
        // The list reference dangles from here on. Dropping the entry lets the next announcement
        // count as the first again.
        names.erase(name);
        went = true;
      }
    }
    if (went && m_self->m_removed)
      m_self->m_removed(type, name);
  }

private:
  using Services = std::map<std::string, std::map<std::string, std::vector<int32_t>>>;

  // One discovery client, shared by the adapter and every thread resolving on it, so that
  // Stop or a new Start never frees a client under a resolve. Its events go through the gate,
  // which is shut before the adapter lets go of it: a client that lives on for a resolve
  // reports nothing more.
  class Client final : public discovery::IEventHandler
  {
  public:
    Client(impl *owner, const ClientFactory &factory, const std::vector<std::string> &types, bool useIPv6)
        : m_owner(owner), m_client(factory(this, types, useIPv6))
    {
    }
    // The client is given back through Release, not delete. The factory must not return null,
    // since the pointer is used unchecked.
    ~Client() { m_client->Release(); }

    // Affects events that test the gate from now on. It does not wait for one that has already
    // passed.
    void Shut() { m_open.store(false, std::memory_order_release); }
    discovery::IDiscovery &Get() { return *m_client; }

    void AllForNow(const std::string &type) override
    {
      if (m_open.load(std::memory_order_acquire))
        m_owner->AllForNow(type);
    }
    void OnAdd(const std::string &type, const std::string &name, int32_t interfaceIndex) override
    {
      if (m_open.load(std::memory_order_acquire))
        m_owner->OnAdd(type, name, interfaceIndex);
    }
    void OnRemove(const std::string &type, const std::string &name, int32_t interfaceIndex) override
    {
      if (m_open.load(std::memory_order_acquire))
        m_owner->OnRemove(type, name, interfaceIndex);
    }

  private:
    impl *m_owner;
    std::atomic<bool> m_open{true};
    // Has to stay the last member: the factory can raise events while it runs, and they need
    // m_owner and m_open already initialised.
    discovery::IDiscovery *m_client;
  };

  // Takes the reference by value, so it is dropped on return. If no resolve still holds the
  // client, it is released right then, with the gate already shut.
  static void Retire(std::shared_ptr<Client> client)
  {
    if (client)
      client->Shut();
  }

  bool Filtered(int32_t interfaceIndex) const { return m_interfaceOneOnly.load() && interfaceIndex != 1; }

  // With m_mutex held; makes no entries.
  const std::vector<int32_t> *Find(const std::string &type, const std::string &name) const
  {
    auto byType = m_services.find(type);
    if (byType == m_services.end())
      return nullptr;
    auto byName = byType->second.find(name);
    if (byName == byType->second.end() || byName->second.empty())
      return nullptr;
    // Points into the map, so it may be used only while m_mutex stays held. Callers copy what they
    // need before unlocking.
    return &byName->second;
  }

  using Clock = std::chrono::steady_clock;
  using ResolveKey = std::tuple<std::string, std::string, int32_t>;
  struct Failure
  {
    Clock::time_point retryAt;
    Clock::duration backOff;
  };

  // Nothing, at once, while a failed resolve of the service is being given up.
  CLocation Resolve(Client &client, const std::string &type, const std::string &name, int32_t interfaceIndex)
  {
    const ResolveKey key{type, name, interfaceIndex};
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto failed = m_failed.find(key);
      if (failed != m_failed.end() && Clock::now() < failed->second.retryAt)
        return CLocation();
    }
    discovery::DetailsPtr details(client.Get().Resolve(type, name, interfaceIndex));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (details) {
      // A success forgets the history, so a later failure starts again at 10 seconds.
      m_failed.erase(key);
    } else if (&client == m_client.get()) {
      // (A client stopped meanwhile says nothing about the service.)
      const auto failed = m_failed.find(key);
      const Clock::duration backOff =
          failed == m_failed.end() ? Clock::duration(kFirstBackOff)
                                   : std::min<Clock::duration>(failed->second.backOff * 2, kLongestBackOff);
      // Timed from the end of the failed resolve, so the time it took does not shorten the pause.
      m_failed[key] = Failure{Clock::now() + backOff, backOff};
    }
    // With null details the constructor leaves the defaults, so a failure comes back as a location
    // that is not valid.
    return CLocation(type, name, static_cast<uint32_t>(interfaceIndex), details.get());
  }

  // With m_mutex held: an announcement or withdrawal is news that deserves a fresh resolve.
  void ForgetFailures(const std::string &type, const std::string &name)
  {
    std::erase_if(m_failed, [&](const auto &entry) {
      return std::get<0>(entry.first) == type && std::get<1>(entry.first) == name;
    });
  }

  CDiscovery *m_self;
  ClientFactory m_factory;
  std::shared_ptr<Client> m_client;
  std::mutex m_mutex;
  Services m_services;
  std::map<ResolveKey, Failure> m_failed;
  // Atomic because Filtered reads it on event threads without taking m_mutex.
  std::atomic<bool> m_interfaceOneOnly{false};
};

CDiscovery &CDiscovery::Instance()
{
  static CDiscovery instance;
  return instance;
}

CDiscovery::CDiscovery()
    : CDiscovery([](discovery::IEventHandler *handler, const std::vector<std::string> &types, bool useIPv6) {
        // The Client wrapper becomes the owner of this object and ends it through Release.
        return new discovery::CDiscovery(handler, types, useIPv6);
      })
{
}

CDiscovery::CDiscovery(ClientFactory factory) : m_impl(std::make_unique<impl>(this, std::move(factory))) {}

// Defined here because destroying the unique_ptr needs the complete impl type. That destructor
// calls Stop.
CDiscovery::~CDiscovery() = default;

void CDiscovery::Start(const std::vector<std::string> &serviceTypes, bool useIPv6, bool interfaceOneOnly)
{
  m_impl->Start(serviceTypes, useIPv6, interfaceOneOnly);
}

void CDiscovery::Stop()
{
  m_impl->Stop();
}

CLocation CDiscovery::GetLocation(const std::string &serviceType, const std::string &name)
{
  return m_impl->GetLocation(serviceType, name);
}

void CDiscovery::DiscardLocation(const CLocation &location)
{
  m_impl->DiscardLocation(location);
}

void CDiscovery::EnumerateServices(
    const std::function<void(const std::string &, const std::string &)> &callback)
{
  m_impl->EnumerateServices(callback);
}

void CDiscovery::EnumerateLocations(const std::string &serviceType, const std::string &name,
                                    const std::function<void(const CLocation &)> &callback)
{
  m_impl->EnumerateLocations(serviceType, name, callback);
}

} // namespace aur::cdf
