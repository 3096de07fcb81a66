// The toolkit's tree control over the common-controls tree view: styles kept as boolean
// properties before the window exists, one owned 16x16 image list, sixteen events, label
// edits that handlers may veto and accept, and in-process drag and drop as origin and target.
// It paints through a back buffer by default.
#pragma once

#include "framework/tstring.h"
#include "ui/core/back_buffer.h"
#include "ui/core/drag_drop.h"
#include "ui/core/event.h"

#include <atlctrls.h>
#include <commctrl.h>

class CAurTree;

// Item, param and result mean per event what the tree's documentation of the event says; a
// non-zero result of Click and DoubleClick suppresses the control's default processing.
struct CTreeEventArgs : CEventArgs
{
  CTreeEventArgs(IAurWindow *senderWindow, HTREEITEM treeItem, LPARAM value)
      : CEventArgs(senderWindow), item(treeItem), param(value)
  {
  }

  HTREEITEM item = nullptr;
  LPARAM param = 0;
  mutable LRESULT result = 0;
};

// Raised for deletion and expansion; a handler that sets handled during ItemExpanding stops
// the expansion.
struct CTreeNotifyArgs : CEventArgs
{
  CTreeNotifyArgs(CAurTree *treeControl, NMTREEVIEWW *record);

  CAurTree *tree = nullptr;
  NMTREEVIEWW *notify = nullptr;
};

struct CTreeInfoTipArgs : CEventArgs
{
  CTreeInfoTipArgs(IAurWindow *senderWindow, HTREEITEM treeItem) : CEventArgs(senderWindow), item(treeItem) {}

  HTREEITEM item = nullptr;
  mutable tstring text;
};

// A handler that leaves a drag object starts a drag; the tree owns the object from then on.
struct CTreeBeginDragArgs : CEventArgs
{
  CTreeBeginDragArgs(IAurWindow *senderWindow, HTREEITEM treeItem) : CEventArgs(senderWindow), item(treeItem)
  {
  }

  HTREEITEM item = nullptr;
  mutable CAurDragDrop *drag = nullptr;
};

// The item is null over the empty area below the last item. The drag object is borrowed.
struct CTreeDropArgs : CEventArgs
{
  CTreeDropArgs(IAurWindow *senderWindow, HTREEITEM treeItem, CAurDragDrop *dragObject)
      : CEventArgs(senderWindow), item(treeItem), drag(dragObject)
  {
  }

  HTREEITEM item = nullptr;
  CAurDragDrop *drag = nullptr;
  mutable bool accept = false;
};

class CAurTree : public CAurDragDropWindowImpl<CAurTree, WTL::CTreeViewCtrlT<CAurWindow>>
{
  typedef CAurDragDropWindowImpl<CAurTree, WTL::CTreeViewCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurTreeView", WC_TREEVIEWW)

  enum PropertyKey : int
  {
    kKeyEditLabels = 33,
    kKeyHasButtons = 44,
    kKeyHasLines = 45,
    kKeyInfoTip = 55,
    kKeyLinesAtRoot = 61,
    kKeyShowSelAlways = 77,
    kKeySingleExpand = 80,
    kKeyTrackSelect = 102,
  };

  CAurTree();
  ~CAurTree() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void OnCreated() override;
  void OnDragEnter(CAurDragDrop *drag) override { UpdateDropTarget(drag, true); }
  void OnDragOver(CAurDragDrop *drag) override { UpdateDropTarget(drag, false); }
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;

  virtual void SetHasButtons(bool on) { SetTreeStyle(TVS_HASBUTTONS, on); }
  virtual void SetHasLines(bool on) { SetTreeStyle(TVS_HASLINES, on); }
  virtual void SetLinesAtRoot(bool on) { SetTreeStyle(TVS_LINESATROOT, on); }
  virtual void SetShowSelAlways(bool on) { SetTreeStyle(TVS_SHOWSELALWAYS, on); }
  virtual void SetSingleExpand(bool on) { SetTreeStyle(TVS_SINGLEEXPAND, on); }
  virtual void SetTrackSelect(bool on) { SetTreeStyle(TVS_TRACKSELECT, on); }
  virtual void SetEditLabels(bool on) { SetTreeStyle(TVS_EDITLABELS, on); }
  virtual void SetInfoTip(bool on) { SetTreeStyle(TVS_INFOTIP, on); }
  virtual void SetDoubleBuffered(bool on) { m_doubleBuffered = on; }
  // TRUE cancels the edit.
  virtual LRESULT OnBeginLabelEdit(NMTVDISPINFOW *info);
  // TRUE keeps the new label.
  virtual LRESULT OnEndLabelEdit(NMTVDISPINFOW *info);
  virtual void OnItemBeginDrag(CTreeBeginDragArgs &args) { BeginDragEvent.Raise(args); }
  virtual void OnItemDragOver(CTreeDropArgs &args) { DragOverEvent.Raise(args); }
  virtual void OnItemDrop(CTreeDropArgs &args) { DropEvent.Raise(args); }

  bool HasButtons() const { return HasTreeStyle(TVS_HASBUTTONS); }
  bool HasLines() const { return HasTreeStyle(TVS_HASLINES); }
  bool LinesAtRoot() const { return HasTreeStyle(TVS_LINESATROOT); }
  bool ShowSelAlways() const { return HasTreeStyle(TVS_SHOWSELALWAYS); }
  bool SingleExpand() const { return HasTreeStyle(TVS_SINGLEEXPAND); }
  bool TrackSelect() const { return HasTreeStyle(TVS_TRACKSELECT); }
  bool EditLabels() const { return HasTreeStyle(TVS_EDITLABELS); }
  bool InfoTip() const { return HasTreeStyle(TVS_INFOTIP); }
  bool IsDoubleBuffered() const { return m_doubleBuffered; }
  bool IsEditingLabel() const { return m_editingLabel; }

  LPARAM GetItemData(HTREEITEM item);
  // The whole label, however long (false only when it outgrows ten doublings of the buffer).
  bool GetItemText(HTREEITEM item, tstring &text);
  void SetItemOverlay(HTREEITEM item, int overlay);
  BOOL SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM data);
  // Children before their parents.
  void ExpandAll(HTREEITEM item);
  // Depth-first from start (or the first root item), an item before its children.
  HTREEITEM FindItemByData(LPARAM value, HTREEITEM start, bool recursive);
  void SelectItemAt(POINT point);
  int AddBitmap(UINT resourceId);
  int AddBitmap(HBITMAP bitmap);
  int AddIcon(UINT resourceId);
  int AddIcon(HICON icon);
  bool AddOverlayBitmap(UINT resourceId, int overlay);
  bool AddOverlayBitmap(HBITMAP bitmap, int overlay);
  bool AddOverlayIcon(HICON icon, int overlay);
  // The caller owns the list.
  HIMAGELIST CreateDragImage(HTREEITEM item);
  void UpdateDropTarget(CAurDragDrop *drag, bool entering);

  HIMAGELIST GetOwnImageList() const { return m_imageList; }
  HTREEITEM GetDropHighlightItem() const { return m_dropItem; }

  aur::CEvent<CTreeEventArgs> ClickEvent;
  aur::CEvent<CTreeEventArgs> DoubleClickEvent;
  aur::CEvent<CTreeEventArgs> CheckChangedEvent;
  aur::CEvent<CTreeEventArgs> CustomDrawEvent;
  aur::CEvent<CTreeEventArgs> TreeContextMenuEvent;
  aur::CEvent<CTreeEventArgs> SelectionChangedEvent;
  aur::CEvent<CTreeEventArgs> SelectionChangingEvent;
  aur::CEvent<CTreeEventArgs> BeginLabelEditEvent;
  aur::CEvent<CTreeEventArgs> EndLabelEditEvent;
  aur::CEvent<CTreeNotifyArgs> ItemDeletedEvent;
  aur::CEvent<CTreeNotifyArgs> ItemExpandingEvent;
  aur::CEvent<CTreeNotifyArgs> ItemExpandedEvent;
  aur::CEvent<CTreeInfoTipArgs> GetInfoTipEvent;
  aur::CEvent<CTreeBeginDragArgs> BeginDragEvent;
  aur::CEvent<CTreeDropArgs> DragOverEvent;
  aur::CEvent<CTreeDropArgs> DropEvent;

  BEGIN_MSG_MAP(CAurTree)
  MESSAGE_HANDLER(WM_PAINT, OnPaintMessage)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackgroundMessage)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDownMessage)
  MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRightButtonDownMessage)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenuMessage)
  MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
  CHAIN_MSG_MAP(BaseImpl)
  ALT_MSG_MAP(10)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnLabelEditGetDlgCode)
  END_MSG_MAP()

protected:
  // The image list, made on first use and handed to a live control.
  HIMAGELIST EnsureImageList();
  // Replaces the owned list by one the tree does not own (the explorer tree's system list);
  // null forgets it without destroying it.
  void SetSharedImageList(HIMAGELIST list);

  LRESULT OnPaintMessage(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnEraseBackgroundMessage(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnKeyDownMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnRightButtonDownMessage(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnContextMenuMessage(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnLabelEditGetDlgCode(UINT, WPARAM, LPARAM, BOOL &) { return DLGC_WANTALLKEYS; }

private:
  void SetTreeStyle(DWORD bit, bool on);
  bool HasTreeStyle(DWORD bit) const { return (m_style & bit) != 0; }
  LRESULT OnCustomDraw(NMTVCUSTOMDRAW *draw);
  LRESULT RaiseNotify(aur::CEvent<CTreeNotifyArgs> &event, NMTREEVIEWW *record, BOOL &bHandled);
  void OnBeginDragNotify(NMTREEVIEWW *record);
  void OnInfoTipNotify(NMTVGETINFOTIPW *tip, BOOL &bHandled);
  HTREEITEM DropCandidate(CAurDragDrop *drag, UINT &flags);
  void SetDropHighlight(CAurDragDrop *drag, HTREEITEM item);

  bool m_doubleBuffered = true;
  HIMAGELIST m_imageList = nullptr;
  bool m_ownsImageList = true;
  ATL::CContainedWindow m_labelEdit;
  bool m_editingLabel = false;
  HTREEITEM m_dropItem = nullptr;
  CBackBuffer m_backBuffer;
};
