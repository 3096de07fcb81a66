/*
 * Takes a snapshot of the network adapters with GetAdaptersAddresses and looks up single adapters
 * in it by interface index. One snapshot is cached and shared: Get creates it when needed, and
 * Invalidate drops the cache while earlier holders keep their copy. The free functions turn
 * interface types and hardware addresses into metrics and text.
 */
#include "adapter_info.h"

#include "framework/text.h"

#include <cwchar>
#include <mutex>

namespace aur {

namespace {

std::recursive_mutex g_lock;
std::shared_ptr<CAdapterInfo> g_cached;

struct Kind
{
  IFTYPE type;
  int metric;
  const wchar_t *text;
};

constexpr Kind kKinds[] = {
    {6, 750, L"ethernet"}, {71, 500, L"wireless"}, {131, 250, L"tunnel"},   {23, 200, L"ppp"},
    {144, 100, L"1394"},   {9, 50, L"tokenring"},  {24, 1000, L"loopback"},
};

const Kind *KindOf(IFTYPE type)
{
  for (const Kind &k : kKinds)
    if (k.type == type)
      return &k;
  return nullptr;
}

} // namespace

int InterfaceMetric(IFTYPE type)
{
  const Kind *k = KindOf(type);
  return k ? k->metric : 0;
}

const wchar_t *InterfaceKind(IFTYPE type)
{
  const Kind *k = KindOf(type);
  return k ? k->text : L"other";
}

std::wstring MacText(const BYTE *address, size_t length)
{
  std::wstring text;
  for (size_t i = 0; i < length; ++i) {
    // Room for two hex digits and the terminator.
    wchar_t part[4];
    std::swprintf(part, 4, L"%02X", address[i]);
    if (i)
      text += L'-';
    text += part;
  }
  return text;
}

// The first call passes no buffer and learns the size. The list can grow between calls, so the
// size is asked again up to five times. On failure m_first stays null and Lookup finds nothing.
CAdapterInfo::CAdapterInfo()
{
  ULONG size = 0;
  for (int call = 0; call < 5; ++call) {
    auto *first = m_buffer.empty() ? nullptr : reinterpret_cast<PIP_ADAPTER_ADDRESSES>(m_buffer.data());
    const ULONG result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, first, &size);
    if (result == ERROR_SUCCESS) {
      m_first = first;
      return;
    }
    if (result != ERROR_BUFFER_OVERFLOW || size == 0)
      break;
    // 64-bit elements keep the entries aligned, and the added one covers the remainder: 100 bytes
    // give 100 / 8 + 1 = 13 elements, or 104 bytes.
    m_buffer.assign(size / sizeof(ULONGLONG) + 1, 0);
  }
  m_buffer.clear();
}

std::shared_ptr<CAdapterInfo> CAdapterInfo::Get()
{
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_cached)
    g_cached = std::make_shared<CAdapterInfo>();
  return g_cached;
}

void CAdapterInfo::Invalidate()
{
  // Declared before the guard, so it is destroyed after the unlock and the old snapshot is freed
  // outside the lock.
  std::shared_ptr<CAdapterInfo> dropped;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  dropped.swap(g_cached);
}

bool CAdapterInfo::Lookup(int family, ULONG index, Entry &entry) const
{
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (family != 2 && family != 23)
    return false;
  for (PIP_ADAPTER_ADDRESSES a = m_first; a; a = a->Next) {
    // Family 2 compares the IPv4 index and 23 the IPv6 index, which one adapter may number
    // differently.
    if ((family == 2 ? a->IfIndex : a->Ipv6IfIndex) != index)
      continue;
    // Copied while this snapshot, which owns the texts, is held.
    entry.ipv4Index = a->IfIndex;
    entry.ipv6Index = a->Ipv6IfIndex;
    entry.adapterName = a->AdapterName ? a->AdapterName : "";
    entry.description = a->Description ? a->Description : L"";
    entry.friendlyName = a->FriendlyName ? a->FriendlyName : L"";
    const ULONG length = a->PhysicalAddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? a->PhysicalAddressLength
                                                                               : MAX_ADAPTER_ADDRESS_LENGTH;
    entry.physicalAddress.assign(a->PhysicalAddress, a->PhysicalAddress + length);
    entry.mtu = a->Mtu;
    entry.ifType = a->IfType;
    return true;
  }
  return false;
}

} // namespace aur
