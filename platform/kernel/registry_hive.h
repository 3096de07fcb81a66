// One hive of the registry in its SQLite store: a tree of keys, each with typed values. Every
// change is one transaction, so several processes may share a store and a process that dies
// loses nothing it had committed. Names are compared without regard to case and keep the case
// they were created with. Results are Win32 codes.
#pragma once

#include "minwindef.h"
#include "winnt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aur::platform {

struct RegistryValue
{
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data; // as the caller's buffer holds it: text in units of sizeof(WCHAR)
};

struct RegistrySubKey
{
  std::wstring name;
  std::wstring keyClass;
  FILETIME written{};
};

class RegistryHive
{
public:
  using KeyId = int64_t;

  // Opens the store at path, creating it (and its folder) when this user may. A store this
  // user may not write opens for reading; one that does not exist and cannot be made is an
  // empty hive that cannot be written. A file that is not a store keeps its content and every
  // call fails with OpenError().
  static std::shared_ptr<RegistryHive> Open(const std::string &path, bool shareReadOnly);
  ~RegistryHive();
  RegistryHive(const RegistryHive &) = delete;
  RegistryHive &operator=(const RegistryHive &) = delete;

  const std::string &Path() const;
  LONG OpenError() const;
  bool Writable() const;
  // True when the hive was opened empty because its file did not exist.
  bool Missing() const;
  KeyId Root() const;

  // Walks names from the key from as far as keys exist: id is the deepest key found and
  // matched the number of names it took.
  LONG Find(KeyId from, const std::vector<std::wstring> &names, KeyId &id, size_t &matched);
  LONG Exists(KeyId id, bool &exists);
  // Creates the keys named below from that do not exist yet; created tells whether the last one
  // was new. cls is the class of the keys made.
  LONG Create(KeyId from, const std::vector<std::wstring> &names, std::wstring_view cls, KeyId &id,
              bool &created);
  // Deletes the key named below from (from itself for no names); refused for a key that has
  // sub-keys and for the root.
  LONG DeleteKey(KeyId from, const std::vector<std::wstring> &names);
  // Deletes the key named below from with everything under it, or only what it holds.
  LONG DeleteTree(KeyId from, const std::vector<std::wstring> &names, bool keepKey);

  LONG QueryValue(KeyId key, std::wstring_view name, RegistryValue &out);
  LONG SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE *data, size_t size);
  LONG DeleteValue(KeyId key, std::wstring_view name);

  // Sub-keys in the order of their upper-cased names; values in the order they were created.
  LONG SubKeys(KeyId key, std::vector<RegistrySubKey> &out);
  LONG Values(KeyId key, std::vector<RegistryValue> &out);
  LONG KeyInfo(KeyId key, std::wstring &keyClass, FILETIME &written);

  // Moves committed changes into the main file and syncs it.
  LONG Flush();

private:
  RegistryHive();
  struct impl;
  std::unique_ptr<impl> m_impl;
};

} // namespace aur::platform
