/*
 * Draws and hit-tests the caption of a docked pane in its non-client area, and holds the tooltip,
 * drag outline and Esc hook that go with it. Painting and hit-testing both take their rectangles
 * from GetPaneCaptionLayout, so a button is clicked exactly where it is drawn. Those rectangles
 * are in window coordinates, the same system a window DC uses. The tooltip and the outline bars
 * are separate popup windows that take screen coordinates and are reused between calls to Show.
 * The Esc hook finds its object through a thread-local pointer, so one drag at a time is armed on
 * a thread.
 */
#include "ui/frames/kit/pane_caption.h"

#include "ui/frames/kit/dock_settings.h"

#include <algorithm>
#include <string>

namespace aur::frames {

namespace {

// Maps the client area to the screen, then shifts it by the window's corner. With the window at
// (100, 50) and the client area starting at screen (103, 70), the result starts at (3, 20).
RECT ClientInWindow(HWND pane)
{
  RECT window{}, client{};
  ::GetWindowRect(pane, &window);
  ::GetClientRect(pane, &client);
  ::MapWindowPoints(pane, nullptr, reinterpret_cast<POINT *>(&client), 2);
  ::OffsetRect(&client, -window.left, -window.top);
  return client;
}

// Skips empty or inverted rectangles, which a very small pane can produce.
void Fill(HDC dc, const RECT &r, HBRUSH brush)
{
  if (r.left < r.right && r.top < r.bottom)
    ::FillRect(dc, &r, brush);
}

// One cell of a glyph: u runs along the pin from its head to its point, v across it.
struct GlyphPlot
{
  HDC dc;
  HBRUSH brush;
  POINT origin;
  bool flat; // the pin lies pointing left, else it stands pointing down

  // Flat, u moves left from the origin and v moves down; upright, u moves down and v moves right.
  // One set of cells thus gives both pins.
  void Cell(int u, int v) const
  {
    const int x = flat ? origin.x - u : origin.x + v;
    const int y = flat ? origin.y + v : origin.y + u;
    RECT r{x, y, x + 1, y + 1};
    ::FillRect(dc, &r, brush);
  }
};

// The cells run from u = 0 to 9. With a flat pin and cx = 108, the origin is 113 and the cells
// fill columns 113 down to 104.
void DrawPin(HDC dc, const RECT &button, bool flat, HBRUSH brush)
{
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2;
  // The pin is ten cells long: head, collar and point, centred in the button.
  const POINT origin = flat ? POINT{cx + 5, cy} : POINT{cx, cy - 5};
  GlyphPlot plot{dc, brush, origin, flat};
  for (int u = 0; u <= 5; ++u) {
    plot.Cell(u, -2);
    plot.Cell(u, 2);
    plot.Cell(u, 1); // the shaded side of the head
  }
  for (int v = -2; v <= 2; ++v)
    plot.Cell(0, v);
  // The collar is seven cells wide, one more than the head on either side.
  for (int v = -3; v <= 3; ++v)
    plot.Cell(6, v);
  for (int u = 7; u <= 9; ++u)
    plot.Cell(u, 0);
}

// Each stroke is two pixels wide and steps one pixel per row, so the cross is eight wide and seven
// high. In the middle row, i = 3, both strokes cover the same two pixels, x + 3 and x + 4.
void DrawCross(HDC dc, const RECT &button, HBRUSH brush)
{
  const int x = (button.left + button.right) / 2 - 4;
  const int y = (button.top + button.bottom) / 2 - 3;
  for (int i = 0; i < 7; ++i) {
    RECT down{x + i, y + i, x + i + 2, y + i + 1};
    RECT up{x + 6 - i, y + i, x + 8 - i, y + i + 1};
    ::FillRect(dc, &down, brush);
    ::FillRect(dc, &up, brush);
  }
}

// --- The drag outline's windows

constexpr wchar_t kGhostClass[] = L"CAurGhostWin";

// Built once and kept for the life of the process, so callers must not delete it. A solid grey
// stands in when the pattern can't be made.
HBRUSH HalftoneBrush()
{
  static HBRUSH brush = [] {
    static const WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    // One bit per pixel: a brush made from it takes its two colours from the DC, which is why
    // GhostProc sets text and background colours before filling.
    HBITMAP bitmap = ::CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH made = bitmap ? ::CreatePatternBrush(bitmap) : nullptr;
    if (bitmap)
      ::DeleteObject(bitmap);
    return made ? made : ::CreateSolidBrush(RGB(128, 128, 128));
  }();
  return brush;
}

LRESULT CALLBACK GhostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_ERASEBKGND: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::FillRect(dc, &client, HalftoneBrush());
    // Nonzero tells the system the background is done, so the class brush doesn't paint over the
    // pattern.
    return 1;
  }
  case WM_NCHITTEST:
    // Lets hit-testing pass to windows of the same thread beneath the bar, so the outline doesn't
    // get in the pointer's way.
    return HTTRANSPARENT;
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  default:
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The result of the first attempt is remembered, so a failed registration is not retried and Show
// then does nothing.
bool RegisterGhostClass()
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = GhostProc;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kGhostClass;
    return ::RegisterClassW(&wc) != 0;
  }();
  return registered;
}

} // namespace

// The caption is the strip directly above the client area. With a height of 20 and a client area
// from x = 3 to 203, the buttons are 16 wide: close spans 185 to 201 and pin 168 to 184.
PaneCaptionLayout GetPaneCaptionLayout(HWND pane, bool pinButton)
{
  PaneCaptionLayout layout;
  const RECT client = ClientInWindow(pane);
  const int height = ::GetSystemMetrics(SM_CYSMCAPTION);
  layout.caption = RECT{client.left, client.top - height, client.right, client.top};
  const int size = std::max(8, height - 4);
  const int top = layout.caption.top + (height - size) / 2;
  layout.close = RECT{layout.caption.right - 2 - size, top, layout.caption.right - 2, top + size};
  if (pinButton)
    layout.pin = RECT{layout.close.left - 1 - size, top, layout.close.left - 1, top + size};
  return layout;
}

int HitTestPaneCaption(HWND pane, bool pinButton, POINT screen)
{
  RECT window{};
  ::GetWindowRect(pane, &window);
  const POINT at{screen.x - window.left, screen.y - window.top};
  const PaneCaptionLayout layout = GetPaneCaptionLayout(pane, pinButton);
  if (!::PtInRect(&layout.caption, at))
    return 0;
  // The buttons lie inside the caption, so they must be tested before the general HTCAPTION
  // answer.
  if (::PtInRect(&layout.close, at))
    return HTCLOSE;
  if (pinButton && ::PtInRect(&layout.pin, at))
    return kHitPinButton;
  return HTCAPTION;
}

// Works from back to front: border over the whole window, caption face, title, then glyphs and
// pressed edges. The client area is clipped out first, or the border fill would cover it.
void PaintPaneCaption(HWND pane, const PaneCaptionState &state)
{
  HDC dc = ::GetWindowDC(pane);
  if (!dc)
    return;
  CDockingSettings &settings = CDockingSettings::Instance();
  RECT window{};
  ::GetWindowRect(pane, &window);
  ::OffsetRect(&window, -window.left, -window.top);
  const RECT client = ClientInWindow(pane);
  ::ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  const PaneCaptionLayout layout = GetPaneCaptionLayout(pane, state.pinButton);

  HBRUSH border = ::CreateSolidBrush(settings.GetDerivedColor(3));
  HBRUSH face = ::CreateSolidBrush(settings.GetBaseColor());
  HBRUSH glyph = ::CreateSolidBrush(settings.GetCaptionTextColor());
  // The thin frame round the pane, then the flat caption with a line under it.
  Fill(dc, window, border);
  RECT caption = layout.caption;
  // Leaves the lowest row in the border colour as the line under the caption.
  caption.bottom -= 1;
  Fill(dc, caption, face);

  HGDIOBJ oldFont = ::SelectObject(dc, settings.GetHorizontalFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, settings.GetCaptionTextColor());
  // One extra character makes room for the terminator; the resize then cuts the string to what was
  // really copied.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(pane)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(pane, text.data(), static_cast<int>(text.size()))));
  // The title stops two pixels before the leftmost visible button and ends in an ellipsis if it is
  // too long.
  RECT textRect{caption.left + 4, caption.top, (state.pinButton ? layout.pin.left : layout.close.left) - 2,
                caption.bottom};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, oldFont);

  DrawCross(dc, layout.close, glyph);
  if (state.pressed == HTCLOSE) {
    RECT edge = layout.close;
    ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  }
  if (state.pinButton) {
    DrawPin(dc, layout.pin, state.autoHidden, glyph);
    if (state.pressed == kHitPinButton) {
      RECT edge = layout.pin;
      ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
  }
  ::DeleteObject(glyph);
  ::DeleteObject(face);
  ::DeleteObject(border);
  ::ReleaseDC(pane, dc);
}

// Returns string literals, which suits CCaptionTip: it stores the pointer and not a copy.
const wchar_t *CaptionButtonTip(int hit, bool autoHidden)
{
  if (hit == HTCLOSE)
    return L"Click to close window";
  if (hit == kHitPinButton)
    return autoHidden ? L"Click to dock window" : L"Click to auto hide window";
  return L"";
}

// The system destroys owned popups along with their owner, so the handle may already be dead here.
CCaptionTip::~CCaptionTip()
{
  if (m_window && ::IsWindow(m_window))
    ::DestroyWindow(m_window);
}

// The tooltip control recognises a tool by hwnd and uId together, so both must be the same in each
// message about it.
TTTOOLINFOW CCaptionTip::Tool() const
{
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = m_owner;
  tool.uId = 1;
  tool.lpszText = const_cast<LPWSTR>(m_text);
  return tool;
}

void CCaptionTip::Show(HWND owner, const wchar_t *text, POINT screen)
{
  // Must come before m_owner changes, since Hide names the tool by its old owner.
  Hide();
  // A tip window belongs to one owner, so a new owner or a destroyed window calls for a new one.
  if (m_window && (!::IsWindow(m_window) || owner != m_owner)) {
    if (::IsWindow(m_window))
      ::DestroyWindow(m_window);
    m_window = nullptr;
  }
  m_owner = owner;
  if (!m_window) {
    m_window = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, owner, nullptr, nullptr,
                                 nullptr);
    if (!m_window)
      return;
    TTTOOLINFOW tool = Tool();
    ::SendMessageW(m_window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The text must outlive its use here, because GetText and later Tool calls read this pointer.
  m_text = text;
  TTTOOLINFOW tool = Tool();
  ::SendMessageW(m_window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // Below the pointer, clear of the cursor's shape.
  ::SendMessageW(m_window, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x, screen.y + 20));
  ::SendMessageW(m_window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  m_shown = true;
}

// Only deactivates the tip; the window stays for the next Show.
void CCaptionTip::Hide()
{
  if (m_shown && m_window && ::IsWindow(m_window)) {
    TTTOOLINFOW tool = Tool();
    ::SendMessageW(m_window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  }
  m_shown = false;
}

// Top and bottom bars take the full width and the side bars fit between them. For a rectangle from
// (100, 100) to (300, 200), the bars are at y 100 to 103 and 197 to 200, and the sides run from
// 103 to 197.
void CDragOutline::Show(HWND owner, const RECT &rect)
{
  if (!RegisterGhostClass())
    return;
  m_rect = rect;
  const int t = kThickness;
  // At least two bar thicknesses, so opposite bars don't overlap: a width of 4 becomes 6. GetRect
  // still returns the rectangle as given.
  const int width = std::max<int>(rect.right - rect.left, 2 * t);
  const int height = std::max<int>(rect.bottom - rect.top, 2 * t);
  const RECT edges[4] = {{rect.left, rect.top, rect.left + width, rect.top + t},
                         {rect.left, rect.top + height - t, rect.left + width, rect.top + height},
                         {rect.left, rect.top + t, rect.left + t, rect.top + height - t},
                         {rect.left + width - t, rect.top + t, rect.left + width, rect.top + height - t}};
  for (int i = 0; i < 4; ++i) {
    const RECT &r = edges[i];
    // Existing bars are moved and not recreated; one that failed to be created is tried again on
    // the next call.
    if (!m_edges[i]) {
      m_edges[i] =
          ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kGhostClass, nullptr, WS_POPUP, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, nullptr);
      if (m_edges[i])
        ::ShowWindow(m_edges[i], SW_SHOWNOACTIVATE);
    } else {
      ::SetWindowPos(m_edges[i], HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }
}

void CDragOutline::Hide()
{
  for (HWND &edge : m_edges) {
    if (edge && ::IsWindow(edge))
      ::DestroyWindow(edge);
    edge = nullptr;
  }
  m_rect = RECT{0, 0, 0, 0};
}

namespace {
// One drag at a time per thread: the pointer has one capture.
thread_local CEscapeCancelsDrag *t_armedDrag = nullptr;
} // namespace

void CEscapeCancelsDrag::Arm(HWND window)
{
  Disarm();
  m_hook = ::SetWindowsHookExW(WH_KEYBOARD, &KeyboardProc, nullptr, ::GetCurrentThreadId());
  if (!m_hook)
    return;
  // Done only after the new hook is in place, so if hooking fails the other drag keeps its Esc
  // handling.
  if (t_armedDrag)
    t_armedDrag->Disarm();
  m_window = window;
  t_armedDrag = this;
}

void CEscapeCancelsDrag::Disarm()
{
  if (!m_hook)
    return;
  ::UnhookWindowsHookEx(m_hook);
  m_hook = nullptr;
  m_window = nullptr;
  // Another object may be the armed one, and its registration must survive this call.
  if (t_armedDrag == this)
    t_armedDrag = nullptr;
}

LRESULT CALLBACK CEscapeCancelsDrag::KeyboardProc(int code, WPARAM wParam, LPARAM lParam)
{
  // The top bit of lParam is clear for a press and set for a release.
  const bool keyDown = (static_cast<DWORD>(lParam) & 0x80000000u) == 0;
  if (code == HC_ACTION && wParam == VK_ESCAPE && keyDown && t_armedDrag) {
    // Copied first because Disarm clears it. Disarming comes before the message, since the
    // window's handler may itself call Disarm or Arm.
    const HWND window = t_armedDrag->m_window;
    t_armedDrag->Disarm();
    if (::IsWindow(window))
      ::SendMessageW(window, WM_CANCELMODE, 0, 0);
    return 1;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace aur::frames
