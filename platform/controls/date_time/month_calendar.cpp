// The "SysMonthCal32" class: one month in the classic look, a title with the month and year
// between two arrows, the days of the week, six weeks of days (those of the months before and
// after in grey), today framed and named at the foot. One date is selected; the arrows, the
// keys and a click on a day move it, and the dates outside the range cannot be chosen. Made a
// pop-up by the date and time picker, it reports to the picker and tells it of a click outside.
#include "calendar.h"
#include "commctrl.h"
#include "platform/controls/control_base.h"
#include "platform/controls/control_classes.h"

#include <algorithm>
#include <string>

namespace aur::platform::controls {

namespace {

using namespace date_time;

// Keeps one selected date per window and draws the month around it; the month on show is read from
// that date, so moving the selection is also what turns the page. CalendarProc receives the
// messages: mouse and keys go through Click and KeyDown to Select, which clamps the date, repaints
// and notifies, while the MCM_ messages change the state without a notification. Measure works out
// the layout afresh for painting, hit testing and the size query, so the three agree.
// RegisterMonthCalendarClass must run before a window of the class is created.
struct CalendarData : ControlCommon
{
  HWND hwnd{nullptr};
  // Where notifications go: the creator of a pop-up calendar, or the parent.
  HWND notify{nullptr};
  // Holds a date without a time, kept inside the range; its month and year decide which page is
  // shown.
  SYSTEMTIME selected{};
  SYSTEMTIME today{};
  // Tells which of low and high count. A bound whose flag is clear is ignored, and the year limits
  // stand in for it.
  DWORD rangeFlags{0};
  SYSTEMTIME low{};
  SYSTEMTIME high{};
};

// Pixel sizes and client coordinates derived from the control's font. Nothing is cached, so a
// change of font needs no update here.
struct Geometry
{
  int cellWidth{0};
  int cellHeight{0};
  int titleHeight{0};
  int headerHeight{0};
  int footHeight{0};
  int width{0};
  int height{0};
  RECT previous{};
  RECT next{};
  int gridTop{0};
};

constexpr int kMargin = 4;

// Clears the time so that Compare answers for whole days; two moments of one day would otherwise
// count as different dates.
SYSTEMTIME DateOnly(const SYSTEMTIME &st)
{
  SYSTEMTIME out{};
  out.wYear = st.wYear;
  out.wMonth = st.wMonth;
  out.wDay = st.wDay;
  return Normalised(out);
}

SYSTEMTIME LowestDate(const CalendarData &data)
{
  if (data.rangeFlags & GDTR_MIN)
    return DateOnly(data.low);
  SYSTEMTIME first{};
  first.wYear = kFirstYear;
  first.wMonth = 1;
  first.wDay = 1;
  return Normalised(first);
}

SYSTEMTIME HighestDate(const CalendarData &data)
{
  if (data.rangeFlags & GDTR_MAX)
    return DateOnly(data.high);
  SYSTEMTIME last{};
  last.wYear = kLastYear;
  last.wMonth = 12;
  last.wDay = 31;
  return Normalised(last);
}

// Both ends belong to the range: the lowest and the highest date can themselves be chosen.
bool InRange(const CalendarData &data, const SYSTEMTIME &date)
{
  return Compare(date, LowestDate(data)) >= 0 && Compare(date, HighestDate(data)) <= 0;
}

// Every size follows the text height. With a height of 13, the title takes 23, the header 17, a
// row 16 and the foot 19; the grid then starts at 23 + 17 + 2 = 42 and the whole height is 42 + 96
// + 19 + 4 = 161.
Geometry Measure(const CalendarData &data)
{
  Geometry g;
  HDC hdc = GetDC(data.hwnd);
  {
    // The inner block ends the life of FontScope before the device context is released below.
    FontScope font(hdc, data.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SIZE widest{};
    GetTextExtentPoint32W(hdc, L"Wed", 3, &widest);
    // Wide enough for a three-letter day name or three average characters, whichever is larger,
    // with 8 pixels to spare.
    g.cellWidth = std::max<int>(widest.cx, tm.tmAveCharWidth * 3) + 8;
    g.cellHeight = tm.tmHeight + 3;
    g.titleHeight = tm.tmHeight + 10;
    g.headerHeight = tm.tmHeight + 4;
    g.footHeight = tm.tmHeight + 6;
  }
  ReleaseDC(data.hwnd, hdc);
  g.width = g.cellWidth * 7 + 2 * kMargin;
  g.gridTop = g.titleHeight + g.headerHeight + 2;
  g.height = g.gridTop + 6 * g.cellHeight + g.footHeight + kMargin;
  const int arrow = g.titleHeight - 6;
  g.previous = {kMargin, 3, kMargin + arrow, 3 + arrow};
  g.next = {g.width - kMargin - arrow, 3, g.width - kMargin, 3 + arrow};
  return g;
}

// The date shown in a cell of the grid (row 0..5, column 0..6, Sunday first).
SYSTEMTIME DateInCell(const CalendarData &data, int row, int column)
{
  // Set to day 1 before Normalised, because the lead below needs the weekday of the first, not
  // that of the selected date.
  SYSTEMTIME first = data.selected;
  first.wDay = 1;
  first = Normalised(first);
  // The first row starts on the Sunday on or before the first of the month; a month that
  // starts on a Sunday shows the week before it in the first row, so both neighbours show.
  const int lead = first.wDayOfWeek == 0 ? 7 : first.wDayOfWeek;
  // For a month that starts on a Wednesday the lead is 3, so cell (0, 0) is three days before the
  // first and cell (0, 3) is the first. The lead is at most 7 and a month at most 31 days, so 42
  // cells hold every month.
  return AddDays(DateOnly(first), row * 7 + column - lead);
}

RECT CellRect(const Geometry &g, int row, int column)
{
  const int left = kMargin + column * g.cellWidth;
  const int top = g.gridTop + row * g.cellHeight;
  return {left, top, left + g.cellWidth, top + g.cellHeight};
}

// The message is sent, not posted, so the receiver runs before this returns and may destroy the
// calendar. A caller must check that data still exists before using it again.
void Notify(CalendarData &data, UINT code)
{
  NMSELCHANGE nm{};
  nm.stSelStart = data.selected;
  nm.stSelEnd = data.selected;
  nm.nmhdr.hwndFrom = data.hwnd;
  nm.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(data.hwnd));
  nm.nmhdr.code = code;
  if (HWND target = data.notify ? data.notify : NotifyTarget(data.hwnd))
    SendMessageW(target, WM_NOTIFY, nm.nmhdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Moves the selection (kept inside the range); true when it moved. The parent hears of
// each move (MCN_SELCHANGE) and, when the user chose a day, of the choice (MCN_SELECT).
bool Select(CalendarData &data, SYSTEMTIME date, bool chosen)
{
  // Clamping lets the arrows and keys pass dates beyond the range: a month step over the edge
  // stops at the bound.
  date = Clamp(DateOnly(date), LowestDate(data), HighestDate(data));
  const bool moved = Compare(date, data.selected) != 0;
  data.selected = date;
  // Copied out because the handler of the first notification may destroy the window and data with
  // it; alive then tests the handle and compares the address without reading through data.
  HWND hwnd = data.hwnd;
  const auto alive = [&] { return IsWindow(hwnd) && GetControlData<CalendarData>(hwnd) == &data; };
  if (moved) {
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(data, MCN_SELCHANGE);
  }
  // Sent even when the date did not move, so a click on the day already selected still counts as a
  // choice.
  if (chosen && alive())
    Notify(data, MCN_SELECT);
  return moved;
}

void DrawArrow(HDC hdc, const RECT &box, bool left)
{
  DrawFrameControl(hdc, const_cast<RECT *>(&box), DFC_SCROLL, left ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT);
}

void Paint(CalendarData &data, HDC hdc)
{
  // WM_ERASEBKGND leaves the background alone, so this must cover the whole client area before
  // anything else is drawn.
  const Geometry g = Measure(data);
  RECT client{};
  GetClientRect(data.hwnd, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
  FontScope font(hdc, data.font);
  SetBkMode(hdc, TRANSPARENT);

  // The title: the month and year on the caption colour between the arrows.
  RECT title{client.left, client.top, client.right, g.titleHeight};
  FillRect(hdc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
  DrawArrow(hdc, g.previous, true);
  DrawArrow(hdc, g.next, false);
  const std::wstring caption =
      std::wstring(MonthName(data.selected.wMonth)) + L" " + std::to_wstring(data.selected.wYear);
  SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
  DrawTextW(hdc, caption.c_str(), -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  // The days of the week, underlined.
  SetTextColor(hdc, GetSysColor(COLOR_ACTIVECAPTION));
  for (int column = 0; column < 7; ++column) {
    RECT cell{kMargin + column * g.cellWidth, g.titleHeight, kMargin + (column + 1) * g.cellWidth,
              g.titleHeight + g.headerHeight};
    const std::wstring name = std::wstring(DayName(column)).substr(0, 3);
    DrawTextW(hdc, name.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // One pixel high, drawn in the two-pixel gap that Measure leaves between the header and the
  // grid.
  RECT rule{kMargin, g.gridTop - 2, g.width - kMargin, g.gridTop - 1};
  FillRect(hdc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));

  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 7; ++column) {
      const SYSTEMTIME date = DateInCell(data, row, column);
      RECT cell = CellRect(g, row, column);
      const bool selected = Compare(date, data.selected) == 0;
      // The month alone is enough: 42 days in a row touch at most three neighbouring months, so
      // the same month of another year cannot appear.
      const bool ownMonth = date.wMonth == data.selected.wMonth;
      if (selected) {
        RECT mark = cell;
        InflateRect(&mark, -2, 0);
        FillRect(hdc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
      // The highlight colour goes first, since grey text would be hard to read on the selection
      // bar.
      if (selected)
        colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
      else if (!ownMonth || !InRange(data, date))
        colour = GetSysColor(COLOR_GRAYTEXT);
      SetTextColor(hdc, colour);
      const std::wstring day = std::to_wstring(date.wDay);
      DrawTextW(hdc, day.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // Drawn last, so the frame stays visible when today is also the selected day.
      if (Compare(date, data.today) == 0) {
        // Today is framed in red.
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT frame = cell;
        InflateRect(&frame, -1, 0);
        FrameRect(hdc, &frame, red);
        DeleteObject(red);
      }
    }
  }

  RECT foot{kMargin, g.gridTop + 6 * g.cellHeight + 2, g.width - kMargin, g.height - kMargin};
  wchar_t text[64];
  swprintf(text, 64, L"Today: %d/%d/%04d", data.today.wMonth, data.today.wDay, data.today.wYear);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(hdc, text, -1, &foot, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// What is at a point of the client area (MCHT_*), with the date of a day cell.
UINT HitTest(const CalendarData &data, POINT point, SYSTEMTIME *date)
{
  // The order of the tests matters: the arrows lie inside the title, so they are tried before it.
  // The date is written for a day cell only, and callers must give it a value beforehand.
  RECT client{};
  GetClientRect(data.hwnd, &client);
  if (!PtInRect(&client, point))
    return MCHT_NOWHERE;
  const Geometry g = Measure(data);
  if (PtInRect(&g.previous, point))
    return MCHT_TITLEBTNPREV;
  if (PtInRect(&g.next, point))
    return MCHT_TITLEBTNNEXT;
  if (point.y < g.titleHeight)
    return MCHT_TITLEBK;
  if (point.y < g.gridTop)
    return MCHT_CALENDARDAY;
  const int gridBottom = g.gridTop + 6 * g.cellHeight;
  if (point.y >= gridBottom)
    return MCHT_TODAYLINK;
  // With the margins excluded here and the rows above and below excluded earlier, the divisions
  // that follow give only columns 0 to 6 and rows 0 to 5.
  if (point.x < kMargin || point.x >= kMargin + 7 * g.cellWidth)
    return MCHT_CALENDARBK;
  const SYSTEMTIME cell =
      DateInCell(data, (point.y - g.gridTop) / g.cellHeight, (point.x - kMargin) / g.cellWidth);
  if (date)
    *date = cell;
  // Counts months across years so that neighbours compare rightly: December 2023 is 24288 and
  // January 2024 is 24289.
  const long shown = data.selected.wYear * 12L + data.selected.wMonth;
  const long at = cell.wYear * 12L + cell.wMonth;
  return MCHT_CALENDARDATE | (at < shown ? MCHT_PREV : at > shown ? MCHT_NEXT : 0);
}

void Click(CalendarData &data, POINT point)
{
  RECT client{};
  GetClientRect(data.hwnd, &client);
  // While the window holds the capture it receives clicks from elsewhere, with coordinates outside
  // its client area.
  if (!PtInRect(&client, point)) {
    // Outside a pop-up that holds the capture: the owner closes it.
    if (GetCapture() == data.hwnd) {
      ReleaseCapture();
      NMHDR hdr{};
      hdr.hwndFrom = data.hwnd;
      hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(data.hwnd));
      hdr.code = NM_RELEASEDCAPTURE;
      if (HWND target = data.notify ? data.notify : NotifyTarget(data.hwnd))
        SendMessageW(target, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    }
    return;
  }
  SYSTEMTIME date{};
  // A grey day carries MCHT_PREV or MCHT_NEXT as well, hence the masked test below; choosing one
  // turns the page. A day out of range is ignored, not clamped. The arrows pass false, so they
  // send no MCN_SELECT.
  const UINT hit = HitTest(data, point, &date);
  if (hit == MCHT_TITLEBTNPREV)
    Select(data, AddMonths(data.selected, -1), false);
  else if (hit == MCHT_TITLEBTNNEXT)
    Select(data, AddMonths(data.selected, 1), false);
  else if ((hit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && InRange(data, date))
    Select(data, date, true);
}

void KeyDown(CalendarData &data, UINT vk)
{
  // A reference to the selection itself; each new date is worked out in full before Select
  // overwrites it.
  const SYSTEMTIME &at = data.selected;
  switch (vk) {
  case VK_LEFT:
    Select(data, AddDays(at, -1), false);
    break;
  case VK_RIGHT:
    Select(data, AddDays(at, 1), false);
    break;
  case VK_UP:
    Select(data, AddDays(at, -7), false);
    break;
  case VK_DOWN:
    Select(data, AddDays(at, 7), false);
    break;
  case VK_PRIOR:
    Select(data, AddMonths(at, -1), false);
    break;
  case VK_NEXT:
    Select(data, AddMonths(at, 1), false);
    break;
  case VK_HOME:
    // On the 17th this adds -16 days and lands on the 1st; End on 17 February 2024 adds 29 - 17 =
    // 12.
    Select(data, AddDays(at, 1 - at.wDay), false);
    break;
  case VK_END:
    Select(data, AddDays(at, DaysInMonth(at.wYear, at.wMonth) - at.wDay), false);
    break;
  default:
    break;
  }
}

// Checks everything before storing anything, so a refused call leaves the old range whole. A null
// range with neither flag set removes both bounds.
LRESULT SetRange(CalendarData &data, WPARAM flags, const SYSTEMTIME *range)
{
  if (!range && (flags & (GDTR_MIN | GDTR_MAX)))
    return FALSE;
  if (((flags & GDTR_MIN) && !IsValidTime(range[0])) || ((flags & GDTR_MAX) && !IsValidTime(range[1])))
    return FALSE;
  if ((flags & GDTR_MIN) && (flags & GDTR_MAX) && Compare(DateOnly(range[0]), DateOnly(range[1])) > 0)
    return FALSE;
  // Replaces the flags, so setting only a minimum also drops an earlier maximum.
  data.rangeFlags = static_cast<DWORD>(flags & (GDTR_MIN | GDTR_MAX));
  if (flags & GDTR_MIN)
    data.low = Normalised(range[0]);
  if (flags & GDTR_MAX)
    data.high = Normalised(range[1]);
  // Must follow the new flags and bounds, which LowestDate and HighestDate read. The selection may
  // move here without any notification.
  data.selected = Clamp(data.selected, LowestDate(data), HighestDate(data));
  InvalidateRect(data.hwnd, nullptr, TRUE);
  return TRUE;
}

LRESULT CALLBACK CalendarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  CalendarData *data = nullptr;
  LRESULT result = 0;
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  switch (message) {
  case WM_CREATE: {
    data->hwnd = hwnd;
    const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    // Only a window that is not a child takes its creation parameter as the window to notify.
    if (!(create->style & WS_CHILD) && create->lpCreateParams)
      data->notify = static_cast<HWND>(create->lpCreateParams);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    data->today = DateOnly(now);
    data->selected = data->today;
    return 0;
  }
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(*data, hdc); });
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_GETDLGCODE:
    // Without this a dialog would use the arrow keys to move the focus between its controls.
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    // A pop-up leaves the focus where it is; only a child takes it on a click.
    if ((GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && GetFocus() != hwnd)
      SetFocus(hwnd);
    Click(*data, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_KEYDOWN:
    KeyDown(*data, static_cast<UINT>(wParam));
    return 0;
  case MCM_GETCURSEL:
    if (auto *out = reinterpret_cast<SYSTEMTIME *>(lParam)) {
      *out = data->selected;
      return TRUE;
    }
    return FALSE;
  case MCM_SETCURSEL: {
    const auto *in = reinterpret_cast<const SYSTEMTIME *>(lParam);
    // A date out of range is refused here, whereas Select would have clamped it.
    if (!in || !IsValidTime(*in) || !InRange(*data, DateOnly(*in)))
      return FALSE;
    data->selected = DateOnly(*in);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case MCM_GETTODAY:
    if (auto *out = reinterpret_cast<SYSTEMTIME *>(lParam)) {
      *out = data->today;
      return TRUE;
    }
    return FALSE;
  case MCM_SETTODAY:
    if (const auto *in = reinterpret_cast<const SYSTEMTIME *>(lParam); in && IsValidTime(*in)) {
      data->today = DateOnly(*in);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  case MCM_SETRANGE:
    return SetRange(*data, wParam, reinterpret_cast<const SYSTEMTIME *>(lParam));
  case MCM_GETRANGE:
    if (auto *out = reinterpret_cast<SYSTEMTIME *>(lParam)) {
      out[0] = data->rangeFlags & GDTR_MIN ? data->low : SYSTEMTIME{};
      out[1] = data->rangeFlags & GDTR_MAX ? data->high : SYSTEMTIME{};
    }
    return static_cast<LRESULT>(data->rangeFlags);
  case MCM_HITTEST: {
    auto *info = reinterpret_cast<MCHITTESTINFO *>(lParam);
    if (!info || info->cbSize < sizeof(MCHITTESTINFO))
      return -1;
    // Cleared first, so a hit on anything but a day returns an empty date.
    info->st = SYSTEMTIME{};
    info->uHit = HitTest(*data, info->pt, &info->st);
    return static_cast<LRESULT>(info->uHit);
  }
  case MCM_GETMINREQRECT:
    if (auto *out = reinterpret_cast<RECT *>(lParam)) {
      const Geometry g = Measure(*data);
      *out = {0, 0, g.width, g.height};
      return TRUE;
    }
    return FALSE;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

} // namespace

void RegisterMonthCalendarClass()
{
  ControlClass cls;
  cls.name = MONTHCAL_CLASSW;
  cls.proc = CalendarProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
