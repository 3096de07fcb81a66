/*
 * Keeps the rows of a property tree in two structures: the hierarchy under m_root, and a singly
 * linked list of the rows drawn last, which hit testing and focus moves read. Inserting and
 * deleting edit the hierarchy, notify the parent window and refresh the list pane. Deleting also
 * empties the drawn list, so AddToVisibleList has to fill it again before hits or focus moves find
 * a row. Row locations ignore scrolling; m_origin holds the divider in x and the scroll offset in
 * y.
 */
#include "ui/props/prop_tree.h"

#include "ui/props/property_grid.h"

#include <algorithm>

ATL::CWndClassInfo &CPropTree::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"CAurPropTree", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

CPropTree::CPropTree(CAurPropertyGrid *owner)
    : m_grid(owner), m_root(new CPropTreeItem), m_categoryBack(::GetSysColor(COLOR_3DLIGHT)),
      m_categoryText(::GetSysColor(COLOR_3DDKSHADOW)), m_itemBack(::GetSysColor(COLOR_WINDOW)),
      m_itemText(::GetSysColor(COLOR_BTNTEXT))
{
  m_root->Expand(true);
  LOGBRUSH brush{BS_SOLID, m_categoryText, 0};
  m_linePen = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
}

CPropTree::~CPropTree()
{
  // Rows are told of their end but cannot refuse it: the tree that owns them is going.
  m_destroying = true;
  Delete(nullptr);
  if (m_normalFont)
    ::DeleteObject(m_normalFont);
  if (m_boldFont)
    ::DeleteObject(m_boldFont);
  if (m_linePen)
    ::DeleteObject(m_linePen);
  // The panes go with the window; a tree freed with its window still up takes it down first.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  delete m_root;
}

bool CPropTree::Create(DWORD style, const RECT &rect, HWND parent, UINT id)
{
  RECT copy = rect;
  CAsyncWindowImpl<CPropTree, CPropWindowBase>::Create(parent, &copy, L"", style, 0, id);
  return ::IsWindow(m_hWnd) != FALSE;
}

void CPropTree::ShowInfoText(bool show)
{
  m_showInfo = show;
  if (!::IsWindow(m_hWnd))
    return;
  RECT client{};
  GetClientRect(&client);
  ResizeChildren(client.right, client.bottom);
}

void CPropTree::ResizeChildren(int width, int height)
{
  if (m_showInfo) {
    if (::IsWindow(m_list.m_hWnd))
      m_list.MoveWindow(0, 0, width, height - m_infoHeight, TRUE);
    if (::IsWindow(m_info.m_hWnd))
      m_info.MoveWindow(0, height - m_infoHeight, width, m_infoHeight, TRUE);
  } else if (::IsWindow(m_list.m_hWnd)) {
    m_list.MoveWindow(0, 0, width, height, TRUE);
  }
}

// Without a window there is no width to clamp to, so the position is stored as given. Later it is
// kept 16 from both edges: in a client 300 wide, 5 becomes 16 and 400 becomes 284. An empty client
// applies the lower bound only.
void CPropTree::SetColumn(int x)
{
  if (!::IsWindow(m_hWnd)) {
    m_origin.x = x;
    return;
  }
  const int m = std::max(x, 16);
  RECT client{};
  GetClientRect(&client);
  if (::IsRectEmpty(&client))
    m_origin.x = m;
  else
    m_origin.x = m < client.right - 16 ? m : client.right - 16;
  InvalidatePanes();
}

// Appends the item after the last child of parent, or of the root when parent is null; the tree
// owns it from then on. Links, owner and id are set before PTN_INSERTITEM goes out, so the
// receiver can already query them.
CPropTreeItem *CPropTree::InsertItem(CPropTreeItem *item, CPropTreeItem *parent)
{
  if (!item)
    return nullptr;
  if (!parent)
    parent = m_root;
  item->SetParent(parent);
  item->SetSibling(nullptr);
  if (CPropTreeItem *last = parent->GetChild()) {
    while (last->GetSibling())
      last = last->GetSibling();
    last->SetSibling(item);
  } else {
    parent->SetChild(item);
  }
  item->SetOwner(this);
  item->SetId(m_nextId++);
  SendNotify(PTN_INSERTITEM, item);
  Refresh();
  return item;
}

// Null or the root item empties the whole tree, except for rows kept by a veto.
void CPropTree::DeleteItem(CPropTreeItem *item)
{
  Delete(item);
  Refresh();
}

void CPropTree::DeleteAllItems()
{
  Delete(nullptr);
  Refresh();
  m_nextId = 1;
}

// Asks about the row first, then deletes its children, and frees the row only when no child
// stayed. A non-zero answer keeps the row with its whole subtree, except while m_destroying is
// set. The root is neither asked about nor freed here.
LRESULT CPropTree::Delete(CPropTreeItem *item)
{
  if (item && item != m_root) {
    const LRESULT veto = SendNotify(PTN_DELETEITEM, item);
    if (veto && !m_destroying)
      return veto;
  }
  // The drawn list holds plain pointers to rows, so it is emptied before any of them is freed.
  ClearVisibleList();
  CPropTreeItem *target = item ? item : m_root;
  // A row that vetoes its own deletion keeps its parent: the parent and the rows above it
  // stay, only the rows that agreed go.
  bool kept = false;
  for (CPropTreeItem *child = target->GetChild(); child;) {
    // Read before the recursion, which may free the child.
    CPropTreeItem *next = child->GetSibling();
    kept |= Delete(child) != 0;
    child = next;
  }
  if (target == m_root)
    return 0;
  if (kept)
    return 1;
  CPropTreeItem *parent = target->GetParent();
  if (parent) {
    if (parent->GetChild() == target) {
      parent->SetChild(target->GetSibling());
    } else {
      CPropTreeItem *before = parent->GetChild();
      while (before && before->GetSibling() != target)
        before = before->GetSibling();
      if (before)
        before->SetSibling(target->GetSibling());
    }
  }
  // The focus must not point at a freed row; clearing it this way sends no PTN_SELCHANGE.
  if (m_focused == target)
    SetFocusedItem(nullptr);
  delete target;
  return 0;
}

// The visitor must not free the row it is given, since the child and sibling links are read after
// the visit. A false result unwinds every level at once.
template <class F> bool CPropTree::Walk(CPropTreeItem *start, F &&visit)
{
  if (start != m_root && !visit(start))
    return false;
  for (CPropTreeItem *child = start->GetChild(); child; child = child->GetSibling())
    if (!Walk(child, visit))
      return false;
  return true;
}

bool CPropTree::EnumItems(CPropTreeItem *start, EnumCallback callback, LPARAM parameter)
{
  if (!start || !callback)
    return false;
  return Walk(start, [&](CPropTreeItem *item) { return callback(this, item, parameter) != 0; });
}

CPropTreeItem *CPropTree::FindItemById(UINT id)
{
  CPropTreeItem *found = nullptr;
  Walk(m_root, [&](CPropTreeItem *item) {
    if (item->GetId() == id)
      found = item;
    return found == nullptr;
  });
  return found;
}

void CPropTree::SelectItems(CPropTreeItem *start, bool select)
{
  Walk(start ? start : m_root, [&](CPropTreeItem *item) {
    item->Select(select);
    return true;
  });
}

void CPropTree::UpdateMoveAllItems()
{
  Walk(m_root, [](CPropTreeItem *item) {
    item->OnMove();
    return true;
  });
}

void CPropTree::RefreshItems(CPropTreeItem *start)
{
  Walk(start ? start : m_root, [](CPropTreeItem *item) {
    item->OnRefresh();
    return true;
  });
  Refresh();
}

void CPropTree::Refresh()
{
  if (!::IsWindow(m_hWnd))
    return;
  Invalidate();
  if (::IsWindow(m_list.m_hWnd)) {
    m_list.RecalcScrollBar();
    m_list.Invalidate();
  }
}

// Moves the focus and scrolls to it; selection and PTN_SELCHANGE are left to FinishFocusMove.
void CPropTree::SetFocusedItem(CPropTreeItem *item)
{
  m_focused = item;
  if (!::IsWindow(m_hWnd))
    return;
  EnsureVisible(item);
  InvalidatePanes();
}

void CPropTree::InvalidatePanes()
{
  if (!::IsWindow(m_hWnd))
    return;
  Invalidate();
  if (::IsWindow(m_list.m_hWnd))
    ::InvalidateRect(m_list.m_hWnd, nullptr, FALSE);
  if (::IsWindow(m_info.m_hWnd))
    ::InvalidateRect(m_info.m_hWnd, nullptr, FALSE);
}

// Runs after a focus method has tried to move m_focused. The selection is rebuilt even when the
// focus stayed, but the notification needs a change from previous. A null result means there was
// nowhere to move, though m_focused may still be set.
CPropTreeItem *CPropTree::FinishFocusMove(CPropTreeItem *previous, CPropTreeItem *result)
{
  if (m_focused) {
    SelectItems(nullptr, false);
    m_focused->Select(true);
  }
  if (m_focused != previous)
    SendNotify(PTN_SELCHANGE, m_focused);
  return result;
}

CPropTreeItem *CPropTree::FocusFirst()
{
  CPropTreeItem *previous = m_focused;
  SetFocusedItem(m_visibleHead);
  return FinishFocusMove(previous, m_visibleHead);
}

CPropTreeItem *CPropTree::FocusLast()
{
  CPropTreeItem *previous = m_focused;
  if (m_visibleTail)
    SetFocusedItem(m_visibleTail);
  return FinishFocusMove(previous, m_visibleTail);
}

CPropTreeItem *CPropTree::VisibleBefore(CPropTreeItem *item) const
{
  for (CPropTreeItem *row = m_visibleHead; row; row = row->GetNextVisible())
    if (row->GetNextVisible() == item)
      return row;
  return nullptr;
}

// Without a focus the move starts at the last drawn row. From the first drawn row, or from a
// focused row that is not drawn, there is no move.
CPropTreeItem *CPropTree::FocusPrev()
{
  CPropTreeItem *previous = m_focused;
  CPropTreeItem *target = nullptr;
  if (!m_focused)
    target = m_visibleTail;
  else if (m_focused != m_visibleHead && IsItemVisible(m_focused))
    target = VisibleBefore(m_focused);
  if (target)
    SetFocusedItem(target);
  return FinishFocusMove(previous, target);
}

CPropTreeItem *CPropTree::FocusNext()
{
  CPropTreeItem *previous = m_focused;
  // The drawn check comes first because ClearVisibleList leaves the rows' own next links
  // untouched, so a row outside the list may hold a stale one.
  CPropTreeItem *target =
      m_focused ? (IsItemVisible(m_focused) ? m_focused->GetNextVisible() : nullptr) : m_visibleHead;
  if (target)
    SetFocusedItem(target);
  return FinishFocusMove(previous, target);
}

// Rows have to be added in display order and once each between two clears; adding a row again
// would cut the list at it.
void CPropTree::AddToVisibleList(CPropTreeItem *item)
{
  if (!item)
    return;
  if (!m_visibleHead)
    m_visibleHead = item;
  else
    m_visibleTail->SetNextVisible(item);
  m_visibleTail = item;
  item->SetNextVisible(nullptr);
}

void CPropTree::ClearVisibleList()
{
  m_visibleHead = nullptr;
  m_visibleTail = nullptr;
}

bool CPropTree::IsItemVisible(CPropTreeItem *item) const
{
  for (CPropTreeItem *row = m_visibleHead; item && row; row = row->GetNextVisible())
    if (row == item)
      return true;
  return false;
}

int CPropTree::RowHeight(CPropTreeItem *item)
{
  HDC dc = ::GetDC(m_list.m_hWnd);
  const int height = item->GetHeight(dc);
  ::ReleaseDC(m_list.m_hWnd, dc);
  return height;
}

void CPropTree::EnsureVisible(CPropTreeItem *item)
{
  if (!item || !::IsWindow(m_list.m_hWnd))
    return;
  if (!IsItemVisible(item)) {
    for (CPropTreeItem *parent = item->GetParent(); parent && parent != m_root; parent = parent->GetParent())
      parent->Expand(true);
    Refresh();
    UpdateWindow();
  }
  const int h = RowHeight(item);
  RECT view{};
  m_list.GetClientRect(&view);
  ::OffsetRect(&view, 0, m_origin.y);
  view.bottom -= h;
  const POINT location = item->GetLocation();
  if (location.y >= view.top && location.y <= view.bottom)
    return;
  // With scroll offset 100, a pane 200 high and rows of 20, locations from 100 to 280 already fit.
  // A row at 60 scrolls to offset 60. A row at 290 scrolls to 290 + 20 - 180 = 130, as view.bottom
  // has already lost one row height, and lands at 160 in the pane.
  const int offset = location.y < view.top ? location.y : location.y + h - (view.bottom - view.top);
  m_list.OnVScroll(SB_THUMBTRACK, offset, nullptr);
}

CPropTreeItem *CPropTree::FindItem(POINT point)
{
  // Converts from pane to unscrolled coordinates; the half-open test below gives a point on the
  // border between two rows to the lower one.
  const int y = point.y + m_origin.y;
  for (CPropTreeItem *row = m_visibleHead; row; row = row->GetNextVisible()) {
    const int top = row->GetLocation().y;
    if (top <= y && y < top + RowHeight(row))
      return row;
  }
  return nullptr;
}

// The divider band is tried before the cells beside it. With the divider at 140, x from 137 to 143
// is the column, 144 and up the attribute, and less is the expand button or the label. On
// root-level rows the band counts as button or label instead.
int CPropTree::HitTest(POINT point)
{
  CPropTreeItem *item = FindItem(point);
  if (!item)
    return HTPROPNOWHERE;
  if (!item->IsRootLevel() && point.x >= m_origin.x - 3 && point.x <= m_origin.x + 3)
    return HTPROPCOLUMN;
  if (point.x > m_origin.x + 3)
    return HTPROPATTRIBUTE;
  if (item->HitExpandButton(POINT{point.x, point.y + m_origin.y}))
    return HTPROPEXPAND;
  return HTPROPLABEL;
}

bool CPropTree::IsFocusWithin() const
{
  if (!::IsWindow(m_hWnd))
    return false;
  HWND focus = ::GetFocus();
  return focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

void CPropTree::DisableInput(bool disable)
{
  m_inputDisabled = disable;
  if (!::IsWindow(m_hWnd))
    return;
  if (HWND parent = ::GetParent(m_hWnd))
    ::EnableWindow(parent, disable ? FALSE : TRUE);
}

// Returns the parent's answer, or 0 when nothing was sent, which Delete reads as consent. The
// grid's SelectionChanged is raised before the style check, so it does not depend on PTS_NOTIFY.
// Codes outside the switch are dropped.
LRESULT CPropTree::SendNotify(int code, CPropTreeItem *item)
{
  if (!::IsWindow(m_hWnd))
    return 0;
  if (code == PTN_SELCHANGE && m_grid)
    m_grid->SelectionChanged.Raise(CEventArgs(m_grid));
  if (!(::GetWindowLongW(m_hWnd, GWL_STYLE) & PTS_NOTIFY))
    return 0;
  switch (code) {
  case -1112:
  case PTN_PROPCLICK:
  case PTN_COLUMNCLICK:
  case PTN_ITEMEXPANDING:
  case PTN_SELCHANGE:
  case -1106:
  case PTN_ITEMCHANGED:
  case -1103:
  case PTN_DELETEITEM:
  case PTN_INSERTITEM:
    break;
  default:
    return 0;
  }
  NMPROPTREE record{};
  record.hdr.hwndFrom = m_hWnd;
  record.hdr.idFrom = static_cast<UINT_PTR>(::GetWindowLongPtrW(m_hWnd, GWLP_ID));
  record.hdr.code = static_cast<UINT>(code);
  record.item = item;
  return ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

// Drag calls go on to the grid; a tree without one ignores them.
void CPropTree::OnDragEnter(CAurDragDrop *drag)
{
  if (m_grid)
    m_grid->OnDragEnter(drag);
}

void CPropTree::OnDragOver(CAurDragDrop *drag)
{
  if (m_grid)
    m_grid->OnDragOver(drag);
}

void CPropTree::OnDragLeave(CAurDragDrop *drag)
{
  if (m_grid)
    m_grid->OnDragLeave(drag);
}

void CPropTree::OnDrop(CAurDragDrop *drag)
{
  if (m_grid)
    m_grid->OnDrop(drag);
}

LRESULT CPropTree::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
  RECT rc{};
  GetClientRect(&rc);
  if (m_origin.x == 0)
    m_origin.x = rc.right / 2;
  // -1 from WM_CREATE makes Windows destroy the window, so Create reports false.
  if (!m_list.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL, rc, m_hWnd,
                     kListId))
    return -1;
  m_list.SetOwner(this);
  if (!m_showInfo)
    return 0;
  if (!m_info.Create(m_hWnd, &rc, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0))
    return -1;
  m_info.SetOwner(this);
  return 0;
}

LRESULT CPropTree::OnSize(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  ResizeChildren(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return 0;
}

LRESULT CPropTree::OnInvalidatingMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // The panes read the enabled state at paint time.
  InvalidatePanes();
  bHandled = FALSE;
  return 0;
}

LRESULT CPropTree::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &)
{
  if (::IsWindow(m_list.m_hWnd))
    m_list.SetFocus();
  return 0;
}

// The tree makes its own normal and bold copies, so the caller keeps its font. When wParam is no
// readable font, the zeroed LOGFONTW leaves the choice to the system's defaults.
LRESULT CPropTree::OnSetFont(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  LOGFONTW font{};
  if (!::GetObjectW(reinterpret_cast<HFONT>(wParam), sizeof(font), &font))
    font = LOGFONTW{};
  if (m_normalFont)
    ::DeleteObject(m_normalFont);
  m_normalFont = ::CreateFontIndirectW(&font);
  font.lfWeight = FW_BOLD;
  if (m_boldFont)
    ::DeleteObject(m_boldFont);
  m_boldFont = ::CreateFontIndirectW(&font);
  Refresh();
  return 0;
}

LRESULT CPropTree::OnGetFont(UINT, WPARAM, LPARAM, BOOL &)
{
  return reinterpret_cast<LRESULT>(m_normalFont);
}

// Printing the tree prints its panes at their places.
LRESULT CPropTree::OnPrintClient(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  for (HWND pane : {m_list.m_hWnd, m_info.m_hWnd}) {
    if (!::IsWindow(pane) || !::IsWindowVisible(pane))
      continue;
    RECT place{};
    ::GetWindowRect(pane, &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&place), 2);
    // Each pane paints from its own 0,0, so the viewport is shifted to the pane's place and put
    // back before the next one.
    POINT old{};
    ::OffsetViewportOrgEx(dc, place.left, place.top, &old);
    ::SendMessageW(pane, WM_PRINTCLIENT, wParam, lParam);
    ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
  }
  return 0;
}
