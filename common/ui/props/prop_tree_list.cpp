/*
 * Runs the scrolling window that shows the rows: it paints them through a back buffer and turns
 * mouse, wheel and keyboard input into focus moves, folding, divider drags and row activation. The
 * owner tree holds the shared state (root row, focused row, column, scroll origin and visible
 * list), and the handlers change it there and then repaint. Painting does more than show pixels:
 * it rebuilds the visible list and the rows' rectangles, so some steps force a paint before going
 * on. Notifications sent through the tree can stop an action by answering nonzero, and many inputs
 * are also raised as events on the grid.
 */
#include "ui/props/prop_tree_list.h"

#include "ui/props/prop_tree.h"
#include "ui/props/property_grid.h"

#include <algorithm>

namespace {

constexpr int kDividerCursor = 1000;

// The column-resize cursor: the module's own when it has one, else the system's east-west one.
HCURSOR DividerCursor()
{
  // Loaded once, on first use. Cursors from LoadCursorW are shared, so nothing has to destroy this
  // one.
  static HCURSOR cursor = [] {
    HCURSOR own = ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDividerCursor));
    return own ? own : ::LoadCursorW(nullptr, IDC_SIZEWE);
  }();
  return cursor;
}

} // namespace

// The object is static because ATL keeps the registration in it for later windows. CS_DBLCLKS is
// needed for OnLButtonDblClk to be reached at all; without it Windows sends a second plain button
// press.
ATL::CWndClassInfo &CPropTreeList::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurPropTreeList", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

// PaintRows takes the bitmap out of its memory context each time, so it is not selected anywhere
// when it is deleted here.
CPropTreeList::~CPropTreeList()
{
  if (m_backBuffer)
    ::DeleteObject(m_backBuffer);
}

bool CPropTreeList::Create(DWORD style, const RECT &rect, HWND parent, UINT id)
{
  RECT copy = rect;
  CAsyncWindowImpl<CPropTreeList, CPropWindowBase>::Create(parent, &copy, L"", style, 0, id);
  return ::IsWindow(m_hWnd) != FALSE;
}

// The key handlers use this test. OnLButtonDown checks the same conditions in two steps, because
// the grid's event is raised between them.
bool CPropTreeList::InputBlocked() const
{
  return !m_owner || m_owner->IsInputDisabled() || !m_owner->IsWindowEnabled();
}

// Must run after anything that changes the rows' total height or the client size.
void CPropTreeList::RecalcScrollBar()
{
  if (!m_owner)
    return;
  RECT client{};
  GetClientRect(&client);
  // The page is one more than the client height so that Windows hides the bar exactly when the
  // rows fit. With a client height of 400, a total of 400 gives page 401, no bar and a scroll
  // origin reset to 0; a total of 401 keeps the bar.
  const int page = client.bottom + 1;
  HDC dc = ::GetDC(m_hWnd);
  const int total = m_owner->GetRootItem()->GetTotalHeight(dc);
  ::ReleaseDC(m_hWnd, dc);
  if (page > total)
    m_owner->SetScrollY(0);
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE, 0, total, static_cast<UINT>(page), 0, 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
  m_owner->SetColumn(m_owner->GetColumn());
}

// Also called by the wheel handler with the line codes, where position is not used. Codes without
// a case leave y as it is and only apply the limits again.
void CPropTreeList::OnVScroll(int code, int position, HWND)
{
  SetFocus();
  if (!m_owner)
    return;
  RECT client{};
  GetClientRect(&client);
  const int page = client.bottom + 1;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  ::GetScrollInfo(m_hWnd, SB_VERT, &info);
  int y = m_owner->GetOrigin().y;
  switch (code) {
  case SB_LINEUP:
    y -= kLineStep;
    break;
  case SB_LINEDOWN:
    y += kLineStep;
    break;
  case SB_PAGEUP:
    y -= page;
    break;
  case SB_PAGEDOWN:
    y += page;
    break;
  case SB_THUMBTRACK:
    y = position;
    break;
  default:
    break;
  }
  y = std::max(y, info.nMin);
  // Stops the last page at the end of the range: with nMax 1000 and a page of 401, a y of 950
  // becomes 599.
  if (y >= info.nMax - page)
    y = info.nMax - page;
  // A range shorter than the page leaves nothing to scroll.
  y = std::max(y, 0);
  m_owner->SetScrollY(y);
  SCROLLINFO position_info{sizeof(position_info), SIF_POS, 0, 0, 0, y, 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &position_info, TRUE);
  Invalidate();
  // Open value edits move with their rows.
  m_owner->UpdateMoveAllItems();
}

// Keeps the bitmap while it covers the wanted size, so shrinking costs nothing. When either side
// is too small both are replaced: 800 by 200 asked for 400 by 300 becomes 400 by 300. Sizes of
// zero are raised to 1, and a missing bitmap is tried again on the next call.
void CPropTreeList::EnsureBackBuffer(int width, int height)
{
  if (m_bufferWidth >= width && m_bufferHeight >= height && m_backBuffer)
    return;
  m_bufferWidth = width;
  m_bufferHeight = height;
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = ::CreateBitmap(std::max(width, 1), std::max(height, 1), ::GetDeviceCaps(screen, PLANES),
                                  ::GetDeviceCaps(screen, BITSPIXEL), nullptr);
  ::ReleaseDC(nullptr, screen);
  if (m_backBuffer)
    ::DeleteObject(m_backBuffer);
  m_backBuffer = bitmap;
}

// Folding a branch can hide the focused row. Focus is then dropped rather than moved to the
// parent, and PTN_SELCHANGE goes out with no row.
void CPropTreeList::CheckVisibleFocus()
{
  CPropTreeItem *focused = m_owner ? m_owner->GetFocusedItem() : nullptr;
  if (!focused || m_owner->IsItemVisible(focused))
    return;
  focused->Select(false);
  m_owner->SetFocusedItem(nullptr);
  m_owner->SendNotify(PTN_SELCHANGE, nullptr);
  Invalidate();
}

// Needs an owner; both callers check. Every unfolded row is drawn even for a small clip, because
// the visible list is emptied first and refilled by DrawItem. Only the final copy to the target is
// limited to the clip.
void CPropTreeList::PaintRows(HDC target, const RECT &clip)
{
  RECT rc{};
  GetClientRect(&rc);
  EnsureBackBuffer(rc.right, rc.bottom);
  m_owner->ClearVisibleList();
  HDC memory = ::CreateCompatibleDC(target);
  HGDIOBJ oldBitmap = ::SelectObject(memory, m_backBuffer);
  HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(DC_BRUSH));
  ::SetDCBrushColor(memory, m_owner->GetItemBackColor());
  ::PatBlt(memory, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
  ::SelectObject(memory, oldBrush);

  ::InflateRect(&rc, -2, -2);
  HRGN region = ::CreateRectRgnIndirect(&rc);
  ::SelectClipRgn(memory, region);
  // Starts at the unscrolled top, as DrawItem subtracts the scroll offset itself. The root row is
  // a mere container here: drawing begins with its children.
  int y = 0;
  for (CPropTreeItem *row = m_owner->GetRootItem()->GetChild(); row; row = row->GetSibling())
    y += row->DrawItem(memory, rc, 0, y);
  ::SelectClipRgn(memory, nullptr);
  ::DeleteObject(region);

  ::BitBlt(target, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, memory, clip.left,
           clip.top, SRCCOPY);
  ::SelectObject(memory, oldBitmap);
  ::DeleteDC(memory);
}

LRESULT CPropTreeList::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT paint{};
  // Called even without an owner, since BeginPaint marks the area as painted; otherwise Windows
  // would keep sending WM_PAINT.
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (m_owner) {
    RECT clip{};
    ::GetClipBox(dc, &clip);
    PaintRows(dc, clip);
  }
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CPropTreeList::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  if (!m_owner)
    return 0;
  RECT client{};
  GetClientRect(&client);
  PaintRows(reinterpret_cast<HDC>(wParam), client);
  return 0;
}

LRESULT CPropTreeList::OnSize(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  EnsureBackBuffer(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  if (m_owner) {
    RecalcScrollBar();
    Invalidate();
    // Paints now, so the rows have value rectangles for the new size before they are told to move.
    UpdateWindow();
    m_owner->UpdateMoveAllItems();
  }
  return 0;
}

LRESULT CPropTreeList::OnSetCursor(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  // The low word is the hit code of the window part under the pointer; scroll bars and borders go
  // on to the default handling, which sets their own cursors.
  if (LOWORD(lParam) == HTCLIENT && m_owner) {
    POINT point{};
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    if (m_owner->HitTest(point) == HTPROPCOLUMN) {
      ::SetCursor(DividerCursor());
      return TRUE;
    }
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CPropTreeList::OnSetFocus(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Left unhandled so that the default processing still sees the focus change. wParam is the
  // window that lost the focus, and in OnKillFocus the one that gets it.
  bHandled = FALSE;
  if (!m_owner)
    return 0;
  if (!m_owner->GetFocusedItem())
    m_owner->FocusFirst();
  if (CAurPropertyGrid *grid = m_owner->GetGrid())
    grid->SetFocusEvent.Raise(CWin32HWNDArgs(grid, reinterpret_cast<HWND>(wParam)));
  Invalidate();
  return 0;
}

LRESULT CPropTreeList::OnKillFocus(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  bHandled = FALSE;
  if (!m_owner)
    return 0;
  if (CAurPropertyGrid *grid = m_owner->GetGrid())
    grid->KillFocusEvent.Raise(CWin32HWNDArgs(grid, reinterpret_cast<HWND>(wParam)));
  Invalidate();
  return 0;
}

// Inverts a strip 3 pixels wide centred on x. A second call with the same x restores the pixels,
// so each bar must be erased at the place it was drawn, which m_dragX remembers.
void CPropTreeList::DrawDividerBar(int x)
{
  RECT client{};
  GetClientRect(&client);
  HDC dc = ::GetDC(m_hWnd);
  ::PatBlt(dc, x - 1, 0, 3, client.bottom, PATINVERT);
  ::ReleaseDC(m_hWnd, dc);
}

bool CPropTreeList::ExpandingVetoed(CPropTreeItem *row)
{
  return m_owner->SendNotify(PTN_ITEMEXPANDING, row) != 0;
}

// The order matters: the paint forced by UpdateWindow rebuilds the visible list from the new fold
// state before CheckVisibleFocus asks about the focused row.
void CPropTreeList::ToggleExpand(CPropTreeItem *row, bool expand)
{
  row->Expand(expand);
  RecalcScrollBar();
  Invalidate();
  UpdateWindow();
  CheckVisibleFocus();
}

void CPropTreeList::FocusRow(CPropTreeItem *row)
{
  // Read before it is overwritten, so that PTN_SELCHANGE goes out only when the focus really moves
  // to another row.
  CPropTreeItem *old = m_owner->GetFocusedItem();
  m_owner->SelectItems(nullptr, false);
  m_owner->SetFocusedItem(row);
  row->Select(true);
  Invalidate();
  if (row != old)
    m_owner->SendNotify(PTN_SELCHANGE, row);
}

LRESULT CPropTreeList::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  if (!m_owner || m_owner->IsInputDisabled())
    return 0;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (CAurPropertyGrid *grid = m_owner->GetGrid())
    grid->LButtonDownEvent.Raise(CWin32PosArgs(grid, point, 0));
  if (!m_owner->IsWindowEnabled())
    return 0;
  SetFocus();
  const int code = m_owner->HitTest(point);
  if (code == HTPROPCOLUMN) {
    // An answer of zero lets the drag begin. The capture keeps moves and the release coming when
    // the pointer leaves the list, and the first bar is drawn at the present column.
    if (m_owner->SendNotify(PTN_COLUMNCLICK, nullptr) == 0) {
      m_dragging = true;
      SetCapture();
      m_dragX = m_owner->GetColumn();
      DrawDividerBar(m_dragX);
    }
    return 0;
  }
  CPropTreeItem *row = m_owner->FindItem(point);
  // Pressing the button folds or unfolds the row without giving it the focus.
  if (code == HTPROPEXPAND) {
    if (row && row->GetChild() && !ExpandingVetoed(row))
      ToggleExpand(row, !row->IsExpanded());
    return 0;
  }
  // A press below the rows clears selection and focus, and notifies even when no row had the
  // focus.
  if (!row) {
    m_owner->SelectItems(nullptr, false);
    m_owner->SetFocusedItem(nullptr);
    m_owner->SendNotify(PTN_SELCHANGE, nullptr);
    Invalidate();
    return 0;
  }
  FocusRow(row);
  // The read-only test comes last, so a read-only row still sends PTN_PROPCLICK but is never
  // activated. A nonzero answer also prevents the activation.
  if (code == HTPROPATTRIBUTE && !row->IsRootLevel() && m_owner->SendNotify(PTN_PROPCLICK, row) == 0 &&
      !row->IsReadOnly())
    row->Activate();
  return 0;
}

LRESULT CPropTreeList::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  const int x = GET_X_LPARAM(lParam);
  POINT point{x, GET_Y_LPARAM(lParam)};
  if (m_owner)
    if (CAurPropertyGrid *grid = m_owner->GetGrid())
      grid->LButtonUpEvent.Raise(CWin32PosArgs(grid, point, 0));
  if (!m_dragging)
    return 0;
  // Erases the bar at its last place before the column moves; a repaint in between would leave the
  // inversion drawing a bar instead of removing one.
  DrawDividerBar(m_dragX);
  m_dragging = false;
  ::ReleaseCapture();
  if (m_owner) {
    m_owner->SetColumn(x);
    m_owner->UpdateMoveAllItems();
  }
  Invalidate();
  return 0;
}

// Windows sends this in place of the second button press, so the expand button is handled here
// too: two quick clicks on it fold and unfold the row again.
LRESULT CPropTreeList::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  if (!m_owner)
    return 0;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (CAurPropertyGrid *grid = m_owner->GetGrid())
    grid->LButtonDblClkEvent.Raise(CWin32PosArgs(grid, point, 0));
  CPropTreeItem *row = m_owner->FindItem(point);
  if (!row || !row->GetChild())
    return 0;
  const int code = m_owner->HitTest(point);
  // The value cell of a property row does not fold on a double click, but a root-level row does,
  // since it has no value cell of its own.
  if (code == HTPROPCOLUMN || (code == HTPROPATTRIBUTE && !row->IsRootLevel()))
    return 0;
  if (code != HTPROPEXPAND)
    FocusRow(row);
  if (!ExpandingVetoed(row))
    ToggleExpand(row, !row->IsExpanded());
  return 0;
}

LRESULT CPropTreeList::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  if (m_dragging) {
    const int x = GET_X_LPARAM(lParam);
    // Erase at the old place, then draw at the new one; m_dragX follows last so the next move or
    // the release can erase this bar.
    DrawDividerBar(m_dragX);
    DrawDividerBar(x);
    m_dragX = x;
  }
  return 0;
}

LRESULT CPropTreeList::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  RECT client{};
  GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  ::GetScrollInfo(m_hWnd, SB_VERT, &info);
  // The upper end of the range is the rows' total height, so rows totalling 300 in a client height
  // of 400 leave nothing to scroll, and the focus is not taken either.
  if (info.nMax - info.nMin < client.bottom)
    return 1;
  SetFocus();
  // Only the sign of the wheel delta counts, so one message moves by one line step however far the
  // wheel turned.
  OnVScroll(GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP, 0, nullptr);
  return 1;
}

LRESULT CPropTreeList::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  if (InputBlocked())
    return 0;
  const UINT key = static_cast<UINT>(wParam);
  if (CAurPropertyGrid *grid = m_owner->GetGrid()) {
    CPropKeyArgs args(grid, key, 0, 1);
    // Cleared first so that only a handler which sets it can swallow the key.
    args.handled = false;
    grid->KeyDown.Raise(args);
    if (args.handled)
      return 0;
  }
  // Read after the event, because a handler may have moved the focus.
  CPropTreeItem *focused = m_owner->GetFocusedItem();
  switch (key) {
  case VK_TAB:
    // Shift as it was when this key went down, as the dialog code answer read it: a Shift
    // released before a busy thread gets here still walks backwards.
    if (::GetKeyState(VK_SHIFT) & 0x8000)
      m_owner->FocusPrev();
    else
      m_owner->FocusNext();
    Invalidate();
    break;
  case VK_RETURN:
    if (focused && !focused->IsRootLevel() && !focused->IsReadOnly())
      focused->Activate();
    break;
  case VK_HOME:
    if (m_owner->FocusFirst())
      Invalidate();
    break;
  case VK_END:
    if (m_owner->FocusLast())
      Invalidate();
    break;
  case VK_LEFT:
  case VK_RIGHT: {
    if (!focused)
      break;
    const bool expand = key == VK_RIGHT;
    // Folds or unfolds when that changes something; otherwise the key moves the focus like Up or
    // Down. Right on a folded row with children unfolds it, and a second Right goes to the next
    // row. The veto is asked first, even for rows without children, and a vetoed key moves the
    // focus too.
    if (!ExpandingVetoed(focused) && focused->GetChild() && focused->IsExpanded() != expand) {
      ToggleExpand(focused, expand);
      break;
    }
    if ((expand ? m_owner->FocusNext() : m_owner->FocusPrev()))
      Invalidate();
    break;
  }
  case VK_UP:
    if (m_owner->FocusPrev())
      Invalidate();
    break;
  case VK_DOWN:
    if (m_owner->FocusNext())
      Invalidate();
    break;
  default:
    break;
  }
  return 0;
}

LRESULT CPropTreeList::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  if (InputBlocked())
    return 0;
  if (CAurPropertyGrid *grid = m_owner->GetGrid())
    grid->KeyUp.Raise(CPropKeyArgs(grid, static_cast<uint32_t>(wParam), 0, 0));
  return 0;
}

LRESULT CPropTreeList::OnContextMenu(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  if (!m_owner || !m_owner->IsWindowEnabled())
    return 0;
  bool handled = false;
  SetFocus();
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The message carries screen coordinates, while FindItem and HitTest are given client ones, as
  // in the mouse handlers.
  ScreenToClient(&point);
  CPropTreeItem *row = m_owner->FindItem(point);
  // The event is raised only for the label of a row without children. Unless its handler sets
  // handled, the message goes on to the default processing.
  if (row && !row->GetChild() && m_owner->HitTest(point) == HTPROPLABEL) {
    if (CAurPropertyGrid *grid = m_owner->GetGrid()) {
      CPropItemArgs args(grid, row);
      args.handled = false;
      grid->ItemContextMenu.Raise(args);
      handled = args.handled;
    }
  }
  bHandled = handled ? TRUE : FALSE;
  return 0;
}

// Tells a dialog which keys the list wants. Tab walks the rows and is left to the dialog at the
// ends: on the last visible row, or on the first with Shift, so the focus can leave the list.
// Enter is claimed for activating rows, which keeps it from pressing the default button.
LRESULT CPropTreeList::OnGetDlgCode(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  constexpr LRESULT kArrowsAndChars = DLGC_WANTCHARS | DLGC_WANTARROWS;
  constexpr LRESULT kAllKeys = kArrowsAndChars | DLGC_WANTALLKEYS;
  if (!m_owner)
    return kArrowsAndChars;
  CPropTreeItem *focused = m_owner->GetFocusedItem();
  switch (wParam) {
  case VK_TAB:
    if (::GetKeyState(VK_SHIFT) & 0x8000)
      return focused == m_owner->GetVisibleList() ? kArrowsAndChars : kAllKeys;
    return focused == m_owner->GetLastVisibleItem() ? kArrowsAndChars : kAllKeys;
  case VK_RETURN:
    return kAllKeys;
  default:
    return kArrowsAndChars;
  }
}

// For thumb codes the high word holds the thumb position; OnVScroll reads it only for
// SB_THUMBTRACK.
LRESULT CPropTreeList::OnVScrollMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
  return 0;
}

// This and the three handlers below pass the drag on to the tree, which decides about it; without
// an owner the drag is ignored.
void CPropTreeList::OnDragEnter(CAurDragDrop *drag)
{
  if (m_owner)
    m_owner->OnDragEnter(drag);
}

void CPropTreeList::OnDragOver(CAurDragDrop *drag)
{
  if (m_owner)
    m_owner->OnDragOver(drag);
}

void CPropTreeList::OnDragLeave(CAurDragDrop *drag)
{
  if (m_owner)
    m_owner->OnDragLeave(drag);
}

void CPropTreeList::OnDrop(CAurDragDrop *drag)
{
  if (m_owner)
    m_owner->OnDrop(drag);
}
