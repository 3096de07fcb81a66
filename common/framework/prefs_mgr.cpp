/*
 * Keeps a tree of named values in memory and serves it by dotted name, guarding single-value
 * access with one lock. A getter or setter builds an action, VisitLocked finds the node and runs
 * the action on it under m_lock, and a getter then takes the result out of the action after the
 * lock is released. Rectangles and points travel as comma-separated text through the string
 * methods. SaveValue, DeleteValue and LoadValue instead hand one node a registry object.
 * Initialise must come before any lookup, since until then the tree is only its root.
 */
#include "framework/prefs_mgr.h"

#include "framework/text.h"
#include "framework/variant.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <shlobj.h>
#include <system_error>
#include <windows.h>

namespace {

constexpr DWORD kFolderChars = 260;

// The folders that stand in for the fixed ones of the Windows installation ("C:\Aurik" and
// "C:\Program Files\Aurik"): the suite's shared data beside the machine's registry hive, and
// the programs' installation folder under /opt.
// The group every program shares, and the crash-dump folder's default in it (the layer expands
// APPDATA to the user's configuration folder; a backslash would be part of a file name here).
constexpr const char *kSharedGroup = "Aurik";
constexpr const wchar_t *kMiniDumpFolder = L"%APPDATA%/Aurik";
constexpr const wchar_t *kAurikDataFolder = L"/var/lib/aurik";
constexpr const wchar_t *kProgramFilesFolder = L"/opt";
constexpr const wchar_t *kAurikFolder = L"/opt/aurik";

// _wputenv takes one "name=value" text, so the pair is joined first, for example
// "Aurik=/opt/aurik".
void PutEnvironment(const wchar_t *name, const wchar_t *value)
{
  _wputenv(fmt::format(L"{}={}", name, value).c_str());
}

// When the folder lookup fails, the variable is left as it was rather than set to an empty text.
void PutFolder(const wchar_t *name, int csidl)
{
  wchar_t folder[kFolderChars] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)))
    PutEnvironment(name, folder);
}

IAurString *NewString(const tstring &text)
{
  return new CAurString(text);
}

} // namespace

class CPrefsMgr::CHold
{
public:
  // If Lock throws, the CHold was never constructed and its destructor does not run, so the outer
  // hold on the same thread keeps its depth and its mutex.
  explicit CHold(CLock &lock) : m_lock(lock) { m_lock.Lock(); }
  ~CHold() { m_lock.Unlock(); }
  CHold(const CHold &) = delete;
  CHold &operator=(const CHold &) = delete;

private:
  CLock &m_lock;
};

void CPrefsMgr::CLock::Lock()
{
  const DWORD self = GetCurrentThreadId();
  // A thread stores only its own id in m_owner, so a match proves that the caller already holds
  // the mutex. The test must come before m_mutex.lock(), because locking a std::mutex again on its
  // holding thread is undefined behaviour.
  if (m_owner.load() == self) {
    if (!aur::GetFrameworkVariant().reentrantPrefsLock)
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    ++m_depth;
    return;
  }
  m_mutex.lock();
  m_owner.store(self);
  m_depth = 1;
}

void CPrefsMgr::CLock::Unlock()
{
  // With nested holds the depth goes 1, 2, 1, 0, and only the step to 0 releases the mutex.
  if (--m_depth > 0)
    return;
  // The owner is cleared while the mutex is still held; after the unlock, this store could wipe
  // out the id of the next holder.
  m_owner.store(0);
  m_mutex.unlock();
}

// The constructing thread is recorded here and cannot be changed later, so the manager must be
// constructed on the thread that will call Load and SetAppKey.
CPrefsMgr::CPrefsMgr() : m_root(std::make_unique<CPref>("", L"")), m_creatingThread(GetCurrentThreadId()) {}

CPrefsMgr::~CPrefsMgr() = default;

bool CPrefsMgr::OnCreatingThread() const
{
  return GetCurrentThreadId() == m_creatingThread;
}

void CPrefsMgr::Initialise()
{
  // InitialisePrefs is virtual and so cannot be run from the constructor, where the call would
  // reach this class's version instead of the derived builder.
  InitialisePrefs();
}

// Both a program's builder and AddSharedPrefs ask for this group, so it is looked up before it is
// made and the two share one node.
CPref *CPrefsMgr::GetSharedGroup()
{
  if (CPref *group = m_root->Find(cstring(kSharedGroup)))
    return group;
  auto *group = new CPref(kSharedGroup, L"Aurik");
  m_root->AddChild(group);
  return group;
}

void CPrefsMgr::AddSharedPrefs()
{
  CPref *shared = GetSharedGroup();
  // Takes charge of the new node either way: it goes into the group, or is deleted when the name
  // is already there. A value that the program's builder added earlier therefore wins.
  const auto addMissing = [](CPref *group, CPref *pref) {
    if (group->Find(pref->GetName()))
      delete pref;
    else
      group->AddChild(pref);
  };
  addMissing(shared, new CStringPref("Locale", L"Locale", L"en"));
  CPref *directories = shared->Find(cstring("Directories"));
  if (!directories) {
    directories = new CPref("Directories", L"Directories");
    shared->AddChild(directories);
  }
  addMissing(directories, new CStringPref("MiniDumpFolder", L"MiniDumpFolder", kMiniDumpFolder));
}

void CPrefsMgr::InitialisePrefs()
{
  AddSharedPrefs();
  // The shared values are added on whichever thread calls; only the environment, which belongs to
  // the whole process, is left to the creating thread.
  if (!OnCreatingThread())
    return;
  PutFolder(L"MyDocuments", CSIDL_PERSONAL);
  PutFolder(L"CommonAppData", CSIDL_COMMON_APPDATA);
  PutFolder(L"LocalAppData", CSIDL_LOCAL_APPDATA);
  PutEnvironment(L"AurikData", kAurikDataFolder);
  PutEnvironment(L"Aurik", kAurikFolder);
}

// Takes no lock itself, because the methods here call it while holding m_lock and a second hold on
// the same thread may throw.
CPref *CPrefsMgr::FindPref(const char *name)
{
  return name ? m_root->Find(cstring(name)) : nullptr;
}

// The lock covers both the lookup and the visit. An action must not call back into a locking
// method of the manager, which would be a second hold on this thread.
bool CPrefsMgr::VisitLocked(const char *name, CPrefAction &action)
{
  CHold hold(m_lock);
  CPref *pref = FindPref(name);
  if (!pref)
    return false;
  pref->Accept(action);
  return true;
}

void CPrefsMgr::Load()
{
  if (!OnCreatingThread())
    return;
  CPrefRegistry registry;
  m_root->LoadTree(registry);
}

void CPrefsMgr::Save()
{
  if (!OnCreatingThread())
    return;
  CPrefRegistry registry;
  m_root->SaveTree(registry);
}

const cstring &CPrefsMgr::GetAppKey()
{
  return m_appKey;
}

void CPrefsMgr::SetAppKey(const cstring &key)
{
  if (!OnCreatingThread())
    return;
  CHold hold(m_lock);
  // A caller may pass back the reference that GetAppKey returned; assigning the key to itself is
  // skipped.
  if (&key != &m_appKey)
    m_appKey = key;
}

// A null part counts as empty but the dot stays: "Aurik" with a null name gives "Aurik.".
cstring CPrefsMgr::MakeName(const char *prefix, const char *name)
{
  return cstring(prefix ? prefix : "") + "." + (name ? name : "");
}

cstring CPrefsMgr::MakeAppName(const char *name)
{
  CHold hold(m_lock);
  return m_appKey + "." + (name ? name : "");
}

IAurString *CPrefsMgr::GetStringObject(const char *name, const tstring &defaultText)
{
  IAurString *text = nullptr;
  if (GetString(name, &text))
    return text;
  return NewString(defaultText);
}

int32_t CPrefsMgr::GetIntValue(const char *name, int32_t defaultValue)
{
  // Starting from the default lets the result of GetInt be ignored: an unknown name leaves the
  // value untouched.
  int32_t value = defaultValue;
  GetInt(name, &value);
  return value;
}

bool CPrefsMgr::ParseRectText(const wchar_t *text, RECT &rect)
{
  // Numbers go to locals first, so "1,2,3", which yields a count of 3, leaves the caller's
  // rectangle alone. "0x10,010,5,6" gives 16, 8, 5 and 6. Text after the fourth number is not
  // looked at.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!text || swscanf(text, L"%i,%i,%i,%i", &left, &top, &right, &bottom) != 4)
    return false;
  rect = {left, top, right, bottom};
  return true;
}

bool CPrefsMgr::ParsePointText(const wchar_t *text, POINT &point)
{
  int x = 0, y = 0;
  if (!text || swscanf(text, L"%i,%i", &x, &y) != 2)
    return false;
  point = {x, y};
  return true;
}

void CPrefsMgr::GetRect(const char *name, RECT *rect)
{
  if (!rect)
    return;
  IAurString *text = nullptr;
  // For an unknown name the caller's own rectangle is written as text and parsed back, so {10, 20,
  // 110, 220} comes out unchanged. Either way there is one string object to release.
  if (!GetString(name, &text))
    text = NewString(fmt::format(L"{},{},{},{}", rect->left, rect->top, rect->right, rect->bottom));
  ParseRectText(text->GetText(), *rect);
  text->Release();
}

void CPrefsMgr::GetPoint(const char *name, POINT *point)
{
  if (!point)
    return;
  IAurString *text = nullptr;
  if (!GetString(name, &text))
    text = NewString(fmt::format(L"{},{}", point->x, point->y));
  ParsePointText(text->GetText(), *point);
  text->Release();
}

// The result says only that the name exists; with a null value pointer the call is a plain
// existence test.
template <class TAction> bool CPrefsMgr::ReadInt(const char *name, int32_t *value)
{
  TAction action;
  if (!VisitLocked(name, action))
    return false;
  if (value)
    action.GetInt(*value);
  return true;
}

// On success with a non-null pointer the caller receives a new string object; for an unknown name
// *text is not written, so callers here set it to null first.
template <class TAction> bool CPrefsMgr::ReadString(const char *name, IAurString **text)
{
  TAction action;
  if (!VisitLocked(name, action))
    return false;
  if (text) {
    tstring value;
    action.GetString(value);
    *text = NewString(value);
  }
  return true;
}

bool CPrefsMgr::GetDefaultInt(const char *name, int32_t *value)
{
  return ReadInt<CGetDefaultValueAction>(name, value);
}

bool CPrefsMgr::GetDefaultString(const char *name, IAurString **text)
{
  return ReadString<CGetDefaultValueAction>(name, text);
}

uint32_t CPrefsMgr::GetBinary(const char *name, void *buffer, uint32_t size)
{
  CGetValueAction action;
  if (!VisitLocked(name, action))
    return 0;
  return action.GetBinary(buffer, size);
}

bool CPrefsMgr::GetInt(const char *name, int32_t *value)
{
  return ReadInt<CGetValueAction>(name, value);
}

bool CPrefsMgr::GetString(const char *name, IAurString **text)
{
  return ReadString<CGetValueAction>(name, text);
}

IAurString *CPrefsMgr::GetDirectory(const char *name, bool rejectProgramFiles)
{
  tstring folder;
  {
    // One hold spans both visits, so no setter can change the node between reading the value and
    // falling back to its default.
    CHold hold(m_lock);
    if (CPref *pref = FindPref(name)) {
      CGetValueAction value;
      pref->Accept(value);
      value.GetString(folder);
      // The default is taken as it is, without a second test against the programs' folder. An
      // unknown name skips all this and yields an empty text.
      if (folder.empty() || (rejectProgramFiles && IsUnderProgramFiles(folder.c_str()))) {
        CGetDefaultValueAction fallback;
        pref->Accept(fallback);
        fallback.GetString(folder);
      }
    }
  }
  return NewString(folder);
}

bool CPrefsMgr::IsUnderProgramFiles(const wchar_t *path)
{
  if (!path)
    return false;
  std::wstring folder = kProgramFilesFolder;
  // Trailing slashes would defeat the separator test below; the size check keeps a bare "/" from
  // becoming empty.
  while (folder.size() > 1 && folder.back() == L'/')
    folder.pop_back();
  if (const size_t x86 = folder.find(L" (x86)"); x86 != std::wstring::npos)
    folder.erase(x86);
  const std::wstring_view text(path);
  // A whole folder name must match: "/optical" does not lie in "/opt".
  return text.starts_with(folder) && (text.size() == folder.size() || text[folder.size()] == L'/');
}

IAurString *CPrefsMgr::GetDefaultStringObject(const char *name)
{
  CGetDefaultValueAction action;
  tstring text;
  if (VisitLocked(name, action))
    action.GetString(text);
  return NewString(text);
}

void CPrefsMgr::SetBinary(const char *name, const void *data, uint32_t size)
{
  CSetValueAction action(data, size);
  VisitLocked(name, action);
}

void CPrefsMgr::SetPoint(const char *name, const POINT *point)
{
  if (point)
    SetString(name, fmt::format(L"{},{}", point->x, point->y));
}

void CPrefsMgr::SetRect(const char *name, const RECT *rect)
{
  if (rect)
    SetString(name, fmt::format(L"{},{},{},{}", rect->left, rect->top, rect->right, rect->bottom));
}

void CPrefsMgr::SetInt(const char *name, int32_t value)
{
  CSetValueAction action(value);
  VisitLocked(name, action);
}

void CPrefsMgr::SetString(const char *name, const tstring &text)
{
  CSetValueAction action(text);
  VisitLocked(name, action);
}

void CPrefsMgr::GetRegistryPath(const char *name, wchar_t *buffer, uint32_t capacity)
{
  if (!buffer || capacity == 0)
    return;
  tstring path;
  {
    CHold hold(m_lock);
    if (CPref *pref = FindPref(name))
      path = pref->KeyPath() + L"\\" + pref->ValueName();
  }
  // One place is kept for the terminator: a path of 12 characters and a capacity of 8 give 7
  // characters and the null. An unknown name gives an empty text.
  const size_t count = std::min<size_t>(path.size(), capacity - 1);
  std::copy_n(path.data(), count, buffer);
  buffer[count] = L'\0';
}

bool CPrefsMgr::SaveValue(const char *name, int32_t scope)
{
  // Held through the registry write, so the value cannot change through a setter while it is being
  // stored.
  CHold hold(m_lock);
  CPref *pref = FindPref(name);
  CPrefRegistry registry;
  return pref && pref->Save(registry, scope);
}

bool CPrefsMgr::DeleteValue(const char *name, int32_t scope)
{
  CHold hold(m_lock);
  CPref *pref = FindPref(name);
  CPrefRegistry registry;
  return pref && pref->Delete(registry, scope);
}

void CPrefsMgr::LoadValue(const char *name, int32_t scope)
{
  CHold hold(m_lock);
  if (CPref *pref = FindPref(name)) {
    CPrefRegistry registry;
    pref->Load(registry, scope);
  }
}

void CPrefsMgr::Accept(CPrefAction &action)
{
  m_root->Accept(action);
}
