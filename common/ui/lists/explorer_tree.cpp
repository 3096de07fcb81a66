/*
 * Shows the shell's folders as a tree that is read level by level, and keeps a file path in step
 * with the selection. Each item's data points to a record with its ID lists and parent folder,
 * from which names and icons are fetched when the tree asks for them. Expanding an item comes back
 * through OnExplorerNotify and enumerates its children; collapsing throws them away. Records are
 * freed by the deletion notices or, on destruction, beforehand. The populated flag is off while
 * the tree is built, so that passing selections do not overwrite the path still to be restored.
 */
#include "ui/lists/explorer_tree.h"

#include "framework/path.h"
#include "framework/string_resource.h"
#include "ui/controls/edit.h"
#include "ui/controls/static.h"
#include "ui/core/dialogs/msg_box.h"
#include "ui/core/panel.h"

#include <algorithm>
#include <cstring>
#include <ole2.h>
#include <shellapi.h>
#include <vector>

namespace {

constexpr UINT kInsertMask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
// Hits on the icon, the label or the state icon. The expand button, the indent and the empty space
// beside an item do not count as the item.
constexpr UINT kOnItem = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;

// Releases a COM reference when the scope ends, on early returns too. The holder must own that
// reference; null is allowed.
struct ReleaseLater
{
  IUnknown *object;
  ~ReleaseLater()
  {
    if (object)
      object->Release();
  }
};

IMalloc *ShellAllocator()
{
  IMalloc *allocator = nullptr;
  ::SHGetMalloc(&allocator);
  return allocator;
}

// ID lists are allocated and freed by the shell's allocator, so delete or free must not be used on
// them. Null is ignored.
void FreeIdList(LPITEMIDLIST list)
{
  if (list)
    ShellAllocator()->Free(list);
}

// No trailing separator except on the root, so that "/a/b/" and "/a/b" are one folder.
tstring NormalisedPath(const tstring &path)
{
  tstring text = aur::CPath(path).GetText();
  while (text.size() > 1 && text.back() == L'/')
    text.pop_back();
  return text;
}

// True when path is folder itself or lies inside it.
bool IsWithin(const tstring &path, const tstring &folder)
{
  // The root already ends in its separator, so the general test below, which looks for one right
  // after the folder's name, would refuse everything under it.
  if (folder == L"/")
    return !path.empty() && path[0] == L'/';
  // The character after the prefix must be a separator: "/a/b/c" lies in "/a/b", but "/a/bc" does
  // not, although it begins with the same text.
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == L'/');
}

// A folder name the user may give: one component.
bool IsFolderName(const tstring &name)
{
  // An embedded null is refused because the system call takes a null-terminated string and would
  // create a folder under a shortened name.
  return !name.empty() && name != L"." && name != L".." && name.find(L'/') == tstring::npos &&
         name.find(L'\0') == tstring::npos;
}

} // namespace

// --- The new-folder dialog

CMakeNewFolderDialog::CMakeNewFolderDialog(const tstring &parentPath) : m_parentPath(parentPath)
{
  GetTextResource().SetText(L"New Folder");
  SetPreferredWidth(80);
  SetPreferredHeight(5);
  auto *panel = new CAurPanel;
  panel->SetHorizontalAlignment(3);
  panel->SetHorizontalStretch(1);
  panel->SetVerticalStretch(1);
  auto *label = new CAurStatic;
  label->GetTextResource().SetText(L"Name");
  label->SetColumn(0);
  m_nameEdit = new CAurEdit;
  m_nameEdit->SetColumn(1);
  m_nameEdit->SetHorizontalAlignment(3);
  m_nameEdit->SetHorizontalStretch(1);
  panel->AddChild(label);
  panel->AddChild(m_nameEdit);
  GetContent()->AddChild(panel);
}

CMakeNewFolderDialog::~CMakeNewFolderDialog() = default;

// Creates the folder as part of the check, so true means that it exists now. Each refusal shows
// its reason and returns false.
bool CMakeNewFolderDialog::Validate()
{
  const tstring name = m_nameEdit ? m_nameEdit->GetEditText() : tstring();
  aur::CPath full(m_parentPath);
  full.Canonicalize();
  // A name, never a path: a separator, "." or ".." would create a folder elsewhere.
  if (!IsFolderName(name)) {
    aur::MsgBox(m_hWnd,
                aur::FormatString(
                    L"The name \"{0}\" is not a folder name.\nA name cannot be empty, be \".\" or \"..\", "
                    L"or contain \"/\".",
                    name)
                    .c_str(),
                L"Make New Folder", MB_ICONHAND);
    return false;
  }
  full.Combine(aur::CPath(name));
  // Looking first gives the user a more exact message when the name is taken. Creation can still
  // fail afterwards, for instance for lack of rights, and has its own message.
  if (!full.Exists()) {
    // Exactly one folder inside the parent, which must exist already.
    if (::CreateDirectoryW(full.c_str(), nullptr))
      return true;
    aur::MsgBox(m_hWnd, aur::FormatString(L"Can't create\n {0}", full.GetText()).c_str(), L"Make New Folder",
                MB_ICONHAND);
    return false;
  }
  aur::MsgBox(m_hWnd,
              aur::FormatString(
                  L"There is already a {0} with the same name as the folder name you specified.\nPlease "
                  L"specify a different name",
                  full.IsDirectory() ? L"folder" : L"file")
                  .c_str(),
              L"Make New Folder", MB_ICONHAND);
  return false;
}

// --- The tree

CAurExplorerTree::CAurExplorerTree()
{
  ::OleInitialize(nullptr);
}

CAurExplorerTree::~CAurExplorerTree()
{
  // The items' records go with the window, while the tree is whole.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  // COM objects must be released before OleUninitialize, which therefore comes last.
  if (m_shellView)
    m_shellView->Release();
  m_shellView = nullptr;
  // The system image list belongs to the shell.
  SetSharedImageList(nullptr);
  ::OleUninitialize();
}

STDMETHODIMP CAurExplorerTree::QueryInterface(REFIID riid, void **ppv)
{
  if (!ppv)
    return E_POINTER;
  // Each interface sits at its own address inside the object, so the cast must name the right
  // base. IUnknown is answered through IShellBrowser every time, since COM compares these pointers
  // to tell whether two interfaces belong to one object.
  if (riid == IID_IUnknown || riid == IID_IShellBrowser || riid == IID_IOleWindow) {
    *ppv = static_cast<IShellBrowser *>(this);
  } else if (riid == IID_ICommDlgBrowser) {
    *ppv = static_cast<ICommDlgBrowser *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP CAurExplorerTree::GetWindow(HWND *window)
{
  if (!window)
    return E_POINTER;
  *window = m_hWnd;
  return S_OK;
}

// The caller gets a reference of its own to release. Without a view it gets null and
// E_NOINTERFACE.
STDMETHODIMP CAurExplorerTree::QueryActiveShellView(IShellView **view)
{
  if (!view)
    return E_POINTER;
  *view = m_shellView;
  if (m_shellView)
    m_shellView->AddRef();
  return m_shellView ? S_OK : E_NOINTERFACE;
}

// Before the tree is populated the path is just stored, and Populate selects it later. Null counts
// as empty, and an empty path leaves the selection as it is.
void CAurExplorerTree::SetPath(const wchar_t *path)
{
  m_path = path ? path : L"";
  if (::IsWindow(m_hWnd) && IsPopulated()) {
    ::LockWindowUpdate(m_hWnd);
    SelectStoredPath();
    ::LockWindowUpdate(nullptr);
  }
}

// Reads the path from the selection first. If the selected item has no file system path, the last
// known one is returned. The pointer is good until the stored path changes.
const wchar_t *CAurExplorerTree::GetPath()
{
  if (::IsWindow(m_hWnd))
    UpdatePathFromSelection();
  return m_path.c_str();
}

// The flag is set last for a reason: FillRoot selects the Desktop, and with the flag on, that
// selection would replace the stored path before SelectStoredPath had used it. Items already
// present are not removed here, as they are in Refresh.
void CAurExplorerTree::Populate()
{
  if (!::IsWindow(m_hWnd))
    return;
  ::LockWindowUpdate(m_hWnd);
  FillRoot(true);
  SelectStoredPath();
  ::LockWindowUpdate(nullptr);
  SetFlag(kPopulatedFlag, true);
}

void CAurExplorerTree::Refresh()
{
  if (!::IsWindow(m_hWnd))
    return;
  // Deleting and refilling moves the selection several times. Listeners are kept out of it and get
  // one event at the end, even if the same folder is selected again.
  SelectionChangedEvent.SetEnabled(false);
  // Cleared before the items are deleted, so that the selection changes this causes leave the
  // stored path alone.
  SetFlag(kPopulatedFlag, false);
  ::LockWindowUpdate(m_hWnd);
  DeleteAllItems();
  // The image list was set when the tree was first populated, so it is not fetched again.
  FillRoot(false);
  SelectStoredPath();
  ::LockWindowUpdate(nullptr);
  SetFlag(kPopulatedFlag, true);
  SelectionChangedEvent.SetEnabled(true);
  SelectionChangedEvent.Raise(CTreeEventArgs(this, nullptr, 0));
}

CExplorerItemRecord *CAurExplorerTree::RecordOf(HTREEITEM item)
{
  return item ? reinterpret_cast<CExplorerItemRecord *>(GetItemData(item)) : nullptr;
}

// On success the item owns the record and its deletion frees it; when null is returned, the caller
// still owns it. Text and icons are left as callbacks, so nothing is looked up for items that are
// never shown. hasChildren draws the expand button before any child has been read.
HTREEITEM CAurExplorerTree::InsertRecord(HTREEITEM parent, CExplorerItemRecord *record, bool hasChildren)
{
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  // Callers insert in the order they have sorted, so new items go to the end.
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = kInsertMask;
  insert.item.pszText = LPSTR_TEXTCALLBACKW;
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  insert.item.cChildren = hasChildren ? 1 : 0;
  insert.item.lParam = reinterpret_cast<LPARAM>(record);
  return InsertItem(&insert);
}

void CAurExplorerTree::FillRoot(bool withImageList)
{
  ::SendMessageW(m_hWnd, TVM_SETSCROLLTIME, 100, 0);
  if (withImageList) {
    SHFILEINFOW info{};
    // With SHGFI_SYSICONINDEX the call returns the system image list itself. The icon indexes
    // given in OnGetDispInfo are positions in this list.
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(L"/", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (list)
      SetSharedImageList(list);
  }
  LPITEMIDLIST desktopList = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(m_hWnd, CSIDL_DESKTOP, &desktopList)) || !desktopList)
    return;
  IShellFolder *desktop = nullptr;
  if (FAILED(::SHGetDesktopFolder(&desktop)) || !desktop) {
    FreeIdList(desktopList);
    return;
  }
  // The Desktop has no parent folder, and one ID list serves as both its absolute and its relative
  // list. FreeRecord compares the two so as to free it once.
  auto *record = new CExplorerItemRecord{desktopList, desktopList, nullptr};
  HTREEITEM root = InsertRecord(TVI_ROOT, record, true);
  if (!root) {
    FreeIdList(desktopList);
    delete record;
  } else {
    SelectItem(root);
    // The expansion sends a notice that leads to ExpandItem, which fills in the first level. The
    // root was inserted as having children, otherwise there would be nothing to expand.
    Expand(root, TVE_EXPAND);
  }
  desktop->Release();
}

void CAurExplorerTree::ExpandItem(HTREEITEM item)
{
  CExplorerItemRecord *record = RecordOf(item);
  if (!record)
    return;
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  IShellFolder *folder = nullptr;
  // A record without a parent is the Desktop, which is obtained directly; other folders are bound
  // through their parent.
  if (!record->parent)
    ::SHGetDesktopFolder(&folder);
  else
    record->parent->BindToObject(record->relative, nullptr, IID_IShellFolder,
                                 reinterpret_cast<void **>(&folder));
  if (folder) {
    AddFolderItems(item, folder, record->absolute);
    // The records made for the children hold references of their own, so this one can go.
    folder->Release();
  }
  ::SetCursor(previous);
}

// False means that nothing could be read or the folder was empty. True does not promise new items,
// since entries that are not plain folders are left out.
bool CAurExplorerTree::AddFolderItems(HTREEITEM parent, IShellFolder *folder, LPCITEMIDLIST parentAbsolute)
{
  IEnumIDList *enumerator = nullptr;
  if (FAILED(folder->EnumObjects(m_hWnd, SHCONTF_FOLDERS, &enumerator)) || !enumerator)
    return false;
  std::vector<LPITEMIDLIST> lists;
  LPITEMIDLIST next = nullptr;
  while (enumerator->Next(1, &next, nullptr) == S_OK && next)
    lists.push_back(next);
  enumerator->Release();
  if (lists.empty())
    return false;
  // The folder's own order; equal entries keep their order.
  std::stable_sort(lists.begin(), lists.end(), [folder](LPITEMIDLIST a, LPITEMIDLIST b) {
    // The shell puts the result in the low 16 bits of the HRESULT as a signed number. Less-than
    // may arrive as 0xFFFF, which is 65535 until the cast to short makes it -1; without the cast
    // nothing would ever compare as less.
    return static_cast<short>(HRESULT_CODE(folder->CompareIDs(0, a, b))) < 0;
  });
  for (LPITEMIDLIST list : lists) {
    PCUITEMID_CHILD child[] = {list};
    // The variable works both ways: going in it names the attributes wanted, coming out it holds
    // those that apply.
    SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM;
    folder->GetAttributesOf(1, child, &attributes);
    // Folders only: an archive file is a stream, not a folder.
    if ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM)) {
      // Asked separately and just for the entries that are kept, because finding out about
      // subfolders can be slow.
      SFGAOF sub = SFGAO_HASSUBFOLDER;
      folder->GetAttributesOf(1, child, &sub);
      // Each record holds a reference to its parent folder, taken before the record is built and
      // given back by FreeRecord.
      folder->AddRef();
      auto *record = new CExplorerItemRecord{list, ConcatIdLists(parentAbsolute, list), folder};
      // From here the item owns the record and with it the ID list, so the clean-up below must be
      // skipped. If the insertion fails, the absolute list, the reference and the record are
      // undone here, and the relative list is freed by the line shared with the rejected entries.
      if (InsertRecord(parent, record, (sub & SFGAO_HASSUBFOLDER) != 0))
        continue;
      FreeIdList(record->absolute);
      folder->Release();
      delete record;
    }
    FreeIdList(list);
  }
  return true;
}

// Joins two ID lists into a new one that the caller must free; null means that there was no
// memory.
LPITEMIDLIST CAurExplorerTree::ConcatIdLists(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
  // An ID list ends in a two-byte zero that ILGetSize counts. It is dropped from the first list,
  // or the result would end there: 20 and 14 bytes make 18 + 14 = 32. The Desktop's empty list of
  // 2 bytes adds 0.
  const UINT first = a ? ::ILGetSize(a) - 2 : 0;
  const UINT second = ::ILGetSize(b);
  auto *block = static_cast<BYTE *>(ShellAllocator()->Alloc(first + std::max<UINT>(second, 2)));
  if (!block)
    return nullptr;
  // For a null second list the size is 0; the two zeroed bytes reserved for that case then end the
  // result.
  std::memset(block, 0, first + std::max<UINT>(second, 2));
  if (first)
    std::memcpy(block, a, first);
  if (second)
    std::memcpy(block + first, b, second);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

void CAurExplorerTree::OnGetDispInfo(NMTVDISPINFOW *info)
{
  CExplorerItemRecord *record = reinterpret_cast<CExplorerItemRecord *>(info->item.lParam);
  // The notice usually carries the record; if it does not, it is looked up through the item.
  if (!record)
    record = RecordOf(info->item.hItem);
  if (!record)
    return;
  UINT flags = SHGFI_PIDL;
  if (info->item.mask & TVIF_TEXT)
    flags |= SHGFI_DISPLAYNAME;
  if (info->item.mask & TVIF_IMAGE)
    flags |= SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_LINKOVERLAY;
  if (info->item.mask & TVIF_SELECTEDIMAGE)
    flags |= SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON;
  SHFILEINFOW file{};
  // One query covers whatever fields were asked for. On failure the fields stay as the tree sent
  // them.
  if (!::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(record->absolute), 0, &file, sizeof file, flags))
    return;
  // The copy is cut to the tree's buffer and ends in a null in any case.
  if ((info->item.mask & TVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
    ::lstrcpynW(info->item.pszText, file.szDisplayName, info->item.cchTextMax);
  if (info->item.mask & TVIF_IMAGE)
    info->item.iImage = file.iIcon;
  if (info->item.mask & TVIF_SELECTEDIMAGE)
    info->item.iSelectedImage = file.iIcon;
}

void CAurExplorerTree::OnItemExpanding(NMTREEVIEWW *info)
{
  if ((info->action & TVE_ACTIONMASK) == TVE_COLLAPSE) {
    // The Expand call below can raise this notice again for the same item, and the flag stops it
    // from recursing.
    if (m_collapsing)
      return;
    // The children go and are enumerated again at the next expansion.
    m_collapsing = true;
    // TVE_COLLAPSERESET deletes the children and clears the item's "expanded once" state, without
    // which a later expansion from code would send no notice and the folder would stay empty.
    Expand(info->itemNew.hItem, TVE_COLLAPSE | TVE_COLLAPSERESET);
    m_collapsing = false;
  } else if ((info->action & TVE_ACTIONMASK) == TVE_EXPAND) {
    ExpandItem(info->itemNew.hItem);
  }
}

// Frees what the record owns: its ID lists, its reference to the parent folder and itself. Null is
// accepted, which matters after FreeRecords has cleared the items' data.
void CAurExplorerTree::FreeRecord(CExplorerItemRecord *record)
{
  if (!record)
    return;
  if (record->absolute != record->relative)
    FreeIdList(record->absolute);
  FreeIdList(record->relative);
  if (record->parent)
    record->parent->Release();
  delete record;
}

void CAurExplorerTree::OnDeleteItem(NMTREEVIEWW *info)
{
  FreeRecord(reinterpret_cast<CExplorerItemRecord *>(info->itemOld.lParam));
}

// Walks the siblings and goes down into each one's children first. The data is set to 0 after
// freeing, so that a deletion notice arriving later cannot free the record twice.
void CAurExplorerTree::FreeRecords(HTREEITEM first)
{
  for (HTREEITEM item = first; item; item = GetNextSiblingItem(item)) {
    FreeRecords(GetChildItem(item));
    FreeRecord(RecordOf(item));
    SetItemData(item, 0);
  }
}

LRESULT CAurExplorerTree::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // While its parent goes too, the items' deletion notices may no longer come back to the
  // tree: the records are freed here, and the notices find none.
  FreeRecords(GetRootItem());
  // Left unhandled so that the normal destruction of the window goes on.
  bHandled = FALSE;
  return 0;
}

// False for items that exist only in the shell, such as virtual folders; path is then left
// untouched.
bool CAurExplorerTree::GetItemPath(HTREEITEM item, tstring &path)
{
  CExplorerItemRecord *record = RecordOf(item);
  if (!record)
    return false;
  // Set in advance for the Desktop, which has no parent to ask and goes straight to the path
  // lookup.
  SFGAOF attributes = SFGAO_FILESYSTEM;
  if (record->parent) {
    PCUITEMID_CHILD child[] = {record->relative};
    if (FAILED(record->parent->GetAttributesOf(1, child, &attributes)))
      attributes = 0;
  }
  wchar_t buffer[MAX_PATH] = {};
  if (!(attributes & SFGAO_FILESYSTEM) || !::SHGetPathFromIDListW(record->absolute, buffer))
    return false;
  path = buffer;
  return true;
}

// The caller must release the result. Without a selection, for the Desktop item or when binding
// fails, the Desktop folder is returned instead.
IShellFolder *CAurExplorerTree::GetSelectedFolder()
{
  IShellFolder *folder = nullptr;
  CExplorerItemRecord *record = ::IsWindow(m_hWnd) ? RecordOf(GetSelectedItem()) : nullptr;
  if (record && record->parent &&
      SUCCEEDED(record->parent->BindToObject(record->relative, nullptr, IID_IShellFolder,
                                             reinterpret_cast<void **>(&folder))) &&
      folder)
    return folder;
  ::SHGetDesktopFolder(&folder);
  return folder;
}

void CAurExplorerTree::UpdatePathFromSelection()
{
  tstring path;
  if (GetItemPath(GetSelectedItem(), path))
    m_path = path;
}

void CAurExplorerTree::SelectStoredPath()
{
  if (HTREEITEM item = SelectPath(m_path, nullptr)) {
    // Bringing a deep item into view may also scroll sideways, so the tree is moved back to its
    // left edge afterwards.
    EnsureVisible(item);
    ::SendMessageW(m_hWnd, WM_HSCROLL, SB_LEFT, 0);
  }
}

// Walks down to the path one level per call and returns the deepest item reached. A null start
// means the top of the tree. If a component is not found, the nearest folder above it stays
// selected; if nothing at the top holds the path, the selection does not change and null is
// returned.
HTREEITEM CAurExplorerTree::SelectPath(const tstring &path, HTREEITEM start)
{
  if (path.empty() || path[0] != L'/')
    return start;
  const tstring q = NormalisedPath(path);
  HTREEITEM candidates = nullptr;
  tstring startPath;
  if (start) {
    if (!GetItemPath(start, startPath))
      return start;
    // The previous call expanded this item, so its children have been read.
    candidates = GetChildItem(start);
  } else {
    HTREEITEM root = GetRootItem();
    if (!root)
      return nullptr;
    wchar_t desktop[MAX_PATH] = {};
    // The Desktop's own directory is shown by the root item, so it must be matched here and not
    // searched for among the children.
    if (::SHGetSpecialFolderPathW(m_hWnd, desktop, CSIDL_DESKTOPDIRECTORY, FALSE) &&
        q == NormalisedPath(desktop)) {
      SelectItem(root);
      return root;
    }
    candidates = GetChildItem(root);
  }
  // The Desktop's items are whole folders anywhere in the file system: the one that holds the
  // path most closely is taken. Below them each level is one more component of the path.
  HTREEITEM best = nullptr;
  tstring bestPath;
  for (HTREEITEM item = candidates; item; item = GetNextSiblingItem(item)) {
    tstring itemPath;
    if (!GetItemPath(item, itemPath))
      continue;
    if (start) {
      const size_t from = startPath == L"/" ? 1 : startPath.size() + 1;
      // With start at "/home" and the path "/home/ann/docs", from is 6 and end is 9, giving
      // "/home/ann" as the child to look for. Under "/" and the path "/usr/lib", from is 1 and end
      // is 4, giving "/usr". At the last component no separator is found and the rest of the path
      // is taken.
      const size_t end = q.find(L'/', from);
      const tstring next = startPath == L"/" ? L"/" + q.substr(1, end - 1) : q.substr(0, end);
      if (itemPath == next) {
        best = item;
        bestPath = itemPath;
        break;
      }
    } else if (IsWithin(q, itemPath) && (!best || itemPath.size() > bestPath.size())) {
      // If the Desktop shows both "/" and "/home", "/home/ann" goes to "/home", the longer match,
      // whatever their order.
      best = item;
      bestPath = itemPath;
    }
  }
  if (!best)
    return start;
  SelectItem(best);
  // Filling the next level is a side effect of expanding, and the call below searches that level.
  Expand(best, TVE_EXPAND);
  if (bestPath == q)
    return best;
  return SelectPath(q, best);
}

// The parent folder decides about renaming, so the Desktop, which has none, cannot be renamed.
bool CAurExplorerTree::CanRename(HTREEITEM item)
{
  CExplorerItemRecord *record = RecordOf(item);
  if (!record || !record->parent)
    return false;
  PCUITEMID_CHILD child[] = {record->relative};
  SFGAOF attributes = SFGAO_CANRENAME;
  return SUCCEEDED(record->parent->GetAttributesOf(1, child, &attributes)) && (attributes & SFGAO_CANRENAME);
}

LRESULT CAurExplorerTree::OnEndLabelEdit(NMTVDISPINFOW *info)
{
  CAurTree::OnEndLabelEdit(info);
  // Without text the edit was cancelled and nothing is renamed.
  if (!info || !info->item.pszText)
    return FALSE;
  HTREEITEM item = info->item.hItem;
  CExplorerItemRecord *record = RecordOf(item);
  if (!record || !record->parent)
    return FALSE;
  LPITEMIDLIST renamed = nullptr;
  // The shell renames the folder and returns a new relative ID list, since the old one describes
  // the former name.
  const HRESULT hr =
      record->parent->SetNameOf(m_hWnd, record->relative, info->item.pszText, SHGDN_INFOLDER, &renamed);
  if (FAILED(hr) || !renamed) {
    tstring path;
    GetItemPath(item, path);
    const wchar_t *reason = hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)
                                ? L"An item with that name exists already."
                            : hr == HRESULT_FROM_WIN32(ERROR_INVALID_NAME)
                                ? L"A name cannot be empty, be \".\" or \"..\", or contain \"/\"."
                                : L"The folder could not be renamed.";
    aur::MsgBox(m_hWnd, (aur::FormatString(L"Can't rename\n {0}", path) + L"\n" + reason).c_str(), L"Rename",
                MB_ICONHAND);
    return FALSE;
  }
  // The item keeps its place under the new name; what was below it is read again.
  CExplorerItemRecord *parentRecord = RecordOf(GetParentItem(item));
  // Built from the parent's absolute list, so it must be made afresh along with the relative one.
  // The reference to the parent folder stays valid, because the item has not moved.
  LPITEMIDLIST absolute = ConcatIdLists(parentRecord ? parentRecord->absolute : nullptr, renamed);
  FreeIdList(record->absolute);
  FreeIdList(record->relative);
  record->relative = renamed;
  record->absolute = absolute;
  // The records below hold absolute lists that contain the old name, so the children are deleted
  // and read again at the next expansion. The flag keeps OnItemExpanding from starting a collapse
  // of its own.
  if (GetChildItem(item) || (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) {
    m_collapsing = true;
    Expand(item, TVE_COLLAPSE | TVE_COLLAPSERESET);
    m_collapsing = false;
  }
  if (GetSelectedItem() == item)
    UpdatePathFromSelection();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

void CAurExplorerTree::OnRightClick()
{
  POINT point{};
  ::GetCursorPos(&point);
  // The menu needs the screen position and the hit test the client position, so both are kept.
  POINT client = point;
  ::ScreenToClient(m_hWnd, &client);
  UINT flags = 0;
  HTREEITEM item = HitTest(client, &flags);
  if (!item || !(flags & kOnItem))
    return;
  // Refresh deletes the items, so the item handle must not be used after it.
  if (ShowItemContextMenu(m_hWnd, item, point))
    Refresh();
}

bool CAurExplorerTree::ShowItemContextMenu(HWND window, HTREEITEM item, POINT point)
{
  CExplorerItemRecord *record = RecordOf(item);
  if (!record)
    return false;
  IShellFolder *folder = record->parent;
  // A reference is taken here because the other branch also yields one; the holder below can then
  // release in both cases.
  if (folder)
    folder->AddRef();
  else
    ::SHGetDesktopFolder(&folder);
  if (!folder)
    return false;
  ReleaseLater releaseFolder{folder};
  IContextMenu *menu = nullptr;
  PCUITEMID_CHILD child[] = {record->relative};
  if (FAILED(folder->GetUIObjectOf(window, 1, child, IID_IContextMenu, nullptr,
                                   reinterpret_cast<void **>(&menu))) ||
      !menu)
    return false;
  // Declared after the folder's holder and so released before it.
  ReleaseLater releaseMenu{menu};
  return RunContextMenu(menu, CMF_EXPLORE | (CanRename(item) ? CMF_CANRENAME : 0), window, point, nullptr,
                        item);
}

// TPM_RETURNCMD makes the call return the chosen command instead of posting it to the window; 0
// means that the menu was dismissed.
UINT CAurExplorerTree::TrackMenu(HMENU menu, POINT point, HWND window)
{
  return static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, window, nullptr));
}

int CAurExplorerTree::RunNewFolderDialog(const tstring &parentPath)
{
  CMakeNewFolderDialog dialog(parentPath);
  return dialog.DoModalOver(this);
}

void CAurExplorerTree::ExploreFolder(const tstring &path)
{
  ::ShellExecuteW(m_hWnd, L"explore", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Shows the shell's menu with a few commands of our own and carries out the choice. True asks the
// caller to read the tree again. The path is filled in for an item that is a real directory, and
// just then are the two commands offered that use it.
bool CAurExplorerTree::RunContextMenu(IContextMenu *menu, UINT flags, HWND window, POINT point,
                                      IExplorerVerbHandler *handler, HTREEITEM item)
{
  HMENU popup = ::CreatePopupMenu();
  if (!popup)
    return false;
  if (FAILED(menu->QueryContextMenu(popup, 0, kFirstShellCommand, kLastShellCommand, flags))) {
    ::DestroyMenu(popup);
    return false;
  }
  tstring path;
  const bool folder = item && GetItemPath(item, path) && aur::CPath(path).IsDirectory();
  if (folder) {
    ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(popup, MF_STRING, kNewFolderCommand, L"New Folder...");
    ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(popup, MF_STRING, kExploreCommand, L"Explore...");
  } else if (handler && handler->OffersVerb("explore")) {
    ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(popup, MF_STRING, kOpenLocationCommand, L"Open file location");
  }
  // Some shell menus draw their own entries or fill submenus late. For that they need the window's
  // menu messages, which OnMenuMessage passes on while TrackMenu is running. The pointer is
  // cleared straight afterwards, so later messages find no menu.
  menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void **>(&m_contextMenu2));
  const UINT chosen = TrackMenu(popup, point, window);
  if (m_contextMenu2) {
    m_contextMenu2->Release();
    m_contextMenu2 = nullptr;
  }
  bool refresh = false;
  if (chosen == kNewFolderCommand) {
    refresh = RunNewFolderDialog(path) == IDOK;
  } else if (chosen == kExploreCommand) {
    ExploreFolder(path);
  } else if (chosen == kOpenLocationCommand) {
    if (handler)
      handler->InvokeVerb("explore");
    refresh = true;
  } else if (chosen >= kFirstShellCommand && chosen < kLastShellCommand) {
    char verb[128] = {};
    // The shell counts its commands from the first ID it was given, so that base is taken off
    // again.
    const UINT offset = chosen - kFirstShellCommand;
    // Not every command has a verb. The buffer then stays empty, and the command is run by its
    // offset.
    menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, sizeof verb);
    if (std::strcmp(verb, "rename") == 0 && item) {
      // Renaming is done in place; the tree stays as it is until the edit ends.
      ::DestroyMenu(popup);
      ::SendMessageW(m_hWnd, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item));
      // A refresh now would delete the item whose label is being edited.
      return false;
    }
    // The handler may take over the verb; if there is none or it declines, the shell runs the
    // command.
    if (!handler || !handler->InvokeVerb(verb)) {
      CMINVOKECOMMANDINFO invoke{};
      invoke.cbSize = sizeof invoke;
      invoke.hwnd = window;
      // A small number in place of a string pointer tells the shell that this is a command offset.
      invoke.lpVerb = reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(offset));
      invoke.nShow = SW_SHOWNORMAL;
      menu->InvokeCommand(&invoke);
    }
    // Nothing tells whether the command changed any folders, so the tree is read again regardless.
    refresh = true;
  }
  ::DestroyMenu(popup);
  return refresh;
}

LRESULT CAurExplorerTree::OnMenuMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  if (!m_contextMenu2) {
    bHandled = FALSE;
    return 0;
  }
  m_contextMenu2->HandleMenuMsg(uMsg, wParam, lParam);
  return 0;
}

LRESULT CAurExplorerTree::OnExplorerNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  // Notices from other controls are passed on, since the casts below hold for the tree's own ones.
  if (!header || header->hwndFrom != m_hWnd) {
    bHandled = FALSE;
    return 0;
  }
  switch (header->code) {
  case TVN_GETDISPINFOW:
    OnGetDispInfo(reinterpret_cast<NMTVDISPINFOW *>(lParam));
    return 0;
  case TVN_ITEMEXPANDINGW:
    OnItemExpanding(reinterpret_cast<NMTREEVIEWW *>(lParam));
    return 0;
  case TVN_DELETEITEMW:
    OnDeleteItem(reinterpret_cast<NMTREEVIEWW *>(lParam));
    return 0;
  case TVN_SELCHANGEDW:
    // While the tree is being built the stored path is the target and must not be overwritten. The
    // notice is left unhandled so that the ordinary selection handling still runs.
    if (IsPopulated())
      UpdatePathFromSelection();
    bHandled = FALSE;
    return 0;
  case TVN_BEGINLABELEDITW:
    // Only entries of a writable folder are renamed; the Desktop and its folders stay.
    if (!CanRename(reinterpret_cast<NMTVDISPINFOW *>(lParam)->item.hItem))
      return TRUE;
    // Returning TRUE above cancels the edit; here it may begin, and the notice goes on to the
    // ordinary handling.
    bHandled = FALSE;
    return 0;
  case NM_RCLICK:
    OnRightClick();
    return 0;
  default:
    bHandled = FALSE;
    return 0;
  }
}
