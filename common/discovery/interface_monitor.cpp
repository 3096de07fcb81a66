// The engine's interface monitor on IP Helper: the adapter list read with GetAdaptersAddresses
// brings the engine's interface records in line, and every change that the system reports
// (NotifyIpInterfaceChange, or NotifyAddrChange with a one-second timer where that is missing)
// reads it again on the discovery worker.
#include "discovery/engine_host.h"
#include "discovery/engine_records.h"
#include "discovery/win32_poll.h"

#include <avahi-common/malloc.h>
#include <avahi-common/timeval.h>
#include <sys/time.h>

// Captured before the Winsock header renames timeval to Windows' layout.
typedef struct timeval NativeTimeval;

#include "iphlpapi.h"
#include "winsock2.h"
#include "ws2ipdef.h"

#include <cstring>
#include <cwchar>

namespace {

typedef DWORD(WINAPI *NotifyIpInterfaceChangeFunction)(ADDRESS_FAMILY, PIPINTERFACE_CHANGE_CALLBACK, PVOID,
                                                       BOOLEAN, HANDLE *);
typedef DWORD(WINAPI *CancelMibChangeNotify2Function)(HANDLE);

// The platform's own monitor state. The engine's monitor record has room for one pointer to
// it, not for the state itself.
struct MonitorPlatform
{
  // Its event is the one wake-up for both kinds of notification, so the engine's records are read
  // and changed from the poll loop.
  AvahiWatch *watch;
  // Used only without NotifyIpInterfaceChange; made by the first Arm and moved forward by later
  // ones.
  AvahiTimeout *timer;
  // Must stay at a fixed address while a NotifyAddrChange request is pending, which the heap
  // record gives it. Its event belongs to the watch.
  OVERLAPPED overlapped;
  HANDLE addressChange;
  // Set while the lasting registration is in force; null makes the next Arm try again.
  HANDLE interfaceChange;
  // This and the next pointer are used only when both were found, since a registration that could
  // not be cancelled would outlive the monitor.
  NotifyIpInterfaceChangeFunction notifyIpInterfaceChange;
  CancelMibChangeNotify2Function cancelMibChangeNotify2;
};

// Leaves out lists that are not read here. Unicast addresses must stay in, because Collect walks
// them.
constexpr ULONG kAdapterFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_PREFIX;
// The list can grow between asking for its size and reading it, so the read is repeated, but not
// without end.
constexpr int kMaxReads = 5;
constexpr int kMaxCollected = 16;
constexpr unsigned kDefaultMtu = 1500;

// One address of an adapter in a form that compares with the engine's records; IPv4 fills the
// first four bytes and the rest stay zero. An address that is not usable still counts as present:
// an existing record for it is kept, but no new one is made.
struct Collected
{
  int protocol;
  uint8_t address[16];
  bool usable;
};

MonitorPlatform *PlatformOf(AvahiInterfaceMonitor *m)
{
  return static_cast<MonitorPlatform *>(m->osdep.platform);
}

const AvahiServerHead *ServerOf(AvahiInterfaceMonitor *m)
{
  return reinterpret_cast<const AvahiServerHead *>(m->server);
}

const AvahiPoll *PollOf(AvahiInterfaceMonitor *m)
{
  return ServerOf(m)->poll_api;
}

// Runs on a thread of the system, so it touches none of the engine's records and only signals the
// watch; the reading happens later in OnChangeWatch.
void WINAPI OnInterfaceChange(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE)
{
  auto *m = static_cast<AvahiInterfaceMonitor *>(context);
  MonitorPlatform *p = PlatformOf(m);
  if (p && p->watch)
    WSASetEvent(static_cast<WSAEVENT>(avahi_win32_poll_watch_event(p->watch)));
}

void OnTimer(AvahiTimeout *, void *userdata);

void Arm(AvahiInterfaceMonitor *m)
{
  MonitorPlatform *p = PlatformOf(m);
  if (p->notifyIpInterfaceChange && p->cancelMibChangeNotify2) {
    // A registration stays in force: it is made once.
    if (p->interfaceChange == nullptr &&
        p->notifyIpInterfaceChange(AF_UNSPEC, OnInterfaceChange, m, FALSE, &p->interfaceChange) != NO_ERROR)
      p->interfaceChange = nullptr;
    return;
  }
  NativeTimeval next;
  avahi_elapse_time(&next, 1000, 0);
  // This request reports a single change and is then used up, which is why OnChangeWatch and
  // OnTimer both arm again after reading. The timer set below also catches a change that falls
  // between a reading and the new request.
  NotifyAddrChange(&p->addressChange, &p->overlapped);
  const AvahiPoll *api = PollOf(m);
  if (p->timer)
    api->timeout_update(p->timer, &next);
  else
    p->timer = api->timeout_new(api, &next, OnTimer, m);
}

void OnTimer(AvahiTimeout *, void *userdata)
{
  auto *m = static_cast<AvahiInterfaceMonitor *>(userdata);
  avahi_interface_monitor_sync(m);
  Arm(m);
}

void OnChangeWatch(AvahiWatch *w, int fd, AvahiWatchEvent events, void *userdata)
{
  auto *m = static_cast<AvahiInterfaceMonitor *>(userdata);
  // Reset before reading: a change that arrives during the reading sets the event again and causes
  // another pass. Resetting afterwards would lose it.
  WSAResetEvent(static_cast<WSAEVENT>(avahi_win32_poll_watch_event(w)));
  avahi_interface_monitor_sync(m);
  Arm(m);
  // The poll table the engine runs on is the poll object's first member.
  auto *poll = static_cast<AvahiWin32Poll *>(PollOf(m)->userdata);
  avahi_win32_poll_iface_callback(poll, w, fd, events, m);
}

bool NameMatches(const char *name, PIP_ADAPTER_ADDRESSES adapters)
{
  // A record without a name converts to null and so matches no adapter, which makes the caller
  // drop it.
  wchar_t *wide = aur::discovery::engine::Utf8ToUtf16(name);
  if (wide == nullptr)
    return false;
  bool found = false;
  for (PIP_ADAPTER_ADDRESSES a = adapters; a && !found; a = a->Next)
    found = a->FriendlyName && std::wcscmp(wide, a->FriendlyName) == 0;
  avahi_free(wide);
  return found;
}

int Collect(PIP_ADAPTER_ADDRESSES adapter, AvahiProtocol protocol, Collected (&out)[kMaxCollected])
{
  int count = 0;
  // The second condition keeps the writes inside the array of 16.
  for (PIP_ADAPTER_UNICAST_ADDRESS u = adapter->FirstUnicastAddress; u && count < kMaxCollected;
       u = u->Next) {
    const sockaddr *sa = u->Address.lpSockaddr;
    if (sa == nullptr)
      continue;
    Collected &c = out[count];
    std::memset(&c, 0, sizeof c);
    if (protocol == AVAHI_PROTO_INET && sa->sa_family == AF_INET) {
      std::memcpy(c.address, &reinterpret_cast<const SOCKADDR_IN *>(sa)->sin_addr, 4);
    } else if (protocol == AVAHI_PROTO_INET6 && sa->sa_family == AF_INET6) {
      std::memcpy(c.address, &reinterpret_cast<const SOCKADDR_IN6 *>(sa)->sin6_addr, 16);
    } else {
      // The count has not moved, so the next address overwrites this slot and addresses of the
      // other protocol leave no gaps.
      continue;
    }
    c.protocol = protocol;
    c.usable = !(u->Flags & IP_ADAPTER_ADDRESS_TRANSIENT);
    ++count;
  }
  return count;
}

size_t AddressBytes(AvahiProtocol protocol)
{
  return protocol == AVAHI_PROTO_INET ? 4 : 16;
}

bool Matches(const AvahiAddress &a, const Collected &c)
{
  return a.proto == c.protocol && std::memcmp(&a.data, c.address, AddressBytes(a.proto)) == 0;
}

// Brings one adapter's records in line for one protocol. It runs once for IPv4 and once for IPv6;
// when both indices are equal, both runs refresh the same hardware record and differ only in the
// interface and its addresses.
void Update(AvahiInterfaceMonitor *m, PIP_ADAPTER_ADDRESSES adapter, AvahiProtocol protocol,
            AvahiIfIndex index)
{
  AvahiHwInterface *hw = avahi_interface_monitor_get_hw_interface(m, index);
  if (hw == nullptr && (hw = avahi_hw_interface_new(m, index)) == nullptr)
    return;
  unsigned mtu = adapter->Mtu;
  // The adapter must be up and able to multicast, as mDNS works by multicast. A point-to-point
  // link also needs the server's permission, and loopback gets a fixed MTU in place of the one it
  // reports.
  bool usable = adapter->OperStatus == IfOperStatusUp && !(adapter->Flags & IP_ADAPTER_NO_MULTICAST);
  if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
    mtu = kDefaultMtu;
  else if (adapter->IfType == IF_TYPE_PPP)
    usable = usable && ServerOf(m)->config.allow_point_to_point;
  hw->flags_ok = usable;
  // The record owns its name, so the old one is freed before the new one, from the same allocator,
  // takes its place.
  avahi_free(hw->name);
  hw->name = aur::discovery::engine::Utf16ToUtf8(adapter->FriendlyName);
  hw->mtu = mtu;
  hw->mac_address_size = adapter->PhysicalAddressLength;
  // Bounds the copy by the system's array, so a larger reported length cannot read past it.
  if (hw->mac_address_size > sizeof adapter->PhysicalAddress)
    hw->mac_address_size = sizeof adapter->PhysicalAddress;
  std::memcpy(hw->mac_address, adapter->PhysicalAddress, hw->mac_address_size);

  AvahiInterface *i = avahi_interface_monitor_get_interface(m, index, protocol);
  if (i == nullptr)
    return;
  Collected collected[kMaxCollected];
  const int count = Collect(adapter, protocol, collected);
  if (count == 0)
    return;

  // Addresses the adapter no longer has go; each removal changes the list, so walk it afresh.
  for (AvahiInterfaceAddress *a = i->addresses; a;) {
    // The collected list holds one protocol only, so an address of the other one is kept without a
    // comparison; otherwise it would look as if it had gone.
    bool kept = a->address.proto != protocol;
    for (int k = 0; k < count && !kept; ++k)
      kept = Matches(a->address, collected[k]);
    if (kept) {
      a = a->address_next;
      continue;
    }
    avahi_interface_address_free(a);
    avahi_interface_check_relevant(i);
    a = i->addresses;
  }

  // Zone indices belong to the adapter, not to an address, so all addresses handled in this run
  // get the same scope.
  const bool global =
      adapter->ZoneIndices[ScopeLevelGlobal] != 0 || adapter->ZoneIndices[ScopeLevelSite] != 0;
  for (int k = count - 1; k >= 0; --k) {
    if (!collected[k].usable)
      continue;
    AvahiAddress address{};
    address.proto = protocol;
    std::memcpy(&address.data, collected[k].address, AddressBytes(protocol));
    // An address already recorded is reused and only its scope refreshed, so repeated readings
    // make no duplicates.
    AvahiInterfaceAddress *a = avahi_interface_monitor_get_address(m, i, &address);
    if (a == nullptr && (a = avahi_interface_address_new(m, i, &address, 0)) == nullptr)
      continue;
    a->global_scope = global;
  }
}

} // namespace

extern "C" {

int avahi_interface_monitor_init_osdep(AvahiInterfaceMonitor *m)
{
  MonitorPlatform *p = avahi_new0(MonitorPlatform, 1);
  m->osdep.platform = p;
  // On older systems, or when the lookup fails, the pointers stay null and Arm falls back to
  // NotifyAddrChange with the timer.
  if (aur::discovery::engine::IsVistaOrLater()) {
    // The module is part of the process already; it is not loaded here.
    if (HMODULE module = GetModuleHandleA("Iphlpapi.dll")) {
      p->notifyIpInterfaceChange = reinterpret_cast<NotifyIpInterfaceChangeFunction>(
          reinterpret_cast<void (*)()>(GetProcAddress(module, "NotifyIpInterfaceChange")));
      p->cancelMibChangeNotify2 = reinterpret_cast<CancelMibChangeNotify2Function>(
          reinterpret_cast<void (*)()>(GetProcAddress(module, "CancelMibChangeNotify2")));
    }
  }
  const AvahiPoll *api = PollOf(m);
  // The descriptor -1 stands for no socket: this watch is woken through its event alone.
  p->watch = api->watch_new(api, -1, AVAHI_WATCH_IN, OnChangeWatch, m);
  if (p->watch) {
    // The event must be in place before Arm, which hands this record to NotifyAddrChange.
    p->overlapped.hEvent = static_cast<HANDLE>(avahi_win32_poll_watch_event(p->watch));
    Arm(m);
  }
  // The first reading follows the arming, so a change in between still signals the event. Without
  // a watch this reading still fills the records, but no change is followed.
  avahi_interface_monitor_sync(m);
  return 0;
}

void avahi_interface_monitor_free_osdep(AvahiInterfaceMonitor *m)
{
  MonitorPlatform *p = PlatformOf(m);
  if (p == nullptr)
    return;
  const AvahiPoll *api = PollOf(m);
  // The order matters: the notifications signal the watch's event, so they are cancelled before
  // the watch that owns it is freed. The platform record goes last because the pending request
  // uses the OVERLAPPED inside it.
  if (p->interfaceChange && p->cancelMibChangeNotify2)
    p->cancelMibChangeNotify2(p->interfaceChange);
  p->interfaceChange = nullptr;
  if (p->timer)
    api->timeout_free(p->timer);
  p->timer = nullptr;
  if (p->addressChange)
    CancelIPChangeNotify(&p->overlapped);
  p->addressChange = nullptr;
  if (p->watch)
    api->watch_free(p->watch);
  p->watch = nullptr;
  m->osdep.platform = nullptr;
  avahi_free(p);
}

void avahi_interface_monitor_sync(AvahiInterfaceMonitor *m)
{
  PIP_ADAPTER_ADDRESSES adapters = nullptr;
  ULONG size = 0;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int read = 0; read < kMaxReads; ++read) {
    // The first pass has no buffer and only learns the size; the next reads into a buffer of that
    // size. If the list has grown meanwhile, the overflow gives the new size and the pass is
    // repeated.
    result = GetAdaptersAddresses(AF_UNSPEC, kAdapterFlags, nullptr, adapters, &size);
    if (result != ERROR_BUFFER_OVERFLOW)
      break;
    avahi_free(adapters);
    adapters = nullptr;
    if (size == 0)
      break;
    adapters = static_cast<PIP_ADAPTER_ADDRESSES>(avahi_malloc(size));
    // Leaving here, or after the last pass, keeps the overflow result, so the records below are
    // not touched without a complete list.
    if (adapters == nullptr)
      break;
  }

  // When the reading failed, the records stay as they were; an error is not taken to mean that all
  // adapters have gone.
  if (result == NO_ERROR) {
    // A record whose name no adapter has any more goes without goodbyes; a renamed adapter is
    // recorded afresh under its index below.
    for (AvahiHwInterface *hw = m->hw_interfaces; hw;) {
      if (NameMatches(hw->name, adapters)) {
        hw = hw->hardware_next;
        continue;
      }
      avahi_hw_interface_free(hw, 0);
      // Back to the head, since the freed record held the link to the next. Each restart follows a
      // removal, so the walk ends.
      hw = m->hw_interfaces;
    }
    const AvahiServerConfig &config = ServerOf(m)->config;
    for (PIP_ADAPTER_ADDRESSES a = adapters; a; a = a->Next) {
      if (a->IfType == IF_TYPE_TUNNEL)
        continue;
      // An index of 0 means that the adapter does not have this protocol. The two indices are
      // tested apart because they can differ.
      if (config.use_ipv4 && a->IfIndex != 0)
        Update(m, a, AVAHI_PROTO_INET, static_cast<AvahiIfIndex>(a->IfIndex));
      if (config.use_ipv6 && a->Ipv6IfIndex != 0)
        Update(m, a, AVAHI_PROTO_INET6, static_cast<AvahiIfIndex>(a->Ipv6IfIndex));
    }
  }

  avahi_free(adapters);
  // Set even after a failed reading, so the engine goes on with the records it has. The relevance
  // check comes before the update, which publishes or withdraws address records to match the
  // interfaces.
  m->list_complete = 1;
  avahi_interface_monitor_check_relevant(m);
  avahi_interface_monitor_update_rrs(m, 0);
}

} // extern "C"
