// The list pane of the property tree: paints the rows through a back buffer, keeps the
// vertical scroll bar with the rows' height, drags the divider and turns mouse and keys into
// the tree's focus, fold and activation operations.
#pragma once

#include "ui/core/drag_drop.h"
#include "ui/core/window_impl.h"

class CPropTree;
class CPropTreeItem;

// The plain window the property tree's windows stand on: no action or menu handler of their
// own, so commands and accelerators go on to the parent window.
class CPropWindowBase : public ATL::CWindow
{
public:
  virtual ~CPropWindowBase() = default;
  virtual HWND Create(HWND) { return nullptr; }
  virtual IActionHandler *GetActionHandler() { return nullptr; }
  virtual IMenuHandler *GetMenuHandler() { return nullptr; }
};

class CPropTreeList : public CAurDragDropTargetWindowImpl<CActionWindowImpl<CPropTreeList, CPropWindowBase>>
{
  typedef CAurDragDropTargetWindowImpl<CActionWindowImpl<CPropTreeList, CPropWindowBase>> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  static constexpr int kLineStep = 21;

  CPropTreeList() = default;
  ~CPropTreeList() override;

  bool Create(DWORD style, const RECT &rect, HWND parent, UINT id);
  void SetOwner(CPropTree *owner) { m_owner = owner; }

  void RecalcScrollBar();
  void OnVScroll(int code, int position, HWND bar);
  void EnsureBackBuffer(int width, int height);
  void CheckVisibleFocus();
  SIZE GetBackBufferSize() const { return SIZE{m_bufferWidth, m_bufferHeight}; }
  bool IsDragging() const { return m_dragging; }

  void OnDragEnter(CAurDragDrop *drag) override;
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;

  BEGIN_MSG_MAP(CPropTreeList)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_VSCROLL, OnVScrollMessage)
  CHAIN_MSG_MAP(BaseImpl)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

private:
  // Paints every row into the back buffer and copies the part inside clip to the context.
  void PaintRows(HDC target, const RECT &clip);
  void DrawDividerBar(int x);
  // Folds or unfolds the row and brings the scroll bar and the focus in line.
  void ToggleExpand(CPropTreeItem *row, bool expand);
  bool ExpandingVetoed(CPropTreeItem *row);
  bool InputBlocked() const;
  // Focuses and selects the row as a click does (-1107 when the focus changed).
  void FocusRow(CPropTreeItem *row);

  LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return TRUE; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnSetFocus(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnKillFocus(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &);
  LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnVScrollMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &);

  CPropTree *m_owner = nullptr;
  HBITMAP m_backBuffer = nullptr;
  int m_bufferWidth = 0;
  int m_bufferHeight = 0;
  int m_dragX = 0;
  bool m_dragging = false;
};
