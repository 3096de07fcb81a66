/*
 * Turns a scroll bar's range, page and position into pixels and back, and runs the mouse loop for
 * a press on it. The layout is computed from the state, the hit test works on that layout, and a
 * dragged thumb's offset is converted back into a position with matching rounding. The loop reads
 * the state again through its target before each new layout, because the program may change it in
 * answer to a notification. Range arithmetic is done in 64 bits, since max minus min can exceed an
 * int.
 */
#include "scroll_bar.h"

#include "capture_loop.h"

#include <algorithm>
#include <cstdint>

namespace aur::platform::user {

namespace {

// The classic thumb is never shorter than this, however large the range.
constexpr int kMinThumb = 8;
// Auto-repeat of a held arrow or page part: a pause, then a steady rate.
constexpr UINT kFirstRepeatMs = 250;
constexpr UINT kRepeatMs = 50;
constexpr UINT_PTR kRepeatTimer = 0xFFF1;

int Along(POINT pt, bool vertical)
{
  return vertical ? pt.y : pt.x;
}

int Start(const RECT &r, bool vertical)
{
  return vertical ? r.top : r.left;
}

RECT Slice(const RECT &bar, bool vertical, int from, int to)
{
  return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
}

// When high lies below low the result is low, so an empty interval still gives a defined value.
int Clamp(int64_t value, int64_t low, int64_t high)
{
  return static_cast<int>(std::min(std::max(value, low), std::max(low, high)));
}

} // namespace

// The last page ends at max: a range of 0 to 99 with a page of 10 stops at 90. Pages of 0 and 1
// both allow max itself, and the result does not fall below min.
int ScrollBarState::MaxPos() const
{
  const int64_t highest = int64_t{max} - std::max<int64_t>(int64_t{page} - 1, 0);
  return static_cast<int>(std::max<int64_t>(highest, min));
}

bool ScrollBarState::Scrollable() const
{
  return MaxPos() > min;
}

int ScrollBarState::Apply(const SCROLLINFO &info)
{
  // A maximum below the minimum collapses the range to the single value nMin.
  if (info.fMask & SIF_RANGE) {
    min = info.nMin;
    max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE)
    page = info.nPage;
  // Both ends of the range count, so 0 to 99 cuts a page of 200 down to 100. This comes after the
  // range and before the position, because MaxPos needs both settled.
  page = static_cast<UINT>(std::min<int64_t>(page, int64_t{max} - min + 1));
  if (info.fMask & SIF_POS)
    pos = info.nPos;
  // Clamped even when fMask does not name the position: at 95 in 0 to 99, setting a page of 10
  // moves it to 90.
  pos = Clamp(pos, min, MaxPos());
  return pos;
}

void ScrollBarState::Read(SCROLLINFO &info) const
{
  if (info.fMask & SIF_RANGE) {
    info.nMin = min;
    info.nMax = max;
  }
  if (info.fMask & SIF_PAGE)
    info.nPage = page;
  if (info.fMask & SIF_POS)
    info.nPos = pos;
  if (info.fMask & SIF_TRACKPOS)
    info.nTrackPos = tracking.part == kPartThumb ? trackPos : pos;
}

ScrollBarLayout LayoutScrollBar(const RECT &rect, bool vertical, const ScrollBarState &state)
{
  ScrollBarLayout l;
  l.vertical = vertical;
  l.bar = rect;
  const int begin = Start(rect, vertical);
  const int length = std::max(0, vertical ? int(rect.bottom - rect.top) : int(rect.right - rect.left));
  int arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
  // A short bar is shared by the arrows: with a length of 25 and arrows of 17, each gets 12 and
  // the track keeps 1.
  if (2 * arrow > length)
    arrow = length / 2;
  l.up = Slice(rect, vertical, begin, begin + arrow);
  l.down = Slice(rect, vertical, begin + length - arrow, begin + length);
  l.track = Slice(rect, vertical, begin + arrow, begin + length - arrow);
  l.trackLength = length - 2 * arrow;
  if (!state.Scrollable() || state.disabledArrows == ESB_DISABLE_BOTH)
    return l;
  const int64_t range = int64_t{state.max} - state.min + 1;
  // The thumb takes the page's share of the track: 200 pixels, 100 values and a page of 10 give
  // 20. Without a page it has the system's fixed size.
  l.thumbLength =
      state.page ? static_cast<int>(std::max<int64_t>(l.trackLength * int64_t{state.page} / range, kMinThumb))
                 : GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  if (l.thumbLength > l.trackLength)
    return l;
  const int span = l.trackLength - l.thumbLength;
  if (state.tracking.part == kPartThumb) {
    l.thumbOffset = Clamp(state.tracking.thumbOffset, 0, span);
  } else {
    const int64_t steps = int64_t{state.MaxPos()} - state.min;
    // Doubling, adding one and halving rounds to the nearest pixel: step 2 of 3 over a span of 100
    // gives 133, then 134, then 67. The Scrollable test above keeps steps from being zero.
    l.thumbOffset = static_cast<int>((int64_t{state.pos} - state.min) * span * 2 / steps + 1) / 2;
  }
  l.hasThumb = true;
  const int thumbStart = Start(l.track, vertical) + l.thumbOffset;
  l.thumb = Slice(rect, vertical, thumbStart, thumbStart + l.thumbLength);
  return l;
}

// A disabled arrow is still reported here; the caller asks ArrowEnabled. A track without a thumb
// counts as no part.
int HitScrollPart(const ScrollBarLayout &l, POINT pt)
{
  if (!PtInRect(&l.bar, pt))
    return kPartNone;
  if (PtInRect(&l.up, pt))
    return kPartLineUp;
  if (PtInRect(&l.down, pt))
    return kPartLineDown;
  if (!l.hasThumb)
    return kPartNone;
  if (PtInRect(&l.thumb, pt))
    return kPartThumb;
  return Along(pt, l.vertical) < Start(l.thumb, l.vertical) ? kPartPageUp : kPartPageDown;
}

int PosFromThumbOffset(const ScrollBarLayout &l, const ScrollBarState &state, int offset)
{
  const int span = l.trackLength - l.thumbLength;
  if (!l.hasThumb || span <= 0)
    return state.min;
  const int64_t steps = int64_t{state.MaxPos()} - state.min;
  const int64_t at = Clamp(offset, 0, span);
  // Rounds as the layout does, so offset 33 of 100 over 3 steps gives position 1, whose thumb is
  // again laid out at 33.
  return Clamp(state.min + (at * steps * 2 / span + 1) / 2, state.min, state.MaxPos());
}

bool ArrowEnabled(const ScrollBarState &state, int part)
{
  const UINT bit = part == kPartLineUp ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN;
  return state.Scrollable() && !(state.disabledArrows & bit);
}

void TrackScrollBar(IScrollBarTarget &target, HWND captureWindow, POINT screenPoint)
{
  ScrollBarState state;
  RECT rect;
  bool vertical = true;
  if (!target.Read(state, rect, vertical))
    return;
  ScrollBarLayout layout = LayoutScrollBar(rect, vertical, state);
  const int part = HitScrollPart(layout, screenPoint);
  if (part == kPartNone)
    return;
  if ((part == kPartLineUp || part == kPartLineDown) && !ArrowEnabled(state, part))
    return;
  const bool thumb = part == kPartThumb;
  ScrollTracking tracking{part, true, layout.thumbOffset};
  // Where in the thumb it was grabbed, so that it moves with the pointer.
  const int grab = Along(screenPoint, vertical) - Start(layout.thumb, vertical);
  int trackPos = state.pos;

  SetCapture(captureWindow);
  target.Show(tracking, trackPos);
  // An arrow or page press acts at once and then repeats; a thumb press notifies nothing until the
  // position changes.
  if (!thumb) {
    target.Notify(part, 0);
    SetTimer(captureWindow, kRepeatTimer, kFirstRepeatMs, nullptr);
  }
  // Re-reads the bar (the program moves the position in answer to each notification) and
  // says whether the pointer still lies over the part that was pressed.
  auto overPart = [&](POINT pt) {
    if (!target.Read(state, rect, vertical))
      return false;
    state.tracking = tracking;
    layout = LayoutScrollBar(rect, vertical, state);
    return HitScrollPart(layout, pt) == part;
  };
  bool alive = true;
  MSG msg;
  while (NextCapturedMessage(captureWindow, msg)) {
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
      break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
      if (thumb) {
        if (!(alive = target.Read(state, rect, vertical)))
          break;
        // The layout must use the loop's own offset, or the thumb would jump back to the last
        // whole position.
        state.tracking = tracking;
        layout = LayoutScrollBar(rect, vertical, state);
        // With the track starting at 17 and the thumb grabbed 5 pixels in, a pointer at 60 gives
        // offset 38.
        const int offset = Clamp(Along(msg.pt, vertical) - grab - Start(layout.track, vertical), 0,
                                 layout.trackLength - layout.thumbLength);
        if (offset != tracking.thumbOffset) {
          tracking.thumbOffset = offset;
          const int pos = PosFromThumbOffset(layout, state, offset);
          target.Show(tracking, pos);
          // Several offsets can share one position, so the bar is redrawn more often than the
          // program is notified.
          if (pos != trackPos) {
            trackPos = pos;
            target.Notify(SB_THUMBTRACK, trackPos);
          }
        }
      } else {
        const bool over = overPart(msg.pt);
        if (over != tracking.pressed) {
          tracking.pressed = over;
          target.Show(tracking, trackPos);
        }
      }
      continue;
    }
    if (msg.message == WM_TIMER && msg.hwnd == captureWindow && msg.wParam == kRepeatTimer) {
      POINT pt;
      GetCursorPos(&pt);
      // A page part ends where the thumb has reached the pointer.
      if (overPart(pt) && (part >= kPartPageUp || ArrowEnabled(state, part)))
        target.Notify(part, 0);
      // Setting the same timer id replaces the first, longer delay. It is set again even with the
      // pointer off the part, so repeating resumes when the pointer returns.
      SetTimer(captureWindow, kRepeatTimer, kRepeatMs, nullptr);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(captureWindow, kRepeatTimer);
  if (alive && thumb)
    target.Notify(SB_THUMBPOSITION, trackPos);
  if (alive)
    target.Notify(SB_ENDSCROLL, 0);
  // A notification may have led the program to give the capture to another window, which must keep
  // it.
  if (GetCapture() == captureWindow)
    ReleaseCapture();
  target.Show(ScrollTracking{}, trackPos);
}

int ScrollCodeForKey(UINT vk)
{
  switch (vk) {
  case VK_UP:
  case VK_LEFT:
    return SB_LINEUP;
  case VK_DOWN:
  case VK_RIGHT:
    return SB_LINEDOWN;
  case VK_PRIOR:
    return SB_PAGEUP;
  case VK_NEXT:
    return SB_PAGEDOWN;
  case VK_HOME:
    return SB_TOP;
  case VK_END:
    return SB_BOTTOM;
  default:
    return -1;
  }
}

} // namespace aur::platform::user
