// Where a discovered service was seen (interface and IP protocol) and what is known of it
// there: the resolved address, port and TXT text, and the properties of that interface.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CAurLocationKey
{
  // The engine's interface index (the system's) and protocol (0 IPv4, 1 IPv6).
  int32_t interfaceIndex = 0;
  int32_t protocol = 0;

  // "<interface index>:<protocol>".
  std::string ToString() const;
  // Two numbers separated by ":", each decimal or else hexadecimal; false for anything else.
  static bool Parse(const char *text, CAurLocationKey &key);

  friend auto operator<=>(const CAurLocationKey &, const CAurLocationKey &) = default;
};

// Interface properties in their fixed order; a name is present only once it was set.
class CAurLocationProperties
{
public:
  void Set(const char *name, const std::wstring &value);
  // Null when absent.
  const std::wstring *Find(const char *name) const;
  // In the fixed order: loc, family, index, GUID, name, desc, MTU, type, metric, MAC.
  const std::vector<std::pair<std::string, std::wstring>> &Items() const { return m_items; }
  bool empty() const { return m_items.empty(); }

private:
  std::vector<std::pair<std::string, std::wstring>> m_items;
};

class CAurDiscoveryDeviceAddress
{
public:
  CAurDiscoveryDeviceAddress() = default;
  // Filled from the key and the interface snapshot.
  explicit CAurDiscoveryDeviceAddress(const CAurLocationKey &key);

  std::string GetKey() const { return key.ToString(); }
  // Sets the key, "loc" and "family", and, when the snapshot knows the interface, the metric,
  // the MAC text and the other properties.
  void FillInterface(const CAurLocationKey &key);

  CAurLocationKey key;
  bool resolved = false;
  // 2 (IPv4) or 23 (IPv6).
  uint16_t family = 0;
  uint16_t port = 0;
  uint8_t address[16] = {};
  uint32_t scopeId = 0;
  // Every TXT string in double quotes, separated by single blanks.
  std::string txt;
  CAurLocationProperties properties;
  int32_t metric = 0;
  std::wstring mac;
};

typedef CAurDiscoveryDeviceAddress CAurDiscoveryLocation;
