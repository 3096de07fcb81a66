// The property tree: the window that owns the rows under an invisible root, the list pane that
// paints them and the optional description pane, and everything the rows share (fonts, pen,
// colours, divider, scroll offset, focus and the rows drawn last).
#pragma once

#include "ui/core/drag_drop.h"
#include "ui/core/window_impl.h"
#include "ui/props/prop_tree_item.h"
#include "ui/props/prop_tree_list.h"

class CAurPropertyGrid;

// Notification codes of the tree (WM_NOTIFY to its parent with an NMPROPTREE record).
enum : int
{
  PTN_INSERTITEM = -1101,
  PTN_DELETEITEM = -1102,
  PTN_ITEMCHANGED = -1105,
  PTN_SELCHANGE = -1107,
  PTN_ITEMEXPANDING = -1108,
  PTN_COLUMNCLICK = -1109,
  PTN_PROPCLICK = -1110,
};

// The tree's own style bit: send WM_NOTIFY to the parent.
constexpr DWORD PTS_NOTIFY = 0x0001;

// Hit-test codes of CPropTree::HitTest.
enum : int
{
  HTPROPNOWHERE = 1,
  HTPROPLABEL = 50,
  HTPROPCOLUMN = 51,
  HTPROPEXPAND = 52,
  HTPROPATTRIBUTE = 53,
};

struct NMPROPTREE
{
  NMHDR hdr;
  CPropTreeItem *item;
};

class CPropTree : public CAurDragDropTargetWindowImpl<CActionWindowImpl<CPropTree, CPropWindowBase>>
{
  typedef CAurDragDropTargetWindowImpl<CActionWindowImpl<CPropTree, CPropWindowBase>> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  static constexpr int kInfoHeight = 50;
  static constexpr UINT kListId = 100;
  typedef int (*EnumCallback)(CPropTree *tree, CPropTreeItem *item, LPARAM parameter);

  explicit CPropTree(CAurPropertyGrid *owner);
  ~CPropTree() override;

  bool Create(DWORD style, const RECT &rect, HWND parent, UINT id);
  void ShowInfoText(bool show);
  bool IsInfoTextShown() const { return m_showInfo; }
  void ResizeChildren(int width, int height);

  HFONT GetNormalFont() const { return m_normalFont; }
  HFONT GetBoldFont() const { return m_boldFont; }
  HPEN GetLinePen() const { return m_linePen; }
  int GetColumn() const { return m_origin.x; }
  void SetColumn(int x);
  POINT GetOrigin() const { return m_origin; }
  void SetScrollY(int y) { m_origin.y = y; }
  HWND GetListCtrl() const { return m_list.m_hWnd; }
  CPropTreeList &GetList() { return m_list; }
  CPropTreeInfo &GetInfo() { return m_info; }
  CAurPropertyGrid *GetGrid() const { return m_grid; }

  COLORREF GetCategoryBackColor() const { return m_categoryBack; }
  COLORREF GetCategoryTextColor() const { return m_categoryText; }
  COLORREF GetItemBackColor() const { return m_itemBack; }
  COLORREF GetItemTextColor() const { return m_itemText; }

  CPropTreeItem *GetRootItem() const { return m_root; }
  CPropTreeItem *GetFocusedItem() const { return m_focused; }
  CPropTreeItem *GetVisibleList() const { return m_visibleHead; }
  CPropTreeItem *GetLastVisibleItem() const { return m_visibleTail; }

  CPropTreeItem *InsertItem(CPropTreeItem *item, CPropTreeItem *parent = nullptr);
  void DeleteItem(CPropTreeItem *item);
  void DeleteAllItems();
  bool EnumItems(CPropTreeItem *start, EnumCallback callback, LPARAM parameter = 0);
  CPropTreeItem *FindItemById(UINT id);
  void SelectItems(CPropTreeItem *start, bool select);
  void UpdateMoveAllItems();
  void RefreshItems(CPropTreeItem *start = nullptr);
  void Refresh();
  // Invalidates the tree window and its panes (the list clips them out of the tree's paint).
  void InvalidatePanes();

  void SetFocusedItem(CPropTreeItem *item);
  CPropTreeItem *FocusFirst();
  CPropTreeItem *FocusLast();
  CPropTreeItem *FocusPrev();
  CPropTreeItem *FocusNext();
  void AddToVisibleList(CPropTreeItem *item);
  void ClearVisibleList();
  bool IsItemVisible(CPropTreeItem *item) const;
  void EnsureVisible(CPropTreeItem *item);
  int HitTest(POINT point);
  CPropTreeItem *FindItem(POINT point);
  bool IsFocusWithin() const;
  bool IsSingleSelection() const { return true; }

  void DisableInput(bool disable);
  bool IsInputDisabled() const { return m_inputDisabled; }
  LRESULT SendNotify(int code, CPropTreeItem *item);

  IActionHandler *GetActionHandler() override { return nullptr; }
  IMenuHandler *GetMenuHandler() override { return nullptr; }

  void OnDragEnter(CAurDragDrop *drag) override;
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;

  BEGIN_MSG_MAP(CPropTree)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_ENABLE, OnInvalidatingMessage)
  MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnInvalidatingMessage)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
  MESSAGE_HANDLER(WM_GETFONT, OnGetFont)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  // Deletes the item's subtree; answers the veto of the item itself (non-zero keeps it).
  LRESULT Delete(CPropTreeItem *item);
  // Pre-order walk from start (the root itself not visited); false when the callback stopped it.
  template <class F> bool Walk(CPropTreeItem *start, F &&visit);
  CPropTreeItem *VisibleBefore(CPropTreeItem *item) const;
  // Ends a focus move: single selection on the focused row, -1107 when it changed.
  CPropTreeItem *FinishFocusMove(CPropTreeItem *previous, CPropTreeItem *result);
  int RowHeight(CPropTreeItem *item);

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnInvalidatingMessage(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSetFont(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnGetFont(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &);

  CAurPropertyGrid *m_grid = nullptr;
  CPropTreeList m_list;
  CPropTreeInfo m_info;
  bool m_showInfo = true;
  int m_infoHeight = kInfoHeight;
  CPropTreeItem *m_root = nullptr;
  CPropTreeItem *m_visibleHead = nullptr;
  CPropTreeItem *m_visibleTail = nullptr;
  CPropTreeItem *m_focused = nullptr;
  POINT m_origin{140, 0};
  UINT m_nextId = 1;
  bool m_inputDisabled = false;
  bool m_destroying = false;
  HFONT m_normalFont = nullptr;
  HFONT m_boldFont = nullptr;
  HPEN m_linePen = nullptr;
  COLORREF m_categoryBack = 0;
  COLORREF m_categoryText = 0;
  COLORREF m_itemBack = 0;
  COLORREF m_itemText = 0;
};
