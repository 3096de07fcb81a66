// The "SysListView32" window procedure: the LVM_* messages, mouse and keyboard, and what the
// list's own header reports.
#include "list_view.h"

#include "../control_classes.h"
#include "../control_proc.h"

#include <algorithm>
#include <cwctype>

namespace aur::platform::controls {

namespace {

// Identifies this window's label-edit timer. A release on an already selected label starts it, and
// its own first tick or a double click kills it.
constexpr UINT_PTR kEditTimer = 42;
// In milliseconds: a longer gap between two typed characters starts a new type-ahead search
// instead of extending the old one.
constexpr DWORD kSearchTimeout = 1000;

// Copies at most size - 1 characters and then terminates, so "Column" with size 4 arrives as
// "Col". A null buffer, a size of zero or less, or the callback marker leaves everything
// untouched; the marker is a special pointer value, not memory that can be written.
void CopyText(const std::wstring &text, LPWSTR out, int size)
{
  if (!out || size <= 0 || out == LPSTR_TEXTCALLBACKW)
    return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// Turns both null and the callback marker into an empty string. The marker must never be
// dereferenced, so callers that need to remember it store a separate flag next to the text.
std::wstring TextOf(LPCWSTR text)
{
  return text && text != LPSTR_TEXTCALLBACKW ? std::wstring(text) : std::wstring();
}

// Carries only the fields whose mask bits are set over to the header, so an update of the text
// alone leaves the header's width and format as they are. The insert flag decides between a new
// header item and a change to an existing one.
void SyncHeaderColumn(ListViewData &d, int index, const LVCOLUMNW &col, bool insert)
{
  HDITEMW hd{};
  if (col.mask & LVCF_WIDTH) {
    hd.mask |= HDI_WIDTH;
    hd.cxy = col.cx;
  }
  if (col.mask & LVCF_TEXT) {
    hd.mask |= HDI_TEXT;
    hd.pszText = col.pszText;
  }
  if (col.mask & LVCF_FMT) {
    hd.mask |= HDI_FORMAT;
    // The left, right and centre values are the same numbers in LVCFMT_* and HDF_*, so the justify
    // bits can be copied without translation.
    hd.fmt = (col.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
  }
  SendMessageW(d.header, insert ? HDM_INSERTITEMW : HDM_SETITEMW, index, reinterpret_cast<LPARAM>(&hd));
}

// The font a custom-drawing parent chooses for a cell (CDRF_NEWFONT), as the control itself
// asks before it measures: the cell is measured in the font it will be drawn in.
void SelectCellFont(ListViewData &d, HDC hdc, LRESULT paintAnswer, int row, int subItem, LPARAM param)
{
  // paintAnswer is what the parent returned for CDDS_PREPAINT. Without this bit it did not ask for
  // per-item stages, so the font already in hdc stays.
  if (!(paintAnswer & CDRF_NOTIFYITEMDRAW))
    return;
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = d.RowRect(row);
  cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
  cd.nmcd.lItemlParam = param;
  cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  // The parent answers by selecting a font into hdc, so the result of this function is the state
  // of the DC. The caller has to put the list's own font back before it measures the next row.
  const LRESULT itemAnswer = NotifyParent(d.hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
  if (subItem != 0 && !(itemAnswer & CDRF_NOTIFYSUBITEMDRAW))
    return;
  if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) {
    cd.iSubItem = subItem;
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    NotifyParent(d.hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
  }
}

// Returns the width in pixels that the widest cell of a column needs, or 0 for an empty list when
// the header is not counted. Every row is fetched and measured, so the cost grows with the item
// count. The column index is used unchecked and must be valid.
int AutoWidth(ListViewData &d, int column, bool useHeader)
{
  HDC hdc = GetDC(d.hwnd);
  int width = 0;
  {
    // The inner block ends the life of scope before ReleaseDC, so whatever its destructor does
    // with hdc happens while the DC is still held.
    FontScope scope(hdc, d.font);
    // Remembered because the parent may replace the font for one row; it is selected again after
    // each measurement so that one row's font does not leak into the next.
    HGDIOBJ listFont = GetCurrentObject(hdc, OBJ_FONT);
    const int sub = d.columns[static_cast<size_t>(column)].subItem;
    NMLVCUSTOMDRAW start{};
    start.nmcd.hdc = hdc;
    GetClientRect(d.hwnd, &start.nmcd.rc);
    start.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The parent is asked once for the whole measurement, as it would be for one paint, and its
    // answer is reused for every row. An empty list sends nothing.
    const LRESULT paintAnswer = d.Count() > 0 ? NotifyParent(d.hwnd, start.nmcd.hdr, NM_CUSTOMDRAW) : 0;
    for (int i = 0; i < d.Count(); ++i) {
      const ListCell cell = d.Cell(i, sub, LVIF_TEXT | LVIF_INDENT);
      SelectCellFont(d, hdc, paintAnswer, i, sub, cell.param);
      SIZE s{};
      GetTextExtentPoint32W(hdc, cell.text.c_str(), static_cast<int>(cell.text.size()), &s);
      SelectObject(hdc, listFont);
      int w = s.cx + 12;
      if (column == 0) {
        // In the first column the label does not begin at the column edge, so the space before it
        // is added. Text 50 wide whose label starts 40 to the right of the edge needs 50 + 12 + 40
        // = 102. Only the left edge of the label is read from the result.
        RECT st, ic, lb;
        d.Parts(d.top, cell, st, ic, lb);
        w += lb.left - d.ColumnLeft(0);
      }
      width = std::max(width, w);
    }
    if (useHeader) {
      const std::wstring &text = d.columns[static_cast<size_t>(column)].text;
      SIZE s{};
      GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &s);
      // A title gets 16 pixels more than a cell: 40 wide gives 68. The explicit int is needed
      // because SIZE::cx is a LONG and std::max wants one type.
      width = std::max<int>(width, s.cx + 12 + 16);
    }
  }
  ReleaseDC(d.hwnd, hdc);
  return width;
}

// Changes the width through the header only. The header answers with HDN_ITEMCHANGED, and
// OnHeaderNotify then updates the scroll bars and repaints, so callers need not do either.
void SetColumnWidth(ListViewData &d, int column, int width)
{
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = width;
  SendMessageW(d.header, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&hd));
}

// The high bit means the key is down; the low bit is only the toggle state and is masked out.
// GetKeyState reports the keys as of the message being handled, not as of this instant.
bool ModifierDown(int vk)
{
  return (GetKeyState(vk) & 0x8000) != 0;
}

// Moves the focus to an item as a click or a key does: with Ctrl only the focus moves, with
// Shift the range from the mark is selected, otherwise the item alone.
void MoveTo(ListViewData &d, int item, bool shift, bool ctrl, bool toggle)
{
  // An index out of range is ignored, so callers may pass the result of a search or a hit test
  // directly.
  if (!d.Valid(item))
    return;
  // A single-selection list ignores Shift and Ctrl, so each move ends with just the one item
  // selected.
  const bool single = (d.Style() & LVS_SINGLESEL) != 0;
  if (single || (!shift && !ctrl)) {
    d.SelectOnly(item);
    d.mark = item;
  } else if (shift) {
    // Shift needs an anchor: without a valid mark the focused item becomes it, or the target
    // itself. The mark is not moved afterwards, so with mark 3, Shift to 7 and then to 5 gives the
    // ranges 3 to 7 and 3 to 5.
    if (!d.Valid(d.mark))
      d.mark = d.Valid(d.focus) ? d.focus : item;
    d.SelectRange(d.mark, item, ctrl);
  } else if (toggle) {
    // Reached with Ctrl from the mouse only, because the keyboard passes toggle as false. The mask
    // limits the change to the selected bit, so the other bits of the value passed have no effect.
    d.SetState(item, d.State(item) ^ LVIS_SELECTED, LVIS_SELECTED);
    d.mark = item;
  }
  d.SetFocusItem(item);
  d.EnsureVisible(item, false);
}

// The state image number sits in bits 12 to 15, where 1 is unchecked and 2 is checked. State
// 0x2000 gives 2 and becomes 1; any other number, including 0 for no image, becomes 2.
void ToggleCheck(ListViewData &d, int item)
{
  const UINT image = (d.State(item) & LVIS_STATEIMAGEMASK) >> 12;
  d.SetState(item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1U : 2U), LVIS_STATEIMAGEMASK);
}

// Returns the first matching index or -1, looking at start itself first. Since start + k is
// reduced by count only once, start must lie between 0 and count - 1: start 3 of 5 with LVFI_WRAP
// visits 3, 4, 0, 1, 2.
int FindItem(ListViewData &d, int start, const LVFINDINFOW &find)
{
  const int count = d.Count();
  // An owner-data list holds no texts or parameters, so the parent does the search. An answer that
  // is not a valid row counts as not found.
  if (d.OwnerData()) {
    NMLVFINDITEMW nm{};
    nm.iStart = start;
    nm.lvfi = find;
    const LRESULT found = NotifyListView(d, nm.hdr, LVN_ODFINDITEMW);
    return d.Valid(static_cast<int>(found)) ? static_cast<int>(found) : -1;
  }
  const std::wstring wanted = TextOf(find.psz);
  for (int k = 0; k < count; ++k) {
    int i = start + k;
    if (i >= count) {
      if (!(find.flags & LVFI_WRAP))
        break;
      i -= count;
    }
    const ListItem &item = d.items[static_cast<size_t>(i)];
    // A search by parameter takes precedence, and the continue keeps any text flags from being
    // tested as well.
    if (find.flags & LVFI_PARAM) {
      if (item.param == find.lParam)
        return i;
      continue;
    }
    if (find.flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) {
      // Read through Cell and not from item.text, which is empty for an item whose text comes from
      // a callback.
      const std::wstring text = d.Cell(i, 0, LVIF_TEXT).text;
      const bool partial = (find.flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) != 0;
      // Both comparisons ignore case. A partial search matches the beginning of the text, so "ab"
      // finds "Abacus", while a full search needs the whole string.
      if (partial ? _wcsnicmp(text.c_str(), wanted.c_str(), wanted.size()) == 0
                  : _wcsicmp(text.c_str(), wanted.c_str()) == 0)
        return i;
    }
  }
  return -1;
}

// Collects typed characters into d.search and moves to the next item that begins with them. When
// nothing matches, the focus stays but the characters are kept until the timeout.
void TypeAhead(ListViewData &d, wchar_t ch)
{
  const DWORD now = GetTickCount();
  // The unsigned subtraction stays correct when the tick counter wraps round to zero.
  if (now - d.searchTime > kSearchTimeout)
    d.search.clear();
  d.searchTime = now;
  d.search.push_back(ch);
  // One letter typed again steps through the items that begin with it.
  const bool repeat = d.search.size() > 1 && std::all_of(d.search.begin(), d.search.end(),
                                                         [&](wchar_t c) { return c == d.search[0]; });
  // Typing "s" twice leaves "ss" in d.search, but the search is still for "s".
  const std::wstring wanted = repeat ? d.search.substr(0, 1) : d.search;
  LVFINDINFOW find{};
  find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
  find.psz = wanted.c_str();
  // A first or repeated letter starts behind the focus so that it moves on. A longer prefix such
  // as "sa" starts at the focus, so an item that still matches is kept.
  const int start = d.Valid(d.focus) ? (d.search.size() == 1 || repeat ? d.focus + 1 : d.focus) : 0;
  // Behind the last item the start wraps: focus 4 of 5 gives 5 % 5 = 0. The test on Count avoids a
  // division by zero in an empty list.
  const int found = FindItem(d, d.Count() ? start % d.Count() : 0, find);
  if (found >= 0)
    MoveTo(d, found, false, false, false);
}

// Sends a mouse or activation notification and returns the parent's answer, which some callers act
// on. An item of -1 stands for empty space; its states and lParam then stay zero.
LRESULT SendItemNotify(ListViewData &d, UINT code, int item, int subItem, POINT pt)
{
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = pt;
  nm.uKeyFlags = (ModifierDown(VK_CONTROL) ? LVKF_CONTROL : 0) | (ModifierDown(VK_SHIFT) ? LVKF_SHIFT : 0);
  if (d.Valid(item)) {
    // Old and new state are equal because the notification itself changes nothing.
    nm.uNewState = nm.uOldState = d.State(item);
    nm.lParam = d.Cell(item, 0, 0).param;
  }
  return NotifyListView(d, nm.hdr, code);
}

// Stops at the second selected item rather than counting all of them. Owner-data lists keep their
// selection in ownerSelection, so the item vector is not consulted for them.
bool MoreThanOneSelected(const ListViewData &d)
{
  if (d.OwnerData())
    return d.ownerSelection.Count() > 1;
  int seen = 0;
  for (const ListItem &i : d.items)
    if ((i.state & LVIS_SELECTED) && ++seen > 1)
      return true;
  return false;
}

// Handles a press of either button: it updates selection and focus at once, or records in d what
// the release or a drag must still do. Only a left press on an item sets pressed and takes the
// capture.
void OnButtonDown(ListViewData &d, POINT pt, bool right)
{
  // An open label edit is ended before anything else, with true here where the cancelling paths
  // pass false.
  if (d.edit)
    EndLabelEdit(d, true);
  // Focus and selection are read before SetFocus and MoveTo can change them; the test for a second
  // click on the same item below depends on the old values.
  const int wasFocus = d.focus;
  const bool wasSelected = d.Valid(wasFocus) && (d.State(wasFocus) & LVIS_SELECTED);
  SetFocus(d.hwnd);
  int item = -1, sub = -1;
  const UINT flags = d.HitTest(pt, item, sub, false);
  const bool shift = ModifierDown(VK_SHIFT), ctrl = ModifierDown(VK_CONTROL);
  // Cleared on every press, so the early returns below cannot leave an edit pending from an
  // earlier click.
  d.editOnRelease = false;
  if (item < 0) {
    // A plain click on empty space clears the selection; with Shift or Ctrl held it is kept.
    if (!shift && !ctrl)
      d.SetStateAll(0, LVIS_SELECTED);
    return;
  }
  // A click on the check box changes only the check. Selection, focus and press state stay as they
  // were, so it can start neither a drag nor a label edit.
  if (!right && flags == LVHT_ONITEMSTATEICON && (d.exStyle & LVS_EX_CHECKBOXES) && !d.OwnerData()) {
    ToggleCheck(d, item);
    return;
  }
  // A right click inside the selection moves only the focus, so a context menu can apply to all
  // the selected items.
  if (right && (d.State(item) & LVIS_SELECTED)) {
    d.SetFocusItem(item);
    return;
  }
  // Editing needs a second plain left click on the label of the item that was already focused and
  // selected. The click that selects an item therefore never opens the edit.
  d.editOnRelease = !right && item == wasFocus && wasSelected && !shift && !ctrl &&
                    (d.Style() & LVS_EDITLABELS) && flags == LVHT_ONITEMLABEL && sub == 0;
  // A plain press on one of several selected items must not drop the others yet, since it may
  // begin a drag of them all. WM_LBUTTONUP narrows the selection to this item if no drag came.
  d.selectOnRelease = !right && !shift && !ctrl && (d.State(item) & LVIS_SELECTED) && MoreThanOneSelected(d);
  if (d.selectOnRelease)
    d.SetFocusItem(item);
  else
    MoveTo(d, item, shift, ctrl, true);
  if (!right) {
    d.pressed = true;
    d.pressItem = item;
    d.pressPoint = pt;
    // With the capture held, moves and the release arrive even when the pointer has left the
    // window.
    SetCapture(d.hwnd);
  }
}

// Turns navigation keys into one target row and passes it to MoveTo at the end; the other keys act
// and return inside the switch.
LRESULT OnKeyDown(ListViewData &d, WPARAM vk)
{
  NMLVKEYDOWN key{};
  key.wVKey = static_cast<WORD>(vk);
  // The parent hears of the key first and may change the list while it does, so count and focus
  // are read only afterwards.
  NotifyListView(d, key.hdr, LVN_KEYDOWN);
  const int count = d.Count();
  const bool shift = ModifierDown(VK_SHIFT), ctrl = ModifierDown(VK_CONTROL);
  const int page = std::max(1, d.PerPage());
  const int focus = d.Valid(d.focus) ? d.focus : -1;
  int target = -1;
  switch (vk) {
  case VK_UP:
    target = focus < 0 ? 0 : std::max(0, focus - 1);
    break;
  case VK_DOWN:
    target = focus < 0 ? 0 : std::min(count - 1, focus + 1);
    break;
  case VK_HOME:
    target = 0;
    break;
  case VK_END:
    target = count - 1;
    break;
  case VK_PRIOR:
    // The first press goes to the top visible row, the next a page less one further. With top 20
    // and 10 rows a page, focus 25 goes to 20 and then to 11.
    target = focus < 0 ? 0 : (focus == d.top ? std::max(0, focus - page + 1) : d.top);
    break;
  case VK_NEXT: {
    // The mirror of Page Up: with top 20 and 10 rows a page in a long list, focus 25 goes to 29
    // and then to 38.
    const int bottom = std::min(count - 1, d.top + page - 1);
    target = focus < 0 ? 0 : (focus == bottom ? std::min(count - 1, focus + page - 1) : bottom);
    break;
  }
  case VK_SPACE:
    if (focus >= 0) {
      // Space toggles the check box where there is one; with Ctrl it toggles the selection,
      // otherwise it only adds the item to it.
      if ((d.exStyle & LVS_EX_CHECKBOXES) && !ctrl && !d.OwnerData())
        ToggleCheck(d, focus);
      else if (ctrl)
        d.SetState(focus, d.State(focus) ^ LVIS_SELECTED, LVIS_SELECTED);
      else
        d.SetState(focus, LVIS_SELECTED, LVIS_SELECTED);
    }
    return 0;
  case VK_F2:
    if ((d.Style() & LVS_EDITLABELS) && focus >= 0)
      BeginLabelEdit(d, focus);
    return 0;
  case VK_RETURN: {
    NMHDR hdr{};
    // A nonzero answer to NM_RETURN means the parent has dealt with the key, and the item is then
    // not activated.
    if (!NotifyListView(d, hdr, NM_RETURN) && focus >= 0)
      SendItemNotify(d, LVN_ITEMACTIVATE, focus, 0, POINT{});
    return 0;
  }
  case VK_LEFT:
  case VK_RIGHT:
    d.ScrollTo(d.top, d.scrollX + (vk == VK_LEFT ? -10 : 10));
    return 0;
  default:
    return 0;
  }
  // Covers the empty list, where End yields -1 and the other keys may yield 0. Passing toggle as
  // false makes Ctrl with an arrow move the focus without touching the selection.
  if (count > 0 && target >= 0)
    MoveTo(d, target, shift, ctrl, false);
  return 0;
}

// Vertical positions count rows and horizontal ones pixels, so a line is 1 row one way and 10
// pixels the other.
void OnScroll(ListViewData &d, bool vertical, WORD code)
{
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(d.hwnd, vertical ? SB_VERT : SB_HORZ, &info);
  const int page = vertical ? std::max(1, d.PerPage()) : std::max<int>(1, static_cast<int>(info.nPage));
  const int line = vertical ? 1 : 10;
  // The thumb position comes from nTrackPos because the one in wParam has only 16 bits, too few
  // for a long list. An empty result means the code asks for no movement.
  const std::optional<int> target =
      ScrollCodeTarget(code, vertical ? d.top : d.scrollX, line, page, info.nTrackPos, info.nMax);
  if (!target)
    return;
  const int pos = *target;
  if (vertical)
    d.ScrollTo(pos, d.scrollX);
  else
    d.ScrollTo(d.top, pos);
}

LRESULT OnHeaderNotify(ListViewData &d, NMHDR *hdr, WPARAM wParam, LPARAM lParam)
{
  const HWND parent = NotifyTarget(d.hwnd);
  auto *nm = reinterpret_cast<NMHEADERW *>(hdr);
  switch (hdr->code) {
  // Translated rather than forwarded: the parent receives LVN_COLUMNCLICK with the column in
  // iSubItem and -1 as the item.
  case HDN_ITEMCLICKW: {
    NMLISTVIEW lv{};
    lv.iItem = -1;
    lv.iSubItem = nm->iItem;
    NotifyListView(d, lv.hdr, LVN_COLUMNCLICK);
    return 0;
  }
  // The parent is told first, then the list follows the new column width. This is also where
  // widths set through SetColumnWidth take effect on the scroll bars.
  case HDN_ITEMCHANGEDW: {
    const LRESULT r = SendMessageW(parent, WM_NOTIFY, wParam, lParam);
    d.UpdateScrollBars();
    d.Invalidate();
    return r;
  }
  case HDN_DIVIDERDBLCLICKW: {
    const LRESULT r = SendMessageW(parent, WM_NOTIFY, wParam, lParam);
    // A nonzero answer from the parent suppresses the automatic width. The index is checked
    // because AutoWidth reads d.columns without a check.
    if (!r && nm->iItem >= 0 && nm->iItem < static_cast<int>(d.columns.size()))
      SetColumnWidth(d, nm->iItem, AutoWidth(d, nm->iItem, false));
    return r;
  }
  default:
    return SendMessageW(parent, WM_NOTIFY, wParam, lParam);
  }
}

// Declared ahead because HandleMessage tries it first. It clears handled for a message it does not
// know, which tells a real result of 0 from no result.
LRESULT HandleItemMessage(ListViewData &d, UINT message, WPARAM wParam, LPARAM lParam, bool &handled);

// Offers each message to the LVM_* handler first and then deals with the window messages. Cases
// that break instead of returning also go to DefWindowProcW.
LRESULT HandleMessage(HWND hwnd, ListViewData &d, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Set before any dispatch, since the helpers reach the window only through d.hwnd.
  d.hwnd = hwnd;
  bool handled = true;
  const LRESULT itemResult = HandleItemMessage(d, message, wParam, lParam, handled);
  if (handled)
    return itemResult;
  switch (message) {
  case WM_CREATE: {
    d.hwnd = hwnd;
    d.header = CreateWindowExW(0, WC_HEADERW, L"", WS_CHILD | HDS_BUTTONS | HDS_FULLDRAG, 0, 0, 0, 0, hwnd,
                               nullptr, nullptr, nullptr);
    d.Layout();
    return 0;
  }
  case WM_SIZE:
  case WM_STYLECHANGED:
    d.Layout();
    d.Invalidate();
    break;
  case WM_SETREDRAW:
    // The flag is kept besides the default handling, and turning redraw back on refreshes the
    // scroll bars and repaints the whole window to catch up with changes made meanwhile.
    d.redraw = wParam != FALSE;
    DefWindowProcW(hwnd, message, wParam, lParam);
    if (d.redraw) {
      d.UpdateScrollBars();
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT: {
    // A DC in wParam means the caller wants the whole client area drawn into it. BeginPaint is
    // skipped then, as it belongs to the window's own update region.
    if (HDC given = reinterpret_cast<HDC>(wParam)) {
      RECT client;
      GetClientRect(hwnd, &client);
      d.Paint(given, client);
      return 0;
    }
    PAINTSTRUCT ps;
    if (HDC hdc = BeginPaint(hwnd, &ps)) {
      d.Paint(hdc, ps.rcPaint);
      EndPaint(hwnd, &ps);
    }
    return 0;
  }
  case WM_ERASEBKGND:
    // Reports the background as erased without drawing, which avoids flicker but leaves it to
    // Paint to cover the whole area.
    return TRUE;
  case WM_GETDLGCODE:
    // Asks a dialog for arrows and characters only, so Tab and Enter keep their dialog meaning.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS: {
    NMHDR hdr{};
    NotifyListView(d, hdr, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
    d.Invalidate();
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
    OnButtonDown(d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, message == WM_RBUTTONDOWN);
    return 0;
  case WM_MOUSEMOVE: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A drag begins only past the system threshold: if that is 4 pixels, a move of 4 is still a
    // click and one of 5 is a drag.
    if (d.pressed && (std::abs(pt.x - d.pressPoint.x) > GetSystemMetrics(SM_CXDRAG) ||
                      std::abs(pt.y - d.pressPoint.y) > GetSystemMetrics(SM_CYDRAG))) {
      // All press state is cleared and the capture released before the parent is told, because a
      // parent often runs its own capture or modal drag loop inside LVN_BEGINDRAG.
      d.pressed = false;
      d.editOnRelease = false;
      d.selectOnRelease = false;
      ReleaseCapture();
      NMLISTVIEW nm{};
      nm.iItem = d.pressItem;
      nm.ptAction = d.pressPoint;
      NotifyListView(d, nm.hdr, LVN_BEGINDRAG);
      return 0;
    }
    if (d.exStyle & (LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TRACKSELECT | LVS_EX_INFOTIP)) {
      int item = -1, sub = -1;
      d.HitTest(pt, item, sub, false);
      // Work is done only when the pointer reaches another item, so moving within a row causes no
      // repaint.
      if (item != d.hot) {
        d.InvalidateItem(d.hot);
        d.hot = item;
        d.InvalidateItem(item);
        MoveInfoTip(d);
        // A leave request is used up once it fires. WM_MOUSELEAVE resets hot to -1, so entering an
        // item again counts as a change and requests the next one.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
      }
    }
    return 0;
  }
  case WM_MOUSELEAVE:
    d.InvalidateItem(d.hot);
    d.hot = -1;
    MoveInfoTip(d);
    return 0;
  case WM_SETCURSOR:
    if (d.hot >= 0 && (d.exStyle & LVS_EX_ONECLICKACTIVATE)) {
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    }
    break;
  case WM_LBUTTONUP: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Copied first because pressed is cleared here and again by WM_CAPTURECHANGED, which
    // ReleaseCapture sends before it returns.
    const bool was = d.pressed;
    d.pressed = false;
    if (GetCapture() == hwnd)
      ReleaseCapture();
    int item = -1, sub = -1;
    d.HitTest(pt, item, sub, true);
    // Finishes the selection held back in OnButtonDown, provided the release is on the pressed
    // item and no drag intervened.
    if (was && d.selectOnRelease && item == d.pressItem)
      MoveTo(d, item, false, false, true);
    d.selectOnRelease = false;
    SendItemNotify(d, NM_CLICK, item, sub, pt);
    // The edit waits for the double-click time so that a second click can still turn this into a
    // double click and cancel it.
    if (was && d.editOnRelease && item == d.pressItem)
      SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
    if (item >= 0 && (d.exStyle & LVS_EX_ONECLICKACTIVATE))
      SendItemNotify(d, LVN_ITEMACTIVATE, item, sub, pt);
    return 0;
  }
  case WM_TIMER:
    if (wParam == kEditTimer) {
      // A window timer repeats until killed, and the edit should open only once.
      KillTimer(hwnd, kEditTimer);
      // Items may have been removed while the timer ran, so the pressed index is tested again.
      if (d.editOnRelease && d.Valid(d.pressItem))
        BeginLabelEdit(d, d.pressItem);
      d.editOnRelease = false;
      return 0;
    }
    break;
  case WM_LBUTTONDBLCLK: {
    // The release of the first click may have started the edit timer; a double click must activate
    // the item, not open its label.
    KillTimer(hwnd, kEditTimer);
    d.editOnRelease = false;
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int item = -1, sub = -1;
    d.HitTest(pt, item, sub, true);
    if (item >= 0 && sub == 0 && (d.exStyle & LVS_EX_CHECKBOXES) && !d.OwnerData()) {
      int i2 = -1, s2 = -1;
      // The second hit test is made as in OnButtonDown, so both agree on what the check box is.
      // The second click of a fast pair arrives here instead of as a button down, and toggling
      // keeps both: unchecked, checked, unchecked.
      if (d.HitTest(pt, i2, s2, false) == LVHT_ONITEMSTATEICON) {
        ToggleCheck(d, item);
        return 0;
      }
    }
    SendItemNotify(d, NM_DBLCLK, item, sub, pt);
    if (item >= 0 && !(d.exStyle & LVS_EX_ONECLICKACTIVATE))
      SendItemNotify(d, LVN_ITEMACTIVATE, item, sub, pt);
    return 0;
  }
  case WM_RBUTTONUP: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int item = -1, sub = -1;
    d.HitTest(pt, item, sub, true);
    // Only when the parent answers zero does the context menu message follow, with the point
    // converted to screen coordinates as WM_CONTEXTMENU requires.
    if (!SendItemNotify(d, NM_RCLICK, item, sub, pt)) {
      POINT screen = pt;
      ClientToScreen(hwnd, &screen);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
    }
    return 0;
  }
  case WM_CAPTURECHANGED:
    // Losing the capture, for example to another window, abandons the press: later moves start no
    // drag, and the release neither narrows the selection nor starts an edit.
    d.pressed = false;
    return 0;
  case WM_KEYDOWN:
    return OnKeyDown(d, wParam);
  case WM_CHAR:
    if (wParam >= 0x20 && wParam != 0x7F && !ModifierDown(VK_CONTROL))
      TypeAhead(d, static_cast<wchar_t>(wParam));
    return 0;
  case WM_VSCROLL:
  case WM_HSCROLL:
    // A nonzero lParam comes from a scroll bar control, not from the list's own bars.
    if (!lParam)
      OnScroll(d, message == WM_VSCROLL, LOWORD(wParam));
    return 0;
  case WM_MOUSEWHEEL: {
    // Wheel forward is positive and moves the list up: a delta of 240 is 2 notches, which lowers
    // top by 6.
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    d.ScrollTo(d.top - notches * 3, d.scrollX);
    return 0;
  }
  case WM_NOTIFY: {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr && hdr->hwndFrom == d.header)
      return OnHeaderNotify(d, hdr, wParam, lParam);
    // The test for a non-null tooltip keeps a notification without a sender from matching a
    // tooltip that does not exist.
    if (hdr && hdr->hwndFrom == d.tooltip && d.tooltip && hdr->code == TTN_GETDISPINFOW) {
      // The tooltip reads the text after this call returns, so the pointer must refer to storage
      // that outlives it.
      reinterpret_cast<NMTTDISPINFOW *>(hdr)->lpszText = const_cast<wchar_t *>(InfoTipText(d));
      return 0;
    }
    break;
  }
  case WM_COMMAND:
    return 0;
  case WM_DESTROY: {
    if (d.edit)
      EndLabelEdit(d, false);
    if (d.tooltip)
      DestroyWindow(std::exchange(d.tooltip, nullptr));
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // The parent frees what it attached to the items here. A nonzero answer to LVN_DELETEALLITEMS
    // says it needs no notice for each item; otherwise every item is announced with its parameter.
    if (!d.OwnerData() && !d.items.empty() && !NotifyListView(d, nm.hdr, LVN_DELETEALLITEMS)) {
      for (size_t i = 0; i < d.items.size(); ++i) {
        NMLISTVIEW one{};
        one.iItem = static_cast<int>(i);
        one.lParam = d.items[i].param;
        NotifyListView(d, one.hdr, LVN_DELETEITEM);
      }
    }
    // The list owns its image lists unless LVS_SHAREIMAGELISTS is set; with that style the
    // application must destroy them.
    if (!(d.Style() & LVS_SHAREIMAGELISTS))
      for (HIMAGELIST &list : d.images)
        if (list)
          ImageList_Destroy(std::exchange(list, nullptr));
    break;
  }
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Removes one stored item. The index must be valid and the list must not be owner-data; scroll
// bars and repainting are left to the caller.
void DeleteItem(ListViewData &d, int i)
{
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.lParam = d.items[static_cast<size_t>(i)].param;
  // Sent before the erase, so the parent can still query the item under its old index.
  NotifyListView(d, nm.hdr, LVN_DELETEITEM);
  d.items.erase(d.items.begin() + i);
  // Keeps stored indices on their items: when 4 is deleted, 6 becomes 5, 4 becomes -1 and 2 stays.
  auto shift = [&](int &index) {
    if (index == i)
      index = -1;
    else if (index > i)
      --index;
  };
  shift(d.focus);
  shift(d.mark);
  shift(d.hot);
}

// Answers the LVM_* messages. SetState, Cell and the other ListViewData methods cover both kinds
// of list, while cases that touch d.items directly first rule out owner-data.
LRESULT HandleItemMessage(ListViewData &d, UINT message, WPARAM wParam, LPARAM lParam, bool &handled)
{
  const int index = static_cast<int>(wParam);
  switch (message) {
  case LVM_GETITEMCOUNT:
    return d.Count();
  case LVM_SETITEMCOUNT: {
    const int count = std::max(0, index);
    if (d.OwnerData()) {
      const int before = d.ownerCount, top = d.top;
      // States and selection beyond the new end are dropped, so rows that appear there later do
      // not inherit them.
      d.ownerStates.erase(d.ownerStates.lower_bound(count), d.ownerStates.end());
      d.ownerSelection.Truncate(count);
      d.ownerCount = count;
      if (d.focus >= count)
        d.focus = -1;
      if (d.mark >= count)
        d.mark = -1;
      d.hintFrom = d.hintTo = -1;
      d.UpdateScrollBars();
      // A list that only grew below what it shows repaints just the new rows (a live log
      // grows by a batch many times a second); anything else repaints whole.
      if (count >= before && d.top == top)
        d.InvalidateRows(before, count);
      else if (!(lParam & LVSICF_NOINVALIDATEALL))
        d.Invalidate();
    } else {
      // For a list that stores its items the count is only a hint: memory is reserved, but no item
      // is created.
      d.items.reserve(static_cast<size_t>(count));
    }
    return TRUE;
  }
  case LVM_INSERTITEMW: {
    const auto *in = reinterpret_cast<const LVITEMW *>(lParam);
    if (!in || d.OwnerData() || in->iSubItem != 0)
      return -1;
    // A position past the end appends: 1000 in a list of 5 becomes 5.
    const int at = std::clamp(in->iItem, 0, d.Count());
    ListItem item;
    if (in->mask & LVIF_TEXT) {
      item.textCallback = in->pszText == LPSTR_TEXTCALLBACKW;
      item.text = TextOf(in->pszText);
    }
    if (in->mask & LVIF_IMAGE)
      item.image = in->iImage;
    if (in->mask & LVIF_PARAM)
      item.param = in->lParam;
    if (in->mask & LVIF_INDENT)
      item.indent = std::max(0, in->iIndent);
    // The focused bit is left out because focus is a single index, d.focus. A request for it is
    // honoured further down, once the item exists.
    if (in->mask & LVIF_STATE)
      item.state = in->state & in->stateMask & ~LVIS_FOCUSED;
    // With check boxes on, an item that brings no state image starts as unchecked, which is image
    // 1.
    if ((d.exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK))
      item.state |= INDEXTOSTATEIMAGEMASK(1);
    d.items.insert(d.items.begin() + at, std::move(item));
    // Focus and mark stay with their items: inserting at 2 moves a focus of 2 to 3. A value of -1
    // is below every position and is left alone.
    for (int *ref : {&d.focus, &d.mark})
      if (*ref >= at)
        ++*ref;
    NMLISTVIEW nm{};
    nm.iItem = at;
    nm.lParam = d.items[static_cast<size_t>(at)].param;
    NotifyListView(d, nm.hdr, LVN_INSERTITEM);
    if ((in->mask & LVIF_STATE) && (in->stateMask & in->state & LVIS_FOCUSED))
      d.SetFocusItem(at);
    d.UpdateScrollBars();
    d.Invalidate();
    return at;
  }
  case LVM_SETITEMW:
  case LVM_GETITEMW: {
    auto *it = reinterpret_cast<LVITEMW *>(lParam);
    if (!it || !d.Valid(it->iItem) || it->iSubItem < 0)
      return FALSE;
    if (message == LVM_GETITEMW) {
      const ListCell cell = d.Cell(it->iItem, it->iSubItem, it->mask);
      if (it->mask & LVIF_TEXT)
        CopyText(cell.text, it->pszText, it->cchTextMax);
      if (it->mask & LVIF_IMAGE)
        it->iImage = cell.image;
      if (it->mask & LVIF_PARAM)
        it->lParam = cell.param;
      if (it->mask & LVIF_INDENT)
        it->iIndent = cell.indent;
      if (it->mask & LVIF_STATE)
        it->state = cell.state & it->stateMask;
      return TRUE;
    }
    // Data of an owner-data item belongs to the parent, so only its state can be set here. Other
    // fields are ignored and the call still succeeds.
    if (d.OwnerData()) {
      if (it->mask & LVIF_STATE)
        d.SetState(it->iItem, it->state, it->stateMask);
      return TRUE;
    }
    ListItem &item = d.items[static_cast<size_t>(it->iItem)];
    if (it->iSubItem > 0) {
      if (it->mask & LVIF_TEXT) {
        // Sub-item n is stored at n - 1, since the item itself holds column 0. Setting sub-item 3
        // on a bare item grows both vectors to 3 and fills slot 2; they must keep the same length.
        if (item.subItems.size() < static_cast<size_t>(it->iSubItem)) {
          item.subItems.resize(static_cast<size_t>(it->iSubItem));
          item.subCallbacks.resize(static_cast<size_t>(it->iSubItem));
        }
        item.subItems[static_cast<size_t>(it->iSubItem - 1)] = TextOf(it->pszText);
        item.subCallbacks[static_cast<size_t>(it->iSubItem - 1)] = it->pszText == LPSTR_TEXTCALLBACKW;
      }
    } else {
      if (it->mask & LVIF_TEXT) {
        item.textCallback = it->pszText == LPSTR_TEXTCALLBACKW;
        item.text = TextOf(it->pszText);
      }
      if (it->mask & LVIF_IMAGE)
        item.image = it->iImage;
      if (it->mask & LVIF_PARAM)
        item.param = it->lParam;
      if (it->mask & LVIF_INDENT)
        item.indent = std::max(0, it->iIndent);
      if (it->mask & LVIF_STATE)
        d.SetState(it->iItem, it->state, it->stateMask);
    }
    d.InvalidateItem(it->iItem);
    return TRUE;
  }
  case LVM_GETITEMTEXTW: {
    auto *it = reinterpret_cast<LVITEMW *>(lParam);
    if (!it)
      return 0;
    if (!d.Valid(index)) {
      CopyText(L"", it->pszText, it->cchTextMax);
      return 0;
    }
    const std::wstring text = d.Cell(index, it->iSubItem, LVIF_TEXT).text;
    CopyText(text, it->pszText, it->cchTextMax);
    // Measures the buffer after the copy, so the result is the length that fitted: "Column" in a
    // buffer of 4 returns 3.
    return it->pszText && it->cchTextMax > 0 ? static_cast<LRESULT>(wcslen(it->pszText)) : 0;
  }
  case LVM_SETITEMTEXTW: {
    auto *it = reinterpret_cast<LVITEMW *>(lParam);
    if (!it || !d.Valid(index) || d.OwnerData())
      return FALSE;
    // Works on a copy, because the item index comes from wParam and the caller's structure must
    // not change.
    LVITEMW set = *it;
    set.iItem = index;
    set.mask = LVIF_TEXT;
    bool unused = true;
    return HandleItemMessage(d, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set), unused);
  }
  case LVM_SETITEMSTATE: {
    const auto *it = reinterpret_cast<const LVITEMW *>(lParam);
    if (!it)
      return FALSE;
    // An index of -1 applies the state to all items at once.
    if (index == -1) {
      d.SetStateAll(it->state, it->stateMask);
      return TRUE;
    }
    if (!d.Valid(index))
      return FALSE;
    d.SetState(index, it->state, it->stateMask);
    // The first item selected this way becomes the mark, which gives a later Shift selection its
    // starting point.
    if (it->stateMask & it->state & LVIS_SELECTED && !d.Valid(d.mark))
      d.mark = index;
    return TRUE;
  }
  case LVM_GETITEMSTATE:
    return d.State(index) & static_cast<UINT>(lParam);
  case LVM_GETSELECTEDCOUNT: {
    if (d.OwnerData())
      return static_cast<LRESULT>(d.ownerSelection.Count());
    return std::count_if(d.items.begin(), d.items.end(),
                         [](const ListItem &i) { return (i.state & LVIS_SELECTED) != 0; });
  }
  case LVM_GETNEXTITEM: {
    const UINT flags = LOWORD(lParam);
    const UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) |
                      (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0) | (flags & LVNI_CUT ? LVIS_CUT : 0) |
                      (flags & LVNI_DROPHILITED ? LVIS_DROPHILITED : 0);
    const int step = (flags & LVNI_ABOVE) ? -1 : 1;
    // At most one item has the focus, so no search is needed: with focus 4, index -1 returns 4 and
    // index 4 returns -1.
    if (want == LVIS_FOCUSED && step > 0)
      return d.Valid(d.focus) && d.focus > index ? d.focus : -1;
    // Owner-data lists can be very long, so the next selected row is taken from the selection set
    // instead of testing row after row.
    if (d.OwnerData() && step > 0 && (want == LVIS_SELECTED || want == 0)) {
      if (!want)
        return d.Valid(index + 1) ? index + 1 : -1;
      const int next = d.ownerSelection.NextAfter(std::max(-1, index));
      return d.Valid(next) ? next : -1;
    }
    // The search leaves out index itself, so -1 begins at the first item, and an item must have
    // all the wanted bits.
    for (int i = index + step; i >= 0 && i < d.Count(); i += step)
      if ((d.State(i) & want) == want)
        return i;
    return -1;
  }
  case LVM_DELETEITEM:
    if (!d.Valid(index))
      return FALSE;
    if (d.OwnerData()) {
      --d.ownerCount;
      // States are keyed by row, so the map is rebuilt with later rows moved down by one: after
      // deleting 5, the state of 7 is found at 6.
      std::map<int, UINT> moved;
      for (const auto &[i, s] : d.ownerStates)
        if (i != index)
          moved[i > index ? i - 1 : i] = s;
      d.ownerStates.swap(moved);
      d.ownerSelection.Erase(index);
      if (d.focus == index)
        d.focus = -1;
      else if (d.focus > index)
        --d.focus;
    } else {
      DeleteItem(d, index);
    }
    d.UpdateScrollBars();
    d.Invalidate();
    return TRUE;
  case LVM_DELETEALLITEMS: {
    if (d.OwnerData()) {
      d.ownerCount = 0;
      d.ownerStates.clear();
      d.ownerSelection.Clear();
    } else if (!d.items.empty()) {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      const bool quiet = NotifyListView(d, nm.hdr, LVN_DELETEALLITEMS) != 0;
      if (!quiet)
        for (size_t i = 0; i < d.items.size(); ++i) {
          NMLISTVIEW one{};
          one.iItem = static_cast<int>(i);
          one.lParam = d.items[i].param;
          NotifyListView(d, one.hdr, LVN_DELETEITEM);
        }
      d.items.clear();
    }
    // No index survives an emptied list, and top returns to 0 before the scroll bars are worked
    // out.
    d.focus = d.mark = d.hot = -1;
    d.top = 0;
    d.UpdateScrollBars();
    d.Invalidate();
    return TRUE;
  }
  case LVM_FINDITEMW: {
    const auto *find = reinterpret_cast<const LVFINDINFOW *>(lParam);
    if (!find || d.Count() == 0)
      return -1;
    return FindItem(d, index < 0 ? 0 : std::min(index + 1, d.Count() - 1), *find);
  }
  // --- Columns
  case LVM_INSERTCOLUMNW: {
    const auto *col = reinterpret_cast<const LVCOLUMNW *>(lParam);
    if (!col)
      return -1;
    const int at = std::clamp(index, 0, static_cast<int>(d.columns.size()));
    ListColumn column;
    column.fmt = (col->mask & LVCF_FMT) ? col->fmt : LVCFMT_LEFT;
    // Without an explicit sub-item the column shows the one that matches its position at
    // insertion.
    column.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
    column.text = (col->mask & LVCF_TEXT) ? TextOf(col->pszText) : std::wstring();
    if (at == 0)
      column.fmt &= ~LVCFMT_JUSTIFYMASK; // the first column is left-aligned
    d.columns.insert(d.columns.begin() + at, column);
    LVCOLUMNW hd = *col;
    // The header always receives a format and a width, with 0 when the caller gave no width.
    hd.mask |= LVCF_FMT | LVCF_WIDTH;
    hd.fmt = column.fmt;
    hd.cx = (col->mask & LVCF_WIDTH) ? col->cx : 0;
    SyncHeaderColumn(d, at, hd, true);
    d.Layout();
    d.Invalidate();
    return at;
  }
  case LVM_SETCOLUMNW:
  case LVM_GETCOLUMNW: {
    auto *col = reinterpret_cast<LVCOLUMNW *>(lParam);
    if (!col || index < 0 || index >= static_cast<int>(d.columns.size()))
      return FALSE;
    ListColumn &column = d.columns[static_cast<size_t>(index)];
    if (message == LVM_GETCOLUMNW) {
      if (col->mask & LVCF_FMT)
        col->fmt = column.fmt;
      if (col->mask & LVCF_WIDTH)
        col->cx = d.ColumnWidth(index);
      if (col->mask & LVCF_SUBITEM)
        col->iSubItem = column.subItem;
      if (col->mask & LVCF_TEXT)
        CopyText(column.text, col->pszText, col->cchTextMax);
      return TRUE;
    }
    if (col->mask & LVCF_FMT)
      column.fmt = index == 0 ? (col->fmt & ~LVCFMT_JUSTIFYMASK) : col->fmt;
    if (col->mask & LVCF_SUBITEM)
      column.subItem = col->iSubItem;
    if (col->mask & LVCF_TEXT)
      column.text = TextOf(col->pszText);
    SyncHeaderColumn(d, index, *col, false);
    d.Invalidate();
    return TRUE;
  }
  case LVM_DELETECOLUMN:
    if (index < 0 || index >= static_cast<int>(d.columns.size()))
      return FALSE;
    // Only the column goes; the sub-item texts stay in the items, because a column refers to them
    // by its subItem number.
    d.columns.erase(d.columns.begin() + index);
    SendMessageW(d.header, HDM_DELETEITEM, index, 0);
    d.Layout();
    d.Invalidate();
    return TRUE;
  case LVM_GETCOLUMNWIDTH:
    return index >= 0 && index < static_cast<int>(d.columns.size()) ? d.ColumnWidth(index) : 0;
  case LVM_SETCOLUMNWIDTH: {
    if (index < 0 || index >= static_cast<int>(d.columns.size()))
      return FALSE;
    // Read as a signed 16-bit value so that the two special requests, -1 and -2, can be
    // recognised.
    int width = static_cast<short>(LOWORD(lParam));
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
      // Must be worked out before width is overwritten with the measured value.
      const bool lastUsesRest =
          width == LVSCW_AUTOSIZE_USEHEADER && index == static_cast<int>(d.columns.size()) - 1;
      width = AutoWidth(d, index, width == LVSCW_AUTOSIZE_USEHEADER);
      if (lastUsesRest) {
        RECT client;
        GetClientRect(d.hwnd, &client);
        // The last column is stretched to the client edge. Adding scrollX gives its unscrolled
        // position: in a client area 500 wide with the column at 320, it becomes at least 180.
        width = std::max<int>(width, client.right - (d.ColumnLeft(index) + d.scrollX));
      }
    }
    SetColumnWidth(d, index, std::max(0, width));
    return TRUE;
  }
  case LVM_GETHEADER:
    return reinterpret_cast<LRESULT>(d.header);
  case LVM_GETSTRINGWIDTHW: {
    const auto *text = reinterpret_cast<LPCWSTR>(lParam);
    if (!text)
      return 0;
    HDC hdc = GetDC(d.hwnd);
    SIZE s{};
    {
      FontScope scope(hdc, d.font);
      GetTextExtentPoint32W(hdc, text, static_cast<int>(wcslen(text)), &s);
    }
    ReleaseDC(d.hwnd, hdc);
    return s.cx;
  }
  // --- Geometry and view
  case LVM_GETITEMRECT:
  case LVM_GETSUBITEMRECT: {
    auto *r = reinterpret_cast<RECT *>(lParam);
    if (!r || !d.Valid(index))
      return FALSE;
    // The caller passes its request inside the rectangle, the part in left and the sub-item in
    // top, so both must be read before the result overwrites them.
    const int code = message == LVM_GETITEMRECT ? r->left : r->left;
    const int sub = message == LVM_GETSUBITEMRECT ? r->top : 0;
    if (sub < 0 || (sub > 0 && sub >= static_cast<int>(d.columns.size())))
      return FALSE;
    const ListCell cell = d.Cell(index, 0, LVIF_INDENT);
    RECT state, icon, label;
    d.Parts(index, cell, state, icon, label);
    const RECT row = d.RowRect(index);
    if (sub > 0) {
      const int left = d.ColumnLeft(sub);
      *r = RECT{left, row.top, left + d.ColumnWidth(sub), row.bottom};
      // For a sub-item the icon part is an empty rectangle at the left edge of its column.
      if (code == LVIR_ICON)
        r->right = r->left;
      return TRUE;
    }
    switch (code) {
    case LVIR_ICON:
      *r = icon;
      break;
    case LVIR_LABEL:
      *r = label;
      break;
    case LVIR_SELECTBOUNDS:
      *r = (d.exStyle & LVS_EX_FULLROWSELECT) ? RECT{icon.left, row.top, row.right, row.bottom}
                                              : RECT{icon.left, row.top, label.right, row.bottom};
      break;
    case LVIR_BOUNDS:
      *r = row; // sub-item 0 too: its bounds are the whole row's, as callers expect
      break;
    default:
      return FALSE;
    }
    return TRUE;
  }
  case LVM_HITTEST:
  case LVM_SUBITEMHITTEST: {
    auto *info = reinterpret_cast<LVHITTESTINFO *>(lParam);
    if (!info)
      return -1;
    int item = -1, sub = -1;
    info->flags = d.HitTest(info->pt, item, sub, message == LVM_SUBITEMHITTEST);
    info->iItem = item;
    if (message == LVM_SUBITEMHITTEST)
      info->iSubItem = std::max(0, sub);
    return item;
  }
  case LVM_GETTOPINDEX:
    return d.Count() ? d.top : 0;
  case LVM_GETCOUNTPERPAGE:
    return d.PerPage();
  case LVM_ENSUREVISIBLE:
    return d.EnsureVisible(index, lParam != 0) ? TRUE : FALSE;
  case LVM_SCROLL: {
    const int dy = static_cast<int>(lParam);
    // Pixels become whole rows, rounded away from zero: with rows 20 high, 30 gives 2 and -30
    // gives -2. The horizontal distance stays in pixels.
    const int rows =
        dy / std::max(1, d.RowHeight()) + (dy % std::max(1, d.RowHeight()) ? (dy > 0 ? 1 : -1) : 0);
    d.ScrollTo(d.top + rows, d.scrollX + index);
    return TRUE;
  }
  case LVM_GETORIGIN: {
    auto *pt = reinterpret_cast<POINT *>(lParam);
    if (!pt)
      return FALSE;
    *pt = POINT{d.scrollX, 0};
    return TRUE;
  }
  case LVM_GETVIEWRECT: {
    auto *r = reinterpret_cast<RECT *>(lParam);
    if (!r)
      return FALSE;
    *r = RECT{-d.scrollX, -d.top * d.RowHeight(), d.TotalWidth() - d.scrollX,
              (d.Count() - d.top) * d.RowHeight()};
    return TRUE;
  }
  case LVM_REDRAWITEMS:
    // The range is cut to the rows on screen plus a partly visible one, so a request for a huge
    // range stays cheap.
    for (int i = std::max(index, d.top); i <= static_cast<int>(lParam) && i <= d.top + d.PerPage() + 1; ++i)
      d.InvalidateItem(i);
    return TRUE;
  case LVM_UPDATE:
    d.InvalidateItem(index);
    return TRUE;
  case LVM_GETVIEW:
    return d.Style() & LVS_TYPEMASK;
  case LVM_SETVIEW:
    // The four accepted views have the same numbers as the LVS_* type bits, so the value can be
    // written straight into the window style.
    if (wParam > LV_VIEW_LIST)
      return -1;
    SetWindowLongW(d.hwnd, GWL_STYLE, static_cast<LONG>((d.Style() & ~LVS_TYPEMASK) | wParam));
    d.Layout();
    d.Invalidate();
    return 1;
  // --- Appearance
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    // A mask of 0 means that all style bits are replaced; otherwise only the bits in the mask
    // change.
    const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
    const DWORD old = d.exStyle;
    d.exStyle = (d.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
    // Turning check boxes on gives items without a state image the unchecked one, as inserting
    // does.
    if ((d.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES) && !d.OwnerData())
      for (ListItem &item : d.items)
        if (!(item.state & LVIS_STATEIMAGEMASK))
          item.state |= INDEXTOSTATEIMAGEMASK(1);
    UpdateInfoTip(d);
    d.Layout();
    d.Invalidate();
    return old;
  }
  case LVM_GETTOOLTIPS:
    return reinterpret_cast<LRESULT>(d.tooltip);
  case LVM_GETEXTENDEDLISTVIEWSTYLE:
    return d.exStyle;
  case LVM_SETIMAGELIST: {
    if (wParam > LVSIL_STATE)
      return 0;
    // The previous list goes back to the caller and is no longer destroyed with the control; the
    // new one takes over its slot and its fate in WM_DESTROY.
    HIMAGELIST old = std::exchange(d.images[wParam], reinterpret_cast<HIMAGELIST>(lParam));
    d.Layout();
    d.Invalidate();
    return reinterpret_cast<LRESULT>(old);
  }
  case LVM_GETIMAGELIST:
    return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(d.images[wParam]) : 0;
  case LVM_SETBKCOLOR:
  case LVM_SETTEXTCOLOR:
  case LVM_SETTEXTBKCOLOR:
  case LVM_SETOUTLINECOLOR: {
    COLORREF &c = message == LVM_SETBKCOLOR       ? d.bkColor
                  : message == LVM_SETTEXTCOLOR   ? d.textColor
                  : message == LVM_SETTEXTBKCOLOR ? d.textBkColor
                                                  : d.outlineColor;
    const COLORREF old = c;
    c = static_cast<COLORREF>(lParam);
    d.Invalidate();
    // The outline colour message returns the previous colour, while the other three only report
    // success.
    return message == LVM_SETOUTLINECOLOR ? old : TRUE;
  }
  case LVM_GETBKCOLOR:
    // CLR_DEFAULT is resolved on each query, so the answer follows a change of the system colours.
    return d.bkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : d.bkColor;
  case LVM_GETTEXTCOLOR:
    return d.textColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : d.textColor;
  case LVM_GETTEXTBKCOLOR:
    return d.textBkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : d.textBkColor;
  case LVM_GETOUTLINECOLOR:
    return d.outlineColor == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : d.outlineColor;
  case LVM_SETCALLBACKMASK:
    d.callbackMask = static_cast<UINT>(wParam);
    d.Invalidate();
    return TRUE;
  case LVM_GETCALLBACKMASK:
    return d.callbackMask;
  case LVM_GETSELECTIONMARK:
    return d.mark;
  case LVM_SETSELECTIONMARK: {
    const int old = d.mark;
    d.mark = d.Valid(static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
    return old;
  }
  case LVM_GETHOTITEM:
    return d.hot;
  case LVM_SETHOTITEM: {
    const int old = d.hot;
    d.hot = d.Valid(index) ? index : -1;
    d.InvalidateItem(old);
    d.InvalidateItem(d.hot);
    return old;
  }
  // --- Editing
  case LVM_EDITLABELW:
    if (index < 0) {
      EndLabelEdit(d, false);
      return 0;
    }
    return reinterpret_cast<LRESULT>(BeginLabelEdit(d, index));
  case LVM_GETEDITCONTROL:
    return reinterpret_cast<LRESULT>(d.edit);
  case LVM_CANCELEDITLABEL:
    EndLabelEdit(d, false);
    return 0;
  default:
    handled = false;
    return 0;
  }
}

// The font reaches the header too, and changes the row height.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The shared procedure runs first, and the control data is fetched again afterwards and tested,
  // since it need not exist for every message.
  const LRESULT result = ControlWindowProc<ListViewData, HandleMessage>(hwnd, message, wParam, lParam);
  if (message == WM_SETTINGCHANGE)
    if (auto *d = GetControlData<ListViewData>(hwnd)) {
      // -1 marks the stored text height as unknown, so it must be reset before Layout uses row
      // heights again.
      d->textHeight = -1;
      d->Layout();
      d->Invalidate();
    }
  if (message == WM_SETFONT)
    if (auto *d = GetControlData<ListViewData>(hwnd)) {
      d->textHeight = -1;
      if (d->header)
        SendMessageW(d->header, WM_SETFONT, wParam, FALSE);
      d->Layout();
      d->Invalidate();
    }
  return result;
}

} // namespace

void RegisterListViewClass()
{
  ControlClass cls;
  cls.name = WC_LISTVIEWW;
  cls.proc = ListViewProc;
  // Without this style Windows sends no WM_LBUTTONDBLCLK, and items could not be activated by a
  // double click.
  cls.style = CS_DBLCLKS;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
