/*
 * Builds, walks and copies item lists as raw bytes and turns them into file-system paths.
 * MakeItem, ILClone and ILCombine take their memory from the allocator that SHGetMalloc hands out,
 * so ILFree can release what they return. ResolvePath works on the items ParseIds has checked,
 * while ILGetSize, and with it ILClone and ILCombine, just follows the cb chain to the zero
 * terminator without looking at kinds or names. The other functions choose which folders the
 * Desktop shows and how a path is named for display.
 */
#include "shell_ids.h"

#include "platform/kernel/user_folders.h"
#include "platform/kernel/utf.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <malloc.h>
#include <ole2.h>
#include <sys/stat.h>

namespace aur::shell {

namespace {

// The shell allocator: the C heap, one object for the process that is never freed.
class CShellMalloc final : public IMalloc
{
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *ppv = static_cast<IMalloc *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // No count is kept, so a caller's unbalanced AddRef or Release cannot destroy the object.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // malloc(0) may answer null, so one byte is asked for instead and null means out of memory.
  STDMETHODIMP_(void *) Alloc(SIZE_T cb) override { return std::malloc(cb ? cb : 1); }
  STDMETHODIMP_(void *) Realloc(void *pv, SIZE_T cb) override { return std::realloc(pv, cb ? cb : 1); }
  STDMETHODIMP_(void) Free(void *pv) override { std::free(pv); }
  // The usable size can be larger than the size asked for; a null block answers SIZE_T(-1).
  STDMETHODIMP_(SIZE_T) GetSize(void *pv) override { return pv ? malloc_usable_size(pv) : SIZE_T(-1); }
  STDMETHODIMP_(int) DidAlloc(void *) override { return -1; }
  STDMETHODIMP_(void) HeapMinimize() override {}
};

} // namespace

IMalloc &Allocator()
{
  // Initialised once even when threads race here. Being on the heap it is not destroyed at exit,
  // so lists can still be freed during static teardown.
  static CShellMalloc *allocator = new CShellMalloc;
  return *allocator;
}

// An empty list succeeds with no items; a null list fails. When a malformed item ends the walk,
// the items before it stay in the vector, so use them only after true.
bool ParseIds(LPCITEMIDLIST list, std::vector<ItemId> &items)
{
  items.clear();
  if (!list)
    return false;
  const BYTE *p = reinterpret_cast<const BYTE *>(list);
  for (;;) {
    USHORT cb = 0;
    // Items have any length, so a later cb can sit at an odd address and is copied out rather than
    // read in place.
    std::memcpy(&cb, p, sizeof cb);
    if (cb == 0)
      return true;
    // cb counts its own two bytes and the kind, so a value below 3 would make cb - 3 wrap around.
    // A cb of 3 is an empty name: it passes here and is refused by ResolvePath.
    if (cb < 3 || (p[2] != kPathItem && p[2] != kNameItem))
      return false;
    items.push_back(ItemId{p[2], std::string(reinterpret_cast<const char *>(p + 3), cb - 3)});
    p += cb;
  }
}

// Writes the item and its terminator as one block: kind 'N' with "old" gives cb 6, 'N', the three
// letters and two zero bytes, 8 bytes in all. The caller owns the result and releases it with
// ILFree.
LPITEMIDLIST MakeItem(BYTE kind, const std::string &name)
{
  // The size has to fit the 16-bit cb, which limits a name to 65532 bytes; a longer one gives null
  // instead of a truncated cb.
  const size_t itemSize = 3 + name.size();
  if (itemSize > 0xFFFF)
    return nullptr;
  auto *p = static_cast<BYTE *>(Allocator().Alloc(itemSize + 2));
  if (!p)
    return nullptr;
  const USHORT cb = static_cast<USHORT>(itemSize);
  std::memcpy(p, &cb, sizeof cb);
  p[2] = kind;
  std::memcpy(p + 3, name.data(), name.size());
  p[itemSize] = 0;
  p[itemSize + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(p);
}

// An empty folder leaves the name as it is, and "/" with "usr" gives "/usr" without a doubled
// slash.
std::string JoinPath(const std::string &folder, const std::string &name)
{
  if (folder.empty() || folder.back() == '/')
    return folder + name;
  return folder + "/" + name;
}

// On the Desktop, 'P' "/home/u" followed by 'N' "Documents" gives "/home/u/Documents". The path
// argument is written only on success, so a failed call leaves the caller's value alone.
bool ResolvePath(const std::string &folder, bool desktop, LPCITEMIDLIST list, std::string &path)
{
  std::vector<ItemId> items;
  if (!ParseIds(list, items))
    return false;
  if (items.empty()) {
    path = desktop ? DesktopFolderPath() : folder;
    return true;
  }
  std::string result = folder;
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemId &item = items[i];
    const bool wantPath = desktop && i == 0;
    // A path item is accepted only as the first item of a Desktop list. Anywhere else it would
    // replace the folder resolved so far.
    if ((item.kind == kPathItem) != wantPath)
      return false;
    if (wantPath) {
      if (item.name.empty() || item.name[0] != '/')
        return false;
      result = item.name;
      continue;
    }
    // A name is one entry: never a separator or a step upwards.
    if (item.name.empty() || item.name == "." || item.name == ".." ||
        item.name.find('/') != std::string::npos)
      return false;
    result = JoinPath(result, item.name);
  }
  path = result;
  return true;
}

bool IsDirectory(const std::string &path)
{
  // stat follows symbolic links, so a link to a folder counts as a folder, and a path that cannot
  // be read counts as none.
  struct stat st
  {
  };
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DesktopFolderPath()
{
  return aur::platform::UserDirectory("XDG_DESKTOP_DIR", "Desktop");
}

std::vector<std::string> DesktopEntries()
{
  static const char *const kKeys[][2] = {
      {"XDG_DOCUMENTS_DIR", "Documents"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
      {"XDG_MUSIC_DIR", "Music"},         {"XDG_PICTURES_DIR", "Pictures"},
      {"XDG_VIDEOS_DIR", "Videos"},       {"XDG_PUBLICSHARE_DIR", "Public"},
      {"XDG_TEMPLATES_DIR", "Templates"},
  };
  std::vector<std::string> entries;
  const std::string home = aur::platform::HomeFolder();
  // The Desktop stands for the desktop folder itself, so that folder is not one of its items.
  const std::string desktop = DesktopFolderPath();
  // The first mention wins: two keys set to the same folder give one item, at the earlier place.
  // Paths are compared as text.
  auto add = [&entries, &desktop](const std::string &path) {
    if (path.empty() || path == desktop || !IsDirectory(path))
      return;
    for (const std::string &known : entries)
      if (known == path)
        return;
    entries.push_back(path);
  };
  add(home);
  for (const auto &key : kKeys) {
    const std::string path = aur::platform::UserDirectory(key[0], key[1]);
    // A user-dirs entry set to the home folder itself means "not used".
    if (path != home)
      add(path);
  }
  add("/");
  return entries;
}

// Folders come in readdir order, which is not sorted. A desktop folder that cannot be opened gives
// an empty result.
std::vector<std::string> DesktopFolderEntries()
{
  std::vector<std::string> folders;
  const std::string desktop = DesktopFolderPath();
  if (DIR *dir = ::opendir(desktop.c_str())) {
    while (dirent *entry = ::readdir(dir)) {
      const std::string path = JoinPath(desktop, entry->d_name);
      if (entry->d_name[0] != '.' && IsDirectory(path))
        folders.push_back(path);
    }
    ::closedir(dir);
  }
  return folders;
}

std::wstring DisplayNameOfPath(const std::string &path)
{
  if (path == "/")
    return L"File System";
  if (path == aur::platform::HomeFolder())
    return L"Home";
  // Trailing slashes would leave an empty last component: "/srv/data/" is cut to "/srv/data" and
  // shown as "data".
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return aur::platform::Utf8ToUtf16(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

} // namespace aur::shell

extern "C" {

HRESULT WINAPI SHGetMalloc(IMalloc **ppMalloc)
{
  if (!ppMalloc)
    return E_POINTER;
  *ppMalloc = &aur::shell::Allocator();
  return S_OK;
}

// The size includes the terminator: null gives 0, an empty list 2, and items with cb 6 and 7 give
// 15.
UINT WINAPI ILGetSize(PCUIDLIST_RELATIVE pidl)
{
  if (!pidl)
    return 0;
  const BYTE *p = reinterpret_cast<const BYTE *>(pidl);
  UINT size = 0;
  for (;;) {
    USHORT cb = 0;
    std::memcpy(&cb, p + size, sizeof cb);
    if (cb == 0)
      return size + 2;
    size += cb;
  }
}

PIDLIST_RELATIVE WINAPI ILClone(PCUIDLIST_RELATIVE pidl)
{
  if (!pidl)
    return nullptr;
  const UINT size = ILGetSize(pidl);
  void *copy = aur::shell::Allocator().Alloc(size);
  if (copy)
    std::memcpy(copy, pidl, size);
  return static_cast<PIDLIST_RELATIVE>(copy);
}

// Neither input is freed or changed. A null side gives a clone of the other, and two nulls give
// null.
PIDLIST_ABSOLUTE WINAPI ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2)
{
  if (!pidl1)
    return ILClone(pidl2);
  if (!pidl2)
    return ILClone(pidl1);
  // The first list drops its terminator so that the walk runs on into the second, whose own
  // terminator ends the result: sizes 8 and 9 make 6 + 9 = 15 bytes.
  const UINT first = ILGetSize(pidl1) - 2;
  const UINT second = ILGetSize(pidl2);
  auto *copy = static_cast<BYTE *>(aur::shell::Allocator().Alloc(first + second));
  if (!copy)
    return nullptr;
  std::memcpy(copy, pidl1, first);
  std::memcpy(copy + first, pidl2, second);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(copy);
}

void WINAPI ILFree(PIDLIST_RELATIVE pidl)
{
  aur::shell::Allocator().Free(pidl);
}

HRESULT WINAPI OleInitialize(LPVOID)
{
  // Only the COM apartment is set up, and its HRESULT is passed on. Each success needs its own
  // OleUninitialize on the same thread.
  return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void WINAPI OleUninitialize(void)
{
  CoUninitialize();
}

} // extern "C"
