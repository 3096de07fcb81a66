/*
 * Derives the parts of a window's frame from its style bits and the system metrics, with no state
 * between calls. FrameInsets adds up the thickness of the sides; ClientFromWindowRect takes it off
 * a window rectangle, and AdjustWindowRectEx adds it around a client rectangle. DefaultHitTest
 * starts from the same client rectangle and uses the same OuterFrame and CaptionHeight, so a
 * change to these moves layout and hit testing together.
 */
#include "nonclient.h"

namespace aur::platform::user {

namespace {

bool HasThickFrame(DWORD style)
{
  return (style & WS_THICKFRAME) != 0;
}

bool HasDialogFrame(DWORD style, DWORD exStyle)
{
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so a window with a caption does not count
  // here by its style; WS_DLGFRAME must stand alone.
  return (exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_BORDER));
}

bool HasThinFrame(DWORD style)
{
  // A window that is neither child nor popup gets a border even when its style asks for none.
  return (style & WS_BORDER) || !(style & (WS_CHILD | WS_POPUP));
}

// The first kind that fits wins, so a sizable window with WS_BORDER has the thick frame alone. The
// horizontal metric serves all four sides.
int OuterFrame(DWORD style, DWORD exStyle)
{
  if (HasThickFrame(style))
    return GetSystemMetrics(SM_CXFRAME);
  if (HasDialogFrame(style, exStyle))
    return GetSystemMetrics(SM_CXDLGFRAME);
  if (HasThinFrame(style))
    return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

int CaptionHeight(DWORD style, DWORD exStyle)
{
  // Both bits are needed: WS_BORDER alone gives a line, not a caption.
  if ((style & WS_CAPTION) != WS_CAPTION)
    return 0;
  return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

} // namespace

RECT FrameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars)
{
  int frame = OuterFrame(style, exStyle);
  if (exStyle & WS_EX_CLIENTEDGE)
    frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE)
    frame += GetSystemMetrics(SM_CXBORDER);
  // With a frame of 4, a caption of 18 and a menu of 18, the top is 40 and the other sides stay 4;
  // a vertical bar of 16 makes the right side 20.
  RECT insets{frame, frame, frame, frame};
  insets.top += CaptionHeight(style, exStyle);
  if (menu)
    insets.top += GetSystemMetrics(SM_CYMENU);
  if (scrollBars) {
    if (style & WS_VSCROLL)
      insets.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
      insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
  }
  return insets;
}

RECT ClientFromWindowRect(const RECT &window, DWORD style, DWORD exStyle, bool menu)
{
  const RECT insets = FrameInsets(style, exStyle, menu, true);
  RECT client{window.left + insets.left, window.top + insets.top, window.right - insets.right,
              window.bottom - insets.bottom};
  // A window smaller than its own frame gets an empty client area, not one with its edges crossed.
  if (client.right < client.left)
    client.right = client.left;
  if (client.bottom < client.top)
    client.bottom = client.top;
  return client;
}

int DefaultHitTest(const RECT &windowRect, POINT pt, DWORD style, DWORD exStyle, bool menu)
{
  if (!PtInRect(&windowRect, pt))
    return HTNOWHERE;
  const RECT client = ClientFromWindowRect(windowRect, style, exStyle, menu);
  if (PtInRect(&client, pt))
    return HTCLIENT;
  // The outer frame only, without the client edges that FrameInsets adds: those do not size the
  // window.
  const int outer = OuterFrame(style, exStyle);
  const int x = pt.x - windowRect.left;
  const int y = pt.y - windowRect.top;
  const int width = windowRect.right - windowRect.left;
  const int height = windowRect.bottom - windowRect.top;
  if (outer > 0 && (x < outer || y < outer || x >= width - outer || y >= height - outer)) {
    if (!HasThickFrame(style))
      return HTBORDER;
    // Corners reach further along the sides than the frame is thick. With a caption of 18 and a
    // frame of 4 they are 22 long, so on the top edge x = 10 gives HTTOPLEFT and, in a wide
    // window, x = 50 gives HTTOP.
    const int corner = GetSystemMetrics(SM_CYCAPTION) + outer;
    const bool left = x < corner, right = x >= width - corner;
    const bool top = y < corner, bottom = y >= height - corner;
    if (y < outer)
      return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (y >= height - outer)
      return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (x < outer)
      return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  const int caption = CaptionHeight(style, exStyle);
  const int captionTop = outer;
  if (caption > 0 && y >= captionTop && y < captionTop + caption) {
    const int button = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CXSMSIZE : SM_CXSIZE);
    // Buttons are tested from the right, and this edge moves left past each. With a width of 200,
    // a frame of 4 and buttons of 18, close starts at 178, maximize at 160 and minimize at 142.
    // Either box style makes room for both buttons.
    int right = width - outer;
    if (style & WS_SYSMENU) {
      if (x >= right - button)
        return HTCLOSE;
      right -= button;
      if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        if (x >= right - button)
          return HTMAXBUTTON;
        right -= button;
        if (x >= right - button)
          return HTMINBUTTON;
      }
      if (x < outer + button && !(exStyle & WS_EX_TOOLWINDOW))
        return HTSYSMENU;
    }
    return HTCAPTION;
  }
  if (menu && y >= captionTop + caption && y < captionTop + caption + GetSystemMetrics(SM_CYMENU))
    return HTMENU;
  // The client rectangle is in screen coordinates and x and y are relative to the window, hence
  // the subtraction. Where both bars meet, the point belongs to neither.
  if ((style & WS_VSCROLL) && x >= client.right - windowRect.left)
    return ((style & WS_HSCROLL) && y >= client.bottom - windowRect.top) ? HTSIZE : HTVSCROLL;
  if ((style & WS_HSCROLL) && y >= client.bottom - windowRect.top)
    return HTHSCROLL;
  // What is left is mostly the client edge between frame and client area.
  return HTBORDER;
}

} // namespace aur::platform::user

extern "C" {

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle)
{
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Scroll bars are left out whatever the style says, so a caller who wants them must add their
  // size.
  const RECT insets = aur::platform::user::FrameInsets(dwStyle, dwExStyle, bMenu != FALSE, false);
  lpRect->left -= insets.left;
  lpRect->top -= insets.top;
  lpRect->right += insets.right;
  lpRect->bottom += insets.bottom;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu)
{
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

} // extern "C"
