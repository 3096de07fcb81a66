// The "ScrollBar" class: a horizontal or vertical bar that reports to its parent with
// WM_HSCROLL/WM_VSCROLL (lParam the control), or with SBS_SIZEBOX/SBS_SIZEGRIP the size box
// that sizes its top-level window from the bottom-right corner.
#include "control_base.h"
#include "control_proc.h"
#include "platform/gdi/scroll_bar_paint.h"
#include "control_classes.h"

namespace aur::platform::controls {

namespace {

using user::ScrollBarState;

// Keeps what one control remembers between messages. HandleScrollBar changes state mostly through
// SetInfo, ControlTarget::Show stores the drag in it, and Paint draws from the copy that
// ShownState makes.
struct ScrollBarData : ControlCommon
{
  ScrollBarState state; // a control's range starts empty
  bool focused{false};
};

ScrollBarData *DataOf(HWND hwnd)
{
  return GetControlData<ScrollBarData>(hwnd);
}

bool IsSizeBox(DWORD style)
{
  return (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0;
}

bool IsVertical(DWORD style)
{
  return (style & SBS_VERT) != 0;
}

// SBS_*ALIGN: the bar keeps the system thickness against the edge the style names; a size box
// takes the size of the box between two window scroll bars.
void AlignOnCreate(HWND hwnd, const CREATESTRUCTW &cs)
{
  const DWORD style = static_cast<DWORD>(cs.style);
  RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // SBS_LEFTALIGN and SBS_RIGHTALIGN have the same values as the top and bottom flags, so for a
  // vertical bar these two mean left and right. If both are set, last wins in each branch below.
  const bool first = style & SBS_TOPALIGN, last = style & SBS_BOTTOMALIGN;
  if (!first && !last)
    return;
  if (IsSizeBox(style)) {
    r = last ? RECT{r.right - cx, r.bottom - cy, r.right, r.bottom}
             : RECT{r.left, r.top, r.left + cx, r.top + cy};
  } else if (IsVertical(style)) {
    // With a system width of 17, a bar created at x 100 and 50 wide ends up at 133 to 150 for the
    // right edge, or at 100 to 117 for the left.
    if (last)
      r.left = r.right - cx;
    else
      r.right = r.left + cx;
  } else if (last) {
    r.top = r.bottom - cy;
  } else {
    r.bottom = r.top + cy;
  }
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The state as it is drawn: a disabled control shows no thumb and inactive arrows.
ScrollBarState ShownState(HWND hwnd, const ScrollBarData &data)
{
  // A copy, so that the arrow state set by messages survives while the window is disabled and
  // shows again once it is enabled.
  ScrollBarState state = data.state;
  if (!IsWindowEnabled(hwnd))
    state.disabledArrows = ESB_DISABLE_BOTH;
  return state;
}

user::ScrollBarLayout LayoutOf(HWND hwnd, const ScrollBarState &state)
{
  RECT client;
  GetClientRect(hwnd, &client);
  return user::LayoutScrollBar(client, IsVertical(StyleOf(hwnd)), state);
}

void Paint(HWND hwnd, HDC hdc, const ScrollBarData &data)
{
  RECT client;
  GetClientRect(hwnd, &client);
  const DWORD style = StyleOf(hwnd);
  if (IsSizeBox(style)) {
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawFrameControl(hdc, &client, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    return;
  }
  // A parent that answers WM_CTLCOLORSCROLLBAR with a brush of its own gets its track colour;
  // otherwise the classic dither.
  HBRUSH brush = AskParentColour(hwnd, hdc, WM_CTLCOLORSCROLLBAR);
  // System colour brushes are shared handles, so comparing the handles is enough to recognise the
  // default answer.
  if (brush == GetSysColorBrush(COLOR_SCROLLBAR))
    brush = nullptr;
  const ScrollBarState state = ShownState(hwnd, data);
  const user::ScrollBarLayout layout = LayoutOf(hwnd, state);
  gdi::PaintScrollBar(hdc, layout, state, brush);
  // The focus frame sits inside the thumb, so a bar without a thumb shows none. A thumb of 17 by
  // 20 gets a frame of 11 by 14.
  if (data.focused && layout.hasThumb && !FocusCuesHidden(hwnd)) {
    RECT focus = layout.thumb;
    InflateRect(&focus, -3, -3);
    DrawFocusFrame(hdc, focus);
  }
}

void Notify(HWND hwnd, int code, int pos)
{
  // The position travels in the high word of wParam, so only its low 16 bits arrive: 70000 is
  // received as 4464.
  if (HWND parent = NotifyTarget(hwnd))
    SendMessageW(parent, IsVertical(StyleOf(hwnd)) ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// Lets user::TrackScrollBar work on a control through its window handle alone. Read and Show look
// the window and its data up afresh on each call, because the parent's code runs inside the
// notifications and may destroy the control in the middle of a drag.
class ControlTarget : public user::IScrollBarTarget
{
public:
  explicit ControlTarget(HWND hwnd) : m_hwnd(hwnd) {}

  bool Read(ScrollBarState &state, RECT &screenRect, bool &vertical) override
  {
    ScrollBarData *data = IsWindow(m_hwnd) ? DataOf(m_hwnd) : nullptr;
    if (!data)
      return false;
    state = ShownState(m_hwnd, *data);
    GetClientRect(m_hwnd, &screenRect);
    // A RECT is laid out as two POINTs, so one call moves both corners from client to screen
    // coordinates.
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT *>(&screenRect), 2);
    vertical = IsVertical(StyleOf(m_hwnd));
    return true;
  }

  void Show(const user::ScrollTracking &tracking, int trackPos) override
  {
    ScrollBarData *data = IsWindow(m_hwnd) ? DataOf(m_hwnd) : nullptr;
    if (!data)
      return;
    // Only the drag state is stored. state.pos stays as it was until a message such as SBM_SETPOS
    // or SBM_SETSCROLLINFO changes it.
    data->state.tracking = tracking;
    data->state.trackPos = trackPos;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    // Paints at once, so the thumb keeps up with the mouse instead of waiting for the queue to run
    // empty.
    UpdateWindow(m_hwnd);
  }

  // The qualified name is needed because this member hides the free function of the same name.
  void Notify(int code, int pos) override { controls::Notify(m_hwnd, code, pos); }

private:
  HWND m_hwnd;
};

void Repaint(HWND hwnd, bool redraw)
{
  if (redraw)
    InvalidateRect(hwnd, nullptr, FALSE);
}

int SetInfo(HWND hwnd, ScrollBarData &data, const SCROLLINFO &info, bool redraw)
{
  // The new values go in first, since Scrollable() below must judge the new range and page.
  const int pos = data.state.Apply(info);
  // A change of position alone leaves the arrows as they are. When a new range or page gives
  // something to scroll, arrows that were both disabled come back, whichever message disabled
  // them; a single disabled arrow stays disabled.
  if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
    // A control is never hidden for having nothing to scroll; it may be shown disabled.
    if ((info.fMask & SIF_DISABLENOSCROLL) && !data.state.Scrollable())
      data.state.disabledArrows = ESB_DISABLE_BOTH;
    else if (data.state.Scrollable() && data.state.disabledArrows == ESB_DISABLE_BOTH)
      data.state.disabledArrows = ESB_ENABLE_BOTH;
  }
  Repaint(hwnd, redraw);
  return pos;
}

bool ValidInfo(LPARAM lParam)
{
  const auto *info = reinterpret_cast<const SCROLLINFO *>(lParam);
  // The shorter size is the structure without its last member, nTrackPos: 24 bytes instead of 28.
  return info && (info->cbSize == sizeof(SCROLLINFO) || info->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

LRESULT HandleScrollBar(HWND hwnd, ScrollBarData &control, UINT message, WPARAM wParam, LPARAM lParam)
{
  ScrollBarData *data = &control;
  const DWORD style = StyleOf(hwnd);
  switch (message) {
  case WM_CREATE:
    if (lParam)
      AlignOnCreate(hwnd, *reinterpret_cast<const CREATESTRUCTW *>(lParam));
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, hdc, *data); });
    return 0;
  case WM_ERASEBKGND:
    // Reports the background as dealt with, so that nothing fills it before WM_PAINT and the bar
    // doesn't flicker.
    return 1;
  case WM_SETCURSOR:
    if (IsSizeBox(style) && LOWORD(lParam) == HTCLIENT) {
      SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
      return TRUE;
    }
    break;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The mouse message gives client coordinates, while both the sizing command and the tracking
    // below are given screen coordinates.
    ClientToScreen(hwnd, &pt);
    if (IsSizeBox(style)) {
      // The box sizes its top-level window, which must be sizable and not maximised.
      HWND top = GetAncestor(hwnd, GA_ROOT);
      const DWORD topStyle = top ? static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)) : 0;
      // The low four bits of SC_SIZE name the edge or corner to drag: 0xF000 with WMSZ_BOTTOMRIGHT
      // (8) is sent as 0xF008.
      if ((topStyle & WS_THICKFRAME) && !(topStyle & WS_MAXIMIZE))
        SendMessageW(top, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    if (style & WS_TABSTOP)
      SetFocus(hwnd);
    ControlTarget target(hwnd);
    // The parent may have destroyed the control by the time tracking ends, so data must not be
    // used after this call.
    user::TrackScrollBar(target, hwnd, pt);
    return 0;
  }
  case WM_GETDLGCODE:
    // Asks a dialog to pass the arrow keys on to the bar instead of moving the focus with them.
    return IsSizeBox(style) ? 0 : DLGC_WANTARROWS;
  case WM_KEYDOWN: {
    // Zero is a real code (SB_LINEUP), so -1 stands for no scrolling and the tests compare with >=
    // 0.
    const int code = IsSizeBox(style) ? -1 : user::ScrollCodeForKey(static_cast<UINT>(wParam));
    // The key only tells the parent; the position doesn't move until the parent sets it.
    if (code >= 0 && IsWindowEnabled(hwnd))
      Notify(hwnd, code, 0);
    return 0;
  }
  case WM_KEYUP:
    // Ends the run of notifications that the key presses began, as a mouse drag ends with
    // SB_ENDSCROLL.
    if (!IsSizeBox(style) && user::ScrollCodeForKey(static_cast<UINT>(wParam)) >= 0)
      Notify(hwnd, SB_ENDSCROLL, 0);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    data->focused = message == WM_SETFOCUS;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  case SBM_SETPOS: {
    // Must be read before SetInfo overwrites it, as the sender is owed the old position.
    const int previous = data->state.pos;
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
    SetInfo(hwnd, *data, info, lParam != 0);
    return previous;
  }
  case SBM_GETPOS:
    return data->state.pos;
  case SBM_SETRANGE:
  case SBM_SETRANGEREDRAW: {
    const int previous = data->state.pos;
    SCROLLINFO info{sizeof(info), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
    SetInfo(hwnd, *data, info, message == SBM_SETRANGEREDRAW);
    return previous;
  }
  case SBM_GETRANGE:
    // Either pointer may be null when the sender wants just one end of the range.
    if (wParam)
      *reinterpret_cast<LPINT>(wParam) = data->state.min;
    if (lParam)
      *reinterpret_cast<LPINT>(lParam) = data->state.max;
    return 0;
  case SBM_ENABLE_ARROWS: {
    // Keeps just the two arrow bits. The answer is TRUE only if they changed, and an unchanged
    // state isn't repainted.
    const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
    if (arrows == data->state.disabledArrows)
      return FALSE;
    data->state.disabledArrows = arrows;
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
  }
  case SBM_SETSCROLLINFO:
    if (!ValidInfo(lParam))
      return 0;
    return SetInfo(hwnd, *data, *reinterpret_cast<const SCROLLINFO *>(lParam), wParam != 0);
  case SBM_GETSCROLLINFO:
    if (!ValidInfo(lParam))
      return FALSE;
    data->state.Read(*reinterpret_cast<SCROLLINFO *>(lParam));
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterScrollBarClass()
{
  ControlClass cls;
  cls.name = WC_SCROLLBARW;
  cls.proc = ControlWindowProc<ScrollBarData, HandleScrollBar>;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls
