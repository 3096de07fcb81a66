// What window scroll bars and the "ScrollBar" control share: the range, page and position with
// Windows' rules, the layout of arrows, track and thumb, hit testing, and the mouse loop that
// tracks a press on a bar (line and page repeat, thumb drag).
#pragma once

#include "windows.h"

#include <functional>

namespace aur::platform::user {

// The parts of a bar; the arrow and page parts carry the SB_ code they send.
enum ScrollPart : int
{
  kPartNone = -1,
  kPartLineUp = SB_LINEUP,
  kPartLineDown = SB_LINEDOWN,
  kPartPageUp = SB_PAGEUP,
  kPartPageDown = SB_PAGEDOWN,
  kPartThumb = SB_THUMBTRACK,
};

// What the mouse loop shows while it runs.
struct ScrollTracking
{
  int part{kPartNone}; // the part pressed
  bool pressed{false}; // and the pointer still over it (drawn pushed)
  int thumbOffset{0};  // while dragging: the thumb's leading edge, in pixels from the track start
};

struct ScrollBarState
{
  int min{0};
  int max{0};
  UINT page{0};
  int pos{0};
  int trackPos{0};
  UINT disabledArrows{ESB_ENABLE_BOTH};
  ScrollTracking tracking;

  // The highest position the page allows.
  int MaxPos() const;
  // Whether there is anything to scroll (the page does not cover the range).
  bool Scrollable() const;
  // Applies the fields fMask names, as SetScrollInfo does; returns the new position.
  int Apply(const SCROLLINFO &info);
  void Read(SCROLLINFO &info) const;
};

struct ScrollBarLayout
{
  bool vertical{true};
  RECT bar{};
  RECT up{};   // the first arrow (up or left)
  RECT down{}; // the second arrow
  RECT track{};
  bool hasThumb{false};
  RECT thumb{};
  int trackLength{0}; // pixels along the track
  int thumbLength{0};
  int thumbOffset{0}; // from the track start
};

// The layout of a bar in rect; the thumb at the tracking offset while it is being dragged.
ScrollBarLayout LayoutScrollBar(const RECT &rect, bool vertical, const ScrollBarState &state);
// The part under pt, kPartNone outside the bar.
int HitScrollPart(const ScrollBarLayout &layout, POINT pt);
// The position for a thumb whose leading edge lies offset pixels from the track start.
int PosFromThumbOffset(const ScrollBarLayout &layout, const ScrollBarState &state, int offset);
// Whether an arrow is usable: enabled, and there is something to scroll.
bool ArrowEnabled(const ScrollBarState &state, int part);

// A bar the mouse loop works on: a window scroll bar or a scroll bar control.
class IScrollBarTarget
{
public:
  virtual ~IScrollBarTarget() = default;
  // The bar's state and its rectangle in screen coordinates; false when it is gone.
  virtual bool Read(ScrollBarState &state, RECT &screenRect, bool &vertical) = 0;
  // Keeps what the loop shows (and the track position) and repaints the bar.
  virtual void Show(const ScrollTracking &tracking, int trackPos) = 0;
  // WM_HSCROLL or WM_VSCROLL with the code and position.
  virtual void Notify(int code, int pos) = 0;
};

// Runs the loop for a left press at screenPoint on the bar, with captureWindow holding the
// capture, until the button goes up, the capture is lost or the bar goes away.
void TrackScrollBar(IScrollBarTarget &target, HWND captureWindow, POINT screenPoint);

// The SB_ code for a key pressed on a focused bar, or -1.
int ScrollCodeForKey(UINT vk);

} // namespace aur::platform::user
