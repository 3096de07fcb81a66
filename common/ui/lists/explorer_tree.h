// A folder tree of the shell namespace: the Desktop at the root, the user's home, user folders
// and the file system below it, sub-folders enumerated on first expansion. A path is selected
// by walking the tree; the right-click menu holds the shell's commands for the folder and
// "New Folder..." and "Explore...". Folders are renamed in place from the menu's "Rename".
#pragma once

#include "framework/tstring.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/lists/tree.h"

#include <shlobj.h>

class CAurEdit;

// One per tree item, held in the item's lParam and owned by the item.
struct CExplorerItemRecord
{
  LPITEMIDLIST relative = nullptr;
  // The parent's absolute list and the relative one; the root's is the relative list itself.
  LPITEMIDLIST absolute = nullptr;
  IShellFolder *parent = nullptr;
};

// Asked for verbs of the shell's menu before the menu object carries them out.
class IExplorerVerbHandler
{
public:
  virtual bool OffersVerb(const char *verb) = 0;
  // True when the handler carried the verb out.
  virtual bool InvokeVerb(const char *verb) = 0;

protected:
  ~IExplorerVerbHandler() = default;
};

// Asks for the name of a new folder inside the parent folder and creates exactly that one
// folder. A name is one component: separators, "." and ".." are refused.
class CMakeNewFolderDialog : public CAurOkCancelDialog
{
public:
  explicit CMakeNewFolderDialog(const tstring &parentPath);
  ~CMakeNewFolderDialog() override;

  bool Validate() override;

  CAurEdit *GetNameEdit() const { return m_nameEdit; }
  const tstring &GetParentPath() const { return m_parentPath; }

private:
  tstring m_parentPath;
  CAurEdit *m_nameEdit = nullptr;
};

class CAurExplorerTree : public CAurTree, public IShellBrowser, public ICommDlgBrowser
{
public:
  static constexpr UINT kFirstShellCommand = 1;
  static constexpr UINT kLastShellCommand = 0x7FF0;
  static constexpr UINT kNewFolderCommand = kLastShellCommand;
  static constexpr UINT kExploreCommand = kLastShellCommand + 1;
  static constexpr UINT kOpenLocationCommand = kLastShellCommand + 2;

  CAurExplorerTree();
  ~CAurExplorerTree() override;

  using CAurTree::GetWindow;

  virtual void SetPath(const wchar_t *path);
  const wchar_t *GetPath();
  // Fills the tree; called by the owner once the window exists.
  void Populate();
  // Empties and refills the tree, selects the stored path again and raises SelectionChanged.
  void Refresh();
  // The caller releases the folder.
  IShellFolder *GetSelectedFolder();
  bool GetItemPath(HTREEITEM item, tstring &path);
  bool IsPopulated() const { return (GetFlags() & kPopulatedFlag) != 0; }
  // Shows the menu for the item at the screen point; true when the tree should be refilled.
  bool ShowItemContextMenu(HWND window, HTREEITEM item, POINT point);
  bool RunContextMenu(IContextMenu *menu, UINT flags, HWND window, POINT point, IExplorerVerbHandler *handler,
                      HTREEITEM item);
  HTREEITEM SelectPath(const tstring &path, HTREEITEM start);

  LRESULT OnEndLabelEdit(NMTVDISPINFOW *info) override;

  // IUnknown: the object's life is the control's.
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
  // IShellBrowser
  STDMETHODIMP GetWindow(HWND *window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenuSB(HMENU, HANDLE, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP EnableModelessSB(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAcceleratorSB(MSG *, WORD) override { return S_OK; }
  STDMETHODIMP BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewStateStream(DWORD, IStream **) override { return E_NOTIMPL; }
  STDMETHODIMP GetControlWindow(UINT, HWND *) override { return E_NOTIMPL; }
  STDMETHODIMP SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryActiveShellView(IShellView **view) override;
  STDMETHODIMP OnViewWindowActive(IShellView *) override { return E_NOTIMPL; }
  STDMETHODIMP SetToolbarItems(_TBBUTTON *, UINT, UINT) override { return E_NOTIMPL; }
  // ICommDlgBrowser
  STDMETHODIMP OnDefaultCommand(IShellView *) override { return E_NOTIMPL; }
  STDMETHODIMP OnStateChange(IShellView *, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP IncludeObject(IShellView *, PCUITEMID_CHILD) override { return S_OK; }

  BEGIN_MSG_MAP(CAurExplorerTree)
  MESSAGE_HANDLER(WM_INITMENUPOPUP, OnMenuMessage)
  MESSAGE_HANDLER(WM_MEASUREITEM, OnMenuMessage)
  MESSAGE_HANDLER(WM_DRAWITEM, OnMenuMessage)
  MESSAGE_HANDLER(OCM_NOTIFY, OnExplorerNotify)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
  CHAIN_MSG_MAP(CAurTree)
  END_MSG_MAP()

protected:
  static constexpr uint32_t kPopulatedFlag = 0x10;

  // The command chosen from the menu at the point, 0 when none; the menu stays the caller's.
  virtual UINT TrackMenu(HMENU menu, POINT point, HWND window);
  // Runs the new-folder dialog for the folder modally over the tree; its end code.
  virtual int RunNewFolderDialog(const tstring &parentPath);
  // The path is shown in the desktop's file manager.
  virtual void ExploreFolder(const tstring &path);

private:
  CExplorerItemRecord *RecordOf(HTREEITEM item);
  void FillRoot(bool withImageList);
  void ExpandItem(HTREEITEM item);
  bool AddFolderItems(HTREEITEM parent, IShellFolder *folder, LPCITEMIDLIST parentAbsolute);
  HTREEITEM InsertRecord(HTREEITEM parent, CExplorerItemRecord *record, bool hasChildren);
  static LPITEMIDLIST ConcatIdLists(LPCITEMIDLIST a, LPCITEMIDLIST b);
  void OnGetDispInfo(NMTVDISPINFOW *info);
  void OnItemExpanding(NMTREEVIEWW *info);
  void OnDeleteItem(NMTREEVIEWW *info);
  static void FreeRecord(CExplorerItemRecord *record);
  void FreeRecords(HTREEITEM first);
  void OnRightClick();
  bool CanRename(HTREEITEM item);
  void UpdatePathFromSelection();
  void SelectStoredPath();

  LRESULT OnMenuMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnExplorerNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL &bHandled);

  ULONG m_references = 1;
  IShellView *m_shellView = nullptr;
  tstring m_path;
  IContextMenu2 *m_contextMenu2 = nullptr;
  bool m_collapsing = false;
};
