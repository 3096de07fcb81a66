// The "msctls_progress32" class: a range, a position and a step, drawn in the classic look as
// blocks of the highlight colour in a sunken frame (PBS_SMOOTH: one solid bar), horizontal or
// vertical (PBS_VERTICAL), in the colours PBM_SETBARCOLOR and PBM_SETBKCOLOR choose.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>

namespace aur::platform::controls {

namespace {

// The limits are stored as the caller sent them, so high may equal or lie below low. SetPos, Paint
// and the PBM_STEPIT case each guard against that themselves.
struct ProgressData : ControlCommon
{
  int low{0};
  int high{100};
  int pos{0};
  int step{10};
  // CLR_DEFAULT stands for the system colour, which Paint looks up anew each time it draws.
  COLORREF bar{CLR_DEFAULT};
  COLORREF background{CLR_DEFAULT};
};

void Repaint(HWND hwnd)
{
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Sets the position (clamped to the range) and returns the one before.
LRESULT SetPos(HWND hwnd, ProgressData &data, int pos)
{
  const int old = data.pos;
  // std::clamp needs its lower bound not to exceed the upper, so a reversed range collapses to
  // low: 50..10 is treated as 50..50.
  data.pos = std::clamp(pos, data.low, std::max(data.low, data.high));
  if (data.pos != old)
    Repaint(hwnd);
  return old;
}

LRESULT SetRange(HWND hwnd, ProgressData &data, int low, int high)
{
  // Each limit is cut to 16 bits here, so 0..100 returns 0x00640000 and limits above 65535 come
  // back truncated. PBM_GETRANGE reports them whole.
  const LRESULT old = MAKELONG(static_cast<WORD>(data.low), static_cast<WORD>(data.high));
  data.low = low;
  data.high = high;
  // Pulls the old position into the new range. SetPos repaints only if the position moved, hence
  // the separate Repaint: position 50 stays put when 0..100 becomes 0..200, yet the bar shrinks
  // from half to a quarter.
  SetPos(hwnd, data, data.pos);
  Repaint(hwnd);
  return old;
}

void Paint(HWND hwnd, const ProgressData &data, HDC hdc)
{
  RECT rect{};
  GetClientRect(hwnd, &rect);
  // BF_ADJUST shrinks rect to the inside of the frame, so the fills below do not cover the edge.
  DrawEdge(hdc, &rect, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // Only a brush made by CreateSolidBrush is ours to delete; the system brush is shared. The test
  // before DeleteObject must stay the same as this one.
  HBRUSH background =
      data.background == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(data.background);
  FillRect(hdc, &rect, background);
  if (data.background != CLR_DEFAULT)
    DeleteObject(background);
  InflateRect(&rect, -1, -1);
  // An empty or reversed range leaves just the frame and background, and keeps zero out of the
  // division below. The bar brush does not exist yet, so returning leaks nothing.
  const int span = data.high - data.low;
  if (span <= 0 || rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const bool vertical = (GetWindowLongW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
  const bool smooth = (GetWindowLongW(hwnd, GWL_STYLE) & PBS_SMOOTH) != 0;
  const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  // The product is taken in 64 bits because a wide range could overflow int. The result rounds
  // down: length 150 at position 50 of 0..200 gives 37 pixels.
  const int filled = static_cast<int>(static_cast<long long>(length) * (data.pos - data.low) / span);
  HBRUSH bar = data.bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(data.bar);
  if (smooth) {
    RECT part = rect;
    if (vertical)
      part.top = rect.bottom - filled;
    else
      part.right = rect.left + filled;
    FillRect(hdc, &part, bar);
  } else {
    // Blocks two thirds as wide as the bar is high, two pixels apart; the last block shows
    // once any of it is reached.
    const int thickness = vertical ? rect.right - rect.left : rect.bottom - rect.top;
    // A thickness of 15 gives blocks of 10 starting every 12 pixels, so 30 filled pixels draw
    // blocks at 0, 12 and 24. The minimum of 2 keeps blocks visible in a very thin bar.
    const int block = std::max(2, thickness * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
      RECT part = rect;
      if (vertical) {
        part.bottom = rect.bottom - at;
        // Vertical bars grow upwards from the bottom; the last block is cut off at the inner edge.
        part.top = std::max(rect.top, part.bottom - block);
      } else {
        part.left = rect.left + at;
        part.right = std::min(rect.right, part.left + block);
      }
      FillRect(hdc, &part, bar);
    }
  }
  if (data.bar != CLR_DEFAULT)
    DeleteObject(bar);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ProgressData *data = nullptr;
  LRESULT result = 0;
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  switch (message) {
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, *data, hdc); });
    return 0;
  // Reports the background as erased, since Paint fills it itself; erasing first would only add
  // flicker.
  case WM_ERASEBKGND:
    return 1;
  case WM_SIZE:
    Repaint(hwnd);
    return 0;
  case PBM_SETRANGE:
    // The packed words are unsigned, so this form covers limits of 0 to 65535; negative ones need
    // PBM_SETRANGE32.
    return SetRange(hwnd, *data, LOWORD(lParam), HIWORD(lParam));
  case PBM_SETRANGE32:
    return SetRange(hwnd, *data, static_cast<int>(wParam), static_cast<int>(lParam));
  case PBM_GETRANGE: {
    if (auto *range = reinterpret_cast<PBRANGE *>(lParam))
      *range = {data->low, data->high};
    return wParam ? data->low : data->high;
  }
  case PBM_SETPOS:
    return SetPos(hwnd, *data, static_cast<int>(wParam));
  case PBM_GETPOS:
    return data->pos;
  case PBM_DELTAPOS:
    // The cast to int restores the sign of a negative delta.
    return SetPos(hwnd, *data, data->pos + static_cast<int>(wParam));
  case PBM_SETSTEP: {
    const int old = data->step;
    data->step = static_cast<int>(wParam);
    return old;
  }
  case PBM_GETSTEP:
    return data->step;
  case PBM_STEPIT: {
    // Stepping past the end starts again from the beginning, as the classic control does.
    const int old = data->pos;
    int next = data->pos + data->step;
    // In 0..100 with step 10, 95 goes to 105 and wraps to 5, while 90 lands on 100 and stays
    // there. With step -10, 5 goes to -5 and wraps to 95. An empty range skips the modulo, which
    // would divide by zero, and leaves the clamping to SetPos.
    if (data->high > data->low && next > data->high)
      next = data->low + (next - data->low) % (data->high - data->low);
    else if (data->high > data->low && next < data->low)
      next = data->high - (data->low - next) % (data->high - data->low);
    SetPos(hwnd, *data, next);
    return old;
  }
  case PBM_SETBARCOLOR: {
    const COLORREF old = data->bar;
    data->bar = static_cast<COLORREF>(lParam);
    Repaint(hwnd);
    return static_cast<LRESULT>(old);
  }
  case PBM_GETBARCOLOR:
    return static_cast<LRESULT>(data->bar);
  case PBM_SETBKCOLOR: {
    const COLORREF old = data->background;
    data->background = static_cast<COLORREF>(lParam);
    Repaint(hwnd);
    return static_cast<LRESULT>(old);
  }
  case PBM_GETBKCOLOR:
    return static_cast<LRESULT>(data->background);
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

} // namespace

// Has to run before a window of this class can be created.
void RegisterProgressClass()
{
  ControlClass cls;
  cls.name = PROGRESS_CLASSW;
  cls.proc = ProgressProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
