// The up-down control ("msctls_updown32"): two arrow buttons that step a 32-bit position within
// its range, with accelerations while held. The parent may refuse or change each step
// (UDN_DELTAPOS) and hears of each one as WM_VSCROLL/WM_HSCROLL; a buddy window can show the
// position as a number (UDS_SETBUDDYINT), take the arrow keys (UDS_ARROWKEYS) and have the
// control placed at its edge (UDS_ALIGNRIGHT/UDS_ALIGNLEFT).
#include "commctrl.h"
#include "control_base.h"
#include "control_proc.h"
#include "control_classes.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <vector>

namespace aur::platform::controls {

namespace {

// Implements a spin control as one message handler over a per-window UpDownData. Mouse presses,
// the repeat timer and arrow keys all end in Step, which first reads the buddy's text, asks the
// parent, then clamps and stores the position, rewrites the buddy and reports the scroll. The
// position in the data and the number in the buddy are two copies of one value, so queries and
// steps take the text in before they use pos. An arrow-key buddy is subclassed through two window
// properties, which SetBuddy adds and ReleaseBuddy or the buddy's own destruction takes away.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;
constexpr const wchar_t *kBuddyProcProp = L"AurUpDownBuddyProc";
constexpr const wchar_t *kBuddyOwnerProp = L"AurUpDownOwner";

struct UpDownData;
void ReleaseBuddy(UpDownData &data);

struct UpDownData : ControlCommon
{
  // The buddy can outlive this control, so its procedure and owner property must be undone before
  // the data goes.
  ~UpDownData() override { ReleaseBuddy(*this); }

  // The default range runs from 100 down to 0, so the up arrow lowers the position.
  int lower{100};
  int upper{0};
  int pos{0};
  int base{10};
  HWND buddy{nullptr};
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  int pressed{0}; // +1 the up (right) arrow, -1 the down (left) arrow
  // Whether the cursor is still on the arrow that was pressed; while it is not, the arrow is drawn
  // raised and the timer makes no steps.
  bool over{false};
  // The tick count at the press, from which the timer works out how long the arrow has been held.
  DWORD pressTick{0};
};

UpDownData *DataOf(HWND hwnd)
{
  return GetControlData<UpDownData>(hwnd);
}

bool Horizontal(HWND hwnd)
{
  return (StyleOf(hwnd) & UDS_HORZ) != 0;
}

// Takes 64 bits so that a position near the end of the int range plus a delta reaches the
// comparison without overflowing. The range may run either way, and std::clamp needs its bounds in
// order, hence the min and max.
int Clamp(int64_t value, const UpDownData &data)
{
  const int64_t low = std::min(data.lower, data.upper), high = std::max(data.lower, data.upper);
  return static_cast<int>(std::clamp(value, low, high));
}

// The two arrows: the up (or right) one first.
void ArrowRects(HWND hwnd, RECT &up, RECT &down)
{
  RECT client;
  GetClientRect(hwnd, &client);
  up = down = client;
  if (Horizontal(hwnd)) {
    // With an odd size the second half gets the spare pixel: a client 21 high gives 0 to 10 for up
    // and 10 to 21 for down.
    const int middle = (client.left + client.right) / 2;
    down.right = middle;
    up.left = middle;
  } else {
    const int middle = (client.top + client.bottom) / 2;
    up.bottom = middle;
    down.top = middle;
  }
}

std::wstring FormatPosition(HWND hwnd, const UpDownData &data)
{
  if (data.base == 16) {
    wchar_t text[16];
    // Hexadecimal shows the bit pattern without a sign, so -1 becomes 0xFFFFFFFF; ParseBuddy turns
    // that text back into -1.
    swprintf(text, 16, L"0x%X", static_cast<unsigned>(data.pos));
    return text;
  }
  // Widened first because the lowest int has no positive counterpart in 32 bits.
  const int64_t value = data.pos;
  std::wstring digits = std::to_wstring(value < 0 ? -value : value);
  if (!(StyleOf(hwnd) & UDS_NOTHOUSANDS)) {
    wchar_t separator[8] = L",";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
    // Works from the right so that an insertion does not move the places still to come: 1234567
    // gets a separator at 4, then at 1, and ends as 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), separator);
  }
  return value < 0 ? L"-" + digits : digits;
}

// The number the buddy shows; false when its text is not one.
bool ParseBuddy(HWND hwnd, const UpDownData &data, int &out)
{
  std::wstring text = WindowText(data.buddy);
  wchar_t separator[8] = L",";
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 8);
  const std::wstring sep = separator;
  std::wstring clean;
  for (size_t i = 0; i < text.size(); ++i) {
    // Separators are dropped wherever they stand, without a check of the grouping, so with a comma
    // "1,23" reads as 123. The loop's own increment accounts for the last character of the
    // separator.
    if (!sep.empty() && text.compare(i, sep.size(), sep) == 0 && !(StyleOf(hwnd) & UDS_NOTHOUSANDS)) {
      i += sep.size() - 1;
      continue;
    }
    if (!std::iswspace(text[i]))
      clean.push_back(text[i]);
  }
  if (clean.empty())
    return false;
  size_t at = 0;
  bool negative = false;
  if (clean[0] == L'-' || clean[0] == L'+') {
    negative = clean[0] == L'-';
    at = 1;
  }
  if (data.base == 16 && clean.size() > at + 1 && clean[at] == L'0' &&
      (clean[at + 1] == L'x' || clean[at + 1] == L'X'))
    at += 2;
  // A lone sign or a bare "0x" has no digits left and is not a number.
  if (at >= clean.size())
    return false;
  int64_t value = 0;
  for (; at < clean.size(); ++at) {
    const wchar_t c = clean[at];
    int digit = c >= L'0' && c <= L'9' ? c - L'0' : -1;
    if (data.base == 16 && digit < 0 && std::iswxdigit(c))
      digit = 10 + (std::towlower(c) - L'a');
    if (digit < 0 || digit >= data.base)
      return false;
    value = value * data.base + digit;
    // Checking after each digit keeps the 64-bit value from overflowing however long the text is.
    // The limit is the full unsigned 32-bit range, which the hexadecimal form of negative
    // positions needs.
    if (value > 0xFFFFFFFFLL)
      return false;
  }
  out = static_cast<int>(negative ? -value : value);
  return true;
}

void ShowInBuddy(HWND hwnd, const UpDownData &data)
{
  if (data.buddy && IsWindow(data.buddy) && (StyleOf(hwnd) & UDS_SETBUDDYINT))
    SetWindowTextW(data.buddy, FormatPosition(hwnd, data).c_str());
}

// Takes up what the user typed in the buddy before a step or a query.
bool ReadBuddy(HWND hwnd, UpDownData &data)
{
  // With no buddy text to take in, the stored position is the answer, and that counts as success.
  if (!data.buddy || !IsWindow(data.buddy) || !(StyleOf(hwnd) & UDS_SETBUDDYINT))
    return true;
  int value = 0;
  // Text that is not a number leaves pos at its last good value.
  if (!ParseBuddy(hwnd, data, value))
    return false;
  data.pos = Clamp(value, data);
  return true;
}

void NotifyScroll(HWND hwnd, int code, int pos)
{
  // The message has room for 16 bits of the position; a position of 70000 arrives as 4464. A
  // parent with a larger range has to ask with UDM_GETPOS32.
  if (HWND parent = NotifyTarget(hwnd))
    SendMessageW(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// One step up (+1) or down (-1), by the acceleration reached after elapsedMs of holding.
void Step(HWND hwnd, UpDownData &data, int direction, DWORD elapsedMs)
{
  if (!IsWindowEnabled(hwnd))
    return;
  // The result is ignored on purpose of the step: with unreadable text it starts from the last
  // good position, and ShowInBuddy then replaces the text.
  ReadBuddy(hwnd, data);
  UINT increment = 1;
  // The last entry whose time has been reached wins, which relies on the list being sorted by
  // time. With the default list, 2500 ms of holding passes the entries for 0 and 2 seconds and
  // gives an increment of 5.
  for (const UDACCEL &accel : data.accel)
    if (uint64_t{accel.nSec} * 1000 <= elapsedMs)
      increment = accel.nInc;
  NMUPDOWN nm{};
  nm.iPos = data.pos;
  // An inverted range turns the sign round, so that up moves towards upper: with lower 100 and
  // upper 0, the up arrow gives a delta of -1.
  nm.iDelta = static_cast<int>(increment) * direction * (data.upper < data.lower ? -1 : 1);
  if (NotifyParent(hwnd, nm.hdr, UDN_DELTAPOS))
    return; // the parent refused the step
  // The parent may have destroyed the control while handling the notification, and data would then
  // be gone with it.
  if (!IsWindow(hwnd) || !DataOf(hwnd))
    return;
  const int64_t low = std::min(data.lower, data.upper), high = std::max(data.lower, data.upper);
  // Uses the delta as the parent left it in the structure, which is how a parent changes the size
  // of a step.
  int64_t next = int64_t{data.pos} + nm.iDelta;
  // Wrapping lands on the opposite end and does not carry the excess over: in a range of 0 to 100,
  // 98 plus 5 gives 0, not 2.
  if (StyleOf(hwnd) & UDS_WRAP) {
    if (next > high)
      next = low;
    else if (next < low)
      next = high;
  }
  next = Clamp(next, data);
  // At the end of the range nothing moves, so neither the buddy nor the scroll message is touched,
  // although the parent has already been sent UDN_DELTAPOS.
  if (next == data.pos)
    return;
  data.pos = static_cast<int>(next);
  ShowInBuddy(hwnd, data);
  NotifyScroll(hwnd, SB_THUMBPOSITION, data.pos);
}

LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Both properties are read before anything else because WM_NCDESTROY removes them below and
  // still has to be passed to the previous procedure.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(buddy, kBuddyProcProp));
  auto owner = static_cast<HWND>(GetPropW(buddy, kBuddyOwnerProp));
  if (owner && message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(owner)) {
    SendMessageW(owner, WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(buddy, kBuddyProcProp);
    RemovePropW(buddy, kBuddyOwnerProp);
  }
  return previous ? CallWindowProcW(previous, buddy, message, wParam, lParam)
                  : DefWindowProcW(buddy, message, wParam, lParam);
}

void ReleaseBuddy(UpDownData &data)
{
  HWND buddy = data.buddy;
  data.buddy = nullptr;
  // Without the procedure property the buddy was never subclassed, as happens without
  // UDS_ARROWKEYS, and there is nothing to undo.
  if (!buddy || !IsWindow(buddy) || !GetPropW(buddy, kBuddyProcProp))
    return;
  // Put the buddy's procedure back unless someone subclassed it after us; then ours stays in
  // the chain and only passes messages on.
  if (GetWindowLongPtrW(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc)) {
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(buddy, kBuddyProcProp)));
    RemovePropW(buddy, kBuddyProcProp);
  }
  // Without an owner, a BuddyProc that stayed in the chain no longer diverts the arrow keys.
  RemovePropW(buddy, kBuddyOwnerProp);
}

void AlignToBuddy(HWND hwnd, const UpDownData &data)
{
  const DWORD style = StyleOf(hwnd);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !data.buddy)
    return;
  HWND parent = GetParent(hwnd);
  RECT buddy, own;
  GetWindowRect(data.buddy, &buddy);
  GetWindowRect(hwnd, &own);
  // Both windows are placed in the parent's coordinates; the two points are the corners of the
  // rectangle.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&buddy), 2);
  int width = own.right - own.left;
  // A control created without a width takes that of a vertical scroll bar.
  if (width <= 0)
    width = GetSystemMetrics(SM_CXVSCROLL);
  width = std::min<int>(width, buddy.right - buddy.left);
  const int height = buddy.bottom - buddy.top;
  // The control's width is taken out of the buddy, so the pair fills the buddy's former rectangle.
  // For a buddy from 10 to 110 and a width of 17, the buddy shrinks to 83 and the control starts
  // at 93; on the left, the control starts at 10 and the buddy at 27.
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(data.buddy, nullptr, 0, 0, buddy.right - buddy.left - width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, buddy.right - width, buddy.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(data.buddy, nullptr, buddy.left + width, buddy.top, buddy.right - buddy.left - width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, buddy.left, buddy.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND SetBuddy(HWND hwnd, UpDownData &data, HWND buddy)
{
  HWND previous = data.buddy;
  // The old buddy is let go first, even when the new one is null or invalid, so a null handle
  // simply detaches.
  ReleaseBuddy(data);
  if (!buddy || !IsWindow(buddy))
    return previous;
  data.buddy = buddy;
  if (StyleOf(hwnd) & UDS_ARROWKEYS) {
    SetPropW(buddy, kBuddyOwnerProp, hwnd);
    // The property may remain from an earlier release that found another subclass on top. Hooking
    // again would then store a procedure that leads back to BuddyProc, and messages would go round
    // in a circle.
    if (!GetPropW(buddy, kBuddyProcProp)) {
      const LONG_PTR old = SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
      SetPropW(buddy, kBuddyProcProp, reinterpret_cast<HANDLE>(old));
    }
  }
  AlignToBuddy(hwnd, data);
  ShowInBuddy(hwnd, data);
  return previous;
}

enum
{
  kPointUp,
  kPointDown,
  kPointLeft,
  kPointRight
};

// The classic small arrow of a spin button: 5 pixels across and 3 deep in a button of common
// size, 3 by 2 in a very small one, centred in the button and moved by shift when pushed.
void DrawSpinArrow(HDC hdc, const RECT &button, int pointing, int shift, HBRUSH brush)
{
  const bool vertical = pointing == kPointUp || pointing == kPointDown;
  const int length = vertical ? button.right - button.left : button.bottom - button.top;
  const int depth = vertical ? button.bottom - button.top : button.right - button.left;
  const int base = length >= 14 && depth >= 8 ? 5 : 3;
  // Five pixels across give 3 rows of 1, 3 and 5 pixels; three give 2 rows of 1 and 3.
  const int rows = (base + 1) / 2;
  const int cx = (button.left + button.right - 1) / 2 + shift;
  const int cy = (button.top + button.bottom - 1) / 2 + shift;
  for (int row = 0; row < rows; ++row) {
    // Row 0 is the tip; the arrow's middle row sits on the button's centre.
    const int half = row;
    const int offset = row - rows / 2;
    RECT line{};
    switch (pointing) {
    case kPointUp:
      line = RECT{cx - half, cy + offset, cx + half + 1, cy + offset + 1};
      break;
    case kPointDown:
      line = RECT{cx - half, cy - offset, cx + half + 1, cy - offset + 1};
      break;
    case kPointLeft:
      line = RECT{cx + offset, cy - half, cx + offset + 1, cy + half + 1};
      break;
    default:
      line = RECT{cx - offset, cy - half, cx - offset + 1, cy + half + 1};
      break;
    }
    FillRect(hdc, &line, brush);
  }
}

void Paint(HWND hwnd, HDC hdc, const UpDownData &data)
{
  RECT up, down;
  ArrowRects(hwnd, up, down);
  // A disabled buddy greys the arrows too, even if the control itself is enabled.
  const bool enabled = IsWindowEnabled(hwnd) && (!data.buddy || IsWindowEnabled(data.buddy));
  const bool horizontal = Horizontal(hwnd);
  auto arrow = [&](RECT r, int direction, int pointing) {
    const bool pushed = enabled && data.pressed == direction && data.over;
    RECT face = r;
    DrawFrameControl(hdc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    const int shift = pushed ? 1 : 0;
    if (enabled) {
      DrawSpinArrow(hdc, r, pointing, shift, GetSysColorBrush(COLOR_BTNTEXT));
    } else {
      // The highlight goes down first, one pixel lower and to the right, and the shadow over it,
      // which gives the etched look of a disabled button.
      DrawSpinArrow(hdc, r, pointing, 1, GetSysColorBrush(COLOR_3DHIGHLIGHT));
      DrawSpinArrow(hdc, r, pointing, 0, GetSysColorBrush(COLOR_3DSHADOW));
    }
  };
  arrow(up, +1, horizontal ? kPointRight : kPointUp);
  arrow(down, -1, horizontal ? kPointLeft : kPointDown);
}

int DirectionAt(HWND hwnd, POINT pt)
{
  RECT up, down;
  ArrowRects(hwnd, up, down);
  return PtInRect(&up, pt) ? +1 : PtInRect(&down, pt) ? -1 : 0;
}

void EndPress(HWND hwnd, UpDownData &data)
{
  // Makes the end of a press happen once. Releasing the capture sends WM_CAPTURECHANGED, which
  // gets here before the WM_LBUTTONUP case makes its own call; the second call finds pressed at 0,
  // so the parent gets one SB_ENDSCROLL.
  if (!data.pressed)
    return;
  data.pressed = 0;
  KillTimer(hwnd, kRepeatTimer);
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyScroll(hwnd, SB_ENDSCROLL, data.pos);
}

LRESULT HandleUpDown(HWND hwnd, UpDownData &control, UINT message, WPARAM wParam, LPARAM lParam)
{
  UpDownData *data = &control;
  switch (message) {
  case WM_CREATE:
    if (StyleOf(hwnd) & UDS_AUTOBUDDY)
      SetBuddy(hwnd, *data, GetWindow(hwnd, GW_HWNDPREV));
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, hdc, *data); });
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_LBUTTONDOWN:
  // The second press of a quick pair arrives as a double click and has to step like any other.
  case WM_LBUTTONDBLCLK: {
    const int direction = DirectionAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    if (!direction || !IsWindowEnabled(hwnd))
      return 0;
    if (data->buddy && IsWindow(data->buddy) && GetFocus() != data->buddy)
      SetFocus(data->buddy);
    SetCapture(hwnd);
    data->pressed = direction;
    data->over = true;
    data->pressTick = GetTickCount();
    InvalidateRect(hwnd, nullptr, FALSE);
    Step(hwnd, *data, direction, 0);
    // The first wait is longer than the later ones; WM_TIMER sets the same timer id again, which
    // replaces this interval with kRepeatMs.
    SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (data->pressed) {
      const bool over = DirectionAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == data->pressed;
      if (over != data->over) {
        data->over = over;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
    }
    return 0;
  case WM_TIMER:
    if (wParam == kRepeatTimer && data->pressed) {
      // Off the arrow the timer keeps running and pressTick stands, so on return the steps go on
      // at the rate for the whole time held.
      if (data->over)
        Step(hwnd, *data, data->pressed, GetTickCount() - data->pressTick);
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
    }
    return 0;
  case WM_LBUTTONUP:
    if (data->pressed) {
      if (GetCapture() == hwnd)
        ReleaseCapture();
      EndPress(hwnd, *data);
    }
    return 0;
  case WM_CAPTURECHANGED:
    EndPress(hwnd, *data);
    return 0;
  case WM_KEYDOWN:
    if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
      // Key repeats pass no holding time, so just the entries for 0 seconds apply and the keys do
      // not accelerate.
      Step(hwnd, *data, wParam == VK_UP ? +1 : -1, 0);
      return 0;
    }
    break;
  case WM_KEYUP:
    if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN))
      NotifyScroll(hwnd, SB_ENDSCROLL, data->pos);
    return 0;
  case UDM_SETRANGE:
    // The low word is upper and the high word lower, both signed. The position is not touched
    // here; it meets the new range when it is next set, stepped or read from the buddy.
    data->upper = static_cast<SHORT>(LOWORD(lParam));
    data->lower = static_cast<SHORT>(HIWORD(lParam));
    return 0;
  case UDM_GETRANGE:
    return MAKELONG(static_cast<WORD>(data->upper), static_cast<WORD>(data->lower));
  case UDM_SETRANGE32:
    data->lower = static_cast<int>(wParam);
    data->upper = static_cast<int>(lParam);
    return 0;
  case UDM_GETRANGE32:
    if (wParam)
      *reinterpret_cast<LPINT>(wParam) = data->lower;
    if (lParam)
      *reinterpret_cast<LPINT>(lParam) = data->upper;
    return 0;
  case UDM_SETPOS:
  case UDM_SETPOS32: {
    const int previous = data->pos;
    data->pos =
        Clamp(message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam), *data);
    ShowInBuddy(hwnd, *data);
    // The 16-bit message returns the old position as an unsigned word, so -1 comes back as 65535.
    return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(previous)) : previous;
  }
  case UDM_GETPOS: {
    const bool ok = ReadBuddy(hwnd, *data);
    // The high word is the error flag: 1 when the buddy's text is not a number, with the last good
    // position in the low word.
    return MAKELONG(static_cast<WORD>(data->pos), ok ? 0 : 1);
  }
  case UDM_GETPOS32: {
    const bool ok = ReadBuddy(hwnd, *data);
    if (lParam)
      *reinterpret_cast<BOOL *>(lParam) = ok ? FALSE : TRUE;
    return data->pos;
  }
  case UDM_SETBUDDY:
    return reinterpret_cast<LRESULT>(SetBuddy(hwnd, *data, reinterpret_cast<HWND>(wParam)));
  case UDM_GETBUDDY:
    return reinterpret_cast<LRESULT>(data->buddy);
  case UDM_SETACCEL: {
    const auto *accel = reinterpret_cast<const UDACCEL *>(lParam);
    if (!accel || wParam == 0)
      return FALSE;
    data->accel.assign(accel, accel + wParam);
    // Held longer, the larger steps come in order of their times.
    std::stable_sort(data->accel.begin(), data->accel.end(),
                     [](const UDACCEL &a, const UDACCEL &b) { return a.nSec < b.nSec; });
    return TRUE;
  }
  case UDM_GETACCEL: {
    auto *out = reinterpret_cast<UDACCEL *>(lParam);
    const size_t count = std::min<size_t>(wParam, data->accel.size());
    if (out)
      std::copy(data->accel.begin(), data->accel.begin() + static_cast<ptrdiff_t>(count), out);
    // Returns the full number of entries, not the number copied, so a caller can pass a count of 0
    // to learn how much room it needs.
    return static_cast<LRESULT>(data->accel.size());
  }
  case UDM_SETBASE: {
    // Zero marks a refused base; it cannot be mistaken for a previous base, which is 10 or 16.
    if (wParam != 10 && wParam != 16)
      return 0;
    const int previous = data->base;
    data->base = static_cast<int>(wParam);
    ShowInBuddy(hwnd, *data);
    return previous;
  }
  case UDM_GETBASE:
    return data->base;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterUpDownClass()
{
  ControlClass cls;
  cls.name = UPDOWN_CLASSW;
  // DataOf looks the data up as this same UpDownData type, so the two must change together.
  cls.proc = ControlWindowProc<UpDownData, HandleUpDown>;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
