// The Desktop and the file-system folders as IShellFolder objects, their enumerators, and the
// functions that reach them.
#include "platform/kernel/file_errors.h"
#include "platform/kernel/utf.h"
#include "shell_ids.h"

#include <algorithm>
#include <atlcom.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using aur::platform::Utf16ToUtf8;
using aur::platform::Utf8ToUtf16;

namespace aur::shell {

namespace {

// Presents directories as shell folders whose items are ID lists. An item under the Desktop holds
// a full path (kPathItem), an entry of a directory only its name (kNameItem), and ResolvePath
// turns a list into a path relative to the folder's own. Callers start at SHGetDesktopFolder, list
// items with EnumObjects, and step down with BindToObject, which makes a new folder object for the
// resolved path. Folders cache nothing but that path, so attributes and sort order are read from
// the disk on each call. Enumerators, by contrast, hold a list fixed when they were made.
HRESULT FromErrno(int error)
{
  return HRESULT_FROM_WIN32(aur::platform::Win32ErrorFromFileErrno(error));
}

// Packs the sign of order into the low 16 bits of a success code, where callers read it back as a
// signed short: -7 becomes 0x0000FFFF, 0 becomes S_OK, 12 becomes 1.
HRESULT CompareResult(int order)
{
  return MAKE_HRESULT(SEVERITY_SUCCESS, 0,
                      static_cast<USHORT>(static_cast<short>(order < 0 ? -1 : order > 0)));
}

// Copies the terminator too, hence the extra element. The block belongs to whoever receives it;
// null means the allocation failed.
LPWSTR AllocString(const std::wstring &text)
{
  auto *copy = static_cast<LPWSTR>(Allocator().Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy)
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

bool HasSubfolder(const std::string &path)
{
  DIR *dir = ::opendir(path.c_str());
  if (!dir)
    return false;
  bool found = false;
  while (dirent *entry = ::readdir(dir)) {
    // Skips "." and "..", which would make every directory look like a parent, and hidden names
    // with them, so a directory with only hidden subfolders yields false.
    if (entry->d_name[0] == '.')
      continue;
    // d_type settles most entries without another file-system call. Links, and file systems that
    // report no type, need the slower IsDirectory.
    if (entry->d_type == DT_DIR || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                    IsDirectory(JoinPath(path, entry->d_name)))) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// A name a folder entry can be given: one component, not empty, no separator, not "." or "..",
// and short enough for the file system.
bool IsEntryName(const std::string &name)
{
  // NAME_MAX counts bytes, and the name is already UTF-8 here: 100 characters of three bytes each
  // make 300 and are refused where the limit is 255.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= NAME_MAX;
}

// Owns its item lists and frees them on destruction, so Next and Clone hand out copies. m_next
// never exceeds the number of items, which Skip relies on when it subtracts.
class CIdListEnum : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IEnumIDList
{
public:
  BEGIN_COM_MAP(CIdListEnum)
  COM_INTERFACE_ENTRY(IEnumIDList)
  END_COM_MAP()

  static IEnumIDList *Make(std::vector<LPITEMIDLIST> items, size_t next = 0)
  {
    auto *made = new ATL::CComObjectNoLock<CIdListEnum>;
    made->m_items = std::move(items);
    made->m_next = next;
    // A fresh ATL object has a count of zero; this gives the caller the one reference it must
    // release.
    made->AddRef();
    return made;
  }
  virtual ~CIdListEnum()
  {
    for (LPITEMIDLIST item : m_items)
      ILFree(item);
  }

  STDMETHODIMP Next(ULONG celt, PITEMID_CHILD *rgelt, ULONG *pceltFetched) override
  {
    // The fetched count may be left out only when at most one item is asked for, as S_FALSE alone
    // cannot tell how many of several were filled in.
    if (!rgelt || (celt > 1 && !pceltFetched))
      return E_POINTER;
    ULONG fetched = 0;
    while (fetched < celt && m_next < m_items.size())
      rgelt[fetched++] = ILClone(m_items[m_next++]);
    if (pceltFetched)
      *pceltFetched = fetched;
    // Of three items with m_next at 2, a request for two yields one item, a count of 1 and
    // S_FALSE. A request for none is S_OK.
    return fetched == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override
  {
    const size_t left = m_items.size() - m_next;
    // Clamped to the end: with one item left, skipping five moves by one and returns S_FALSE.
    m_next += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override
  {
    m_next = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumIDList **ppenum) override
  {
    if (!ppenum)
      return E_POINTER;
    // The copy has its own lists and the current position, so the two enumerators can then move
    // and be released independently.
    std::vector<LPITEMIDLIST> copies;
    for (LPITEMIDLIST item : m_items)
      copies.push_back(ILClone(item));
    *ppenum = Make(std::move(copies), m_next);
    return S_OK;
  }

private:
  std::vector<LPITEMIDLIST> m_items;
  size_t m_next = 0;
};

// The Desktop (desktop true, no path of its own) or a directory.
class CShellFolder : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IShellFolder
{
public:
  BEGIN_COM_MAP(CShellFolder)
  COM_INTERFACE_ENTRY(IShellFolder)
  END_COM_MAP()

  // A new folder with one reference.
  static CShellFolder *Make(bool desktop, std::string path)
  {
    auto *made = new ATL::CComObjectNoLock<CShellFolder>;
    made->m_desktop = desktop;
    made->m_path = std::move(path);
    made->AddRef();
    return made;
  }
  virtual ~CShellFolder() = default;

  STDMETHODIMP ParseDisplayName(HWND, IBindCtx *, LPWSTR, ULONG *, PIDLIST_RELATIVE *ppidl, ULONG *) override
  {
    if (ppidl)
      *ppidl = nullptr;
    return E_NOTIMPL;
  }

  // Collects all items up front. The Desktop offers only folders, so asking it for non-folders
  // alone gives an empty enumerator, not an error. Directory entries come in readdir order; a
  // caller that wants them sorted uses CompareIDs.
  STDMETHODIMP EnumObjects(HWND, SHCONTF flags, IEnumIDList **ppenum) override
  {
    if (!ppenum)
      return E_POINTER;
    *ppenum = nullptr;
    std::vector<LPITEMIDLIST> items;
    if (m_desktop) {
      if (flags & SHCONTF_FOLDERS) {
        for (const std::string &entry : DesktopEntries())
          items.push_back(MakeItem(kPathItem, entry));
        for (const std::string &entry : DesktopFolderEntries())
          items.push_back(MakeItem(kPathItem, entry));
      }
    } else {
      DIR *dir = ::opendir(m_path.c_str());
      if (!dir)
        return FromErrno(errno);
      while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
          continue;
        // A leading dot marks a hidden name, the same rule by which Attributes sets SFGAO_HIDDEN.
        if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN))
          continue;
        const bool folder = IsDirectory(JoinPath(m_path, name));
        if ((folder && (flags & SHCONTF_FOLDERS)) || (!folder && (flags & SHCONTF_NONFOLDERS)))
          items.push_back(MakeItem(kNameItem, name));
      }
      ::closedir(dir);
    }
    *ppenum = CIdListEnum::Make(std::move(items));
    return S_OK;
  }

  STDMETHODIMP BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx *, REFIID riid, void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    std::string path;
    // An empty list consists of its two-byte terminator alone. It would name this folder itself,
    // so it is refused.
    if (!pidl || !ResolvePath(m_path, m_desktop, pidl, path) || ILGetSize(pidl) <= 2)
      return E_INVALIDARG;
    if (!IsDirectory(path))
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    IShellFolder *folder = CShellFolder::Make(false, path);
    const HRESULT hr = folder->QueryInterface(riid, ppv);
    // Drops the reference from Make. After a successful QueryInterface the caller's reference
    // keeps the folder alive; after a failed one this call destroys it.
    folder->Release();
    return hr;
  }

  STDMETHODIMP BindToStorage(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **ppv) override
  {
    if (ppv)
      *ppv = nullptr;
    return E_NOTIMPL;
  }

  // Walks both lists in step and lets the first differing pair decide. If one list is the
  // beginning of the other, the shorter comes first: lengths 1 and 2 give -1.
  STDMETHODIMP CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override
  {
    std::vector<ItemId> a, b;
    if (!ParseIds(pidl1, a) || !ParseIds(pidl2, b))
      return E_INVALIDARG;
    const bool canonical = (lParam & SHCIDS_CANONICALONLY) != 0;
    std::string pathA = m_path, pathB = m_path;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      // The first item under the Desktop already holds a full path, so it replaces the prefix;
      // later ones are joined to it. Both paths are extended even for equal items, because a later
      // level needs them for IsDirectory.
      const bool topLevel = m_desktop && i == 0;
      pathA = topLevel ? a[i].name : JoinPath(pathA, a[i].name);
      pathB = topLevel ? b[i].name : JoinPath(pathB, b[i].name);
      if (a[i].kind == b[i].kind && a[i].name == b[i].name)
        continue;
      // A canonical comparison only has to be consistent, so it compares the raw names and does
      // not touch the disk.
      if (canonical)
        return CompareResult(a[i].name < b[i].name ? -1 : 1);
      // Entries at positions 0 and 2 of DesktopEntries give -2, so the first sorts ahead. Paths
      // outside that list share one position and fall through to the rules below.
      if (topLevel && DesktopOrder(a[i].name) != DesktopOrder(b[i].name))
        return CompareResult(DesktopOrder(a[i].name) - DesktopOrder(b[i].name));
      // Folders before files, then by name without regard to case, then exactly.
      const bool folderA = IsDirectory(pathA), folderB = IsDirectory(pathB);
      if (folderA != folderB)
        return CompareResult(folderA ? -1 : 1);
      const int order = aur::platform::CompareNoCase(Utf8ToUtf16(a[i].name), Utf8ToUtf16(b[i].name));
      // Names differing only in case, such as "a" and "A", must not compare as equal, or two
      // separate files would look like the same item; the exact comparison separates them.
      return CompareResult(order != 0 ? order : (a[i].name < b[i].name ? -1 : 1));
    }
    return CompareResult(static_cast<int>(a.size()) - static_cast<int>(b.size()));
  }

  STDMETHODIMP CreateViewObject(HWND, REFIID, void **ppv) override
  {
    if (ppv)
      *ppv = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF *rgfInOut) override
  {
    if (!rgfInOut || (cidl && !apidl))
      return E_POINTER;
    const SFGAOF asked = *rgfInOut;
    // Starts from every bit asked for and keeps those that all items have. An item that cannot be
    // resolved or read contributes 0 and clears the whole result.
    SFGAOF common = asked;
    for (UINT i = 0; i < cidl; ++i)
      common &= Attributes(apidl[i], asked);
    *rgfInOut = common;
    return S_OK;
  }

  STDMETHODIMP GetUIObjectOf(HWND, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT *,
                             void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    std::string path;
    // Serves exactly one item, and only for the two context-menu interfaces. The menu is told
    // whether renaming is possible by the same Attributes test that GetAttributesOf uses.
    if (cidl != 1 || !apidl || !ResolvePath(m_path, m_desktop, apidl[0], path))
      return E_INVALIDARG;
    if (riid != IID_IContextMenu && riid != IID_IContextMenu2)
      return E_NOINTERFACE;
    return CreateItemMenu(path, (Attributes(apidl[0], SFGAO_CANRENAME) & SFGAO_CANRENAME) != 0, riid, ppv);
  }

  STDMETHODIMP GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name) override
  {
    if (!name)
      return E_POINTER;
    std::string path;
    std::vector<ItemId> items;
    if (!ResolvePath(m_path, m_desktop, pidl, path) || !ParseIds(pidl, items))
      return E_INVALIDARG;
    std::wstring text;
    // The full path is given only when parsing is asked for without SHGDN_INFOLDER. With both
    // flags the item gets its own name, as for display.
    if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER))
      text = Utf8ToUtf16(path);
    else if (items.empty())
      text = L"Desktop";
    else if (items.back().kind == kNameItem)
      text = Utf8ToUtf16(items.back().name);
    else
      text = DisplayNameOfPath(path);
    name->uType = STRRET_WSTR;
    // The caller takes over this string along with the STRRET and has to free it.
    name->pOleStr = AllocString(text);
    return name->pOleStr ? S_OK : E_OUTOFMEMORY;
  }

  // Renames the entry in place; an existing entry of the new name is never replaced.
  STDMETHODIMP SetNameOf(HWND, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF,
                         PITEMID_CHILD *ppidlOut) override
  {
    if (ppidlOut)
      *ppidlOut = nullptr;
    std::vector<ItemId> items;
    // Only a single entry of a real directory can be renamed. Desktop items are of kind kPathItem
    // and are refused, which matches Attributes granting SFGAO_CANRENAME to kNameItem alone.
    if (!pszName || !ParseIds(pidl, items) || items.size() != 1 || items[0].kind != kNameItem || m_desktop)
      return E_INVALIDARG;
    std::string newName;
    if (!Utf16ToUtf8(pszName, newName, true) || !IsEntryName(newName))
      return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string from = JoinPath(m_path, items[0].name);
    const std::string to = JoinPath(m_path, newName);
    // An unchanged name skips the rename: the target would then exist, RENAME_NOREPLACE would
    // report EEXIST, and the call would fail.
    if (newName != items[0].name) {
      struct stat st
      {
      };
      // lstat looks at the entry itself, so a link whose target is gone can still be renamed,
      // while a missing entry is reported by its own error.
      if (::lstat(from.c_str(), &st) != 0)
        return FromErrno(errno);
      // The kernel checks for the target and renames in one step. A separate check beforehand
      // would leave a gap in which another process could create the new name and have it
      // overwritten.
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
          return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        return FromErrno(errno);
      }
    }
    if (ppidlOut)
      *ppidlOut = MakeItem(kNameItem, newName);
    return S_OK;
  }

private:
  // Gives the position in DesktopEntries, or the length of that list for a path not in it, which
  // puts such paths after all the listed ones.
  static int DesktopOrder(const std::string &path)
  {
    const std::vector<std::string> entries = DesktopEntries();
    const auto it = std::find(entries.begin(), entries.end(), path);
    return static_cast<int>(it - entries.begin());
  }

  SFGAOF Attributes(LPCITEMIDLIST item, SFGAOF asked)
  {
    std::string path;
    std::vector<ItemId> items;
    if (!ResolvePath(m_path, m_desktop, item, path) || !ParseIds(item, items))
      return 0;
    struct stat st
    {
    };
    // Follows links, so a link to a directory counts as a folder and one with a missing target has
    // no attributes at all.
    if (::stat(path.c_str(), &st) != 0)
      return 0;
    SFGAOF result = SFGAO_FILESYSTEM;
    if (S_ISDIR(st.st_mode))
      result |= SFGAO_FOLDER;
    else
      result |= SFGAO_STREAM;
    // Checked only on request, since it means opening and reading the directory.
    if ((asked & SFGAO_HASSUBFOLDER) && S_ISDIR(st.st_mode) && HasSubfolder(path))
      result |= SFGAO_HASSUBFOLDER;
    if (::access(path.c_str(), W_OK) != 0)
      result |= SFGAO_READONLY;
    const bool entry = !items.empty() && items.back().kind == kNameItem;
    if (entry && items.back().name[0] == '.')
      result |= SFGAO_HIDDEN;
    // Desktop items are the user's fixed folders; entries of a writable folder can be renamed.
    if (entry) {
      // Renaming changes the parent directory, so it is the parent's write permission that counts,
      // not the item's. "/home/x" gives "/home"; "/x" gives an empty string, which stands for the
      // root.
      const std::string parent = path.substr(0, path.rfind('/'));
      if (::access(parent.empty() ? "/" : parent.c_str(), W_OK) == 0)
        result |= SFGAO_CANRENAME;
    }
    // Bits that were worked out but not asked for are removed here.
    return result & asked;
  }

  bool m_desktop = false;
  // Empty for the Desktop, whose items bring their own full paths.
  std::string m_path;
};

} // namespace

} // namespace aur::shell

using namespace aur::shell;

extern "C" {

// Makes a new object on each call, and the caller owns its single reference. Two results are
// therefore different pointers for the same folder.
HRESULT WINAPI SHGetDesktopFolder(IShellFolder **ppshf)
{
  if (!ppshf)
    return E_POINTER;
  *ppshf = CShellFolder::Make(true, std::string());
  return S_OK;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE *ppidl)
{
  if (!ppidl)
    return E_POINTER;
  *ppidl = nullptr;
  // The flag bits are removed first, so that the comparisons below see the bare folder number.
  csidl &= ~CSIDL_FLAG_MASK;
  if (csidl == CSIDL_DESKTOP) {
    *ppidl = static_cast<PIDLIST_ABSOLUTE>(Allocator().Alloc(2));
    if (!*ppidl)
      return E_OUTOFMEMORY;
    // Two zero bytes are the terminator alone: an empty list, which names the Desktop itself.
    std::memset(*ppidl, 0, 2);
    return S_OK;
  }
  if (csidl == CSIDL_COMPUTERSNEARME)
    return E_FAIL;
  // CSIDL_DRIVES keeps this value and so maps to the root directory; the other folders get their
  // path from SHGetFolderPathW.
  std::string path = "/";
  if (csidl != CSIDL_DRIVES) {
    WCHAR buffer[MAX_PATH];
    const HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(hr))
      return hr;
    path = Utf16ToUtf8(buffer);
  }
  *ppidl = MakeItem(kPathItem, path);
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}

BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath)
{
  std::string path;
  if (!pszPath)
    return FALSE;
  // Set before anything can fail, so the caller finds an empty string after a FALSE return.
  pszPath[0] = 0;
  if (!ResolvePath(std::string(), true, pidl, path))
    return FALSE;
  const std::wstring wide = Utf8ToUtf16(path);
  // The caller's buffer must hold MAX_PATH characters including the terminator. With 260, a path
  // of 259 characters fits and one of 260 is refused, never cut short.
  if (wide.size() >= MAX_PATH)
    return FALSE;
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, pszPath);
  return TRUE;
}

} // extern "C"
