/*
 * Draws a tree with columns by laying a header control over a tree control and painting each row's
 * cells itself. The tree keeps the hierarchy, while m_cells holds a list of cells per item, one
 * per header column, kept in step by hooks on the insert and delete messages of both controls.
 * Scrolling sideways belongs to the outer window: m_offset, zero or negative, shifts the header,
 * the painting and the hit tests together. Header changes and resizing lead through Layout to
 * LayoutColumns, which refreshes the column rectangles that DrawItemCells needs. Painting runs
 * from OnTreePaint through the custom-draw stages, which pass the row's state along in members.
 */
#include "ui/lists/header_tree_list.h"

#include <algorithm>

namespace {

// Pixels moved by one click on an arrow of the horizontal scroll bar.
constexpr int kLineStep = 6;
// Added to whatever format a cell asks for, so a cell can choose its alignment but stays on one
// line, centred vertically and cut with an ellipsis.
constexpr UINT kCellTextFormat = DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS;

// A colour of -1, which is 0xFFFFFFFF, means "none given" and is replaced by the system colour.
COLORREF OrDefault(COLORREF colour, int systemColour)
{
  return colour == static_cast<COLORREF>(-1) ? ::GetSysColor(systemColour) : colour;
}

} // namespace

// TVS_NOHSCROLL stops the tree from scrolling sideways on its own, which would put its rows out of
// line with the header; the outer window scrolls instead. The tree's own double buffering is off
// because OnTreePaint draws through m_treeBuffer.
CAurTreeListView::CAurTreeListView() : m_tree(new CAurTree), m_treeHook(this, 1), m_headerHook(this, 2)
{
  m_tree->SetClientEdge(false);
  m_tree->SetStyle(m_tree->GetStyle() | TVS_NOHSCROLL | TVS_FULLROWSELECT);
  m_tree->SetDoubleBuffered(false);
}

CAurTreeListView::~CAurTreeListView()
{
  // The window goes first, while m_tree still exists, because OnDestroy empties and destroys the
  // tree through it. The header font is deleted last, once the header that uses it is gone.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  delete m_tree;
  m_tree = nullptr;
  if (m_headerFont)
    ::DeleteObject(m_headerFont);
}

CAurTreeListView::Cell CAurTreeListView::NewCell()
{
  return Cell{};
}

int CAurTreeListView::GetColumnCount() const
{
  return ::IsWindow(m_header) ? static_cast<int>(::SendMessageW(m_header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

DWORD CAurTreeListView::SetOptions(DWORD options)
{
  const DWORD old = m_options;
  m_options = options;
  InvalidateAll();
  return old;
}

int CAurTreeListView::InsertColumn(int index, const HDITEMW &column)
{
  if (!::IsWindow(m_header))
    return -1;
  // No cells are added here. The message passes through the header hook, where OnHeaderInsertItem
  // gives each row its new cell, so a column inserted by a direct message is covered too. Removing
  // a column works the same way through OnHeaderDeleteItem.
  return static_cast<int>(::SendMessageW(m_header, HDM_INSERTITEMW, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(&column)));
}

int CAurTreeListView::InsertColumn(int index, const wchar_t *text, int width)
{
  HDITEMW column{};
  column.mask = HDI_WIDTH | HDI_TEXT;
  column.cxy = width;
  column.pszText = const_cast<wchar_t *>(text ? text : L"");
  return InsertColumn(index, column);
}

BOOL CAurTreeListView::DeleteColumn(int index)
{
  if (!::IsWindow(m_header))
    return FALSE;
  return static_cast<BOOL>(::SendMessageW(m_header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0));
}

int CAurTreeListView::GetColumnWidth(int index)
{
  HDITEMW column{};
  column.mask = HDI_WIDTH;
  // A width of -1 tells a missing header or column from a column that is really 0 wide.
  if (!::IsWindow(m_header) ||
      !::SendMessageW(m_header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)))
    return -1;
  return column.cxy;
}

// Returns null for an unknown item or a column outside the row's list, which is how the accessors
// below reject bad arguments. The pointer leads into the row's vector, so it must not be kept
// across inserting or deleting a column or removing the item.
CAurTreeListView::Cell *CAurTreeListView::FindCell(HTREEITEM item, int column)
{
  const auto found = m_cells.find(item);
  if (found == m_cells.end() || column < 0 || static_cast<size_t>(column) >= found->second.size())
    return nullptr;
  return &found->second[static_cast<size_t>(column)];
}

// Stores the fields named by the request's mask in the cell and, for column 0, gathers the same
// changes for the tree control. Fields outside the mask keep their values.
BOOL CAurTreeListView::SetItem(HTREEITEM item, const CTreeListCell &request)
{
  Cell *cell = FindCell(item, request.column);
  if (!cell)
    return FALSE;
  // Only column 0 exists in the tree control as well; the other columns live in m_cells alone.
  const bool first = request.column == 0 && m_tree && ::IsWindow(m_tree->m_hWnd);
  TVITEMW treeItem{};
  treeItem.hItem = item;
  if (request.mask & CTreeListCell::kText) {
    cell->text = request.text ? request.text : L"";
    treeItem.mask |= TVIF_TEXT;
    // Points at the cell's own copy, so a null text in the request reaches the tree as an empty
    // string.
    treeItem.pszText = const_cast<LPWSTR>(cell->text.c_str());
  }
  if (request.mask & CTreeListCell::kImage) {
    cell->fields.image = request.image;
    treeItem.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    treeItem.iImage = treeItem.iSelectedImage = request.image;
  }
  if (request.mask & CTreeListCell::kParam) {
    cell->fields.param = request.param;
    treeItem.mask |= TVIF_PARAM;
    treeItem.lParam = request.param;
  }
  if (request.mask & CTreeListCell::kFormat)
    cell->fields.format = request.format;
  if (request.mask & CTreeListCell::kState) {
    // Changes only the bits in stateMask. With an old state of 5, a mask of 3 and a new state of
    // 2, bit 4 survives and the result is 6.
    cell->fields.state = (cell->fields.state & ~request.stateMask) | (request.state & request.stateMask);
    treeItem.mask |= TVIF_STATE;
    treeItem.state = request.state;
    treeItem.stateMask = request.stateMask;
  }
  if (request.mask & CTreeListCell::kColours) {
    cell->fields.textColour = request.textColour;
    cell->fields.backgroundColour = request.backgroundColour;
  }
  // Records which fields have been set so far; DrawItemCells skips the image, text, format or font
  // style of a cell whose bit is missing.
  cell->fields.mask |=
      request.mask & (CTreeListCell::kText | CTreeListCell::kImage | CTreeListCell::kParam |
                      CTreeListCell::kState | CTreeListCell::kFormat | CTreeListCell::kColours);
  // The tree needs the first column's text too, because GetItemRect measures it for painting and
  // for AutoSizeFirstColumn.
  if (first && treeItem.mask)
    m_tree->SetItem(&treeItem);
  return TRUE;
}

// Answers from the stored cell without asking the tree control. Only the fields named in the mask
// are written to the request, and the state is limited to the bits in stateMask.
BOOL CAurTreeListView::GetItem(HTREEITEM item, CTreeListCell &request)
{
  Cell *cell = FindCell(item, request.column);
  if (!cell)
    return FALSE;
  // The size counts characters including the terminator: "Folder" read into a buffer of 4 gives
  // "Fol".
  if ((request.mask & CTreeListCell::kText) && request.text && request.textSize > 0)
    ::lstrcpynW(request.text, cell->text.c_str(), request.textSize);
  if (request.mask & CTreeListCell::kImage)
    request.image = cell->fields.image;
  if (request.mask & CTreeListCell::kFormat)
    request.format = cell->fields.format;
  if (request.mask & CTreeListCell::kState)
    request.state = cell->fields.state & request.stateMask;
  if (request.mask & CTreeListCell::kColours) {
    request.textColour = cell->fields.textColour;
    request.backgroundColour = cell->fields.backgroundColour;
  }
  if (request.mask & CTreeListCell::kParam)
    request.param = cell->fields.param;
  return TRUE;
}

BOOL CAurTreeListView::SetItemText(HTREEITEM item, int column, const wchar_t *text)
{
  CTreeListCell request;
  request.mask = CTreeListCell::kText;
  request.column = column;
  request.text = const_cast<LPWSTR>(text);
  return SetItem(item, request);
}

BOOL CAurTreeListView::GetItemText(HTREEITEM item, int column, wchar_t *buffer, int size)
{
  Cell *cell = FindCell(item, column);
  if (!cell)
    return FALSE;
  if (buffer && size > 0)
    ::lstrcpynW(buffer, cell->text.c_str(), size);
  return TRUE;
}

// Returns -1 for a missing cell and then leaves the background untouched. The same value in a
// stored colour marks it as unset for OnItemPrePaint.
COLORREF CAurTreeListView::GetItemColors(HTREEITEM item, int column, COLORREF *background)
{
  Cell *cell = FindCell(item, column);
  if (!cell)
    return static_cast<COLORREF>(-1);
  if (background)
    *background = cell->fields.backgroundColour;
  return cell->fields.textColour;
}

BOOL CAurTreeListView::SetItemColors(HTREEITEM item, int column, COLORREF text, COLORREF background)
{
  Cell *cell = FindCell(item, column);
  if (!cell)
    return FALSE;
  // Only the cell changes; nothing is invalidated, so the colours show at the next paint.
  cell->fields.textColour = text;
  cell->fields.backgroundColour = background;
  cell->fields.mask |= CTreeListCell::kColours;
  return TRUE;
}

UINT CAurTreeListView::GetItemState(HTREEITEM item, int column, UINT mask)
{
  Cell *cell = FindCell(item, column);
  return cell ? (cell->fields.state & mask) : 0;
}

// Merges the masked bits into the cell alone. Unlike SetItem, it does not pass the state of column
// 0 on to the tree control.
BOOL CAurTreeListView::SetItemState(HTREEITEM item, int column, UINT state, UINT mask)
{
  Cell *cell = FindCell(item, column);
  if (!cell)
    return FALSE;
  cell->fields.state = (cell->fields.state & ~mask) | (state & mask);
  cell->fields.mask |= CTreeListCell::kState;
  return TRUE;
}

void CAurTreeListView::DeleteAllItems()
{
  // The tree is emptied first; its delete notifications erase cells one by one in OnNotify, and
  // the clear afterwards also covers the case where there is no tree window.
  if (m_tree && ::IsWindow(m_tree->m_hWnd))
    m_tree->DeleteAllItems();
  m_cells.clear();
}

void CAurTreeListView::SetRedraw(bool redraw)
{
  for (HWND window : {m_hWnd, m_tree ? m_tree->m_hWnd : nullptr, m_header})
    if (::IsWindow(window))
      ::SendMessageW(window, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
}

void CAurTreeListView::InvalidateAll()
{
  for (HWND window : {m_hWnd, m_tree ? m_tree->m_hWnd : nullptr, m_header})
    if (::IsWindow(window))
      ::InvalidateRect(window, nullptr, TRUE);
}

void CAurTreeListView::RefreshAll()
{
  InvalidateAll();
}

void CAurTreeListView::UpdateHeaderFont()
{
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  // If the metrics or the new font cannot be had, the header keeps the font it already has.
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    return;
  HFONT font = ::CreateFontIndirectW(&metrics.lfMenuFont);
  if (!font)
    return;
  if (m_headerFont)
    ::DeleteObject(m_headerFont);
  m_headerFont = font;
  if (::IsWindow(m_header))
    ::SendMessageW(m_header, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Widens column 0 to the right edge of the longest item text and never narrows it. With a column
// of 120, a text ending at 150 makes it 150, while one ending at 90 changes nothing. Measuring
// starts at the first visible row and runs down through the expanded items.
void CAurTreeListView::AutoSizeFirstColumn()
{
  if (GetColumnCount() < 1 || !m_tree || !::IsWindow(m_tree->m_hWnd))
    return;
  int widest = 0;
  for (HTREEITEM item = m_tree->GetFirstVisibleItem(); item; item = m_tree->GetNextVisibleItem(item)) {
    RECT text{};
    if (m_tree->GetItemRect(item, &text, TRUE))
      widest = std::max<int>(widest, text.right);
  }
  HDITEMW column{};
  column.mask = HDI_WIDTH;
  // Setting the width makes the header send HDN_ITEMCHANGEDW, which leads back here. The second
  // pass finds the column wide enough and stops, so this comparison is what ends the recursion.
  if (!::SendMessageW(m_header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&column)) || widest <= column.cxy)
    return;
  column.cxy = widest;
  ::SendMessageW(m_header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&column));
}

// Rebuilds m_columns and m_totalWidth from the header, then shows or hides the horizontal scroll
// bar and sets m_offset to match. Without a header or window the list stays empty and the width 0.
void CAurTreeListView::LayoutColumns()
{
  m_columns.clear();
  m_totalWidth = 0;
  if (!::IsWindow(m_header) || !::IsWindow(m_hWnd))
    return;
  const int count = GetColumnCount();
  for (int i = 0; i < count; ++i) {
    RECT rect{};
    ::SendMessageW(m_header, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect));
    m_columns.push_back(rect);
    m_totalWidth += rect.right - rect.left;
  }
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  int available = client.right;
  // A vertical scroll bar in the tree takes room from the columns. In a client area 400 wide with
  // a bar of 17, columns totalling 390 do not fit in 383 and need scrolling.
  if (m_tree && ::IsWindow(m_tree->m_hWnd) && (::GetWindowLongW(m_tree->m_hWnd, GWL_STYLE) & WS_VSCROLL))
    available -= ::GetSystemMetrics(SM_CXVSCROLL);
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  if (m_totalWidth <= available) {
    ::SetScrollPos(m_hWnd, SB_HORZ, 0, TRUE);
    // The style is changed only when it differs, so an unchanged layout does not force a new
    // frame. SWP_FRAMECHANGED is needed for Windows to take up a scroll bar style set this way.
    if (style & WS_HSCROLL) {
      ::SetWindowLongW(m_hWnd, GWL_STYLE, style & ~WS_HSCROLL);
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_offset = 0;
    InvalidateAll();
    return;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  ::GetScrollInfo(m_hWnd, SB_HORZ, &info);
  // The current position is kept so that resizing a column does not jump the view back to the
  // left.
  const int position = info.nPos;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = m_totalWidth;
  info.nPage = static_cast<UINT>(client.right);
  info.nPos = position;
  if (!(style & WS_HSCROLL)) {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, style | WS_HSCROLL);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
  // Read back rather than taken from info, because SetScrollInfo limits the position to the new
  // range. A position of 120 gives an offset of -120.
  m_offset = -::GetScrollPos(m_hWnd, SB_HORZ);
  RECT header{};
  ::GetWindowRect(m_header, &header);
  ::GetClientRect(m_hWnd, &client);
  ::SetWindowPos(m_header, nullptr, 0, 0, std::max<int>(m_totalWidth, client.right),
                 header.bottom - header.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places the header and the tree in the client area, then lets LayoutColumns settle the scroll
// bar. That call comes last because HDM_LAYOUT makes the header only as wide as the client area,
// and LayoutColumns widens it when the columns need more.
void CAurTreeListView::Layout()
{
  if (!::IsWindow(m_hWnd) || !m_tree || !::IsWindow(m_tree->m_hWnd))
    return;
  m_offset = (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_HSCROLL) ? -::GetScrollPos(m_hWnd, SB_HORZ) : 0;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (::IsWindow(m_header) && (::GetWindowLongW(m_header, GWL_STYLE) & WS_VISIBLE)) {
    RECT rest = client;
    WINDOWPOS position{};
    // The header fills in its own place in position and cuts its height off the top of rest, which
    // leaves the tree's area.
    HDLAYOUT layout{&rest, &position};
    ::SendMessageW(m_header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    ::SetWindowPos(m_tree->m_hWnd, nullptr, rest.left, rest.top, rest.right - rest.left,
                   rest.bottom - rest.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_header, HWND_TOP, position.x + m_offset, position.y, position.cx, position.cy,
                   SWP_NOACTIVATE);
  } else {
    ::SetWindowPos(m_tree->m_hWnd, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LayoutColumns();
  if (::IsWindow(m_header))
    ::InvalidateRect(m_header, nullptr, TRUE);
  ::InvalidateRect(m_tree->m_hWnd, nullptr, TRUE);
}

// Creates both child windows at first without a useful size; Layout places them. The hooks must be
// attached before columns or items are inserted, since the cells are created in the hooked
// messages.
LRESULT CAurTreeListView::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
  m_header = ::CreateWindowExW(0, WC_HEADERW, L"AurTreeListViewHeader", m_headerStyle, 0, 0, 0, 0, m_hWnd,
                               nullptr, nullptr, nullptr);
  if (m_header)
    ::SendMessageW(m_header, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), FALSE);
  if (m_tree) {
    m_tree->SetVisible(true);
    m_tree->Create(m_hWnd);
    if (::IsWindow(m_tree->m_hWnd))
      m_treeHook.SubclassWindow(m_tree->m_hWnd);
  }
  if (m_header)
    m_headerHook.SubclassWindow(m_header);
  return 0;
}

// Takes the children down in order: items, hooks, then windows. The message is left unhandled so
// that further processing of WM_DESTROY still takes place.
LRESULT CAurTreeListView::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  if (m_tree && ::IsWindow(m_tree->m_hWnd)) {
    // Deleting the items can move the selection, so the event is silenced to keep handlers from
    // being called during teardown, and its earlier setting is put back.
    const bool enabled = m_tree->SelectionChangedEvent.IsEnabled();
    m_tree->SelectionChangedEvent.SetEnabled(false);
    m_tree->DeleteAllItems();
    m_tree->SelectionChangedEvent.SetEnabled(enabled);
  }
  m_cells.clear();
  if (m_headerHook.m_hWnd)
    m_headerHook.UnsubclassWindow(TRUE);
  if (m_treeHook.m_hWnd)
    m_treeHook.UnsubclassWindow(TRUE);
  if (m_tree)
    m_tree->DestroyWindow();
  if (::IsWindow(m_header))
    ::DestroyWindow(m_header);
  m_header = nullptr;
  bHandled = FALSE;
  return 0;
}

LRESULT CAurTreeListView::OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  Layout();
  bHandled = FALSE;
  return 0;
}

LRESULT CAurTreeListView::OnHorizontalScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // A non-zero lParam comes from a scroll bar control rather than from the window's own bar, and
  // is left to others.
  if (lParam != 0 || !::IsWindow(m_header)) {
    bHandled = FALSE;
    return 0;
  }
  RECT client{}, header{};
  ::GetClientRect(m_hWnd, &client);
  ::GetClientRect(m_header, &header);
  // LayoutColumns made the header as wide as all the columns, so with a header of 600 and a client
  // area of 400 the furthest position is 200.
  const int maximum = std::max<int>(0, header.right - client.right);
  const int p = ::GetScrollPos(m_hWnd, SB_HORZ);
  int position = p;
  switch (LOWORD(wParam)) {
  case SB_LINELEFT:
    position = std::max(p - kLineStep, 0);
    break;
  case SB_LINERIGHT:
    position = std::min(p + kLineStep, maximum);
    break;
  case SB_PAGELEFT:
    position = std::max<int>(p - client.right, 0);
    break;
  case SB_PAGERIGHT:
    position = std::min<int>(p + client.right, maximum);
    break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK:
    position = std::min<int>(static_cast<short>(HIWORD(wParam)), maximum);
    break;
  case SB_LEFT:
    position = 0;
    break;
  case SB_RIGHT:
    position = maximum;
    break;
  default:
    // Other codes, such as the end of a scroll, keep the current position.
    break;
  }
  ::SetScrollPos(m_hWnd, SB_HORZ, position, TRUE);
  const int old = m_offset;
  // The rows move by the difference: going from position 50 to 56 changes the offset from -50 to
  // -56 and shifts them 6 pixels left. The header window is then moved by the same offset to stay
  // above its columns.
  m_offset = -position;
  if (m_tree && ::IsWindow(m_tree->m_hWnd)) {
    ::ScrollWindowEx(m_tree->m_hWnd, m_offset - old, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    ::InvalidateRect(m_tree->m_hWnd, nullptr, TRUE);
  }
  ::SetWindowPos(m_header, nullptr, m_offset, 0, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT CAurTreeListView::OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &)
{
  // The outer window never keeps the focus for itself while there is a tree; OnTreeButtonDown
  // relies on this when it focuses the outer window.
  if (m_tree && ::IsWindow(m_tree->m_hWnd))
    ::SetFocus(m_tree->m_hWnd);
  return 0;
}

LRESULT CAurTreeListView::OnSettingChange(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  UpdateHeaderFont();
  InvalidateAll();
  bHandled = FALSE;
  return 0;
}

// Handles notifications from both children. Except for custom drawing they are marked unhandled,
// so others can still receive them.
LRESULT CAurTreeListView::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  bHandled = FALSE;
  if (!header)
    return 0;
  const HWND tree = m_tree ? m_tree->m_hWnd : nullptr;
  if (header->hwndFrom == m_header && m_header) {
    switch (header->code) {
    case HDN_ITEMCLICKW:
      if (ColumnClickEvent.HasHandlers()) {
        const auto *click = reinterpret_cast<NMHEADERW *>(lParam);
        // The column index travels in the event's item argument, so handlers of this event must
        // read it as a number and not as a tree item.
        ColumnClickEvent.Raise(
            CTreeEventArgs(this, reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(click->iItem)), 0));
      }
      return 0;
    case HDN_ITEMCHANGEDW:
      // Runs after any change to a column, including a drag, so the first column cannot be left
      // narrower than the measured texts.
      AutoSizeFirstColumn();
      LayoutColumns();
      Layout();
      return 0;
    case NM_CUSTOMDRAW:
      bHandled = TRUE;
      return CDRF_DODEFAULT;
    default:
      return 0;
    }
  }
  if (header->code == NM_CUSTOMDRAW) {
    bHandled = TRUE;
    if (header->hwndFrom != tree || !tree)
      return CDRF_DODEFAULT;
    auto *draw = reinterpret_cast<NMTVCUSTOMDRAW *>(lParam);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return OnPrePaint(&draw->nmcd);
    case CDDS_ITEMPREPAINT:
      return OnItemPrePaint(draw);
    case CDDS_ITEMPOSTPAINT:
      return OnItemPostPaint(draw);
    default:
      return CDRF_DODEFAULT;
    }
  }
  if (header->hwndFrom == tree && tree) {
    if (header->code == TVN_DELETEITEMW) {
      const auto *deleted = reinterpret_cast<NMTREEVIEWW *>(lParam);
      // Drops the row's cells along with the item; a stale entry could otherwise be found under a
      // handle that the tree uses again.
      m_cells.erase(deleted->itemOld.hItem);
    } else if (header->code == TVN_ITEMEXPANDEDW) {
      // Newly shown children may be longer or more deeply indented than the rows before.
      AutoSizeFirstColumn();
    }
  }
  return 0;
}

// Prepares one paint of the whole tree: shifts the drawing origin by the scroll offset and picks
// the row to highlight. A drop target takes precedence over the selection. Without focus the
// selection is shown in button colours, and only if the tree has TVS_SHOWSELALWAYS; otherwise no
// row is highlighted.
DWORD CAurTreeListView::OnPrePaint(NMCUSTOMDRAW *draw)
{
  ::SetViewportOrgEx(draw->hdc, m_offset, 0, nullptr);
  m_highlightBackground = ::GetSysColor(COLOR_HIGHLIGHT);
  m_highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  m_highlightItem = m_tree->GetDropHilightItem();
  if (!m_highlightItem) {
    const bool focused = ::GetFocus() == m_tree->m_hWnd;
    if (focused || (::GetWindowLongW(m_tree->m_hWnd, GWL_STYLE) & TVS_SHOWSELALWAYS)) {
      m_highlightItem = m_tree->GetSelectedItem();
      if (!focused) {
        m_highlightBackground = ::GetSysColor(COLOR_BTNFACE);
        m_highlightText = ::GetSysColor(COLOR_BTNTEXT);
      }
    }
  }
  return CDRF_NOTIFYITEMDRAW;
}

// Runs before the tree draws an item and keeps what DrawItemCells needs afterwards. The tree is
// left to draw its lines and buttons, while its selection and text are suppressed.
DWORD CAurTreeListView::OnItemPrePaint(NMTVCUSTOMDRAW *draw)
{
  const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
  // Saved before the selected and focus bits are removed, because the focus rectangle drawn later
  // depends on the original state.
  m_itemState = draw->nmcd.uItemState;
  draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
  RECT text{};
  m_tree->GetItemRect(item, &text, TRUE);
  text.right =
      (m_options & kHighlightToLastColumn) ? m_totalWidth : std::max<int>(draw->nmcd.rc.right, m_totalWidth);
  m_textRect = text;
  const COLORREF defaultText = OrDefault(draw->clrText, COLOR_WINDOWTEXT);
  const COLORREF defaultBack = OrDefault(draw->clrTextBk, COLOR_WINDOW);
  // The highlighted row is left out so that selection colours are not stored as the cell's own.
  if (item != m_highlightItem) {
    if (Cell *cell = FindCell(item, 0)) {
      if (!(cell->fields.mask & CTreeListCell::kColours) ||
          cell->fields.textColour == static_cast<COLORREF>(-1))
        cell->fields.textColour = defaultText;
      if (!(cell->fields.mask & CTreeListCell::kColours) ||
          cell->fields.backgroundColour == static_cast<COLORREF>(-1))
        cell->fields.backgroundColour = defaultBack;
      cell->fields.mask |= CTreeListCell::kColours;
    }
  }
  // Text in the background colour is invisible, so the tree's own label does not show beneath the
  // cells.
  draw->clrText = defaultBack;
  draw->clrTextBk = defaultBack;
  // Without this answer the tree would not send the post-paint stage, and the cells would not be
  // drawn.
  return CDRF_NOTIFYPOSTPAINT;
}

DWORD CAurTreeListView::OnItemPostPaint(NMTVCUSTOMDRAW *draw)
{
  DrawItemCells(draw->nmcd.hdc, reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec), m_itemState, m_textRect);
  return CDRF_DODEFAULT;
}

// Draws the highlight, the focus rectangle and then the cells from left to right. textRect is in
// unscrolled coordinates, since the origin set in OnPrePaint already adds the offset.
void CAurTreeListView::DrawItemCells(HDC dc, HTREEITEM item, UINT state, const RECT &textRect)
{
  RECT window{}, meet{};
  ::GetClientRect(m_tree->m_hWnd, &window);
  RECT shifted = textRect;
  ::OffsetRect(&shifted, m_offset, 0);
  const auto found = m_cells.find(item);
  if (!::IntersectRect(&meet, &shifted, &window) || found == m_cells.end())
    return;
  const bool highlighted = item == m_highlightItem;
  if (highlighted) {
    ::SetDCBrushColor(dc, m_highlightBackground);
    ::FillRect(dc, &textRect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  }
  if (!(m_options & kNoFocusRectangle) && (state & CDIS_FOCUS)) {
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    ::DrawFocusRect(dc, &textRect);
  }
  HIMAGELIST images = m_tree->GetImageList(TVSIL_NORMAL);
  int iconWidth = 0, iconHeight = 0;
  if (images)
    ::ImageList_GetIconSize(images, &iconWidth, &iconHeight);
  COLORREF textColour = m_highlightText, backColour = m_highlightBackground;
  const HFONT treeFont = reinterpret_cast<HFONT>(::SendMessageW(m_tree->m_hWnd, WM_GETFONT, 0, 0));
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const CellList &cells = found->second;
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell &cell = cells[i];
    RECT rect = textRect;
    if (i < m_columns.size()) {
      // The first cell keeps the left edge of the tree's text, which carries the indentation. With
      // columns 0 to 100 and 100 to 180 and a text starting at 40, the cells cover 40 to 100 and
      // 100 to 180.
      if (i > 0)
        rect.left = m_columns[i].left;
      rect.right = m_columns[i].right;
    }
    if ((cell.fields.mask & CTreeListCell::kImage) && images) {
      ::ImageList_DrawEx(images, cell.fields.image, dc, rect.left, rect.top,
                         std::min<int>(iconWidth, rect.right - rect.left), iconHeight, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
      rect.left += iconWidth;
    }
    if (!(cell.fields.mask & CTreeListCell::kText))
      continue;
    rect.left += 2;
    // The colours of the first cell serve the whole row; on a highlighted row the highlight
    // colours set above stay in use.
    if (!highlighted && i == 0) {
      textColour = cell.fields.textColour;
      backColour = cell.fields.backgroundColour;
    }
    ::SetTextColor(dc, textColour);
    ::SetBkColor(dc, backColour);
    HFONT styled = nullptr;
    if ((cell.fields.mask & CTreeListCell::kState) && cell.fields.state && treeFont) {
      LOGFONTW font{};
      ::GetObjectW(treeFont, sizeof(font), &font);
      // Bold is relative to the tree's font: a normal weight of 400 becomes 700.
      if (cell.fields.state & CTreeListCell::kBold)
        font.lfWeight += 300;
      font.lfItalic = (cell.fields.state & CTreeListCell::kItalic) ? TRUE : FALSE;
      font.lfUnderline = (cell.fields.state & CTreeListCell::kUnderline) ? TRUE : FALSE;
      font.lfStrikeOut = (cell.fields.state & CTreeListCell::kStrikeOut) ? TRUE : FALSE;
      styled = ::CreateFontIndirectW(&font);
    }
    HGDIOBJ previous = ::SelectObject(dc, styled ? styled : treeFont);
    const UINT format =
        ((cell.fields.mask & CTreeListCell::kFormat) ? cell.fields.format : 0) | kCellTextFormat;
    ::DrawTextW(dc, cell.text.c_str(), -1, &rect, format);
    ::SelectObject(dc, previous);
    if (styled)
      ::DeleteObject(styled);
  }
  ::SetBkMode(dc, oldMode);
}

// The tree inserts the item first, since its handle, the key into m_cells, is known only from the
// answer. The row then gets one empty cell per existing column; columns added later extend it in
// OnHeaderInsertItem.
LRESULT CAurTreeListView::OnTreeInsertItem(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  const LRESULT answer = m_treeHook.DefWindowProc(uMsg, wParam, lParam);
  const auto item = reinterpret_cast<HTREEITEM>(answer);
  if (!item)
    return answer;
  m_cells[item] = CellList(static_cast<size_t>(GetColumnCount()), NewCell());
  const auto *insert = reinterpret_cast<const TVINSERTSTRUCTW *>(lParam);
  // LPSTR_TEXTCALLBACKW is a marker and not a readable string, so it must not be copied into the
  // cell.
  if (GetColumnCount() >= 1 && insert && (insert->item.mask & TVIF_TEXT) && insert->item.pszText &&
      insert->item.pszText != LPSTR_TEXTCALLBACKW)
    SetItemText(item, 0, insert->item.pszText);
  return answer;
}

// Has the tree draw itself into a memory bitmap through WM_PRINTCLIENT, then copies the result in
// one step to avoid flicker. BeginPaint and EndPaint run even without a buffer, as the update
// region would otherwise stay invalid and WM_PAINT would keep coming.
LRESULT CAurTreeListView::OnTreePaint(UINT, WPARAM, LPARAM, BOOL &)
{
  HWND tree = m_tree->m_hWnd;
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(tree, &paint);
  RECT client{};
  ::GetClientRect(tree, &client);
  if (dc && m_treeBuffer.Create(dc, client.right, client.bottom)) {
    HDC buffer = m_treeBuffer.GetDC();
    ::SetViewportOrgEx(buffer, 0, 0, nullptr);
    ::FillRect(buffer, &client, ::GetSysColorBrush(COLOR_WINDOW));
    ::SendMessageW(tree, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer), PRF_CLIENT | PRF_CHILDREN);
    ::SetViewportOrgEx(buffer, 0, 0, nullptr);
    // The origin was reset just before because OnPrePaint leaves the buffer shifted by m_offset,
    // which would displace the copy.
    m_treeBuffer.Draw(dc, 0, 0);
  }
  ::EndPaint(tree, &paint);
  return 0;
}

// Lets a click in the columns to the right of an item's text select that item. Clicks anywhere
// else go on to the tree's own handling.
LRESULT CAurTreeListView::OnTreeButtonDown(UINT uMsg, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // Turns the window position into a position in the unscrolled row: at an offset of -120, a click
  // at 50 counts as 170. A result beyond the client area is pulled back inside, 360 for a width of
  // 400, since the hit test would report it as outside the tree.
  POINT point{GET_X_LPARAM(lParam) - m_offset, GET_Y_LPARAM(lParam)};
  if (point.x > client.right)
    point.x = client.right - 40;
  UINT flags = 0;
  HTREEITEM item = m_tree->HitTest(point, &flags);
  if (!item || flags != TVHT_ONITEMRIGHT) {
    bHandled = FALSE;
    return 0;
  }
  const BOOL selected = m_tree->SelectItem(item);
  if (uMsg == WM_LBUTTONDOWN) {
    if (selected)
      ::SetFocus(m_hWnd);
    return selected;
  }
  if (selected) {
    CTreeEventArgs args(m_tree, m_tree->GetSelectedItem(), 0);
    m_tree->DoubleClickEvent.Raise(args);
    // A handler that sets a non-zero result has dealt with the double click and prevents the item
    // from opening or closing.
    if (args.result == 0)
      m_tree->Expand(item, TVE_TOGGLE);
  }
  return selected;
}

// The highlight depends on the focus, so the rows must be painted again when it leaves.
LRESULT CAurTreeListView::OnTreeKillFocus(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ::InvalidateRect(m_tree->m_hWnd, nullptr, TRUE);
  bHandled = FALSE;
  return 0;
}

LRESULT CAurTreeListView::OnTreeColour(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  const LRESULT answer = m_treeHook.DefWindowProc(uMsg, wParam, lParam);
  UpdateHeaderFont();
  InvalidateAll();
  return answer;
}

LRESULT CAurTreeListView::OnHeaderInsertItem(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  const LRESULT answer = m_headerHook.DefWindowProc(uMsg, wParam, lParam);
  if (answer < 0)
    return answer;
  // The new cell goes where the header put the column, so that cells stay under their columns.
  const auto index = static_cast<size_t>(answer);
  // The clamp appends the cell when a row is shorter than the index. In a row of three cells,
  // inserting at 1 moves the old cells 1 and 2 to 2 and 3.
  for (auto &[item, cells] : m_cells)
    cells.insert(cells.begin() + static_cast<ptrdiff_t>(std::min(index, cells.size())), NewCell());
  LayoutColumns();
  return answer;
}

LRESULT CAurTreeListView::OnHeaderDeleteItem(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
{
  const auto index = static_cast<int>(wParam);
  // Checked before any cell is erased, so an index the header does not have leaves the rows
  // unchanged.
  if (index < 0 || index >= GetColumnCount())
    return FALSE;
  for (auto &[item, cells] : m_cells)
    if (static_cast<size_t>(index) < cells.size())
      cells.erase(cells.begin() + index);
  return m_headerHook.DefWindowProc(uMsg, wParam, lParam);
}
