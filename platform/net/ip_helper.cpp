// GetAdaptersAddresses over the kernel's routing-netlink tables: one adapter per link, in the
// order of the link indices, with its unicast addresses. The whole answer lives in the
// caller's buffer, as on Windows, so that one free releases it.
#include "iphlpapi.h"
#include "platform/kernel/utf.h"
#include "rtnetlink.h"
#include "ws2ipdef.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using aur::net::rtnl::Address;
using aur::net::rtnl::Link;
using aur::net::rtnl::LinkKind;
using aur::net::rtnl::OperState;

constexpr size_t kAlign = alignof(IP_ADAPTER_ADDRESSES);

// Rounds up to the next multiple of kAlign, which works because an alignment is a power of two.
// With an alignment of 8, 13 becomes (13 + 7) & ~7 = 16, and 16 stays 16.
size_t Aligned(size_t n)
{
  return (n + kAlign - 1) & ~(kAlign - 1);
}

// Link kinds without a Windows counterpart here fall to IF_TYPE_OTHER, so a new LinkKind needs its
// own case to be told apart.
IFTYPE TypeOf(LinkKind kind)
{
  switch (kind) {
  case LinkKind::Ethernet:
    return IF_TYPE_ETHERNET_CSMACD;
  case LinkKind::Loopback:
    return IF_TYPE_SOFTWARE_LOOPBACK;
  case LinkKind::Ppp:
    return IF_TYPE_PPP;
  case LinkKind::Tunnel:
    return IF_TYPE_TUNNEL;
  default:
    return IF_TYPE_OTHER;
  }
}

IF_OPER_STATUS StatusOf(OperState state)
{
  switch (state) {
  case OperState::Up:
    return IfOperStatusUp;
  case OperState::Down:
    return IfOperStatusDown;
  case OperState::Testing:
    return IfOperStatusTesting;
  case OperState::Dormant:
    return IfOperStatusDormant;
  case OperState::NotPresent:
    return IfOperStatusNotPresent;
  case OperState::LowerLayerDown:
    return IfOperStatusLowerLayerDown;
  default:
    return IfOperStatusUnknown;
  }
}

// Lays the answer out in a buffer, or only measures it when out is null.
class Writer
{
public:
  explicit Writer(BYTE *out) : m_out(out) {}

  // Reserves bytes at the current offset and moves on by the aligned size, in both modes alike;
  // when only measuring it returns null. Offsets are multiples of kAlign, so the records are
  // aligned as long as the buffer's start is.
  template <typename T> T *Take(size_t bytes = sizeof(T))
  {
    const size_t at = m_used;
    m_used = Aligned(m_used + bytes);
    if (!m_out)
      return nullptr;
    // The caller's buffer may hold anything. Zeroing makes the fields and list links that are not
    // set later read as 0 or null.
    std::memset(m_out + at, 0, bytes);
    return reinterpret_cast<T *>(m_out + at);
  }

  PWCHAR Text(const std::wstring &text)
  {
    auto *p = Take<WCHAR>((text.size() + 1) * sizeof(WCHAR));
    if (p)
      std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
    return p;
  }

  PCHAR Text(const std::string &text)
  {
    auto *p = Take<CHAR>(text.size() + 1);
    if (p)
      std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
  }

  size_t Used() const { return m_used; }

private:
  BYTE *m_out = nullptr;
  size_t m_used = 0;
};

// Takes the room for the socket address before looking at u, which is null while measuring;
// returning earlier would leave that room out of the size.
void FillAddress(Writer &w, PIP_ADAPTER_UNICAST_ADDRESS u, const Address &a)
{
  if (a.ipv6) {
    auto *sa = w.Take<SOCKADDR_IN6>();
    if (!u)
      return;
    sa->sin6_family = AF_INET6;
    std::memcpy(&sa->sin6_addr, a.bytes, 16);
    // Only a link-scope address is ambiguous without its interface, so only it carries the link's
    // index as scope.
    if (a.linkScope)
      sa->sin6_scope_id = a.index;
    u->Address.lpSockaddr = reinterpret_cast<LPSOCKADDR>(sa);
    u->Address.iSockaddrLength = sizeof(SOCKADDR_IN6);
  } else {
    auto *sa = w.Take<SOCKADDR_IN>();
    if (!u)
      return;
    sa->sin_family = AF_INET;
    std::memcpy(&sa->sin_addr, a.bytes, 4);
    u->Address.lpSockaddr = reinterpret_cast<LPSOCKADDR>(sa);
    u->Address.iSockaddrLength = sizeof(SOCKADDR_IN);
  }
  u->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
  u->Flags =
      (a.transient ? IP_ADAPTER_ADDRESS_TRANSIENT : 0) | (a.linkScope ? 0 : IP_ADAPTER_ADDRESS_DNS_ELIGIBLE);
  u->PrefixOrigin = IpPrefixOriginOther;
  u->SuffixOrigin = IpSuffixOriginOther;
  // The order of the tests matters: an address both transient and deprecated is reported as
  // tentative.
  u->DadState = a.transient ? IpDadStateTentative : a.deprecated ? IpDadStateDeprecated : IpDadStatePreferred;
  u->ValidLifetime = u->PreferredLifetime = u->LeaseLifetime = 0xffffffff;
  u->OnLinkPrefixLength = a.prefixLength;
}

// Runs twice over the same data, first with a null buffer to get the size, then to write. Each
// Take and Text call must happen in both runs under the same conditions, or the second would write
// past the measured size. Returns the bytes used.
size_t Layout(BYTE *out, ULONG family, ULONG flags, const std::vector<Link> &links,
              const std::vector<Address> &addresses)
{
  Writer w(out);
  PIP_ADAPTER_ADDRESSES previous = nullptr;
  for (const Link &link : links) {
    auto *adapter = w.Take<IP_ADAPTER_ADDRESSES>();
    const std::wstring name = aur::platform::Utf8ToUtf16(link.name);
    PCHAR adapterName = w.Text(link.name);
    // A skipped friendly name still takes room for an empty text, so that the field points at a
    // terminated string instead of being null.
    PWCHAR friendlyName = w.Text((flags & GAA_FLAG_SKIP_FRIENDLY_NAME) ? std::wstring() : name);
    PWCHAR description = w.Text(name);
    PWCHAR dnsSuffix = w.Text(std::wstring());
    PIP_ADAPTER_UNICAST_ADDRESS lastAddress = nullptr;
    if (!(flags & GAA_FLAG_SKIP_UNICAST)) {
      for (const Address &a : addresses) {
        // AF_UNSPEC lets both families through. A link whose addresses are all filtered out still
        // yields an adapter, with an empty list.
        if (a.index != link.index || (family == AF_INET && a.ipv6) || (family == AF_INET6 && !a.ipv6))
          continue;
        auto *u = w.Take<IP_ADAPTER_UNICAST_ADDRESS>();
        FillAddress(w, u, a);
        if (!out)
          continue;
        // Appends at the tail, so the addresses keep the order in which they were read.
        if (lastAddress)
          lastAddress->Next = u;
        else
          adapter->FirstUnicastAddress = u;
        lastAddress = u;
      }
    }
    // Measuring ends here for this link: adapter is null, and nothing below takes more room.
    if (!out)
      continue;
    if (previous)
      previous->Next = adapter;
    previous = adapter;
    adapter->Length = sizeof(IP_ADAPTER_ADDRESSES);
    // An index is left at 0 when the caller asked for the other family alone: for link 3, AF_INET6
    // gives IfIndex 0 and Ipv6IfIndex 3, and AF_UNSPEC gives 3 for both.
    adapter->IfIndex = family == AF_INET6 ? 0 : link.index;
    adapter->Ipv6IfIndex = family == AF_INET ? 0 : link.index;
    adapter->AdapterName = adapterName;
    adapter->FriendlyName = friendlyName;
    adapter->Description = description;
    adapter->DnsSuffix = dnsSuffix;
    // A loopback link reports an all-zero address of Ethernet size, which Windows' has not.
    if (link.kind != LinkKind::Loopback) {
      // Longer hardware addresses are cut to the record's fixed array, and the length reported is
      // the cut one.
      const size_t size = std::min<size_t>(link.hardwareAddress.size(), MAX_ADAPTER_ADDRESS_LENGTH);
      if (size > 0)
        std::memcpy(adapter->PhysicalAddress, link.hardwareAddress.data(), size);
      adapter->PhysicalAddressLength = static_cast<ULONG>(size);
    }
    // Both protocols are marked as enabled on each adapter, whatever addresses it has and whatever
    // family was asked for.
    adapter->Flags =
        (link.multicast ? 0 : IP_ADAPTER_NO_MULTICAST) | IP_ADAPTER_IPV4_ENABLED | IP_ADAPTER_IPV6_ENABLED;
    adapter->Mtu = link.mtu;
    adapter->IfType = TypeOf(link.kind);
    adapter->OperStatus = StatusOf(link.state);
    // Zones as Windows numbers them: the interface's own index up to the subnet scope, the one
    // site-wide zone 1 above that, and the default zone 0 for the global scope.
    for (int level = ScopeLevelInterface; level < ScopeLevelCount; ++level)
      adapter->ZoneIndices[level] = level <= ScopeLevelSubnet ? link.index : level < ScopeLevelGlobal ? 1 : 0;
    // The LUID is built from the link index and the type, so IfType has to be set before this
    // point.
    adapter->Luid.Info.NetLuidIndex = link.index;
    adapter->Luid.Info.IfType = adapter->IfType;
    adapter->ConnectionType = NET_IF_CONNECTION_DEDICATED;
    adapter->TunnelType = link.kind == LinkKind::Tunnel ? TUNNEL_TYPE_OTHER : TUNNEL_TYPE_NONE;
  }
  return w.Used();
}

} // namespace

extern "C" {

// Normally called twice: once to learn the size, then with a buffer of that size. The tables are
// read anew on each call, so the size can grow in between, and callers should be ready to repeat
// after ERROR_BUFFER_OVERFLOW.
ULONG WINAPI GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved,
                                  PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer)
{
  if (SizePointer == nullptr || Reserved != nullptr ||
      (Family != AF_UNSPEC && Family != AF_INET && Family != AF_INET6))
    return ERROR_INVALID_PARAMETER;
  std::vector<Link> links;
  std::vector<Address> addresses;
  if (aur::net::rtnl::ReadLinks(links) != 0 || aur::net::rtnl::ReadAddresses(addresses) != 0)
    return ERROR_NOT_ENOUGH_MEMORY;
  // Sorting by index fixes the adapter order, whatever order the tables were read in.
  std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.index < b.index; });
  if (links.empty())
    return ERROR_NO_DATA;
  const size_t needed = Layout(nullptr, Family, Flags, links, addresses);
  // The size is handed back through a 32-bit ULONG; a larger one would be cut off and look
  // sufficient.
  if (needed > 0xffffffffu)
    return ERROR_NOT_ENOUGH_MEMORY;
  // A missing or short buffer is not touched; the caller gets the needed size instead.
  if (AdapterAddresses == nullptr || *SizePointer < needed) {
    *SizePointer = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  // Uses the same vectors as the measuring run, so it fills exactly the size checked above.
  Layout(reinterpret_cast<BYTE *>(AdapterAddresses), Family, Flags, links, addresses);
  *SizePointer = static_cast<ULONG>(needed);
  return NO_ERROR;
}

} // extern "C"
