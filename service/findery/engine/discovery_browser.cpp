/*
 * Tracks the devices that answer for a service type, together with the interface and protocol
 * pairs ("locations") each was seen on, and resolves or pings those locations. The engine reports
 * to OnBrowse, which passes arrivals to OnNew and departures to OnRemove; a resolve begins in
 * StartResolve and ends in OnResolve, or in CancelResolves if it is abandoned. The browser's lock
 * guards its device list, and each device's lock guards its locations and its resolvers in flight.
 * State changes are made under these locks and the matching events are raised after they are
 * released. The device list holds one reference to each device and each resolver in flight holds
 * another, so a device can outlive its removal from the list.
 */
#include "discovery_browser.h"

#include "adapter_info.h"
#include "discovery.h"
#include "icmpapi.h"

#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <cstring>

namespace {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

// The array is 11 bytes with its terminator, so sizeof - 1 counts the 10 characters: the reply
// buffers come to 24 + 10 + 29 = 63 bytes for IPv4 and 24 + 10 + 37 = 71 for IPv6.
constexpr char kPingData[] = "Aurik-PING";
// A record, the payload text and what Windows asks beyond it.
constexpr DWORD kReply4 = 24 + (sizeof kPingData - 1) + 29;
constexpr DWORD kReply6 = 24 + (sizeof kPingData - 1) + 37;

// CreateInstance leaves the reference count at zero, so the AddRef here is the caller's own
// reference, which the caller must release. Any creation failure is thrown as bad_alloc.
template <class T> T *CreateObject()
{
  ATL::CComObject<T> *object = nullptr;
  if (FAILED(ATL::CComObject<T>::CreateInstance(&object)))
    throw std::bad_alloc();
  object->AddRef();
  return object;
}

// Returns whether a reply was recorded; success then tells whether its status was good, and is
// left untouched when the result is false. With no event or completion routine the calls block for
// up to the timeout. A negative timeout, such as -1, becomes 0.
bool PingOne(HANDLE icmp4, HANDLE icmp6, const CAurDiscoveryDeviceAddress &location, int32_t timeoutMs,
             bool &success)
{
  const DWORD timeout = timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs);
  // 2 is AF_INET on Windows; any other family is treated as IPv6.
  if (location.family == 2) {
    alignas(8) unsigned char reply[kReply4] = {};
    IPAddr target;
    std::memcpy(&target, location.address, 4);
    const DWORD count = IcmpSendEcho2(icmp4, nullptr, nullptr, nullptr, target, (LPVOID)kPingData,
                                      sizeof kPingData, nullptr, reply, sizeof reply, timeout);
    if (count == 0)
      return false;
    success = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply)->Status == IP_SUCCESS;
    return true;
  }
  alignas(8) unsigned char reply[kReply6] = {};
  SOCKADDR_IN6 source{};
  source.sin6_family = AF_INET6;
  SOCKADDR_IN6 target{};
  target.sin6_family = AF_INET6;
  std::memcpy(&target.sin6_addr, location.address, 16);
  // A link-local IPv6 address is ambiguous without its interface, which OnResolved stored as the
  // scope.
  target.sin6_scope_id = location.scopeId;
  IP_OPTION_INFORMATION options{};
  options.Ttl = 255;
  const DWORD count = Icmp6SendEcho2(icmp6, nullptr, nullptr, nullptr, &source, &target, (LPVOID)kPingData,
                                     sizeof kPingData, &options, reply, sizeof reply, timeout);
  if (count == 0)
    return false;
  // The IPv6 reply buffer has to be parsed before its fields can be read, so the status is looked
  // at only when parsing found a reply.
  success = Icmp6ParseReplies(reply, sizeof reply) != 0 &&
            reinterpret_cast<const ICMPV6_ECHO_REPLY *>(reply)->Status == IP_SUCCESS;
  return true;
}

} // namespace

// --- CAurDiscoveryDevice

CAurDiscoveryDevice::CAurDiscoveryDevice()
{
  aur::CAdapterInfo::Get();
}

CAurDiscoveryDevice *CAurDiscoveryDevice::Create()
{
  return CreateObject<CAurDiscoveryDevice>();
}

void CAurDiscoveryDevice::FinalRelease()
{
  m_core = nullptr;
}

void CAurDiscoveryDevice::Init(CAurDiscovery *core, const std::string &name, const std::string &serviceType,
                               const std::string &domain)
{
  m_core = core;
  m_name = name;
  m_serviceType = serviceType;
  m_domain = domain;
}

// A key that is already listed is filled again rather than duplicated, and the event is raised in
// either case, after the lock is dropped.
void CAurDiscoveryDevice::AddLocation(int32_t interfaceIndex, int32_t protocol)
{
  const CAurLocationKey key{interfaceIndex, protocol};
  {
    Hold hold(m_lock);
    m_locations[key].FillInterface(key);
  }
  if (m_core)
    m_core->GetEvents().OnDeviceLocationAdded(GetServiceType(), GetName(), key.ToString().c_str());
}

// Raises no event itself, because OnRemove calls it under the browser's lock; OnRemove calls
// RaiseLocationRemoved once that lock is released.
bool CAurDiscoveryDevice::RemoveLocation(const CAurLocationKey &key)
{
  Hold hold(m_lock);
  return m_locations.erase(key) != 0;
}

void CAurDiscoveryDevice::RaiseLocationRemoved(const CAurLocationKey &key)
{
  if (m_core)
    m_core->GetEvents().OnDeviceLocationRemoved(GetServiceType(), GetName(), key.ToString().c_str());
}

unsigned CAurDiscoveryDevice::GetLocationCount()
{
  Hold hold(m_lock);
  return static_cast<unsigned>(m_locations.size());
}

void CAurDiscoveryDevice::GetLocations(std::vector<CAurDiscoveryDeviceAddress> &locations)
{
  // The count is read under a separate, earlier lock, so it only sizes the reservation; push_back
  // still copes if locations were added in between.
  locations.reserve(GetLocationCount());
  locations.clear();
  Hold hold(m_lock);
  for (const auto &[key, location] : m_locations)
    locations.push_back(location);
}

bool CAurDiscoveryDevice::GetLocation(const CAurLocationKey &key, CAurDiscoveryDeviceAddress &location)
{
  Hold hold(m_lock);
  const auto found = m_locations.find(key);
  if (found == m_locations.end())
    return false;
  location = found->second;
  return true;
}

bool CAurDiscoveryDevice::GetLocation(const char *text, CAurDiscoveryDeviceAddress &location)
{
  CAurLocationKey key;
  return CAurLocationKey::Parse(text, key) && GetLocation(key, location);
}

// The caller holds m_lock. A location that is not listed, or that already has a resolver in
// flight, is refused, so m_resolvers has at most one entry for a key.
bool CAurDiscoveryDevice::StartResolve(const CAurLocationKey &key)
{
  AvahiServer *server = m_core ? m_core->GetServer() : nullptr;
  if (server == nullptr || !m_locations.count(key) || m_resolvers.count(key))
    return false;
  // The resolver's reference, dropped by its callback.
  AddRef();
  // The key limits which interface and protocol the query uses, while AVAHI_PROTO_UNSPEC accepts
  // an address of either family in the answer.
  AvahiSServiceResolver *resolver = avahi_s_service_resolver_new(
      server, key.interfaceIndex, key.protocol, m_name.c_str(), m_serviceType.c_str(), m_domain.c_str(),
      AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), &CAurDiscoveryDevice::OnResolve, this);
  // No callback will come, so the reference taken above is given back here.
  if (resolver == nullptr) {
    Release();
    return false;
  }
  m_resolvers[key] = resolver;
  m_core->AddResolving(this);
  return true;
}

bool CAurDiscoveryDevice::Resolve(const CAurLocationKey &key)
{
  Hold hold(m_lock);
  return StartResolve(key);
}

bool CAurDiscoveryDevice::Resolve(const char *text)
{
  if (text != nullptr) {
    CAurLocationKey key;
    return CAurLocationKey::Parse(text, key) && Resolve(key);
  }
  Hold hold(m_lock);
  bool started = false;
  // StartResolve stands left of ||, so every location is tried even after one has started.
  for (const auto &[key, location] : m_locations)
    started = StartResolve(key) || started;
  return started;
}

// A freed resolver makes no callback, so the reference and the core's entry that OnResolve would
// have dropped are dropped here, once for each resolver. The loop walks a local map, so it can
// still finish if the last Release destroys the device.
void CAurDiscoveryDevice::CancelResolves()
{
  std::map<CAurLocationKey, AvahiSServiceResolver *> resolvers;
  {
    Hold hold(m_lock);
    resolvers.swap(m_resolvers);
  }
  for (const auto &[key, resolver] : resolvers) {
    avahi_s_service_resolver_free(resolver);
    if (m_core)
      m_core->RemoveResolving(this);
    Release();
  }
}

// Ends one resolve, found or failed. OnResolved takes the key out of m_resolvers before the
// resolver is freed, so CancelResolves cannot free it a second time. The Release comes last
// because it may destroy the device.
void CAurDiscoveryDevice::OnResolve(AvahiSServiceResolver *resolver, AvahiIfIndex interface,
                                    AvahiProtocol protocol, AvahiResolverEvent event, const char *,
                                    const char *, const char *, const char *, const AvahiAddress *address,
                                    uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags,
                                    void *userdata)
{
  auto *self = static_cast<CAurDiscoveryDevice *>(userdata);
  const CAurLocationKey key{interface, protocol};
  if (event == AVAHI_RESOLVER_FOUND) {
    // The text is allocated by the engine's library and must go back through avahi_free; a null
    // result is passed on as empty text.
    char *text = avahi_string_list_to_string(txt);
    self->OnResolved(address, key, port, text ? text : "");
    avahi_free(text);
  } else {
    self->OnResolved(nullptr, key, 0, nullptr);
  }
  avahi_s_service_resolver_free(resolver);
  if (self->m_core)
    self->m_core->RemoveResolving(self);
  self->Release();
}

// Stores the outcome of a resolve; a null address means it failed. Failure also clears the port,
// address and text, so nothing from an earlier success remains.
void CAurDiscoveryDevice::OnResolved(const AvahiAddress *address, const CAurLocationKey &key, uint16_t port,
                                     const char *text)
{
  {
    Hold hold(m_lock);
    m_resolvers.erase(key);
    // The location may have been removed while the resolver was running; the result is then
    // dropped, though the event is still raised.
    const auto found = m_locations.find(key);
    if (found != m_locations.end()) {
      CAurDiscoveryDeviceAddress &location = found->second;
      location.resolved = address != nullptr;
      // The address's own family: an IPv4 address may be learnt over IPv6 and the other way.
      location.family =
          address ? (address->proto == AVAHI_PROTO_INET6 ? 23 : 2) : (key.protocol != 0 ? 23 : 2);
      location.port = address ? port : 0;
      location.scopeId = static_cast<uint32_t>(key.interfaceIndex);
      // Clearing first leaves zeros after a 4-byte IPv4 address. For example, an IPv4 address
      // learnt over IPv6 gives family 2 and copies 4 bytes, not 16.
      std::memset(location.address, 0, sizeof location.address);
      if (address)
        std::memcpy(location.address, address->data.data,
                    address->proto == AVAHI_PROTO_INET6 ? 16 : sizeof address->data.ipv4.address);
      location.txt = address && text ? text : "";
    }
  }
  if (m_core)
    m_core->GetEvents().OnDeviceLocationResolved(GetServiceType(), GetName(), key.ToString().c_str());
}

bool CAurDiscoveryDevice::Ping(int32_t timeoutMs)
{
  if (m_core == nullptr)
    return false;
  HANDLE icmp4 = m_core->GetIcmpHandle(2);
  HANDLE icmp6 = m_core->GetIcmpHandle(23);
  Hold hold(m_lock);
  bool result = false;
  // Unresolved locations hold no usable address and are skipped, so a device with none resolved
  // returns false without sending anything.
  for (const auto &[key, location] : m_locations) {
    if (!location.resolved)
      continue;
    bool success = false;
    if (PingOne(icmp4, icmp6, location, timeoutMs, success))
      result = success;
  }
  return result;
}

// --- CAurDiscoveryBrowser

CAurDiscoveryBrowser *CAurDiscoveryBrowser::Create()
{
  return CreateObject<CAurDiscoveryBrowser>();
}

// After an earlier Stop this one finds an empty list and a null engine browser, and does nothing.
void CAurDiscoveryBrowser::FinalRelease()
{
  Stop();
  m_core = nullptr;
}

// Browsing all interfaces and protocols makes the engine report each pair separately, which is how
// one device gains several locations. The engine keeps this object as a bare pointer, so Stop must
// free the engine browser before the object goes. Without a server no browsing starts.
void CAurDiscoveryBrowser::Init(CAurDiscovery *core, const std::string &serviceType)
{
  m_core = core;
  m_serviceType = serviceType;
  if (AvahiServer *server = core ? core->GetServer() : nullptr) {
    m_engineBrowser = avahi_s_service_browser_new(
        server, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_serviceType.c_str(), nullptr,
        static_cast<AvahiLookupFlags>(0), &CAurDiscoveryBrowser::OnBrowse, this);
  }
}

// The list is emptied under the lock, so other threads see no devices while the events are raised
// outside it. Each device gets a removal event, without separate ones for its locations, and loses
// the list's reference.
void CAurDiscoveryBrowser::Stop()
{
  std::vector<CAurDiscoveryDevice *> devices;
  {
    Hold hold(m_lock);
    devices.swap(m_devices);
  }
  for (CAurDiscoveryDevice *device : devices) {
    if (m_core)
      m_core->GetEvents().OnDeviceRemoved(device->GetServiceType(), device->GetName());
    device->Release();
  }
  if (m_engineBrowser)
    avahi_s_service_browser_free(m_engineBrowser);
  m_engineBrowser = nullptr;
}

unsigned CAurDiscoveryBrowser::GetDeviceCount()
{
  Hold hold(m_lock);
  return static_cast<unsigned>(m_devices.size());
}

// Each pointer returned carries a reference that the caller must release. With 5 devices and a
// capacity of 3, the first 3 are given and the result is 3.
unsigned CAurDiscoveryBrowser::GetDevices(CAurDiscoveryDevice **devices, unsigned capacity)
{
  Hold hold(m_lock);
  unsigned n = 0;
  for (; n < capacity && n < m_devices.size(); ++n) {
    devices[n] = m_devices[n];
    devices[n]->AddRef();
  }
  return n;
}

// With a null device pointer this only tests for presence. On a match the caller receives a
// reference; otherwise *device is not written.
bool CAurDiscoveryBrowser::FindDevice(const char *name, CAurDiscoveryDevice **device)
{
  Hold hold(m_lock);
  for (CAurDiscoveryDevice *d : m_devices)
    if (d->IsName(name)) {
      if (device) {
        d->AddRef();
        *device = d;
      }
      return true;
    }
  return false;
}

// The first match settles the result, as OnNew lists a name only once. The device's lock is taken
// inside the browser's.
bool CAurDiscoveryBrowser::Resolve(const char *name, const char *location)
{
  Hold hold(m_lock);
  for (CAurDiscoveryDevice *d : m_devices)
    if (d->IsName(name))
      return d->Resolve(location);
  return false;
}

// Works on a reference from FindDevice, so the browser's lock is free while the ping waits.
bool CAurDiscoveryBrowser::Ping(const char *name, int32_t timeoutMs)
{
  CAurDiscoveryDevice *device = nullptr;
  if (!FindDevice(name, &device))
    return false;
  const bool result = device->Ping(timeoutMs);
  device->Release();
  return result;
}

void CAurDiscoveryBrowser::OnBrowse(AvahiSServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                                    AvahiBrowserEvent event, const char *name, const char *type,
                                    const char *domain, AvahiLookupResultFlags, void *userdata)
{
  auto *self = static_cast<CAurDiscoveryBrowser *>(userdata);
  // Events that describe the browse itself, such as the end of the cached answers, carry no name
  // and are ignored.
  if (name == nullptr)
    return;
  if (event == AVAHI_BROWSER_NEW)
    self->OnNew(name, type ? type : self->m_serviceType.c_str(), domain ? domain : "local", interface,
                protocol);
  else if (event == AVAHI_BROWSER_REMOVE)
    self->OnRemove(name, interface, protocol);
}

// One name is one device: if it is seen on interface 3 over both IPv4 and IPv6, OnDeviceAdded is
// raised once and the device gets two locations.
void CAurDiscoveryBrowser::OnNew(const char *name, const char *type, const char *domain,
                                 int32_t interfaceIndex, int32_t protocol)
{
  CAurDiscoveryDevice *device = nullptr;
  bool isNew = false;
  {
    Hold hold(m_lock);
    for (CAurDiscoveryDevice *d : m_devices)
      if (d->IsName(name)) {
        device = d;
        break;
      }
    if (device == nullptr) {
      device = CAurDiscoveryDevice::Create();
      device->Init(m_core, name, type, domain);
      m_devices.push_back(device);
      isNew = true;
    }
    // This reference is the method's own, beside the list's, and keeps the device alive once the
    // lock is released.
    device->AddRef();
  }
  if (isNew && m_core)
    m_core->GetEvents().OnDeviceAdded(type, name);
  // The location must be listed before it is resolved, since StartResolve refuses an unknown key.
  device->AddLocation(interfaceIndex, protocol);
  if (m_autoResolve.load())
    device->ResolveLocation(interfaceIndex, protocol);
  device->Release();
}

void CAurDiscoveryBrowser::OnRemove(const char *name, int32_t interfaceIndex, int32_t protocol)
{
  const CAurLocationKey key{interfaceIndex, protocol};
  CAurDiscoveryDevice *device = nullptr;
  bool existed = false;
  bool last = false;
  {
    Hold hold(m_lock);
    for (auto at = m_devices.begin(); at != m_devices.end(); ++at) {
      if (!(*at)->IsName(name))
        continue;
      device = *at;
      // Held until the events below are raised, because the list's reference may be released in
      // this block.
      device->AddRef();
      existed = device->RemoveLocation(key);
      // A device leaves the list with its last location: of two, the first removal leaves a count
      // of 1 and the device stays; the second leaves 0.
      last = device->GetLocationCount() == 0;
      if (last) {
        m_devices.erase(at);
        device->Release();
      }
      break;
    }
  }
  if (device == nullptr)
    return;
  // The location's removal is reported before the device's, the reverse of the order in OnNew.
  if (existed)
    device->RaiseLocationRemoved(key);
  if (last && m_core)
    m_core->GetEvents().OnDeviceRemoved(device->GetServiceType(), device->GetName());
  device->Release();
}
