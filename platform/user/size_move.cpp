/*
 * Runs the modal loop that moves or sizes a window until a button event or Enter ends it, or
 * Escape puts the window back where it started. RunSizeMoveLoop decodes the system command and
 * builds a SizeMoveLoop, whose Run pulls messages while the window holds the capture. Mouse moves
 * and arrow keys both lead to Follow, which works out a rectangle from the starting one, lets the
 * window adjust it through WM_MOVING or WM_SIZING, and hands a changed result to Place.
 * SizingEdgeOfHitTest supplies the edge code that a sizing command carries in its low bits.
 */
#include "size_move.h"

#include "capture_loop.h"
#include "send_message.h"
#include "window_ops.h"

#include <algorithm>

namespace aur::platform::user {

namespace {

// A key press moves the pointer this far, as the classic loop does.
constexpr int kKeyStep = 8;

// Splits a WMSZ_ code into separate sides, so a corner is two flags set. Code reverses Of for the
// eight codes; no side set gives 0, which the loop reads as no edge picked yet.
struct Edges
{
  bool left{false}, top{false}, right{false}, bottom{false};

  static Edges Of(int wmsz)
  {
    Edges e;
    e.left = wmsz == WMSZ_LEFT || wmsz == WMSZ_TOPLEFT || wmsz == WMSZ_BOTTOMLEFT;
    e.right = wmsz == WMSZ_RIGHT || wmsz == WMSZ_TOPRIGHT || wmsz == WMSZ_BOTTOMRIGHT;
    e.top = wmsz == WMSZ_TOP || wmsz == WMSZ_TOPLEFT || wmsz == WMSZ_TOPRIGHT;
    e.bottom = wmsz == WMSZ_BOTTOM || wmsz == WMSZ_BOTTOMLEFT || wmsz == WMSZ_BOTTOMRIGHT;
    return e;
  }
  int Code() const
  {
    if (top)
      return left ? WMSZ_TOPLEFT : right ? WMSZ_TOPRIGHT : WMSZ_TOP;
    if (bottom)
      return left ? WMSZ_BOTTOMLEFT : right ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM;
    return left ? WMSZ_LEFT : right ? WMSZ_RIGHT : 0;
  }
};

class SizeMoveLoop
{
public:
  SizeMoveLoop(HWND hwnd, bool sizing, int edge) : m_hwnd(hwnd), m_sizing(sizing), m_edges(Edges::Of(edge)) {}

  void Run(bool keyboard, LPARAM point)
  {
    GetWindowRect(m_hwnd, &m_start);
    m_rect = m_start;
    m_keyboard = keyboard;
    if (m_keyboard) {
      // The pointer goes to the middle of the window, or of the edge being sized.
      m_anchor = POINT{(m_start.left + m_start.right) / 2, (m_start.top + m_start.bottom) / 2};
      SetCursorPos(m_anchor.x, m_anchor.y);
    } else {
      m_anchor = POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    }
    m_info = QueryMinMaxInfo(m_hwnd);
    SendToWindow(m_hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(m_hwnd);
    bool cancelled = false;
    MSG msg;
    while (NextCapturedMessage(m_hwnd, msg)) {
      if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        // In keyboard mode Key calls Follow itself, so pointer messages are dropped.
        if (!m_keyboard)
          Follow(msg.pt);
        continue;
      }
      if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP ||
          (m_keyboard && (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN)))
        break;
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        if (msg.wParam == VK_ESCAPE) {
          cancelled = true;
          break;
        }
        if (msg.wParam == VK_RETURN)
          break;
        Key(static_cast<UINT>(msg.wParam));
        continue;
      }
      if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR ||
          msg.message == WM_SYSCHAR)
        continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A capture that another window has taken meanwhile is left alone.
    if (GetCapture() == m_hwnd)
      ReleaseCapture();
    // A dispatched message may have destroyed the window, and Place sends messages too, so the
    // handle is tested before each step.
    if (cancelled && IsWindow(m_hwnd))
      Place(m_start);
    if (IsWindow(m_hwnd))
      SendToWindow(m_hwnd, WM_EXITSIZEMOVE, 0, 0);
  }

private:
  void Key(UINT vk)
  {
    int dx = 0, dy = 0;
    switch (vk) {
    case VK_LEFT:
      dx = -kKeyStep;
      break;
    case VK_RIGHT:
      dx = kKeyStep;
      break;
    case VK_UP:
      dy = -kKeyStep;
      break;
    case VK_DOWN:
      dy = kKeyStep;
      break;
    default:
      return;
    }
    // Sizing from the keyboard: the first arrow picks the edge it moves.
    if (m_sizing && !m_edges.Code()) {
      // An arrow changes one axis only, so one side gets set: VK_RIGHT gives dx = 8 and picks
      // right. This press moves nothing; the next arrow does.
      m_edges.left = dx < 0;
      m_edges.right = dx > 0;
      m_edges.top = dy < 0;
      m_edges.bottom = dy > 0;
      return;
    }
    POINT pt;
    GetCursorPos(&pt);
    pt.x += dx;
    pt.y += dy;
    SetCursorPos(pt.x, pt.y);
    Follow(pt);
  }

  void Follow(POINT pt)
  {
    // Offsets run from the anchor and apply to m_start, not to the last rectangle, so clamping in
    // one step does not carry into the next.
    const int dx = pt.x - m_anchor.x, dy = pt.y - m_anchor.y;
    RECT r = m_start;
    if (!m_sizing) {
      OffsetRect(&r, dx, dy);
      SendToWindow(m_hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    } else {
      if (!m_edges.Code())
        return;
      if (m_edges.left)
        r.left += dx;
      if (m_edges.right)
        r.right += dx;
      if (m_edges.top)
        r.top += dy;
      if (m_edges.bottom)
        r.bottom += dy;
      ClampSize(r);
      SendToWindow(m_hwnd, WM_SIZING, static_cast<WPARAM>(m_edges.Code()), reinterpret_cast<LPARAM>(&r));
    }
    // The window may have rewritten r while handling the message, so the comparison has to come
    // after it.
    if (!EqualRect(&r, &m_rect))
      Place(r);
  }

  // The tracking sizes hold with the opposite edge kept in place.
  void ClampSize(RECT &r) const
  {
    const int minW = m_info.ptMinTrackSize.x, minH = m_info.ptMinTrackSize.y;
    // std::clamp requires low <= high, so a maximum below the minimum is raised to it.
    const int maxW = std::max(m_info.ptMaxTrackSize.x, minW), maxH = std::max(m_info.ptMaxTrackSize.y, minH);
    const int w = std::clamp<int>(r.right - r.left, minW, maxW);
    const int h = std::clamp<int>(r.bottom - r.top, minH, maxH);
    // With right = 300, left dragged to 250 and a minimum width of 112, w is 112 and left becomes
    // 188.
    if (m_edges.left)
      r.left = r.right - w;
    else
      r.right = r.left + w;
    if (m_edges.top)
      r.top = r.bottom - h;
    else
      r.bottom = r.top + h;
  }

  void Place(const RECT &screen)
  {
    m_rect = screen;
    RECT r = screen;
    // SetWindowPos takes a child's position in its parent's client coordinates, while this class
    // works in screen coordinates.
    if (HWND parent = (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(m_hwnd) : nullptr)
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    SetWindowPos(m_hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (m_sizing ? 0 : SWP_NOSIZE));
    UpdateWindow(m_hwnd);
  }

  HWND m_hwnd;
  bool m_sizing;
  Edges m_edges;
  bool m_keyboard{false};
  RECT m_start{};
  RECT m_rect{};
  POINT m_anchor{};
  MINMAXINFO m_info{};
};

} // namespace

int SizingEdgeOfHitTest(int hitTest)
{
  switch (hitTest) {
  case HTLEFT:
    return WMSZ_LEFT;
  case HTRIGHT:
    return WMSZ_RIGHT;
  case HTTOP:
    return WMSZ_TOP;
  case HTTOPLEFT:
    return WMSZ_TOPLEFT;
  case HTTOPRIGHT:
    return WMSZ_TOPRIGHT;
  case HTBOTTOM:
    return WMSZ_BOTTOM;
  case HTBOTTOMLEFT:
    return WMSZ_BOTTOMLEFT;
  case HTBOTTOMRIGHT:
  case HTSIZE: // the box between the scroll bars
    return WMSZ_BOTTOMRIGHT;
  default:
    return 0;
  }
}

void RunSizeMoveLoop(HWND hwnd, WPARAM command, LPARAM point)
{
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if (style & (WS_MAXIMIZE | WS_MINIMIZE))
    return;
  // The low four bits are masked off before comparing: 0xF008 becomes 0xF000, which is SC_SIZE.
  const bool sizing = (command & 0xFFF0) == SC_SIZE;
  if (sizing && !(style & WS_THICKFRAME))
    return;
  // From the mouse the low bits name what was pressed (HTCAPTION, or the WMSZ_ edge); from
  // the keyboard (the system menu) they are 0.
  const int low = static_cast<int>(command & 0x0F);
  const int edge = sizing && low <= WMSZ_BOTTOMRIGHT ? low : 0;
  SizeMoveLoop(hwnd, sizing, edge).Run(low == 0, point);
}

} // namespace aur::platform::user
