// The list view's geometry, states, scrolling and painting.
#include "list_view.h"

#include <algorithm>
#include <cstdlib>

namespace aur::platform::controls {

namespace {

// Turns the list's data into rectangles, scroll positions and pixels, and is where item states
// change. Geometry rests on the row height, the first row shown, the horizontal offset and the
// column rectangles held by the header control, so painting, hit testing and the label editor
// agree on where things are. Ordinary items carry their own state bits, while owner data spreads
// them over a range set, a map and the focus index; State joins them and SetState writes them back
// with notifications. Scrolling goes through UpdateScrollBars, which clamps the position before
// anything is moved or redrawn.
constexpr int kCellMargin = 6;  // text inset in a cell
constexpr int kLabelMargin = 2; // text inset of the first column's label
constexpr int kDefaultIndent = 16;

// CLR_NONE resolves to the system colour as well, so the list's background is painted solid in
// either case.
COLORREF Resolve(COLORREF colour, int sysColour)
{
  return (colour == CLR_DEFAULT || colour == CLR_NONE) ? GetSysColor(sysColour) : colour;
}

} // namespace

LRESULT NotifyListView(ListViewData &d, NMHDR &hdr, UINT code)
{
  return NotifyParent(d.hwnd, hdr, code);
}

// Measures once and keeps the result; a value of zero or less means not yet measured. If the
// metrics cannot be read, 13 is used and kept.
int ListViewData::TextHeight() const
{
  if (textHeight > 0)
    return textHeight;
  HDC hdc = GetDC(hwnd);
  int height = 13;
  {
    FontScope scope(hdc, font);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(hdc, &tm))
      height = tm.tmHeight;
  }
  ReleaseDC(hwnd, hdc);
  textHeight = height;
  return height;
}

int ListViewData::HeaderHeight() const
{
  // IsWindowVisible is also false while a parent window is hidden, and the rows then start at the
  // client's top.
  if (!header || !IsWindowVisible(header))
    return 0;
  RECT r;
  GetWindowRect(header, &r);
  return r.bottom - r.top;
}

// A missing list gives 0 by 0, which lets RowHeight take maxima without testing for it.
SIZE ListViewData::ImageSize(int list) const
{
  int cx = 0, cy = 0;
  if (images[list])
    ImageList_GetIconSize(images[list], &cx, &cy);
  return SIZE{cx, cy};
}

bool ListViewData::HasStateArea() const
{
  return images[LVSIL_STATE] || (exStyle & LVS_EX_CHECKBOXES);
}

// The tallest of text, small image and state image wins. A 13-pixel font alone gives 15; with
// 16-pixel small images or plain check boxes the row is 17. The text's share keeps the result
// above zero, which the divisions by it rely on.
int ListViewData::RowHeight() const
{
  int height = TextHeight() + 2;
  height = std::max<int>(height, ImageSize(LVSIL_SMALL).cy + 1);
  if (HasStateArea())
    height = std::max<int>(height, std::max<int>(ImageSize(LVSIL_STATE).cy, 16) + 1);
  return height;
}

RECT ListViewData::ItemsArea() const
{
  RECT client;
  GetClientRect(hwnd, &client);
  // A header taller than the client leaves an empty area, not an inverted one.
  client.top = std::min(client.bottom, client.top + HeaderHeight());
  return client;
}

// A partly shown last row is not counted, and the result can be 0 in a small window; callers that
// need a page raise it to 1.
int ListViewData::PerPage() const
{
  const RECT area = ItemsArea();
  return std::max(0, static_cast<int>((area.bottom - area.top) / RowHeight()));
}

// Widths live in the header control and not in the columns vector, so without a header a column is
// 0 wide.
int ListViewData::ColumnWidth(int column) const
{
  RECT r{};
  if (!header || !SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r)))
    return 0;
  return r.right - r.left;
}

int ListViewData::ColumnLeft(int column) const
{
  RECT r{};
  if (header)
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
  // The header's rectangles are in its own unscrolled coordinates, hence the offset is taken off
  // here.
  return r.left - scrollX;
}

int ListViewData::TotalWidth() const
{
  int width = 0;
  for (size_t c = 0; c < columns.size(); ++c)
    width += ColumnWidth(static_cast<int>(c));
  return width;
}

int ListViewData::IndentWidth() const
{
  return images[LVSIL_SMALL] ? ImageSize(LVSIL_SMALL).cx : kDefaultIndent;
}

// The row is not checked: one above the first shown gets a rectangle above the area. With the area
// at 20, height 17 and top 5, row 7 spans 54 to 71.
RECT ListViewData::RowRect(int row) const
{
  const RECT area = ItemsArea();
  const int height = RowHeight();
  const int y = area.top + (row - top) * height;
  return RECT{-scrollX, y, -scrollX + TotalWidth(), y + height};
}

// An x position walks right past indent, state image and icon, held at the column's right edge so
// that a narrow column gives empty parts. In a column from 0 to 100, with indent 1, check boxes
// and 16-pixel icons, the state spans 16 to 32, the icon 32 to 48 and the label 48 to 100.
void ListViewData::Parts(int row, const ListCell &cell, RECT &state, RECT &icon, RECT &label) const
{
  const RECT r = RowRect(row);
  const int left = ColumnLeft(0);
  const int right = left + ColumnWidth(0);
  int x = std::min(right, left + cell.indent * IndentWidth());
  state = RECT{x, r.top, x, r.bottom};
  if (HasStateArea()) {
    const int w = images[LVSIL_STATE] ? ImageSize(LVSIL_STATE).cx : 16;
    state.right = std::min(right, x + w);
    x = state.right;
  }
  icon = RECT{x, r.top, x, r.bottom};
  if (images[LVSIL_SMALL]) {
    icon.right = std::min(right, x + ImageSize(LVSIL_SMALL).cx);
    x = icon.right;
  }
  label = RECT{x, r.top, std::max(x, right), r.bottom};
}

// --- Index ranges

bool IndexRanges::Contains(int i) const
{
  // Ranges do not overlap, so the last one starting at or before i is the one candidate.
  auto it = m_ranges.upper_bound(i);
  if (it == m_ranges.begin())
    return false;
  --it;
  return i <= it->second;
}

// Ranges that overlap or touch the new one are merged into it, so neighbours stay apart by at
// least one index. With 2-4 and 8-9 held, adding 5-7 steps back to 2-4, which ends at from - 1,
// then takes in 8-9, which starts at to + 1, and stores 2-9.
void IndexRanges::Add(int from, int to)
{
  if (from > to)
    return;
  auto it = m_ranges.upper_bound(from);
  if (it != m_ranges.begin() && std::prev(it)->second >= from - 1)
    --it;
  while (it != m_ranges.end() && it->first <= to + 1 && it->first <= INT_MAX - 1) {
    from = std::min(from, it->first);
    to = std::max(to, it->second);
    it = m_ranges.erase(it);
  }
  m_ranges[from] = to;
}

// A range that sticks out at either end is cut and its remains are put back: removing 4-6 from 2-9
// leaves 2-3 and 7-9.
void IndexRanges::Remove(int from, int to)
{
  if (from > to)
    return;
  auto it = m_ranges.upper_bound(from);
  if (it != m_ranges.begin())
    --it;
  while (it != m_ranges.end() && it->first <= to) {
    const int first = it->first, last = it->second;
    // The range stepped back to may end before the removed part and is then left alone.
    if (last < from) {
      ++it;
      continue;
    }
    it = m_ranges.erase(it);
    if (first < from)
      m_ranges[first] = from - 1;
    // This test also keeps to + 1 from overflowing when Truncate passes the largest int.
    if (last > to)
      m_ranges[to + 1] = last;
  }
}

// Walking starts at -1 and feeds each result back in. The largest int returns early, as adding one
// would overflow.
int IndexRanges::NextAfter(int after) const
{
  if (after == INT_MAX)
    return -1;
  const int wanted = after + 1;
  if (Contains(wanted))
    return wanted;
  auto it = m_ranges.upper_bound(wanted);
  return it == m_ranges.end() ? -1 : it->first;
}

// Wider than int, because a range from 0 to the largest int holds one index more than an int can
// count.
long long IndexRanges::Count() const
{
  long long n = 0;
  for (const auto &[first, last] : m_ranges)
    n += static_cast<long long>(last) - first + 1;
  return n;
}

// The map is rebuilt because its keys change, and through Add because closing the gap can make
// ranges touch: with 2-4 and 6-8, erasing 5 moves the second to 5-7 and leaves 2-7.
void IndexRanges::Erase(int i)
{
  Remove(i, i);
  std::map<int, int> moved;
  for (const auto &[first, last] : m_ranges)
    moved[first > i ? first - 1 : first] = last > i ? last - 1 : last;
  m_ranges.clear();
  for (const auto &[first, last] : moved)
    Add(first, last);
}

// --- States

UINT ListViewData::State(int i) const
{
  if (!Valid(i))
    return 0;
  // Owner data has no item to read, so its state is put together from the map, the selected ranges
  // and the focus index.
  if (OwnerData()) {
    auto it = ownerStates.find(i);
    return (it == ownerStates.end() ? 0 : it->second) | (ownerSelection.Contains(i) ? LVIS_SELECTED : 0) |
           (focus == i ? LVIS_FOCUSED : 0);
  }
  return items[static_cast<size_t>(i)].state;
}

// Starts from what the list holds and asks the parent for the rest in one LVN_GETDISPINFOW,
// limited to what the mask names. A caller that needs just the stored param or state can pass 0
// and cause no notification. An invalid row gives an empty cell.
ListCell ListViewData::Cell(int i, int subItem, UINT mask) const
{
  ListCell cell;
  if (!Valid(i))
    return cell;
  cell.state = State(i);
  bool askText = false, askImage = false, askIndent = false, askState = false;
  if (OwnerData()) {
    askText = (mask & LVIF_TEXT) != 0;
    askImage = (mask & LVIF_IMAGE) != 0;
    askIndent = subItem == 0 && (mask & LVIF_INDENT) != 0;
    // State is asked for when the parent keeps some bits itself, or when there is a state image or
    // check box to show.
    askState = subItem == 0 && (mask & LVIF_STATE) && (callbackMask || HasStateArea());
  } else {
    const ListItem &item = items[static_cast<size_t>(i)];
    cell.param = item.param;
    cell.indent = item.indent;
    if (subItem == 0) {
      cell.text = item.text;
      cell.image = item.image;
      askText = item.textCallback && (mask & LVIF_TEXT);
      askImage = item.image == I_IMAGECALLBACK && (mask & LVIF_IMAGE);
      askState = (mask & LVIF_STATE) && callbackMask;
    } else if (static_cast<size_t>(subItem - 1) < item.subItems.size()) {
      cell.text = item.subItems[static_cast<size_t>(subItem - 1)];
      // subCallbacks is read with an index checked against subItems alone, so the two must be kept
      // the same length.
      askText = (mask & LVIF_TEXT) && item.subCallbacks[static_cast<size_t>(subItem - 1)];
    }
  }
  if (!(askText || askImage || askIndent || askState))
    return cell;
  // The answer is copied at once: the parent may point into a buffer it reuses.
  wchar_t buffer[260] = {};
  NMLVDISPINFOW info{};
  info.item.iItem = i;
  info.item.iSubItem = subItem;
  info.item.mask = (askText ? LVIF_TEXT : 0) | (askImage ? LVIF_IMAGE : 0) | (askIndent ? LVIF_INDENT : 0) |
                   (askState ? LVIF_STATE : 0);
  info.item.pszText = buffer;
  info.item.cchTextMax = 260;
  info.item.iImage = cell.image;
  info.item.stateMask = askState ? (callbackMask | (HasStateArea() ? LVIS_STATEIMAGEMASK : 0)) : 0;
  info.item.lParam = cell.param;
  info.item.iIndent = cell.indent;
  NotifyParent(hwnd, info.hdr, LVN_GETDISPINFOW);
  if (askText) {
    // The parent may write into the buffer or point pszText at its own string. Null or a further
    // callback marker counts as empty text, and the buffer is read to 259 characters at most in
    // case it has no terminator.
    const wchar_t *text = info.item.pszText;
    if (!text || text == LPSTR_TEXTCALLBACKW)
      cell.text.clear();
    else if (text == buffer)
      cell.text.assign(buffer, wcsnlen(buffer, 259));
    else
      cell.text = text;
  }
  if (askImage)
    cell.image = info.item.iImage;
  if (askIndent)
    cell.indent = std::max(0, info.item.iIndent);
  // Bits outside the mask keep the list's own values.
  if (askState)
    cell.state = (cell.state & ~info.item.stateMask) | (info.item.state & info.item.stateMask);
  return cell;
}

// The one place where a single item's state changes. Bits outside the mask are kept: with selected
// and focused set, state 0 and mask LVIS_SELECTED leave focused. An unchanged result returns
// before any notification, so callers may sweep over rows freely.
bool ListViewData::SetState(int i, UINT state, UINT mask)
{
  if (!Valid(i))
    return false;
  const UINT old = State(i);
  const UINT now = (old & ~mask) | (state & mask);
  if (now == old)
    return false;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = old;
  nm.uNewState = now;
  nm.uChanged = LVIF_STATE;
  nm.lParam = OwnerData() ? 0 : items[static_cast<size_t>(i)].param;
  // A nonzero answer refuses the change; owner data is not asked.
  if (!OwnerData() && NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGING))
    return false;
  if (OwnerData()) {
    // The map holds just the rows with other bits set, so it stays small however many rows there
    // are.
    const UINT kept = now & ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (kept)
      ownerStates[i] = kept;
    else
      ownerStates.erase(i);
    if (now & LVIS_SELECTED)
      ownerSelection.Add(i, i);
    else
      ownerSelection.Remove(i, i);
    if (!(now & LVIS_FOCUSED) && focus == i)
      focus = -1;
  } else {
    items[static_cast<size_t>(i)].state = now;
  }
  if ((now ^ old) & LVIS_FOCUSED) {
    if (now & LVIS_FOCUSED) {
      // The focus index moves before the former row loses its bit. The nested SetState then finds
      // that the focus is no longer its own row and does not reset it to -1.
      const int previous = focus;
      focus = i;
      if (previous != i && Valid(previous)) {
        if (OwnerData())
          InvalidateItem(previous); // its focus is the one index, moved already
        else
          SetState(previous, 0, LVIS_FOCUSED);
      }
    } else if (focus == i) {
      focus = -1;
    }
  }
  // The header was filled in for the first notification and is cleared for the second.
  nm.hdr = NMHDR{};
  NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGED);
  InvalidateItem(i);
  return true;
}

void ListViewData::SetStateAll(UINT state, UINT mask)
{
  if (OwnerData()) {
    // One notification for every item, as owner data has no items to walk.
    if (mask & LVIS_SELECTED) {
      ownerSelection.Clear();
      // A single-selection list of owner data ends up with nothing selected here.
      if ((state & LVIS_SELECTED) && !(Style() & LVS_SINGLESEL) && ownerCount > 0)
        ownerSelection.Add(0, ownerCount - 1);
    }
    const UINT other = mask & ~(LVIS_SELECTED | LVIS_FOCUSED);
    for (auto it = ownerStates.begin(); other && it != ownerStates.end();) {
      it->second = (it->second & ~other) | (state & other);
      // Entries left without bits are dropped, as in SetState.
      it = it->second ? std::next(it) : ownerStates.erase(it);
    }
    if (mask & LVIS_FOCUSED)
      focus = (state & LVIS_FOCUSED) ? focus : -1;
    NMLISTVIEW nm{};
    nm.iItem = -1;
    nm.uNewState = state & mask;
    nm.uOldState = 0;
    nm.uChanged = LVIF_STATE;
    NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGED);
    Invalidate();
    return;
  }
  // Ordinary items change one by one with their own notifications, and the parent can refuse some.
  // Count is read again each time because a handler may delete items.
  for (int i = 0; i < Count(); ++i)
    SetState(i, state, mask);
}

void ListViewData::SelectOnly(int i)
{
  // True when some row other than i is selected. With row 3 wanted, a selection of 3 alone
  // compares 1 with 1 and is left; 3 and 7 compare 2 with 1, and 7 alone 1 with 0, so both are
  // cleared.
  if (OwnerData() && ownerSelection.Count() > (ownerSelection.Contains(i) ? 1 : 0)) {
    // Owner data reports the others' loss once, for item -1.
    ownerSelection.Clear();
    NMLISTVIEW nm{};
    nm.iItem = -1;
    nm.uOldState = LVIS_SELECTED;
    nm.uChanged = LVIF_STATE;
    NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGED);
    Invalidate();
  }
  SelectRange(i, i, false);
}

void ListViewData::SelectRange(int from, int to, bool keepOthers)
{
  if (from > to)
    std::swap(from, to);
  if (OwnerData()) {
    // One LVN_ODSTATECHANGED for the range, whatever its length.
    from = std::max(0, from);
    to = std::min(to, ownerCount - 1);
    if (from > to)
      return;
    // A single row that needs no others cleared goes through SetState, so the parent gets
    // LVN_ITEMCHANGED for it and not a range notice.
    if (from == to && (keepOthers || ownerSelection.Count() == (ownerSelection.Contains(from) ? 1 : 0))) {
      SetState(from, LVIS_SELECTED, LVIS_SELECTED);
      return;
    }
    if (!keepOthers) {
      ownerSelection.Clear();
      Invalidate();
    }
    ownerSelection.Add(from, to);
    NMLVODSTATECHANGE change{};
    change.iFrom = from;
    change.iTo = to;
    change.uNewState = LVIS_SELECTED;
    change.uOldState = 0;
    NotifyParent(hwnd, change.hdr, LVN_ODSTATECHANGED);
    Invalidate();
    return;
  }
  // Rows already in the wanted state cost no notification, as SetState returns early for them.
  for (int k = 0; k < Count(); ++k)
    if (k < from || k > to) {
      if (!keepOthers)
        SetState(k, 0, LVIS_SELECTED);
    } else {
      SetState(k, LVIS_SELECTED, LVIS_SELECTED);
    }
}

void ListViewData::SetFocusItem(int i)
{
  if (Valid(i))
    SetState(i, LVIS_FOCUSED, LVIS_FOCUSED);
}

// --- View

void ListViewData::Layout()
{
  if (header) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The header is positioned even while hidden, as column widths are read from it in the other
    // views too.
    const bool shown = (Style() & LVS_TYPEMASK) == LVS_REPORT && !(Style() & LVS_NOCOLUMNHEADER);
    WINDOWPOS pos{};
    // The header ends where the client area does, so the bar beside it stays clear and its
    // part past the last column is the filler item; scrolled, it starts left of the client.
    RECT room{-scrollX, 0, client.right, client.bottom};
    HDLAYOUT layout{&room, &pos};
    SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    SetWindowPos(header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  // This comes after the header is placed, because the rows that fit depend on its height.
  UpdateScrollBars();
}

void ListViewData::UpdateScrollBars()
{
  // SetScrollInfo can show or hide a bar, which resizes the client and may lead back here; the
  // flag cuts that recursion.
  if (settingScroll || (Style() & LVS_NOSCROLL))
    return;
  settingScroll = true;
  for (int pass = 0; pass < 2; ++pass) { // a bar that appears changes the room of the other
    const int page = PerPage();
    const int count = Count();
    // The last page stays full: 100 rows with 20 to a page allow a top of at most 80. If no whole
    // row fits, the last row can still become the top.
    top = std::clamp(top, 0, std::max(0, count - std::max(1, page)));
    SCROLLINFO v{};
    v.cbSize = sizeof(v);
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    v.nMin = 0;
    v.nMax = count > 0 ? count - 1 : 0;
    // A page larger than the range hides the bar: 10 rows in a page of 20 give a maximum of 9 and
    // a page of 11. With 100 rows the page is 20, and the bar's last position is 80, the same
    // limit as for top.
    v.nPage = static_cast<UINT>(count > page ? page : count + 1);
    v.nPos = top;
    SetScrollInfo(hwnd, SB_VERT, &v, redraw);
    RECT client;
    GetClientRect(hwnd, &client);
    const int total = TotalWidth();
    scrollX = std::clamp(scrollX, 0, std::max(0, total - static_cast<int>(client.right)));
    SCROLLINFO h{};
    h.cbSize = sizeof(h);
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMin = 0;
    h.nMax = total > 0 ? total - 1 : 0;
    h.nPage = static_cast<UINT>(total > client.right ? client.right : total + 1);
    h.nPos = scrollX;
    SetScrollInfo(hwnd, SB_HORZ, &h, redraw);
  }
  settingScroll = false;
}

void ListViewData::ScrollTo(int row, int x)
{
  const int oldX = scrollX, oldTop = top;
  // Raw values are stored first and clamped by UpdateScrollBars, so callers may pass positions out
  // of range; what follows compares the clamped ones.
  top = row;
  scrollX = x;
  UpdateScrollBars();
  // A sideways move shifts the header too, so it is laid out again and the whole list repainted.
  if (oldX != scrollX) {
    Layout();
    Invalidate();
    return;
  }
  // Rows that stay in view move as pixels; only the rows scrolled in are painted.
  const RECT area = ItemsArea();
  // Positive moves the rows down: going from top 10 to 7 with 17-pixel rows gives 51.
  const int dy = (oldTop - top) * RowHeight();
  if (!redraw || dy == 0)
    return;
  // After a move of a full area or more no row stays in view, so there are no pixels worth
  // keeping.
  if (std::abs(dy) >= area.bottom - area.top || !IsWindowVisible(hwnd)) {
    Invalidate();
    return;
  }
  // The area serves as both scrolled part and clip, which keeps the header out of the move.
  ScrollWindowEx(hwnd, 0, dy, &area, &area, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
  // The focus frame's dots follow the window, not the row: its row is drawn again.
  InvalidateItem(focus);
}

bool ListViewData::EnsureVisible(int i, bool partial)
{
  if (!Valid(i))
    return false;
  const int page = std::max(1, PerPage());
  int row = top;
  // A row above becomes the first; one below becomes the last whole row. With top 0 and 10 to a
  // page, row 12 gives a top of 3, showing 3 to 12. With partial set, a row that shows at least in
  // part is left where it is.
  if (i < top)
    row = i;
  else if (i >= top + page) {
    const RECT area = ItemsArea();
    const bool partly = partial && (i - top) * RowHeight() < area.bottom - area.top;
    if (!partly)
      row = i - page + 1;
  }
  if (row != top)
    ScrollTo(row, scrollX);
  return true;
}

void ListViewData::InvalidateItem(int i)
{
  // The margin past the page takes in a partly shown last row. A focus of -1 is dropped here too,
  // since top is not below 0.
  if (!redraw || i < top || i > top + PerPage() + 1)
    return;
  RECT r = RowRect(i);
  RECT client;
  GetClientRect(hwnd, &client);
  r.left = client.left;
  r.right = client.right;
  InvalidateRect(hwnd, &r, TRUE);
}

void ListViewData::InvalidateRows(int first, int last)
{
  if (!redraw)
    return;
  first = std::max(first, top);
  last = std::min(last, top + PerPage() + 1);
  if (first >= last)
    return;
  RECT client;
  GetClientRect(hwnd, &client);
  // RowRect takes any row, and last is exclusive, so the bottom comes from last - 1.
  const RECT from = RowRect(first), to = RowRect(last - 1);
  RECT r{client.left, from.top, client.right, std::min(to.bottom, client.bottom)};
  if (r.top < r.bottom)
    InvalidateRect(hwnd, &r, TRUE);
}

void ListViewData::Invalidate()
{
  if (redraw)
    InvalidateRect(hwnd, nullptr, TRUE);
}

// --- Hit test

UINT ListViewData::HitTest(POINT pt, int &item, int &subItem, bool subItems) const
{
  // Both outputs stay -1 unless a row is hit. Points outside return combined direction flags, so
  // one above and to the left carries both; the header counts as above.
  item = -1;
  subItem = -1;
  RECT client;
  GetClientRect(hwnd, &client);
  const RECT area = ItemsArea();
  UINT outside = 0;
  if (pt.y < area.top)
    outside |= LVHT_ABOVE;
  if (pt.y >= client.bottom)
    outside |= LVHT_BELOW;
  if (pt.x < client.left)
    outside |= LVHT_TOLEFT;
  if (pt.x >= client.right)
    outside |= LVHT_TORIGHT;
  if (outside)
    return outside;
  const int row = top + (pt.y - area.top) / RowHeight();
  if (row >= Count())
    return LVHT_NOWHERE;
  int column = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    // Positions are asked of the header for each column, so columns need not lie on screen in
    // index order.
    const int left = ColumnLeft(static_cast<int>(c));
    if (pt.x >= left && pt.x < left + ColumnWidth(static_cast<int>(c))) {
      column = static_cast<int>(c);
      break;
    }
  }
  if (column < 0)
    return LVHT_NOWHERE;
  const bool fullRow = (exStyle & LVS_EX_FULLROWSELECT) != 0;
  if (column > 0) {
    // Past the first column a point belongs to the row just when the caller wants sub-items or
    // rows select at full width.
    if (!subItems && !fullRow)
      return LVHT_NOWHERE;
    item = row;
    subItem = column;
    return LVHT_ONITEMLABEL;
  }
  // The indent is needed because it shifts the parts; for owner data this asks the parent.
  const ListCell cell = Cell(row, 0, LVIF_INDENT);
  RECT state, icon, label;
  Parts(row, cell, state, icon, label);
  UINT flags = LVHT_NOWHERE;
  // Parts are half-open, so an empty one cannot match. With a state part from 16 to 32, x 31 hits
  // it and x 32 goes to the next.
  if (pt.x >= state.left && pt.x < state.right)
    flags = LVHT_ONITEMSTATEICON;
  else if (pt.x >= icon.left && pt.x < icon.right)
    flags = LVHT_ONITEMICON;
  else if (pt.x >= label.left && pt.x < label.right)
    flags = LVHT_ONITEMLABEL;
  else if (fullRow)
    flags = LVHT_ONITEMLABEL; // the indent of a full row belongs to the row
  if (flags != LVHT_NOWHERE) {
    item = row;
    subItem = 0;
  }
  return flags;
}

// --- Painting

namespace {

// The same structure is passed through the stages of a paint, so colours the parent changes are
// found in it afterwards.
LRESULT CustomDraw(ListViewData &d, NMLVCUSTOMDRAW &cd, DWORD stage)
{
  cd.nmcd.dwDrawStage = stage;
  return NotifyParent(d.hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
}

void DrawCheckBox(HDC hdc, const RECT &area, bool checked)
{
  RECT box{0, 0, 13, 13};
  // Centres the 13-pixel box: an area 16 by 17 puts it 1 from the left and 2 from the top.
  OffsetRect(&box, area.left + (area.right - area.left - 13) / 2,
             area.top + (area.bottom - area.top - 13) / 2);
  DrawFrameControl(hdc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
}

} // namespace

// Runs from background to rows, cells, focus frame, empty space and grid lines. The parent's
// answer at one stage decides whether it hears of the next: the paint answer opens the item stage,
// the item answer the sub-item stage. A skip answer at the first stage ends the paint at once.
void ListViewData::Paint(HDC hdc, const RECT &dirty)
{
  RECT client;
  GetClientRect(hwnd, &client);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = client;
  if (!FocusCuesHidden(hwnd))
    cd.nmcd.uItemState = CDIS_SHOWKEYBOARDCUES;
  const LRESULT paintAnswer = CustomDraw(*this, cd, CDDS_PREPAINT);
  if (paintAnswer & CDRF_SKIPDEFAULT)
    return;
  const COLORREF window = Resolve(bkColor, COLOR_WINDOW);
  const RECT area = ItemsArea();
  const int height = RowHeight();
  // Rows outside the dirty strip are not asked for or drawn. With the area at 20, height 17 and
  // top 5, a strip from 40 to 90 covers rows 6 to 9; the one taken off below is there because the
  // bottom edge is exclusive.
  const int first = top + std::max(0, static_cast<int>(dirty.top - area.top)) / height;
  const int last =
      std::min(Count() - 1, top + std::max(0, static_cast<int>(dirty.bottom - area.top) - 1) / height);
  // The hint goes out before any cell is asked for, so the parent can load the rows together, and
  // is not repeated for the same range.
  if (OwnerData() && first <= last && (first != hintFrom || last != hintTo)) {
    NMLVCACHEHINT hint{};
    hint.iFrom = first;
    hint.iTo = last;
    hintFrom = first;
    hintTo = last;
    NotifyParent(hwnd, hint.hdr, LVN_ODCACHEHINT);
  }
  FontScope scope(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  // While a label is edited the focus is in the edit box, so the selection then shows only with
  // LVS_SHOWSELALWAYS.
  const bool focused = GetFocus() == hwnd;
  const bool showSel = focused || (Style() & LVS_SHOWSELALWAYS);
  const bool fullRow = (exStyle & LVS_EX_FULLROWSELECT) != 0;
  const int columnCount = std::max<int>(1, static_cast<int>(columns.size()));
  HBRUSH gridBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  for (int row = first; row <= last; ++row) {
    const ListCell cell = Cell(row, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_STATE);
    const RECT rowRect = RowRect(row);
    const bool selected = (cell.state & LVIS_SELECTED) && showSel;
    const bool dropped = (cell.state & LVIS_DROPHILITED) != 0;
    cd.nmcd.rc = rowRect;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    cd.nmcd.lItemlParam = cell.param;
    cd.nmcd.uItemState = (cell.state & LVIS_SELECTED ? CDIS_SELECTED : 0) |
                         (cell.state & LVIS_FOCUSED && focused ? CDIS_FOCUS : 0) |
                         (row == hot ? CDIS_HOT : 0) | (FocusCuesHidden(hwnd) ? 0 : CDIS_SHOWKEYBOARDCUES);
    cd.iSubItem = 0;
    cd.clrText = Resolve(textColor, COLOR_WINDOWTEXT);
    // CLR_NONE is passed on as it is and later means that the cell gets no fill of its own.
    cd.clrTextBk = textBkColor == CLR_DEFAULT ? window : textBkColor;
    LRESULT itemAnswer = CDRF_DODEFAULT;
    if (paintAnswer & CDRF_NOTIFYITEMDRAW)
      itemAnswer = CustomDraw(*this, cd, CDDS_ITEMPREPAINT);
    // Kept as the row's colours and restored for each cell, so that a change made for one sub-item
    // does not run on into the next.
    const COLORREF itemText = cd.clrText, itemBk = cd.clrTextBk;
    if (!(itemAnswer & CDRF_SKIPDEFAULT)) {
      RECT stateRect, iconRect, labelRect;
      Parts(row, cell, stateRect, iconRect, labelRect);
      RECT rowFill{client.left, rowRect.top, client.right, rowRect.bottom};
      HBRUSH bk = CreateSolidBrush(window);
      FillRect(hdc, &rowFill, bk);
      DeleteObject(bk);
      for (int c = 0; c < columnCount; ++c) {
        const int left = ColumnLeft(c), width = ColumnWidth(c);
        RECT cellRect{left, rowRect.top, left + width, rowRect.bottom};
        // Columns out of view are skipped before their text is asked for.
        if (cellRect.right <= client.left || cellRect.left >= client.right)
          continue;
        const int subItem =
            c < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(c)].subItem : 0;
        ListCell sub = subItem == 0 ? cell : Cell(row, subItem, LVIF_TEXT);
        cd.iSubItem = subItem;
        cd.clrText = itemText;
        cd.clrTextBk = itemBk;
        cd.nmcd.rc = cellRect;
        LRESULT subAnswer = CDRF_DODEFAULT;
        if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW)
          subAnswer = CustomDraw(*this, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
        if (!(subAnswer & CDRF_SKIPDEFAULT)) {
          RECT text = c == 0 ? labelRect : cellRect;
          const bool highlight = (selected || dropped) && (fullRow || c == 0);
          // Without full-row selection the highlight covers the label alone.
          RECT fill = c == 0 && !fullRow ? labelRect : cellRect;
          if (c == 0 && fullRow)
            fill.left = iconRect.left; // the check box keeps its own face
          COLORREF fg = cd.clrText;
          if (highlight) {
            // A drop target keeps the strong colour even without focus; a selection that is merely
            // shown turns to the button face.
            const int sys = focused || dropped ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
            FillRect(hdc, &fill, GetSysColorBrush(sys));
            fg = GetSysColor(focused || dropped ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
          } else if (cd.clrTextBk != window && cd.clrTextBk != CLR_NONE) {
            HBRUSH b = CreateSolidBrush(cd.clrTextBk);
            FillRect(hdc, &fill, b);
            DeleteObject(b);
          }
          if (c == 0) {
            // The state image number sits in bits 12 to 15 and counts from 1, with 0 for none. A
            // state of 0x2000 gives 2: the list's image at index 1, or a checked box.
            const UINT stateImage = (cell.state & LVIS_STATEIMAGEMASK) >> 12;
            if (images[LVSIL_STATE] && stateImage > 0) {
              const SIZE s = ImageSize(LVSIL_STATE);
              ImageList_Draw(images[LVSIL_STATE], static_cast<int>(stateImage) - 1, hdc, stateRect.left,
                             stateRect.top + (stateRect.bottom - stateRect.top - s.cy) / 2, ILD_TRANSPARENT);
            } else if ((exStyle & LVS_EX_CHECKBOXES) && !images[LVSIL_STATE] && stateImage > 0 &&
                       stateRect.right > stateRect.left) {
              DrawCheckBox(hdc, stateRect, stateImage == 2);
            }
            if (images[LVSIL_SMALL] && cell.image >= 0 && iconRect.right > iconRect.left) {
              const SIZE s = ImageSize(LVSIL_SMALL);
              // The overlay bits of an item's state sit where the draw flags expect them, so they
              // are passed without shifting.
              ImageList_Draw(images[LVSIL_SMALL], cell.image, hdc, iconRect.left,
                             iconRect.top + (iconRect.bottom - iconRect.top - s.cy) / 2,
                             ILD_TRANSPARENT | ((cell.state & LVIS_OVERLAYMASK)) |
                                 (selected && focused ? ILD_SELECTED : 0));
            }
            text.left += kLabelMargin;
          } else {
            text.left += kCellMargin;
          }
          text.right -= kCellMargin;
          // The edit box need not cover the whole label, so the old text is left out beneath it.
          if (edit && editItem == row && c == 0)
            sub.text.clear();
          SetTextColor(hdc, fg);
          UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
          const int fmt = c < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(c)].fmt : 0;
          if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
            format |= DT_RIGHT;
          else if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
            format |= DT_CENTER;
          if (text.right > text.left && !sub.text.empty()) {
            HFONT underline = nullptr;
            HGDIOBJ oldFont = nullptr;
            if (row == hot && (exStyle & LVS_EX_UNDERLINEHOT) && c == 0) {
              LOGFONTW lf{};
              GetObjectW(font ? font : GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
              lf.lfUnderline = TRUE;
              underline = CreateFontIndirectW(&lf);
              oldFont = SelectObject(hdc, underline);
              SetTextColor(hdc, highlight ? fg : GetSysColor(COLOR_HOTLIGHT));
            }
            DrawTextW(hdc, sub.text.c_str(), static_cast<int>(sub.text.size()), &text, format);
            if (underline) {
              // The font has to be out of the device context before it can be deleted.
              SelectObject(hdc, oldFont);
              DeleteObject(underline);
            }
          }
        }
        if (subAnswer & CDRF_NOTIFYPOSTPAINT)
          CustomDraw(*this, cd, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM);
      }
      // The frame comes after the cells, whose fills would otherwise cover it.
      if ((cell.state & LVIS_FOCUSED) && focused && !FocusCuesHidden(hwnd)) {
        RECT f = fullRow ? RECT{iconRect.left, rowRect.top, rowRect.right, rowRect.bottom} : labelRect;
        DrawFocusRect(hdc, &f);
      }
    }
    if (itemAnswer & CDRF_SKIPDEFAULT) {
      // The owner paints its row's cells; past the last column is the list's background still.
      RECT past{std::max<LONG>(client.left, rowRect.right), rowRect.top, client.right, rowRect.bottom};
      if (past.left < past.right) {
        HBRUSH bk = CreateSolidBrush(window);
        FillRect(hdc, &past, bk);
        DeleteObject(bk);
      }
    }
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
      // The cells have overwritten the rectangle and sub-item, so both are set back to the row's.
      cd.nmcd.rc = rowRect;
      cd.iSubItem = 0;
      CustomDraw(*this, cd, CDDS_ITEMPOSTPAINT);
    }
  }
  // The rest below the rows.
  const int rowsBottom = area.top + std::max(0, Count() - top) * height;
  if (rowsBottom < client.bottom) {
    RECT rest{client.left, std::max<LONG>(rowsBottom, area.top), client.right, client.bottom};
    HBRUSH bk = CreateSolidBrush(window);
    FillRect(hdc, &rest, bk);
    DeleteObject(bk);
  }
  if (exStyle & LVS_EX_GRIDLINES) {
    // Lines take the last pixel line of each row, 36 for the first with those sizes, and go on
    // below the last item to the client's bottom. They are drawn after the rows, whose fills would
    // hide them.
    for (int y = area.top + height - 1; y < client.bottom; y += height) {
      RECT line{client.left, y, std::min<LONG>(client.right, -scrollX + TotalWidth()), y + 1};
      FillRect(hdc, &line, gridBrush);
    }
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      const int x = ColumnLeft(c) + ColumnWidth(c) - 1;
      RECT line{x, area.top, x + 1, client.bottom};
      FillRect(hdc, &line, gridBrush);
    }
  }
  DeleteObject(gridBrush);
  if (paintAnswer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.rc = client;
    cd.nmcd.dwItemSpec = 0;
    CustomDraw(*this, cd, CDDS_POSTPAINT);
  }
}

} // namespace aur::platform::controls
