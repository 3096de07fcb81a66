/*
 * Converts location keys to and from text and fills a location with what the adapter snapshot
 * knows of its interface. FillInterface stores each value through Set, which keeps the list in the
 * order of kPropertyOrder whatever the order of the calls.
 */
#include "discovery_location.h"

#include "adapter_info.h"
#include "framework/text.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kPropertyOrder[] = {"loc",  "family", "index", "GUID",   "name",
                                          "desc", "MTU",    "type",  "metric", "MAC"};

int OrderOf(const char *name)
{
  for (int i = 0; i < static_cast<int>(std::size(kPropertyOrder)); ++i)
    if (std::strcmp(kPropertyOrder[i], name) == 0)
      return i;
  // A name outside the table ranks 10, after MAC.
  return static_cast<int>(std::size(kPropertyOrder));
}

// Decimal is tried first and must use up the whole text: "10" gives 10, while "1f" stops at the f
// and is read again as hexadecimal, giving 31. On failure value is left as it was.
bool ParseNumber(const std::string &part, int32_t &value)
{
  if (part.empty())
    return false;
  for (int base : {10, 16}) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would reject a good
    // number.
    errno = 0;
    const long n = std::strtol(part.c_str(), &end, base);
    if (end == part.c_str() + part.size() && errno == 0 && n >= INT32_MIN && n <= INT32_MAX) {
      value = static_cast<int32_t>(n);
      return true;
    }
  }
  return false;
}

std::wstring Decimal(long long n)
{
  return std::to_wstring(n);
}

} // namespace

std::string CAurLocationKey::ToString() const
{
  return std::to_string(interfaceIndex) + ":" + std::to_string(protocol);
}

bool CAurLocationKey::Parse(const char *text, CAurLocationKey &key)
{
  if (text == nullptr)
    return false;
  const std::string all(text);
  const size_t colon = all.find(':');
  if (colon == std::string::npos || all.find(':', colon + 1) != std::string::npos)
    return false;
  // Parsed into a local, so that key stays unchanged when only the first half is a number.
  CAurLocationKey parsed;
  if (!ParseNumber(all.substr(0, colon), parsed.interfaceIndex) ||
      !ParseNumber(all.substr(colon + 1), parsed.protocol))
    return false;
  key = parsed;
  return true;
}

// Overwrites a value in place, or inserts before the first item of higher rank: with loc (0) and
// MTU (6) present, index (2) lands between them.
void CAurLocationProperties::Set(const char *name, const std::wstring &value)
{
  const int order = OrderOf(name);
  auto at = m_items.begin();
  for (; at != m_items.end(); ++at) {
    if (at->first == name) {
      at->second = value;
      return;
    }
    if (OrderOf(at->first.c_str()) > order)
      break;
  }
  m_items.emplace(at, name, value);
}

// The pointer leads into the list, so a later Set that inserts an item can invalidate it.
const std::wstring *CAurLocationProperties::Find(const char *name) const
{
  for (const auto &item : m_items)
    if (item.first == name)
      return &item.second;
  return nullptr;
}

CAurDiscoveryDeviceAddress::CAurDiscoveryDeviceAddress(const CAurLocationKey &from)
{
  FillInterface(from);
}

void CAurDiscoveryDeviceAddress::FillInterface(const CAurLocationKey &from)
{
  const int fam = from.protocol != 0 ? 23 : 2;
  aur::CAdapterInfo::Entry entry;
  const bool found = aur::CAdapterInfo::Get()->Lookup(fam, static_cast<ULONG>(from.interfaceIndex), entry);
  key = from;
  properties.Set("loc", aur::Utf8ToWideString(from.ToString().c_str()));
  properties.Set("family", Decimal(fam));
  // For an unknown interface only the key, loc and family are set.
  if (!found)
    return;
  metric = aur::InterfaceMetric(entry.ifType);
  mac = aur::MacText(entry.physicalAddress.data(), entry.physicalAddress.size());
  // An adapter has a separate index for each family, so the one matching the key is shown.
  properties.Set("index", Decimal(fam == 23 ? entry.ipv6Index : entry.ipv4Index));
  properties.Set("GUID", aur::Utf8ToWideString(entry.adapterName.c_str()));
  properties.Set("name", entry.friendlyName);
  properties.Set("desc", entry.description);
  properties.Set("MTU", Decimal(entry.mtu));
  properties.Set("type", aur::InterfaceKind(entry.ifType));
  properties.Set("metric", Decimal(metric));
  properties.Set("MAC", mac);
}
