// The Win32 registry functions over the two hive stores: handles, access rights, key-path rules
// and the merged view of HKEY_CLASSES_ROOT.
#include "registry_hive.h"
#include "registry_location.h"
#include "utf.h"
#include "winreg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

using aur::platform::RegistryHive;
using aur::platform::RegistrySubKey;
using aur::platform::RegistryValue;

namespace {

using KeyId = RegistryHive::KeyId;
using Names = std::vector<std::wstring>;

// The longest single component of a key path, in characters: SplitPath takes a name of 255 and
// refuses one of 256. The path as a whole has no limit here.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// Grant refuses a request holding any one of these rights when the hive cannot be written, so a
// caller learns of it on opening the key and not at its first write.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// A key in one hive; id 0 when the key is not in that hive.
struct Side
{
  // A hive with id 0 still matters: it tells CreateMerged and ValueSide where a missing key could
  // be made, and SideWritable which hive to ask.
  std::shared_ptr<RegistryHive> hive;
  KeyId id = 0;
  bool Present() const { return hive && id != 0; }
};

// What a handle stands for. An unmerged key uses only the first side and leaves the machine's hive
// null; a merged one carries both hives, even where just one of them has the key.
struct OpenKey
{
  Side key;     // the key, or the user's side of a merged key
  Side machine; // the machine's side of a merged key
  bool merged = false;
  bool classesRoot = false; // HKEY_CLASSES_ROOT itself, there even when neither hive has it yet
  // The rights given when the handle was opened. WithKey and the calls that need more than one
  // fixed right test against these, not against the hive.
  REGSAM access = 0;
};

// Turns the rights a caller asks for into plain registry rights, so that later tests can compare
// bits directly. GENERIC_READ, for instance, comes out as KEY_READ with the generic bit gone.
REGSAM Normalise(REGSAM sam, bool writable)
{
  // There is one store for 32-bit and 64-bit callers, so the bits that choose a view are dropped.
  sam &= ~static_cast<REGSAM>(KEY_WOW64_RES);
  if (sam & GENERIC_READ)
    sam |= KEY_READ;
  if (sam & GENERIC_WRITE)
    sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE)
    sam |= KEY_EXECUTE;
  if (sam & GENERIC_ALL)
    sam |= KEY_ALL_ACCESS;
  // Asking for the maximum adapts to the hive: on a read-only one it adds KEY_READ alone, which
  // holds none of kWriteRights, so Grant does not refuse it.
  if (sam & MAXIMUM_ALLOWED)
    sam |= writable ? KEY_ALL_ACCESS : KEY_READ;
  return sam &
         ~static_cast<REGSAM>(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

// Backslashes separate; runs of them count as one and a trailing one is ignored, but a path
// may not start with one.
LONG SplitPath(LPCWSTR path, Names &names)
{
  names.clear();
  // A null path and an empty one both give no names, which the callers take as the key behind the
  // handle itself.
  if (!path)
    return ERROR_SUCCESS;
  if (path[0] == L'\\')
    return ERROR_BAD_PATHNAME;
  std::wstring_view rest(path);
  // For "Software\\Vendor\" with a doubled separator in the middle, the passes yield "Software",
  // an empty piece that is skipped, then "Vendor"; the trailing separator leaves nothing and ends
  // the loop.
  while (!rest.empty()) {
    const size_t sep = rest.find(L'\\');
    const std::wstring_view name = rest.substr(0, sep);
    if (!name.empty()) {
      if (name.size() > kMaxKeyName)
        return ERROR_INVALID_PARAMETER;
      names.emplace_back(name);
    }
    if (sep == std::wstring_view::npos)
      break;
    rest.remove_prefix(sep + 1);
  }
  return ERROR_SUCCESS;
}

// Where the classes live below the root of either hive. HKEY_CLASSES_ROOT is the union of these
// two keys.
const Names &ClassesPath()
{
  static const Names path{L"Software", L"Classes"};
  return path;
}

Names Concat(const Names &a, const Names &b)
{
  Names out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Writes name.size() + 1 characters, the terminator included, without knowing how large the buffer
// is. Callers must compare that count with the caller's size first.
void CopyName(const std::wstring &name, LPWSTR out)
{
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
}

// Owns the open hives and the table of handles. Its methods take no lock themselves: whoever calls
// them must hold Lock() for as long as the result is used.
class Registry
{
public:
  static Registry &Instance()
  {
    // Never destroyed: code running at exit may still read its settings.
    static Registry *registry = new Registry();
    return *registry;
  }

  // Held for the whole of each call; the stores serialise between processes themselves.
  std::mutex &Lock() { return m_lock; }

  // Returns the current user or machine hive, opening it on first use. Keys opened earlier hold
  // their own reference to their hive, so replacing the slot here does not pull it from under
  // them.
  std::shared_ptr<RegistryHive> Hive(bool machine)
  {
    const std::string path = machine ? aur::platform::MachineHivePath() : aur::platform::UserHivePath();
    auto &slot = m_current[machine ? 1 : 0];
    // A hive is opened again when its path has changed or its last opening failed, so an error is
    // not remembered for the life of the process.
    bool reopen = !slot || slot->Path() != path || slot->OpenError() != ERROR_SUCCESS;
    // A hive that was missing is tried again once its file has some content; an empty file does
    // not count.
    if (!reopen && slot->Missing()) {
      struct stat st;
      reopen = stat(path.c_str(), &st) == 0 && st.st_size > 0;
    }
    if (reopen)
      slot = RegistryHive::Open(path, machine);
    return slot;
  }

  // Fills out with a copy of the key behind the handle. Callers may change that copy, as LiveSides
  // does, without touching the table, so each call checks anew which sides still exist.
  LONG Resolve(HKEY h, OpenKey &out)
  {
    out = OpenKey();
    if (h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE) {
      auto hive = Hive(h == HKEY_LOCAL_MACHINE);
      if (hive->OpenError() != ERROR_SUCCESS)
        return hive->OpenError();
      out.key = {hive, hive->Root()};
      // The predefined roots are never opened with a rights request, so what the hive allows
      // decides: on a read-only hive, KEY_READ makes WithKey refuse a call that needs
      // KEY_SET_VALUE.
      out.access = hive->Writable() ? KEY_ALL_ACCESS : KEY_READ;
      return ERROR_SUCCESS;
    }
    // The merged root is looked up afresh on each call, so a classes key that appears later in
    // either hive is seen without opening anything again.
    if (h == HKEY_CLASSES_ROOT) {
      out.merged = true;
      out.classesRoot = true;
      out.access = KEY_ALL_ACCESS;
      for (bool machine : {false, true}) {
        auto hive = Hive(machine);
        if (hive->OpenError() != ERROR_SUCCESS)
          return hive->OpenError();
        Side &side = machine ? out.machine : out.key;
        side.hive = hive;
        KeyId id = 0;
        size_t matched = 0;
        const LONG rc = hive->Find(hive->Root(), ClassesPath(), id, matched);
        if (rc != ERROR_SUCCESS)
          return rc;
        // Find also succeeds on part of the path. With "Software" present but not "Classes" it
        // matches 1 of 2 names, and the side keeps id 0 rather than pointing at the wrong key.
        if (matched == ClassesPath().size())
          side.id = id;
      }
      return ERROR_SUCCESS;
    }
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == m_handles.end())
      return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
  }

  HKEY Add(OpenKey key)
  {
    // Handle values are never reused, so a stale handle cannot reach another key.
    const uintptr_t value = m_next;
    m_next += 4;
    m_handles.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
  }

  // Forgets the handle; the key in the hive is untouched. Closing a predefined root does nothing
  // and succeeds, while closing a handle twice gives ERROR_INVALID_HANDLE.
  LONG Close(HKEY h)
  {
    if (h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_CLASSES_ROOT)
      return ERROR_SUCCESS;
    return m_handles.erase(reinterpret_cast<uintptr_t>(h)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }

private:
  Registry() = default;
  std::mutex m_lock;
  // Index 0 is the user's hive, 1 the machine's.
  std::shared_ptr<RegistryHive> m_current[2];
  std::unordered_map<uintptr_t, OpenKey> m_handles;
  // The first handle is 0x1000, the next 0x1004, and so on, so none of them is null.
  uintptr_t m_next = 0x1000;
};

// Drops the sides of a merged key that were deleted since it was opened.
LONG LiveSides(OpenKey &k)
{
  // A key id can outlive its key, since another handle or another process may delete it. Clearing
  // the id lets a merged key fall back to its other side; only when both are gone does the handle
  // count as deleted.
  for (Side *side : {&k.key, &k.machine}) {
    if (!side->Present())
      continue;
    bool exists = false;
    const LONG rc = side->hive->Exists(side->id, exists);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (!exists)
      side->id = 0;
  }
  if (!k.key.Present() && !k.machine.Present() && !k.classesRoot)
    return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// The key whose values a handle reads and writes: for a merged key the user's when it has
// one, else the machine's. For HKEY_CLASSES_ROOT before either hive has it, a read finds
// nothing (found false) and a write makes it in the machine hive.
LONG ValueSide(OpenKey &k, bool forWrite, Side &out, bool &found)
{
  found = true;
  // An unmerged key is passed on without checking that it still exists; that is left to the hive
  // call that follows.
  if (!k.merged) {
    out = k.key;
    return ERROR_SUCCESS;
  }
  LONG rc = LiveSides(k);
  if (rc != ERROR_SUCCESS)
    return rc;
  if (k.key.Present()) {
    out = k.key;
    return ERROR_SUCCESS;
  }
  if (k.machine.Present()) {
    out = k.machine;
    return ERROR_SUCCESS;
  }
  if (!forWrite) {
    found = false;
    return ERROR_SUCCESS;
  }
  // Only HKEY_CLASSES_ROOT gets this far, because LiveSides fails for any other key without a
  // side. Create stores the new key's id in out, which the caller then writes to.
  out = k.machine;
  bool created = false;
  return out.hive->Create(out.hive->Root(), ClassesPath(), L"", out.id, created);
}

// Asks the hive that ValueSide would write to. For a merged key with neither side present that is
// the machine's, where the classes key would be made.
bool SideWritable(const OpenKey &k)
{
  if (!k.merged)
    return k.key.hive->Writable();
  return (k.key.Present() ? k.key : k.machine).hive->Writable();
}

// Finds the key at names below parent without creating anything; no names gives the parent itself.
// The result has no rights yet: Grant sets them before a handle is made.
LONG OpenSub(OpenKey &parent, const Names &names, OpenKey &out)
{
  out = OpenKey();
  if (!parent.merged) {
    KeyId id = 0;
    size_t matched = 0;
    const LONG rc = parent.key.hive->Find(parent.key.id, names, id, matched);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (matched < names.size())
      return ERROR_FILE_NOT_FOUND;
    out.key = {parent.key.hive, id};
    return ERROR_SUCCESS;
  }
  LONG rc = LiveSides(parent);
  if (rc != ERROR_SUCCESS)
    return rc;
  out.merged = true;
  // Only opening the root with an empty path keeps this mark. A key further down has to exist in
  // at least one hive.
  out.classesRoot = parent.classesRoot && names.empty();
  // Each hive is searched by itself and must match the full path. A key found only in the
  // machine's leaves the user's side at id 0, but with its hive set for later use.
  for (auto [from, to] : {std::pair{&parent.key, &out.key}, std::pair{&parent.machine, &out.machine}}) {
    to->hive = from->hive;
    if (!from->Present())
      continue;
    KeyId id = 0;
    size_t matched = 0;
    rc = from->hive->Find(from->id, names, id, matched);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (matched == names.size())
      to->id = id;
  }
  if (!out.key.Present() && !out.machine.Present() && !out.classesRoot)
    return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

// Creates (or opens) the key below a merged one. A new key goes to the hive that already
// holds more of its path, the machine's when both hold as much, as Windows places new keys
// written through HKEY_CLASSES_ROOT.
LONG CreateMerged(OpenKey &parent, const Names &names, std::wstring_view cls, OpenKey &out, bool &created)
{
  created = false;
  LONG rc = OpenSub(parent, names, out);
  if (rc == ERROR_SUCCESS)
    return ERROR_SUCCESS;
  if (rc != ERROR_FILE_NOT_FOUND)
    return rc;
  // The right to create is asked for only now that the key is known to be missing; opening an
  // existing one does not need it.
  if (!(parent.access & KEY_CREATE_SUB_KEY))
    return ERROR_ACCESS_DENIED;

  // How the key would be made in one hive: how many names it already has, the deepest key reached,
  // and the names still to add. A depth of -1 means that this hive cannot take it.
  struct Plan
  {
    long depth = -1;
    KeyId from = 0;
    Names rest;
  } plans[2];
  Side *sides[2] = {&parent.key, &parent.machine};
  // For A\B\C, a user's side with only A gets depth 1 and rest B\C, while a machine's side with
  // A\B gets depth 2 and rest C. OpenSub has already cleared deleted sides, so these ids are
  // current.
  for (int i = 0; i < 2; ++i) {
    Side &side = *sides[i];
    Plan &plan = plans[i];
    if (side.Present()) {
      size_t matched = 0;
      rc = side.hive->Find(side.id, names, plan.from, matched);
      if (rc != ERROR_SUCCESS)
        return rc;
      plan.depth = static_cast<long>(matched);
      plan.rest.assign(names.begin() + static_cast<long>(matched), names.end());
    } else if (parent.classesRoot) {
      // Below the root, a hive without a classes key can still take the new key: Software\Classes
      // is put in front of the names and made along the way. It ranks at depth 0, level with a
      // hive that has the classes key but none of the names.
      plan.depth = 0;
      plan.from = side.hive->Root();
      plan.rest = Concat(ClassesPath(), names);
    }
  }
  // The comparison is strict, so equal depths go to the machine's hive.
  const int chosen = plans[0].depth > plans[1].depth ? 0 : 1;
  if (plans[chosen].depth < 0)
    return ERROR_KEY_DELETED;
  Side &side = *sides[chosen];
  if (!side.hive->Writable())
    return ERROR_ACCESS_DENIED;
  KeyId id = 0;
  rc = side.hive->Create(plans[chosen].from, plans[chosen].rest, cls, id, created);
  if (rc != ERROR_SUCCESS)
    return rc;
  // The other side can stay at id 0: had the full path existed in either hive, OpenSub would have
  // found it.
  out = OpenKey();
  out.merged = true;
  out.key.hive = parent.key.hive;
  out.machine.hive = parent.machine.hive;
  (chosen == 0 ? out.key : out.machine).id = id;
  return ERROR_SUCCESS;
}

LONG SubKeysOf(OpenKey &k, std::vector<RegistrySubKey> &out)
{
  out.clear();
  if (!k.merged)
    return k.key.hive->SubKeys(k.key.id, out);
  LONG rc = LiveSides(k);
  if (rc != ERROR_SUCCESS)
    return rc;
  std::vector<RegistrySubKey> user, machine;
  if (k.key.Present() && (rc = k.key.hive->SubKeys(k.key.id, user)) != ERROR_SUCCESS)
    return rc;
  if (k.machine.Present() && (rc = k.machine.hive->SubKeys(k.machine.id, machine)) != ERROR_SUCCESS)
    return rc;
  // Both lists are sorted; a name in both is the user's.
  size_t i = 0, j = 0;
  // Merges the two lists in one pass, which relies on both being in CompareNoCase order. User a, c
  // and machine b, C give a, b, c: at the tie the user's entry is taken and the machine's skipped.
  // Once one list runs out, the other is taken to its end.
  while (i < user.size() || j < machine.size()) {
    int order = i == user.size()      ? 1
                : j == machine.size() ? -1
                                      : aur::platform::CompareNoCase(user[i].name, machine[j].name);
    if (order <= 0) {
      out.push_back(std::move(user[i++]));
      if (order == 0)
        ++j;
    } else {
      out.push_back(std::move(machine[j++]));
    }
  }
  return ERROR_SUCCESS;
}

// Values are not merged as subkeys are: those of one side are listed, and the machine's stay
// hidden while the user's key exists. Nothing found is success with an empty list.
LONG ValuesOf(OpenKey &k, std::vector<RegistryValue> &out)
{
  out.clear();
  Side side;
  bool found = false;
  LONG rc = ValueSide(k, false, side, found);
  if (rc != ERROR_SUCCESS || !found)
    return rc;
  return side.hive->Values(side.id, out);
}

// The key named below parent in the one hive that holds it, the user's first.
LONG FindForDelete(OpenKey &parent, const Names &names, Side &out)
{
  // The result is the key to start from, not the one to delete, because DeleteKey and DeleteTree
  // take a starting id and the names below it. Here the lookup of those names is left to them.
  if (!parent.merged) {
    out = parent.key;
    return ERROR_SUCCESS;
  }
  OpenKey sub;
  LONG rc = OpenSub(parent, names, sub);
  if (rc != ERROR_SUCCESS)
    return rc;
  if (sub.classesRoot)
    return ERROR_ACCESS_DENIED;
  // With the key in both hives only the user's is deleted, and the machine's then shows through
  // the merged view.
  out = parent.key.Present() && sub.key.Present() ? parent.key : parent.machine;
  return ERROR_SUCCESS;
}

// Runs fn(registry, key) for the key behind h, under the registry's lock, once the handle is
// known to hold the rights needed.
template <class Fn> LONG WithKey(HKEY h, REGSAM needed, Fn &&fn)
{
  auto &registry = Registry::Instance();
  // The mutex is not recursive, so fn must not call any of the Reg functions below; it would wait
  // for itself.
  std::lock_guard guard(registry.Lock());
  OpenKey key;
  const LONG rc = registry.Resolve(h, key);
  if (rc != ERROR_SUCCESS)
    return rc;
  if ((key.access & needed) != needed)
    return ERROR_ACCESS_DENIED;
  return fn(registry, key);
}

// Gives a newly opened key the rights asked, when its hive allows them, and its handle.
LONG Grant(Registry &registry, OpenKey &key, REGSAM samDesired, PHKEY phkResult)
{
  // Rights depend on the hive the key ended up in, so this comes after the key is found or
  // created. They come from the request alone; the parent handle's rights do not limit them.
  const bool writable = SideWritable(key);
  key.access = Normalise(samDesired, writable);
  if ((key.access & kWriteRights) && !writable)
    return ERROR_ACCESS_DENIED;
  *phkResult = registry.Add(std::move(key));
  return ERROR_SUCCESS;
}

// A value's type and data out through the caller's buffers, with the size needed when the
// buffer is too small.
LONG CopyValue(const RegistryValue &value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
  // The type is written even when the data does not fit. A 10-byte value with a 4-byte buffer
  // gives ERROR_MORE_DATA and a size of 10; without a buffer the same size comes back with
  // success. Callers make sure that a buffer comes with a size.
  const auto size = static_cast<DWORD>(value.data.size());
  if (lpType)
    *lpType = value.type;
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size)
      std::memcpy(lpData, value.data.data(), size);
  }
  if (lpcbData)
    *lpcbData = size;
  return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
  (void)ulOptions;
  if (!phkResult)
    return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // No right is needed on the parent handle to open a key below it. An empty path gives a second
  // handle to the same key, with rights of its own.
  return WithKey(hKey, 0, [&](Registry &registry, OpenKey &parent) -> LONG {
    Names names;
    LONG rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS)
      return rc;
    OpenKey key;
    if ((rc = OpenSub(parent, names, key)) != ERROR_SUCCESS)
      return rc;
    return Grant(registry, key, samDesired, phkResult);
  });
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, struct _SECURITY_ATTRIBUTES *lpSecurityAttributes,
                               PHKEY phkResult, LPDWORD lpdwDisposition)
{
  (void)Reserved;
  (void)lpSecurityAttributes;
  if (!phkResult || !lpSubKey)
    return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (dwOptions & REG_OPTION_CREATE_LINK)
    return ERROR_NOT_SUPPORTED;
  return WithKey(hKey, 0, [&](Registry &registry, OpenKey &parent) -> LONG {
    Names names;
    LONG rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS)
      return rc;
    const std::wstring_view cls = lpClass ? std::wstring_view(lpClass) : std::wstring_view();
    OpenKey key;
    bool created = false;
    if (parent.merged) {
      rc = CreateMerged(parent, names, cls, key, created);
    } else {
      // An existing key is simply opened, and the class passed in is then ignored.
      rc = OpenSub(parent, names, key);
      if (rc == ERROR_FILE_NOT_FOUND) {
        if (!(parent.access & KEY_CREATE_SUB_KEY) || !parent.key.hive->Writable())
          return ERROR_ACCESS_DENIED;
        key = OpenKey();
        key.key.hive = parent.key.hive;
        rc = parent.key.hive->Create(parent.key.id, names, cls, key.key.id, created);
      }
    }
    if (rc != ERROR_SUCCESS)
      return rc;
    if ((rc = Grant(registry, key, samDesired, phkResult)) != ERROR_SUCCESS)
      return rc;
    // Written only once the handle has been granted, so a failed call leaves it as it was.
    if (lpdwDisposition)
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegCloseKey(HKEY hKey)
{
  auto &registry = Registry::Instance();
  std::lock_guard guard(registry.Lock());
  return registry.Close(hKey);
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData)
{
  (void)lpReserved;
  if (lpData && !lpcbData)
    return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_QUERY_VALUE, [&](Registry &, OpenKey &key) -> LONG {
    Side side;
    bool found = false;
    LONG rc = ValueSide(key, false, side, found);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (!found)
      return ERROR_FILE_NOT_FOUND;
    RegistryValue value;
    // A null name means the key's default value, which is stored under the empty name.
    if ((rc = side.hive->QueryValue(side.id, lpValueName ? lpValueName : L"", value)) != ERROR_SUCCESS)
      return rc;
    return CopyValue(value, lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE *lpData, DWORD cbData)
{
  (void)Reserved;
  const std::wstring_view name = lpValueName ? lpValueName : L"";
  if (name.size() > kMaxValueName)
    return ERROR_INVALID_PARAMETER;
  // A null pointer is fine for a value of no bytes.
  if (!lpData && cbData)
    return ERROR_NOACCESS;
  return WithKey(hKey, KEY_SET_VALUE, [&](Registry &, OpenKey &key) -> LONG {
    Side side;
    bool found = false;
    // Asking for a write makes the classes key when HKEY_CLASSES_ROOT has none yet, so success
    // here means that side can be used and found needs no test.
    const LONG rc = ValueSide(key, true, side, found);
    if (rc != ERROR_SUCCESS)
      return rc;
    return side.hive->SetValue(side.id, name, dwType, lpData, cbData);
  });
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
  return WithKey(hKey, KEY_SET_VALUE, [&](Registry &, OpenKey &key) -> LONG {
    Side side;
    bool found = false;
    // Asked as a read, so that deleting a value never creates the classes key just to find it
    // empty.
    const LONG rc = ValueSide(key, false, side, found);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (!found)
      return ERROR_FILE_NOT_FOUND;
    return side.hive->DeleteValue(side.id, lpValueName ? lpValueName : L"");
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
  if (!lpSubKey)
    return ERROR_INVALID_PARAMETER;
  // Deleting a named subkey needs no particular right on this handle; only deleting the handle's
  // own key does.
  return WithKey(hKey, 0, [&](Registry &, OpenKey &key) -> LONG {
    Names names;
    LONG rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS)
      return rc;
    Side side;
    if (names.empty()) {
      // The handle's own key: that takes the right to delete through this handle.
      if (!(key.access & DELETE))
        return ERROR_ACCESS_DENIED;
      bool found = false;
      if (key.classesRoot)
        return ERROR_ACCESS_DENIED;
      // The root was refused above, so a side is found whenever this succeeds. For a merged key it
      // is the user's if there is one.
      if ((rc = ValueSide(key, false, side, found)) != ERROR_SUCCESS)
        return rc;
    } else if ((rc = FindForDelete(key, names, side)) != ERROR_SUCCESS) {
      return rc;
    }
    return side.hive->DeleteKey(side.id, names);
  });
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
  return WithKey(hKey, 0, [&](Registry &, OpenKey &key) -> LONG {
    Names names;
    LONG rc = SplitPath(lpSubKey, names);
    if (rc != ERROR_SUCCESS)
      return rc;
    // Without a subkey the tree is emptied but its top key stays. That removes the key's own
    // values too, hence the extra KEY_SET_VALUE.
    const bool keepKey = names.empty();
    REGSAM needed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
    if (keepKey)
      needed |= KEY_SET_VALUE;
    if ((key.access & needed) != needed)
      return ERROR_ACCESS_DENIED;
    Side side;
    if (keepKey) {
      bool found = false;
      if ((rc = ValueSide(key, false, side, found)) != ERROR_SUCCESS)
        return rc;
      // HKEY_CLASSES_ROOT with no classes key in either hive is already empty.
      if (!found)
        return ERROR_SUCCESS;
    } else if ((rc = FindForDelete(key, names, side)) != ERROR_SUCCESS) {
      return rc;
    }
    return side.hive->DeleteTree(side.id, names, keepKey);
  });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
  (void)lpReserved;
  if (!lpName || !lpcchName || (lpClass && !lpcchClass))
    return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](Registry &, OpenKey &key) -> LONG {
    // The list is built anew for each index, so adding or deleting subkeys between calls shifts
    // the positions of those after them.
    std::vector<RegistrySubKey> subKeys;
    const LONG rc = SubKeysOf(key, subKeys);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (dwIndex >= subKeys.size())
      return ERROR_NO_MORE_ITEMS;
    const RegistrySubKey &sub = subKeys[dwIndex];
    // The size coming in counts the terminator and the one going out does not: a name of 5
    // characters needs room for 6 and reports 5.
    if (sub.name.size() + 1 > *lpcchName)
      return ERROR_MORE_DATA;
    // The class is checked before anything is copied, so a buffer too small for it leaves the name
    // buffer untouched as well.
    if (lpClass) {
      if (sub.keyClass.size() + 1 > *lpcchClass)
        return ERROR_MORE_DATA;
      CopyName(sub.keyClass, lpClass);
      *lpcchClass = static_cast<DWORD>(sub.keyClass.size());
    }
    CopyName(sub.name, lpName);
    *lpcchName = static_cast<DWORD>(sub.name.size());
    if (lpftLastWriteTime)
      *lpftLastWriteTime = sub.written;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
  (void)lpReserved;
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
    return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_QUERY_VALUE, [&](Registry &, OpenKey &key) -> LONG {
    std::vector<RegistryValue> values;
    const LONG rc = ValuesOf(key, values);
    if (rc != ERROR_SUCCESS)
      return rc;
    if (dwIndex >= values.size())
      return ERROR_NO_MORE_ITEMS;
    const RegistryValue &value = values[dwIndex];
    if (value.name.size() + 1 > *lpcchValueName)
      return ERROR_MORE_DATA;
    // The name goes out before the data is checked, so a call that fails because the data does not
    // fit has already delivered the name.
    CopyName(value.name, lpValueName);
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    return CopyValue(value, lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
  (void)lpReserved;
  if (lpClass && !lpcchClass)
    return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, KEY_QUERY_VALUE, [&](Registry &, OpenKey &key) -> LONG {
    std::vector<RegistrySubKey> subKeys;
    std::vector<RegistryValue> values;
    LONG rc;
    if ((rc = SubKeysOf(key, subKeys)) != ERROR_SUCCESS || (rc = ValuesOf(key, values)) != ERROR_SUCCESS)
      return rc;
    // Class and write time come from the one side that supplies the values, while the subkey count
    // covers both. Where HKEY_CLASSES_ROOT has no side they stay empty and zero.
    std::wstring keyClass;
    FILETIME written{};
    Side side;
    bool found = false;
    if ((rc = ValueSide(key, false, side, found)) != ERROR_SUCCESS)
      return rc;
    if (found && (rc = side.hive->KeyInfo(side.id, keyClass, written)) != ERROR_SUCCESS)
      return rc;

    if (lpClass) {
      // This returns before any count is written. The length reported leaves out the terminator,
      // so the caller must add one for its next buffer.
      if (keyClass.size() + 1 > *lpcchClass) {
        *lpcchClass = static_cast<DWORD>(keyClass.size());
        return ERROR_MORE_DATA;
      }
      CopyName(keyClass, lpClass);
    }
    if (lpcchClass)
      *lpcchClass = static_cast<DWORD>(keyClass.size());
    // Name and class lengths are in characters without the terminator, value data in bytes. A key
    // with no entries reports 0.
    size_t maxSubKey = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto &sub : subKeys) {
      maxSubKey = std::max(maxSubKey, sub.name.size());
      maxClass = std::max(maxClass, sub.keyClass.size());
    }
    for (const auto &value : values) {
      maxName = std::max(maxName, value.name.size());
      maxData = std::max(maxData, value.data.size());
    }
    if (lpcSubKeys)
      *lpcSubKeys = static_cast<DWORD>(subKeys.size());
    if (lpcbMaxSubKeyLen)
      *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
    if (lpcbMaxClassLen)
      *lpcbMaxClassLen = static_cast<DWORD>(maxClass);
    if (lpcValues)
      *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen)
      *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen)
      *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor)
      *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime)
      *lpftLastWriteTime = written;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegFlushKey(HKEY hKey)
{
  return WithKey(hKey, 0, [&](Registry &, OpenKey &key) -> LONG {
    LONG rc;
    // A handle whose key is gone reports that, even though the flush below works on whole hives
    // and not on the key.
    if (!key.merged) {
      bool exists = false;
      if ((rc = key.key.hive->Exists(key.key.id, exists)) != ERROR_SUCCESS)
        return rc;
      if (!exists)
        return ERROR_KEY_DELETED;
    } else if ((rc = LiveSides(key)) != ERROR_SUCCESS) {
      return rc;
    }
    // An unmerged key has no machine hive here, so one store is flushed; a merged key flushes
    // both, whichever of them holds it. The first failure ends the loop.
    for (const Side *side : {&key.key, &key.machine})
      if (side->hive && (rc = side->hive->Flush()) != ERROR_SUCCESS)
        return rc;
    return ERROR_SUCCESS;
  });
}

} // extern "C"
