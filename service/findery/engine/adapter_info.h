// A cached snapshot of the computer's network adapters, shared by reference and dropped when
// the network changes, from which the interface data of locations are filled.
#pragma once

#include "iphlpapi.h"

#include <memory>
#include <string>
#include <vector>

namespace aur {

class CAdapterInfo
{
public:
  // The copied parts of one adapter entry.
  struct Entry
  {
    IF_INDEX ipv4Index = 0;
    IF_INDEX ipv6Index = 0;
    std::string adapterName;
    std::wstring description;
    std::wstring friendlyName;
    std::vector<BYTE> physicalAddress;
    ULONG mtu = 0;
    IFTYPE ifType = 0;
  };

  // The cached snapshot, taken now when none is cached.
  static std::shared_ptr<CAdapterInfo> Get();
  // The next Get takes a new snapshot; holders keep theirs.
  static void Invalidate();

  // The first adapter whose index for the family (2 or 23) is index.
  bool Lookup(int family, ULONG index, Entry &entry) const;

  CAdapterInfo();
  CAdapterInfo(const CAdapterInfo &) = delete;
  CAdapterInfo &operator=(const CAdapterInfo &) = delete;

private:
  std::vector<ULONGLONG> m_buffer;
  PIP_ADAPTER_ADDRESSES m_first = nullptr;
};

// The metric and kind text of an interface type: 750 "ethernet", 500 "wireless" ... 0 "other".
int InterfaceMetric(IFTYPE type);
const wchar_t *InterfaceKind(IFTYPE type);
// "00-1A-2B-3C-4D-5E"; empty for no address.
std::wstring MacText(const BYTE *address, size_t length);

} // namespace aur
