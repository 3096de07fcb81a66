// The "ListBox" class (and "ComboLBox", the drop-down list of a combo box): rows of text or
// owner-drawn rows, single, multiple (LBS_MULTIPLESEL) or extended (LBS_EXTENDEDSEL)
// selection, sorting, type-ahead, and LBS_NODATA lists that keep no per-row storage at all, so
// that a list of hundreds of thousands of rows costs the same to grow and to scroll as a list
// of ten: only the visible rows are ever visited.
#include "list_box.h"

#include "platform/controls/control_base.h"
#include "platform/controls/control_classes.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

namespace aur::platform::controls::list {

namespace {

// One row of a list that keeps its rows. LBS_NODATA lists create none, so code that reads a Row
// must have ruled NoData() out first.
struct Row
{
  // Stays empty in an owner-drawn list without LBS_HASSTRINGS, where the value passed on insertion
  // goes to data instead.
  std::wstring text;
  ULONG_PTR data{0};
  int height{0}; // LBS_OWNERDRAWVARIABLE only
  // Used by lists with several selectable rows; a single-selection list records its choice in
  // ListBoxData::cur and leaves this flag alone.
  bool selected{false};
};

// The state of one list window. Rows live either in rows or, under LBS_NODATA, as noDataCount plus
// noDataSel, and the methods below hide which. Likewise the selection is cur in a single-selection
// list and a flag per row otherwise. Style bits are asked of the window on each call rather than
// copied here, so a changed style takes effect at once.
struct ListBoxData : ControlCommon
{
  HWND hwnd{nullptr};
  HWND combo{nullptr}; // the owning combo box of a LBS_COMBOBOX list
  std::vector<Row> rows;
  int noDataCount{0};                   // LBS_NODATA: the count is all there is
  // Grows only when a row is first selected or cleared, so it may be shorter than noDataCount;
  // rows past its end count as not selected.
  std::vector<unsigned char> noDataSel; // LBS_NODATA with several selectable rows
  // The first row shown. Changes in row count, row height or window size clamp it to 0..LastTop,
  // so that no needless blank space stays under the last row.
  int top{0};
  // The row that has the focus frame and from which keys move in a list of several selections. It
  // is 0, not -1, in an empty list, so check Count() before using it as an index.
  int caret{0};
  // The fixed end of a Shift selection or a drag. UserSelect leaves it alone while a range is
  // extended, which lets the range shrink and turn round it.
  int anchor{0};
  int cur{-1}; // the selection of a single-selection list
  // The height of each row unless the list is LBS_OWNERDRAWVARIABLE; there it serves only for
  // indexes without a row.
  int itemHeight{0};
  // The font's height as last measured, and for which font: rows are measured one by one.
  mutable HFONT measuredFont{reinterpret_cast<HFONT>(-1)};
  mutable int fontHeight{0};
  // The distance between tab stops in average characters, used with LBS_USETABSTOPS.
  int tabChars{8};
  bool focused{false};
  // A drag that began in this list is under way and the list holds the mouse capture.
  bool tracking{false};
  // Set while FitIntegralHeight resizes the window, to stop the WM_SIZE this causes from fitting
  // it again.
  bool sizing{false};
  bool changed{false};   // the selection changed since the user's action began
  bool scrollBar{false}; // made with WS_VSCROLL (the window system hides the bar when idle)
  // The type-ahead prefix so far, kept with the message time of its last character.
  std::wstring typed;
  LONG typedTime{0};

  DWORD Style() const { return StyleOf(hwnd); }
  bool NoData() const { return (Style() & LBS_NODATA) != 0; }
  bool Multi() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool Extended() const { return (Style() & LBS_EXTENDEDSEL) != 0; }
  bool OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  // LBS_NODATA rules variable heights out, since there is no Row to hold a height.
  bool Variable() const { return (Style() & LBS_OWNERDRAWVARIABLE) && !NoData(); }
  // Owner-drawn lists without LBS_HASSTRINGS keep the item data in place of a text.
  bool HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }
  int Count() const { return NoData() ? noDataCount : static_cast<int>(rows.size()); }
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  // The window that gets the notifications and the owner-draw messages: the combo box for its
  // list, otherwise whatever NotifyTarget names.
  HWND Target() const { return combo ? combo : NotifyTarget(hwnd); }

  // In a list of several selections with stored rows the index must be valid, because it goes
  // straight into the vector. The other two cases accept one past the end and answer false.
  bool Selected(int index) const
  {
    if (!Multi())
      return index == cur;
    if (NoData())
      return static_cast<size_t>(index) < noDataSel.size() && noDataSel[static_cast<size_t>(index)];
    return rows[static_cast<size_t>(index)].selected;
  }
  // For lists of several selections only; a single selection is changed through SelectOnly. It
  // neither redraws nor notifies: callers redraw the row, and AsUser reads the changed flag
  // afterwards.
  void SetSelected(int index, bool on)
  {
    // The flag only ever gathers here, and only for a real difference, so selecting a row that is
    // already selected does not count as a change. It must be worked out before the new value is
    // stored.
    changed = changed || Selected(index) != on;
    if (NoData()) {
      if (noDataSel.size() < static_cast<size_t>(Count()))
        noDataSel.resize(static_cast<size_t>(Count()));
      noDataSel[static_cast<size_t>(index)] = on;
    } else {
      rows[static_cast<size_t>(index)].selected = on;
    }
  }
  int HeightOf(int index) const
  {
    if (Variable() && Valid(index))
      return rows[static_cast<size_t>(index)].height;
    return itemHeight;
  }
};

RECT ClientOf(HWND hwnd)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  return client;
}

// --- Geometry

// The number of rows that fit wholly from the top row on (at least one).
int VisibleRows(const ListBoxData &list)
{
  const int height = ClientOf(list.hwnd).bottom;
  // With a client height of 100 and rows of 16 this gives 6; the partly shown seventh is not
  // counted. The inner max guards the division while itemHeight is still 0, as it is before Create
  // has set it.
  if (!list.Variable())
    return std::max(1, height / std::max(1, list.itemHeight));
  int rows = 0;
  for (int y = 0, i = list.top; i < list.Count(); ++i) {
    y += list.HeightOf(i);
    if (y > height)
      break;
    ++rows;
  }
  return std::max(1, rows);
}

// The top row that shows the last row at the bottom.
int LastTop(const ListBoxData &list)
{
  const int count = list.Count();
  if (!list.Variable())
    return std::max(0, count - VisibleRows(list));
  const int height = ClientOf(list.hwnd).bottom;
  int top = count;
  // Walks up from the end while whole rows still fit. With a height of 50 and four rows of 20,
  // rows 3 and 2 take 40, row 1 would make 60, so the top is 2.
  for (int y = 0; top > 0 && y + list.HeightOf(top - 1) <= height; --top)
    y += list.HeightOf(top - 1);
  // When even the last row is taller than the window the loop does not run and top is still count;
  // this brings it back to the last row, or to 0 for an empty list.
  return std::min(top, std::max(0, count - 1));
}

// Gives the row's place relative to the top row, whether or not it is in view: with top 3 and rows
// of 16, row 1 starts at y = -32. Nothing is clipped to the client height.
bool ItemRect(const ListBoxData &list, int index, RECT &rect)
{
  const RECT client = ClientOf(list.hwnd);
  int y = 0;
  if (!list.Variable()) {
    y = (index - list.top) * list.itemHeight;
  } else if (index >= list.top) {
    for (int i = list.top; i < index; ++i)
      y += list.HeightOf(i);
  } else {
    // A row above the top lies at a negative y, the sum of the heights between it and the top.
    for (int i = index; i < list.top; ++i)
      y -= list.HeightOf(i);
  }
  rect = {0, y, client.right, y + list.HeightOf(index)};
  return true;
}

// The row under a client point, clamped to the rows shown; -1 for an empty list.
int RowAt(const ListBoxData &list, POINT point, bool *outside = nullptr)
{
  const RECT client = ClientOf(list.hwnd);
  if (outside)
    *outside = !PtInRect(&client, point);
  if (list.Count() == 0)
    return -1;
  int index = list.top;
  // A point above the window means the row just above the top one, so a drag held there scrolls up
  // a row for each move. With top 10 and a point at y = -5 the answer is 9.
  if (point.y < 0) {
    index = list.top - 1;
  } else if (!list.Variable()) {
    index = list.top + point.y / std::max(1, list.itemHeight);
  } else {
    for (int y = 0; index < list.Count(); ++index) {
      y += list.HeightOf(index);
      if (point.y < y)
        break;
    }
  }
  // The clamp also covers a point below the last row, which yields that row. The early return for
  // an empty list is needed, as clamp must not get an upper bound of -1.
  return std::clamp(index, 0, list.Count() - 1);
}

void UpdateScrollBar(ListBoxData &list)
{
  if (!list.scrollBar)
    return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (list.Style() & LBS_DISABLENOSCROLL)
    info.fMask |= SIF_DISABLENOSCROLL;
  // Positions are row indexes. The system lets the thumb go to nMax - nPage + 1: 100 rows with 10
  // visible give 99 - 10 + 1 = 90, the same value LastTop returns for rows of one height.
  info.nMin = 0;
  info.nMax = std::max(0, list.Count() - 1);
  info.nPage = static_cast<UINT>(VisibleRows(list));
  info.nPos = list.top;
  SetScrollInfo(list.hwnd, SB_VERT, &info, TRUE);
  // A disabled list box scrolls no more than it selects: its arrows are grey too.
  if (!IsWindowEnabled(list.hwnd))
    EnableScrollBar(list.hwnd, SB_VERT, ESB_DISABLE_BOTH);
}

void Redraw(ListBoxData &list)
{
  if (!(list.Style() & LBS_NOREDRAW))
    InvalidateRect(list.hwnd, nullptr, TRUE);
}

void RedrawRow(ListBoxData &list, int index)
{
  // Callers may pass -1 or an old index, such as the former selection of a list that had none, and
  // rely on nothing happening.
  if (!list.Valid(index))
    return;
  RECT rect{};
  ItemRect(list, index, rect);
  InvalidateRect(list.hwnd, &rect, TRUE);
}

// Brings any wanted top into range, so callers may pass values below 0 or past the end. The scroll
// bar is updated before the pixels move.
void SetTop(ListBoxData &list, int top)
{
  top = std::clamp(top, 0, LastTop(list));
  if (top == list.top)
    return;
  const int before = list.top;
  list.top = top;
  UpdateScrollBar(list);
  // Rows of one height that stay in view move as pixels; only those scrolled in are painted.
  if (!list.Variable() && !(list.Style() & LBS_NOREDRAW) && IsWindowVisible(list.hwnd) &&
      std::abs(top - before) < VisibleRows(list)) {
    RECT client;
    GetClientRect(list.hwnd, &client);
    ScrollWindowEx(list.hwnd, 0, (before - top) * list.itemHeight, &client, &client, nullptr, nullptr,
                   SW_INVALIDATE | SW_ERASE);
    // The focus frame's dots follow the window, not the row: its row is drawn again.
    RedrawRow(list, list.caret);
    return;
  }
  Redraw(list);
}

// Scrolls as little as needed: a row above the view becomes the top row, one below it becomes the
// last whole row.
void EnsureVisible(ListBoxData &list, int index)
{
  if (!list.Valid(index))
    return;
  if (index < list.top) {
    SetTop(list, index);
    return;
  }
  const int visible = VisibleRows(list);
  if (index >= list.top + visible) {
    if (!list.Variable()) {
      // With 6 visible rows and index 9 the new top is 4, so rows 4 to 9 show.
      SetTop(list, index - visible + 1);
      return;
    }
    // Rows of differing height are added upwards from the wanted one until the next would not fit.
    // The loop starts with the wanted row's own height, so a row taller than the window becomes
    // the top row itself.
    const int height = ClientOf(list.hwnd).bottom;
    int top = index;
    for (int y = list.HeightOf(index); top > 0 && y + list.HeightOf(top - 1) <= height; --top)
      y += list.HeightOf(top - 1);
    SetTop(list, top);
  }
}

// --- Notifications

void Notify(ListBoxData &list, WORD code)
{
  // A combo box hears of everything its list does, whatever the LBS_NOTIFY style says.
  // LBN_ERRSPACE is a negative constant, so without the cast it could not equal a WORD.
  const bool always = list.combo != nullptr || code == static_cast<WORD>(LBN_ERRSPACE);
  if (always || (list.Style() & LBS_NOTIFY)) {
    if (HWND target = list.Target())
      SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list.hwnd)), code),
                   reinterpret_cast<LPARAM>(list.hwnd));
  }
}

// --- Item height

int FontHeight(const ListBoxData &list)
{
  // The cache is keyed by the font handle. It starts at -1 rather than null because null is a
  // possible value of list.font and would otherwise pass as already measured.
  if (list.measuredFont == list.font)
    return list.fontHeight;
  HDC hdc = GetDC(list.hwnd);
  TEXTMETRICW metrics{};
  {
    FontScope font(hdc, list.font);
    GetTextMetricsW(hdc, &metrics);
  }
  ReleaseDC(list.hwnd, hdc);
  list.measuredFont = list.font;
  list.fontHeight = std::max(1, static_cast<int>(metrics.tmHeight));
  return list.fontHeight;
}

// Asks the owner for a row's height with WM_MEASUREITEM. The font's height is filled in
// beforehand, so an owner that leaves the structure alone gets rows of text height, and the result
// is at least 1 so that it can be divided by.
int MeasureRow(ListBoxData &list, int index, ULONG_PTR data)
{
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = list.combo ? ODT_COMBOBOX : ODT_LISTBOX;
  measure.CtlID = static_cast<UINT>(GetDlgCtrlID(list.combo ? list.combo : list.hwnd));
  measure.itemID = static_cast<UINT>(index);
  measure.itemWidth = static_cast<UINT>(ClientOf(list.hwnd).right);
  measure.itemHeight = static_cast<UINT>(FontHeight(list));
  measure.itemData = data;
  if (HWND target = list.Target())
    SendMessageW(target, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
  return std::max(1, static_cast<int>(measure.itemHeight));
}

// Without LBS_NOINTEGRALHEIGHT the list is made as high as a whole number of rows.
void FitIntegralHeight(ListBoxData &list)
{
  if ((list.Style() & LBS_NOINTEGRALHEIGHT) || list.Variable() || list.sizing || list.itemHeight <= 0)
    return;
  const RECT client = ClientOf(list.hwnd);
  // With a client height of 100 and rows of 16 there are 4 pixels too many, so the window shrinks
  // by 4 and shows 6 whole rows. A window lower than one row is left as it is, or it would shrink
  // to nothing.
  const int extra = client.bottom % list.itemHeight;
  if (extra == 0 || client.bottom < list.itemHeight)
    return;
  RECT window{};
  GetWindowRect(list.hwnd, &window);
  // SetWindowPos sends WM_SIZE before it returns, and its handler calls this function again; the
  // flag makes that inner call return at once.
  list.sizing = true;
  SetWindowPos(list.hwnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  list.sizing = false;
}

// --- Changing the rows

int CompareText(const std::wstring &a, const std::wstring &b)
{
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const wint_t x = std::towlower(static_cast<wint_t>(a[i]));
    const wint_t y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches every text.
bool StartsWith(const std::wstring &text, const std::wstring &prefix)
{
  return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// Inserts a row at index (-1: the end) and returns where it went, or LB_ERR.
LRESULT InsertRow(ListBoxData &list, int index, LPARAM value, bool sorted)
{
  if (list.NoData())
    return LB_ERR;
  Row row;
  if (list.HasStrings()) {
    const auto *text = reinterpret_cast<const wchar_t *>(value);
    row.text = text ? text : L"";
  } else {
    row.data = static_cast<ULONG_PTR>(value);
  }
  const int count = list.Count();
  if (sorted && list.HasStrings()) {
    // The binary search relies on rows already being in CompareText order. upper_bound puts equal
    // texts behind those present: adding "Apple" to "apple", "pear" gives index 1. Any index
    // passed in is ignored here.
    index = static_cast<int>(std::upper_bound(list.rows.begin(), list.rows.end(), row.text,
                                              [](const std::wstring &text, const Row &r) {
                                                return CompareText(text, r.text) < 0;
                                              }) -
                             list.rows.begin());
  } else if (index == -1) {
    index = count;
  } else if (index < 0 || index > count) {
    return LB_ERR;
  }
  list.rows.insert(list.rows.begin() + index, std::move(row));
  // The row is measured once it is in the vector, so an owner that asks for the count or the item
  // data while answering already finds it.
  if (list.Variable())
    list.rows[static_cast<size_t>(index)].height =
        MeasureRow(list, index, list.rows[static_cast<size_t>(index)].data);
  // The selection stays on the same row, not the same number: inserting at 2 moves a selection of
  // 5 to 6. Lists of several selections need no such step, because the flag moves with its Row.
  if (!list.Multi() && list.cur >= index)
    ++list.cur;
  // The caret moves along with its row in the same way. The first row put into an empty list
  // leaves it at 0.
  if (list.caret >= index && count > 0)
    list.caret = std::min(list.caret + 1, list.Count() - 1);
  UpdateScrollBar(list);
  Redraw(list);
  return index;
}

void SendDeleteItem(ListBoxData &list, int index, ULONG_PTR data)
{
  // Owner-drawn rows are announced when they go, so that their owner can free the item data.
  if (!list.OwnerDraw() || list.NoData())
    return;
  DELETEITEMSTRUCT gone{};
  gone.CtlType = list.combo ? ODT_COMBOBOX : ODT_LISTBOX;
  gone.CtlID = static_cast<UINT>(GetDlgCtrlID(list.combo ? list.combo : list.hwnd));
  gone.itemID = static_cast<UINT>(index);
  gone.hwndItem = list.hwnd;
  gone.itemData = data;
  if (HWND target = list.Target())
    SendMessageW(target, WM_DELETEITEM, gone.CtlID, reinterpret_cast<LPARAM>(&gone));
}

LRESULT DeleteRow(ListBoxData &list, int index)
{
  if (list.NoData() || !list.Valid(index))
    return LB_ERR;
  // Sent while the row is still stored, so its index and data are valid for the owner; erasing
  // first would lose the data to report.
  SendDeleteItem(list, index, list.rows[static_cast<size_t>(index)].data);
  list.rows.erase(list.rows.begin() + index);
  if (!list.Multi()) {
    if (list.cur == index)
      list.cur = -1;
    else if (list.cur > index)
      --list.cur;
  }
  // The caret follows its row down when an earlier one goes. Deleting the caret's own row leaves
  // the index on the next row, or on the new last one: with 5 rows and the caret at 4, deleting
  // row 4 gives 3.
  if (list.caret > index || list.caret >= list.Count())
    list.caret = std::max(0, list.caret - 1);
  if (list.anchor >= list.Count())
    list.anchor = std::max(0, list.Count() - 1);
  list.top = std::clamp(list.top, 0, LastTop(list));
  UpdateScrollBar(list);
  Redraw(list);
  return list.Count();
}

// Announces each row to the owner before it drops them all. It also runs on WM_DESTROY, so item
// data is handed back for rows that were never deleted one by one.
void Reset(ListBoxData &list)
{
  for (int i = 0; i < static_cast<int>(list.rows.size()); ++i)
    SendDeleteItem(list, i, list.rows[static_cast<size_t>(i)].data);
  list.rows.clear();
  list.noDataCount = 0;
  list.noDataSel.clear();
  list.top = list.caret = list.anchor = 0;
  list.cur = -1;
  UpdateScrollBar(list);
  Redraw(list);
}

// Sets the length of an LBS_NODATA list without visiting a row. Selection, caret, anchor and top
// are brought back into the new range.
LRESULT SetCount(ListBoxData &list, int count)
{
  if (!list.NoData())
    return LB_ERR;
  if (count < 0)
    return LB_ERRSPACE;
  const int before = list.noDataCount;
  list.noDataCount = count;
  // Only ever cut here. Dropping the flags past the end keeps rows added later from appearing
  // selected because of earlier rows with the same numbers.
  if (list.noDataSel.size() > static_cast<size_t>(count))
    list.noDataSel.resize(static_cast<size_t>(count));
  if (list.cur >= count)
    list.cur = -1;
  list.caret = std::clamp(list.caret, 0, std::max(0, count - 1));
  list.anchor = std::clamp(list.anchor, 0, std::max(0, count - 1));
  const int top = list.top;
  list.top = std::clamp(list.top, 0, LastTop(list));
  UpdateScrollBar(list);
  // A log that only grew repaints from its first new row down, not what it already showed.
  if (count >= before && list.top == top && !(list.Style() & LBS_NOREDRAW)) {
    RECT first, client;
    // before is the index of the first new row. Growing from 5 to 8 rows of 16 with top 0
    // invalidates from y = 80 down; if that lies below the window, nothing is repainted.
    ItemRect(list, before, first);
    GetClientRect(list.hwnd, &client);
    client.top = std::max(client.top, first.top);
    if (client.top < client.bottom)
      InvalidateRect(list.hwnd, &client, TRUE);
    return LB_OKAY;
  }
  Redraw(list);
  return LB_OKAY;
}

// --- Finding

// The first row after start (wrapping; -1 searches from the top) whose text starts with or
// equals what, or LB_ERR. Lists without strings compare the item data.
LRESULT Find(const ListBoxData &list, int start, LPARAM what, bool exact)
{
  const int count = list.Count();
  if (list.NoData() || count == 0)
    return LB_ERR;
  if (start < -1 || start >= count)
    start = -1;
  const auto *text = list.HasStrings() ? reinterpret_cast<const wchar_t *>(what) : nullptr;
  if (list.HasStrings() && !text)
    return LB_ERR;
  const std::wstring wanted = text ? text : L"";
  // The steps run to count inclusive, so the start row itself is tried last. With 5 rows and start
  // 3 the order is 4, 0, 1, 2, 3; with start -1 it is 0 to 4.
  for (int step = 1; step <= count; ++step) {
    const int i = (start + step) % count;
    const Row &row = list.rows[static_cast<size_t>(i)];
    const bool match = !list.HasStrings() ? row.data == static_cast<ULONG_PTR>(what)
                       : exact            ? CompareText(row.text, wanted) == 0
                                          : StartsWith(row.text, wanted);
    if (match)
      return i;
  }
  return LB_ERR;
}

// --- Selection

void SelectOnly(ListBoxData &list, int index)
{
  if (!list.Multi()) {
    if (list.cur != index) {
      RedrawRow(list, list.cur);
      list.cur = index;
      list.changed = true;
      RedrawRow(list, index);
    }
    return;
  }
  if (list.NoData()) {
    // Only flags that were ever stored are visited, and the wanted row is skipped so that it does
    // not count as changed when it was selected already. It is set further down.
    for (size_t i = 0; i < list.noDataSel.size(); ++i)
      if (list.noDataSel[i] && static_cast<int>(i) != index)
        list.SetSelected(static_cast<int>(i), false);
    Redraw(list);
  } else {
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Selected(i) != (i == index)) {
        list.SetSelected(i, i == index);
        RedrawRow(list, i);
      }
    }
  }
  if (list.Valid(index))
    list.SetSelected(index, true);
  RedrawRow(list, index);
}

// Sets or clears all rows between two indexes, both included, in either order. Indexes outside the
// list are cut off, and only rows whose state differs are redrawn.
void SelectRange(ListBoxData &list, int from, int to, bool on)
{
  if (from > to)
    std::swap(from, to);
  from = std::max(from, 0);
  to = std::min(to, list.Count() - 1);
  for (int i = from; i <= to; ++i) {
    if (list.Selected(i) != on) {
      list.SetSelected(i, on);
      RedrawRow(list, i);
    }
  }
}

void MoveCaret(ListBoxData &list, int index)
{
  if (!list.Valid(index))
    return;
  if (list.caret != index) {
    RedrawRow(list, list.caret);
    list.caret = index;
    RedrawRow(list, index);
  }
  // Runs even when the caret did not move, so selecting the current row again brings it back into
  // view after scrolling.
  EnsureVisible(list, index);
}

// The selection a user's move to a row makes: Shift extends from the anchor, Ctrl in an
// extended list moves only the caret (keyboard) or toggles (mouse).
void UserSelect(ListBoxData &list, int index, bool shift, bool ctrl, bool mouse)
{
  if (!list.Valid(index) || (list.Style() & LBS_NOSEL))
    return;
  if (!list.Multi()) {
    MoveCaret(list, index);
    SelectOnly(list, index);
    return;
  }
  if (!list.Extended()) {
    // LBS_MULTIPLESEL: a click toggles; keys move the caret only (space toggles).
    MoveCaret(list, index);
    if (mouse) {
      list.SetSelected(index, !list.Selected(index));
      RedrawRow(list, index);
    }
    return;
  }
  // With the anchor at 3, Shift and row 6 select 3 to 6; Shift and row 1 after that select 1 to 3,
  // because the old range is cleared first and the anchor stays. Ctrl held as well keeps the
  // earlier selection and adds the range.
  if (shift) {
    if (!ctrl)
      SelectOnly(list, -1);
    SelectRange(list, list.anchor, index, true);
  } else if (ctrl) {
    if (mouse) {
      list.SetSelected(index, !list.Selected(index));
      RedrawRow(list, index);
      list.anchor = index;
    }
  } else {
    // A plain click or key starts afresh: one selected row, which is also the anchor for the next
    // Shift selection or drag.
    SelectOnly(list, index);
    list.anchor = index;
  }
  MoveCaret(list, index);
}

// Runs a user action and sends LBN_SELCHANGE when it changed the selection (or, in a list of
// several selections, moved the caret, as the classic control does).
template <class Action> void AsUser(ListBoxData &list, Action &&action)
{
  const int caret = list.caret;
  // Cleared first, since selection messages from the program set the flag too without notifying; a
  // leftover would otherwise be reported as the user's. The action must change the selection
  // through SelectOnly or SetSelected for it to be noticed.
  list.changed = false;
  action();
  if (list.changed || (list.Multi() && caret != list.caret))
    Notify(list, LBN_SELCHANGE);
}

// --- Painting

void PaintRow(ListBoxData &list, HDC hdc, int index, const RECT &rect, HBRUSH background)
{
  const bool enabled = IsWindowEnabled(list.hwnd) != FALSE;
  const bool selected = list.Selected(index);
  const bool focus = list.focused && index == list.caret && !FocusCuesHidden(list.hwnd);
  if (list.OwnerDraw()) {
    DRAWITEMSTRUCT draw{};
    draw.CtlType = list.combo ? ODT_COMBOBOX : ODT_LISTBOX;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID(list.combo ? list.combo : list.hwnd));
    draw.itemID = static_cast<UINT>(index);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    draw.hwndItem = list.combo ? list.combo : list.hwnd;
    draw.hDC = hdc;
    draw.rcItem = rect;
    draw.itemData = list.NoData() ? 0 : list.rows[static_cast<size_t>(index)].data;
    // The owner paints the whole row, its background, selection and focus frame included; nothing
    // is drawn here before or after.
    if (HWND target = list.Target())
      SendMessageW(target, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    return;
  }
  if (selected) {
    FillRect(hdc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    FillRect(hdc, &rect, background);
  }
  // Comes after the highlight colour on purpose, so a selected row of a disabled list has grey
  // text too.
  if (!enabled)
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  RECT text = rect;
  text.left += 2;
  UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (list.Style() & LBS_USETABSTOPS)
    format |= DT_EXPANDTABS | DT_TABSTOP | (static_cast<UINT>(std::clamp(list.tabChars, 1, 255)) << 8);
  // Create lets LBS_NODATA stand only with owner-drawn rows, which have returned above, so a Row
  // exists for the index here.
  const std::wstring &caption = list.rows[static_cast<size_t>(index)].text;
  DrawTextW(hdc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
  if (focus)
    DrawFocusRect(hdc, &rect);
}

void Paint(ListBoxData &list, HDC hdc)
{
  const RECT client = ClientOf(list.hwnd);
  FontScope font(hdc, list.font);
  SetBkMode(hdc, TRANSPARENT);
  // The list of a combo asks the combo, which asks its own parent.
  HBRUSH background = list.combo ? reinterpret_cast<HBRUSH>(SendMessageW(list.combo, WM_CTLCOLORLISTBOX,
                                                                         reinterpret_cast<WPARAM>(hdc),
                                                                         reinterpret_cast<LPARAM>(list.hwnd)))
                                 : AskParentColour(list.hwnd, hdc, WM_CTLCOLORLISTBOX);
  // Read after the colour message, whose receiver may have set its own text colour in hdc.
  // PaintRow changes the colour for selected rows, so the loop restores this one before each row.
  const COLORREF textColour = GetTextColor(hdc);
  int y = 0;
  for (int i = list.top; i < list.Count() && y < client.bottom; ++i) {
    const RECT rect{0, y, client.right, y + list.HeightOf(i)};
    SetTextColor(hdc, textColour);
    PaintRow(list, hdc, i, rect, background);
    y = rect.bottom;
  }
  // The space below the last row has to be filled here, because WM_ERASEBKGND is answered without
  // erasing.
  if (y < client.bottom) {
    const RECT rest{0, y, client.right, client.bottom};
    FillRect(hdc, &rest, background);
  }
  // An empty list with the focus shows where the caret is.
  if (list.Count() == 0 && list.focused && !FocusCuesHidden(list.hwnd)) {
    const RECT first{0, 0, client.right, list.itemHeight};
    DrawFocusRect(hdc, &first);
  }
}

// --- Input

bool KeyHeld(UINT vk)
{
  return GetKeyState(static_cast<int>(vk)) < 0;
}

void KeyDown(ListBoxData &list, UINT vk)
{
  const int count = list.Count();
  // Also protects the clamp of the target row below, whose upper bound would be -1 in an empty
  // list.
  if (count == 0)
    return;
  const bool shift = KeyHeld(VK_SHIFT) && list.Extended();
  const bool ctrl = KeyHeld(VK_CONTROL) && list.Extended();
  // A page is one row less than fits, so one row stays in view for orientation: 10 visible rows
  // move by 9.
  const int page = std::max(1, VisibleRows(list) - 1);
  const int from = list.Multi() ? list.caret : std::max(list.cur, 0);
  int to = -1;
  switch (vk) {
  case VK_UP:
    to = from - 1;
    break;
  case VK_DOWN:
    // With nothing selected in a single-selection list, Down picks row 0 instead of skipping to
    // row 1, since from is then already raised to 0.
    to = list.Multi() || list.cur >= 0 ? from + 1 : 0;
    break;
  case VK_PRIOR:
    to = from - page;
    break;
  case VK_NEXT:
    to = from + page;
    break;
  case VK_HOME:
    to = 0;
    break;
  case VK_END:
    to = count - 1;
    break;
  case VK_SPACE:
    if (list.Multi())
      AsUser(list, [&] {
        // In an extended list Space selects just the caret row and Ctrl+Space toggles it; in an
        // LBS_MULTIPLESEL list Space toggles. Each way the row becomes the anchor.
        if (list.Extended() && !KeyHeld(VK_CONTROL)) {
          SelectOnly(list, list.caret);
          list.anchor = list.caret;
        } else {
          list.SetSelected(list.caret, !list.Selected(list.caret));
          list.anchor = list.caret;
          RedrawRow(list, list.caret);
        }
      });
    return;
  default:
    return;
  }
  to = std::clamp(to, 0, count - 1);
  AsUser(list, [&] { UserSelect(list, to, shift, ctrl, false); });
}

// Type-ahead: the characters typed within a second of each other make a prefix; the first row
// after the caret that starts with it is selected.
void TypeAhead(ListBoxData &list, wchar_t ch)
{
  if (!list.HasStrings() || list.NoData() || ch < L' ')
    return;
  const LONG now = GetMessageTime();
  // After a pause of more than 1000 milliseconds between two characters a new prefix begins.
  if (now - list.typedTime > 1000)
    list.typed.clear();
  list.typedTime = now;
  list.typed += ch;
  const int from = list.Multi() ? list.caret : list.cur;
  // A repeated first letter steps through the rows that start with it.
  const bool same = list.typed.size() > 1 &&
                    std::all_of(list.typed.begin(), list.typed.end(),
                                [&](wchar_t c) { return std::towlower(c) == std::towlower(list.typed[0]); });
  const std::wstring prefix = same ? std::wstring(1, list.typed[0]) : list.typed;
  // Find starts behind the given row. A first or repeated letter therefore moves on to the next
  // match, while a longer prefix starts one row earlier so that the current row may still match:
  // "b" finds "bar", and adding "a" stays there.
  const int start = list.typed.size() == 1 || same ? from : from - 1;
  const LRESULT found = Find(list, start, reinterpret_cast<LPARAM>(prefix.c_str()), false);
  if (found != LB_ERR)
    AsUser(list, [&] { UserSelect(list, static_cast<int>(found), false, false, false); });
}

// The pop-up list of a drop-down combo, which holds the capture while it shows; the list of a
// CBS_SIMPLE combo is a child and behaves as a plain list that reports to its combo.
bool DropDownList(const ListBoxData &list)
{
  return list.combo && !(list.Style() & WS_CHILD);
}

void ButtonDown(ListBoxData &list, POINT point, bool doubleClick)
{
  // The list of a combo box never takes the focus on a click; only a list standing alone does.
  if (!list.combo && GetFocus() != list.hwnd)
    SetFocus(list.hwnd);
  bool outside = false;
  const int index = RowAt(list, point, &outside);
  if (DropDownList(list)) {
    // The drop-down list holds the capture: a click outside it cancels the drop-down.
    if (outside) {
      SendMessageW(list.combo, kListEnded, FALSE, 0);
      return;
    }
    if (index >= 0)
      UserSelect(list, index, false, false, true);
    return;
  }
  if (doubleClick) {
    // The first click of the pair has already selected the row, so a double click only notifies.
    if (!outside && index >= 0)
      Notify(list, LBN_DBLCLK);
    return;
  }
  if (outside || index < 0)
    return;
  AsUser(list, [&] {
    UserSelect(list, index, KeyHeld(VK_SHIFT) && list.Extended(), KeyHeld(VK_CONTROL) && list.Extended(),
               true);
  });
  // A drag in an LBS_MULTIPLESEL list would have nothing to do, as clicks there toggle single
  // rows; the other kinds capture the mouse so that it can be followed outside the window.
  if (!(list.Style() & LBS_MULTIPLESEL)) {
    list.tracking = true;
    SetCapture(list.hwnd);
  }
}

void Drag(ListBoxData &list, POINT point)
{
  const int index = RowAt(list, point);
  // The mouse moves many times within one row; work is done only when it reaches another.
  if (index < 0 || index == list.caret)
    return;
  if (DropDownList(list)) {
    UserSelect(list, index, false, false, false);
    return;
  }
  // In an extended list a drag acts as a click with Shift held: the range runs from the anchor
  // ButtonDown set to the row under the mouse. A single-selection list just moves its selection.
  AsUser(list, [&] { UserSelect(list, index, list.Extended(), false, false); });
}

void Scroll(ListBoxData &list, UINT code)
{
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // The message itself carries only 16 bits of the thumb position, so the full one is asked for;
  // otherwise dragging would go wrong past row 65535.
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(list.hwnd, SB_VERT, &info);
  const int page = std::max(1, VisibleRows(list) - 1);
  // An empty result means that the scroll code asks for no move.
  if (const std::optional<int> top = ScrollCodeTarget(code, list.top, 1, page, info.nTrackPos, LastTop(list)))
    SetTop(list, *top);
}

// --- Messages

LRESULT GetText(const ListBoxData &list, int index, LPARAM buffer)
{
  if (!list.Valid(index) || list.NoData())
    return LB_ERR;
  const Row &row = list.rows[static_cast<size_t>(index)];
  if (!list.HasStrings()) {
    if (buffer)
      *reinterpret_cast<ULONG_PTR *>(buffer) = row.data;
    return static_cast<LRESULT>(sizeof(ULONG_PTR));
  }
  if (!buffer)
    return LB_ERR;
  auto *out = reinterpret_cast<wchar_t *>(buffer);
  // The caller's buffer must hold the text and its terminator: LB_GETTEXTLEN plus one characters.
  // No size comes with the message, so none can be checked here.
  std::copy(row.text.begin(), row.text.end(), out);
  out[row.text.size()] = L'\0';
  return static_cast<LRESULT>(row.text.size());
}

LRESULT SetSel(ListBoxData &list, bool on, int index)
{
  if (!list.Multi())
    return LB_ERR;
  // Index -1 stands for all rows. As with the other selection messages, no LBN_SELCHANGE follows.
  if (index == -1) {
    SelectRange(list, 0, list.Count() - 1, on);
    return 0;
  }
  if (!list.Valid(index))
    return LB_ERR;
  list.SetSelected(index, on);
  RedrawRow(list, index);
  return 0;
}

LRESULT SetCurSel(ListBoxData &list, int index)
{
  if (list.Multi())
    return LB_ERR;
  // Passing -1 is the way to clear the selection, and LB_ERR is its normal answer, not a sign of
  // failure. The caret stays where it was.
  if (!list.Valid(index)) {
    SelectOnly(list, -1);
    return LB_ERR;
  }
  SelectOnly(list, index);
  MoveCaret(list, index);
  return index;
}

// The selected rows, at most max of them into out (null: only counted).
LRESULT SelectedRows(const ListBoxData &list, int max, int *out)
{
  if (!list.Multi() || max < 0)
    return LB_ERR;
  // Rows past the end of noDataSel were never selected, so a long LBS_NODATA list is searched only
  // as far as flags exist.
  const int count = list.NoData() ? static_cast<int>(list.noDataSel.size()) : list.Count();
  int n = 0;
  for (int i = 0; i < count && n < max; ++i) {
    if (list.Selected(i)) {
      if (out)
        out[n] = i;
      ++n;
    }
  }
  return n;
}

LRESULT SetItemHeight(ListBoxData &list, int index, int height)
{
  // Heights from 1 to 255 are accepted. In a variable list just the given row changes; otherwise
  // the index is ignored and all rows change.
  if (height <= 0 || height > 255)
    return LB_ERR;
  if (list.Variable()) {
    if (!list.Valid(index))
      return LB_ERR;
    list.rows[static_cast<size_t>(index)].height = height;
  } else {
    list.itemHeight = height;
  }
  // Taller or lower rows change how many fit, so the top row is checked again before the scroll
  // bar is set from it.
  list.top = std::clamp(list.top, 0, LastTop(list));
  UpdateScrollBar(list);
  Redraw(list);
  return 0;
}

// Answers the LB_ messages of the program and hands everything it does not know to the default
// window procedure.
LRESULT Command(ListBoxData &list, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Many messages pass a row in wParam, and -1 must stay -1, since Find and InsertRow give it a
  // meaning of its own.
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool sorted = (list.Style() & LBS_SORT) != 0;
  switch (message) {
  case LB_ADDSTRING:
    return InsertRow(list, -1, lParam, sorted);
  case LB_INSERTSTRING:
    return InsertRow(list, index, lParam, false);
  case LB_DELETESTRING:
    return DeleteRow(list, index);
  case LB_RESETCONTENT:
    Reset(list);
    return 0;
  case LB_SETCOUNT:
    return SetCount(list, static_cast<int>(wParam));
  case LB_INITSTORAGE:
    if (!list.NoData())
      list.rows.reserve(list.rows.size() + static_cast<size_t>(wParam));
    return static_cast<LRESULT>(list.rows.capacity());
  case LB_GETCOUNT:
    return list.Count();
  case LB_GETTEXT:
    return GetText(list, index, lParam);
  case LB_GETTEXTLEN:
    if (!list.Valid(index) || list.NoData())
      return LB_ERR;
    return list.HasStrings() ? static_cast<LRESULT>(list.rows[static_cast<size_t>(index)].text.size())
                             : static_cast<LRESULT>(sizeof(ULONG_PTR));
  case LB_GETITEMDATA:
    if (!list.Valid(index) || list.NoData())
      return LB_ERR;
    return static_cast<LRESULT>(list.rows[static_cast<size_t>(index)].data);
  case LB_SETITEMDATA:
    if (!list.Valid(index) || list.NoData())
      return LB_ERR;
    list.rows[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
    return TRUE;
  case LB_FINDSTRING:
    return Find(list, index, lParam, false);
  case LB_FINDSTRINGEXACT:
    return Find(list, index, lParam, true);
  case LB_SELECTSTRING: {
    const LRESULT found = Find(list, index, lParam, false);
    if (found == LB_ERR)
      return LB_ERR;
    if (list.Multi()) {
      SetSel(list, true, static_cast<int>(found));
      MoveCaret(list, static_cast<int>(found));
    } else {
      SetCurSel(list, static_cast<int>(found));
    }
    return found;
  }
  case LB_SETCURSEL:
    return SetCurSel(list, index);
  case LB_GETCURSEL:
    if (list.Multi())
      return list.Count() > 0 ? list.caret : LB_ERR;
    return list.cur >= 0 ? list.cur : LB_ERR;
  case LB_SETSEL:
    return SetSel(list, wParam != 0, static_cast<int>(lParam));
  case LB_GETSEL:
    if (!list.Valid(index))
      return LB_ERR;
    return list.Selected(index) ? 1 : 0;
  case LB_GETSELCOUNT:
    if (!list.Multi())
      return LB_ERR;
    return SelectedRows(list, list.Count(), nullptr);
  case LB_GETSELITEMS:
    if (!lParam && index > 0)
      return LB_ERR;
    return SelectedRows(list, index, reinterpret_cast<int *>(lParam));
  case LB_SELITEMRANGE:
    if (!list.Multi())
      return LB_ERR;
    // Both ends are packed into 16 bits each, so this message reaches rows up to 65535;
    // LB_SELITEMRANGEEX takes full integers.
    SelectRange(list, LOWORD(lParam), HIWORD(lParam), wParam != 0);
    return 0;
  case LB_SELITEMRANGEEX: {
    if (!list.Multi())
      return LB_ERR;
    const int first = index, last = static_cast<int>(lParam);
    // A last before the first clears the range, as the classic control has it.
    SelectRange(list, first, last, first <= last);
    return 0;
  }
  case LB_SETANCHORINDEX:
    if (!list.Valid(index))
      return LB_ERR;
    list.anchor = index;
    return 0;
  case LB_GETANCHORINDEX:
    return list.Count() > 0 ? list.anchor : LB_ERR;
  case LB_SETCARETINDEX:
    if (!list.Valid(index))
      return LB_ERR;
    MoveCaret(list, index);
    return 0;
  case LB_GETCARETINDEX:
    return list.Count() > 0 ? list.caret : (list.Multi() ? 0 : LB_ERR);
  case LB_GETTOPINDEX:
    return list.top;
  case LB_SETTOPINDEX:
    // Index 0 is accepted for an empty list as well, here and in LB_GETITEMRECT.
    if (!list.Valid(index) && !(index == 0 && list.Count() == 0))
      return LB_ERR;
    SetTop(list, index);
    return 0;
  case LB_GETITEMRECT: {
    if (!lParam || (!list.Valid(index) && !(index == 0 && list.Count() == 0)))
      return LB_ERR;
    ItemRect(list, index, *reinterpret_cast<RECT *>(lParam));
    return 1;
  }
  case LB_ITEMFROMPOINT: {
    // The low word is the nearest row, the high word 1 when the point is outside the client.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    bool outside = false;
    int row = RowAt(list, point, &outside);
    if (row < 0)
      return MAKELONG(0xFFFF, 1);
    RECT rect{};
    ItemRect(list, row, rect);
    // RowAt answers with the last row for a point in the blank space below it, so the row's own
    // rectangle is checked too. With 3 rows of 16 and y = 60 the row is 2, but it ends at 48, so
    // the high word is 1.
    outside = outside || point.y >= rect.bottom || point.y < rect.top;
    return MAKELONG(static_cast<WORD>(row), outside ? 1 : 0);
  }
  case LB_SETITEMHEIGHT:
    return SetItemHeight(list, index, LOWORD(lParam));
  case LB_GETITEMHEIGHT:
    if (list.Variable())
      return list.Valid(index) ? list.HeightOf(index) : LB_ERR;
    return list.itemHeight;
  case LB_SETTABSTOPS: {
    // One stop in dialog units (4 to an average character) sets the distance; none restores
    // the default of 32.
    int units = 32;
    if (wParam == 1 && lParam)
      units = *reinterpret_cast<const int *>(lParam);
    else if (wParam > 1 && lParam)
      units = reinterpret_cast<const int *>(lParam)[0];
    // 32 units make 8 characters. Fewer than 4 units would give 0 and are raised to 1.
    list.tabChars = std::max(1, units / 4);
    Redraw(list);
    return TRUE;
  }
  case LB_GETHORIZONTALEXTENT:
    return 0;
  case LB_SETHORIZONTALEXTENT:
    return 0;
  default:
    return DefWindowProcW(list.hwnd, message, wParam, lParam);
  }
}

// The combo box must be known before a row is measured, because MeasureRow takes the receiver and
// the control type from it.
void Create(ListBoxData &list, const CREATESTRUCTW *create)
{
  if (list.Style() & LBS_COMBOBOX)
    list.combo = create ? static_cast<HWND>(create->lpCreateParams) : nullptr;
  list.scrollBar = (list.Style() & WS_VSCROLL) != 0;
  // LBS_NODATA needs fixed owner-drawn rows without strings or sorting.
  DWORD style = list.Style();
  // The style bit itself is taken off the window, so NoData() answers false from then on and the
  // list keeps ordinary rows. The style is read again afterwards.
  if ((style & LBS_NODATA) && (!(style & LBS_OWNERDRAWFIXED) || (style & (LBS_HASSTRINGS | LBS_SORT))))
    SetWindowLongW(list.hwnd, GWL_STYLE, static_cast<LONG>(style & ~static_cast<DWORD>(LBS_NODATA)));
  style = list.Style();
  // Rows of fixed height are measured once, here, under index 0 and before any row exists. Lists
  // of text and of variable rows start from the font's height.
  if ((style & LBS_OWNERDRAWFIXED) && !(style & LBS_OWNERDRAWVARIABLE))
    list.itemHeight = MeasureRow(list, 0, 0);
  else
    list.itemHeight = FontHeight(list);
}

// The window procedure of both classes. BeginControlMessage gets each message first and supplies
// the list's state; what it leaves unanswered is handled here or in Command. The cases of the
// switch use list without a test, so they count on it being set whenever a message comes back
// unanswered.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ListBoxData *list = nullptr;
  LRESULT result = 0;
  const bool answered = BeginControlMessage(hwnd, message, wParam, lParam, list, result);
  if (list)
    list->hwnd = hwnd;
  if (answered) {
    // Owner-drawn rows keep the height their owner gave. For text the order matters: the new row
    // height decides the window height, and both decide the page of the scroll bar.
    if (message == WM_SETFONT && list && !list->OwnerDraw()) {
      list->itemHeight = FontHeight(*list);
      FitIntegralHeight(*list);
      UpdateScrollBar(*list);
    }
    // A changed system setting can alter the font's size while its handle stays the same, so the
    // measured height is thrown away.
    if (message == WM_SETTINGCHANGE && list)
      list->measuredFont = reinterpret_cast<HFONT>(-1);
    if (message == WM_ENABLE && list && list->scrollBar) {
      // The arrows have to be switched on explicitly, as UpdateScrollBar only ever disables them,
      // and does so when the window is disabled.
      if (wParam)
        EnableScrollBar(hwnd, SB_VERT, ESB_ENABLE_BOTH);
      UpdateScrollBar(*list);
    }
    return result;
  }
  switch (message) {
  case WM_CREATE:
    Create(*list, reinterpret_cast<const CREATESTRUCTW *>(lParam));
    FitIntegralHeight(*list);
    UpdateScrollBar(*list);
    return 0;
  case WM_DESTROY:
    // The window still exists here, so the owner gets its WM_DELETEITEM messages with a valid
    // hwndItem.
    Reset(*list);
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*list, hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Claims the background as erased. Paint covers the whole client area itself, so erasing first
    // would only make it flicker.
    return 1;
  case WM_SIZE:
    FitIntegralHeight(*list);
    // A higher window fits more rows, which may leave the top too far down: 20 rows at top 15 with
    // 5 visible must go to 10 once 10 fit.
    list->top = std::clamp(list->top, 0, LastTop(*list));
    UpdateScrollBar(*list);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case WM_STYLECHANGED:
    UpdateScrollBar(*list);
    Redraw(*list);
    return 0;
  case WM_GETDLGCODE:
    // Keeps a dialog from using the arrow keys and characters for its own navigation, so that
    // KeyDown and TypeAhead receive them.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS:
    list->focused = true;
    RedrawRow(*list, list->caret);
    Notify(*list, LBN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    list->focused = false;
    RedrawRow(*list, list->caret);
    Notify(*list, LBN_KILLFOCUS);
    return 0;
  case WM_KEYDOWN:
    KeyDown(*list, static_cast<UINT>(wParam));
    return 0;
  case WM_CHAR:
    TypeAhead(*list, static_cast<wchar_t>(wParam));
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    ButtonDown(*list, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, message == WM_LBUTTONDBLCLK);
    return 0;
  case WM_MOUSEMOVE:
    // A captured drag goes on outside the window, which is what scrolls the list. The drop-down
    // list follows the mouse without a button held, but only while the mouse is inside.
    if (list->tracking || (DropDownList(*list) && IsWindowVisible(hwnd))) {
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT client = ClientOf(hwnd);
      if (list->tracking || PtInRect(&client, point))
        Drag(*list, point);
    }
    return 0;
  case WM_LBUTTONUP:
    if (list->tracking) {
      list->tracking = false;
      ReleaseCapture();
    } else if (DropDownList(*list)) {
      bool outside = false;
      RowAt(*list, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &outside);
      // Letting go over the list accepts the choice, with TRUE as wParam; letting go outside
      // leaves the drop-down open.
      if (!outside)
        SendMessageW(list->combo, kListEnded, TRUE, 0);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Another window may take the capture in the middle of a drag, in which case no button-up
    // arrives here to end it.
    list->tracking = false;
    // The drop-down list that loses its capture to another window ends the drop-down.
    if (DropDownList(*list) && IsWindowVisible(hwnd) && reinterpret_cast<HWND>(lParam) != hwnd)
      SendMessageW(list->combo, kListEnded, FALSE, 0);
    return 0;
  case WM_MOUSEWHEEL: {
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // Turning the wheel forward gives a positive delta and moves towards the first row.
    // Multiplying before dividing keeps small turns: a delta of 40 with 3 lines is 120 / 120 = 1
    // row, while 40 / 120 alone would be 0.
    SetTop(*list, list->top - GET_WHEEL_DELTA_WPARAM(wParam) * static_cast<int>(lines) / WHEEL_DELTA);
    return 0;
  }
  case WM_VSCROLL:
    Scroll(*list, LOWORD(wParam));
    return 0;
  default:
    return Command(*list, message, wParam, lParam);
  }
}

} // namespace

} // namespace aur::platform::controls::list

namespace aur::platform::controls {

// Registers both classes with the same window procedure, reusing one description. CS_SAVEBITS is
// added after the first registration, so it applies to the drop-down list alone, where it lets the
// system restore what the pop-up covered.
void RegisterListBoxClass()
{
  ControlClass cls;
  cls.name = L"ListBox";
  cls.proc = list::ListBoxProc;
  RegisterControlClass(cls);
  cls.name = list::kComboListClass;
  cls.style |= CS_SAVEBITS;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
