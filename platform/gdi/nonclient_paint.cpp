/*
 * Paints a window's frame from the outside inwards. PaintNonClient keeps one rectangle in window
 * coordinates, and each band (border, caption, menu bar, sunken edges) takes its strip off before
 * the next one is drawn, so the order of the steps fixes the places. PaintNonClientOf supplies the
 * DC for it and clips the client area out first. Colours and sizes come from the system settings
 * at each call; nothing is kept between calls.
 */
#include "nonclient_paint.h"

#include "menu_paint.h"
#include "platform/user/nonclient.h"
#include "scroll_bar_paint.h"

#include <string>

namespace aur::platform::gdi {

namespace {

// Empty and inverted rectangles are skipped, as FillRing can produce them when a frame has no
// thickness left.
void Fill(HDC hdc, const RECT &r, int colour)
{
  if (r.left < r.right && r.top < r.bottom)
    FillRect(hdc, &r, GetSysColorBrush(colour));
}

// The ring between outer and inner.
void FillRing(HDC hdc, const RECT &outer, const RECT &inner, int colour)
{
  // Top and bottom run the full width and take the corners; the sides fill only the height between
  // them, so no pixel is painted twice.
  Fill(hdc, RECT{outer.left, outer.top, outer.right, inner.top}, colour);
  Fill(hdc, RECT{outer.left, inner.bottom, outer.right, outer.bottom}, colour);
  Fill(hdc, RECT{outer.left, inner.top, inner.left, inner.bottom}, colour);
  Fill(hdc, RECT{inner.right, inner.top, outer.right, inner.bottom}, colour);
}

void CaptionBackground(HDC hdc, const RECT &r, bool active)
{
  const COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  const COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  TRIVERTEX v[2]{};
  v[0].x = r.left;
  v[0].y = r.top;
  // GradientFill wants 16 bits per channel, with the colour in the high byte: 0xFF becomes 0xFF00.
  v[0].Red = static_cast<COLOR16>(GetRValue(from) << 8);
  v[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
  v[1].x = r.right;
  v[1].y = r.bottom;
  v[1].Red = static_cast<COLOR16>(GetRValue(to) << 8);
  v[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
  // One rectangle, spanned by vertex 0 as its top left and vertex 1 as its bottom right corner.
  GRADIENT_RECT mesh{0, 1};
  GradientFill(hdc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
}

std::wstring TextOf(HWND hwnd)
{
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Works inwards from both ends: the buttons move right to the left, the icon moves left to the
// right, and the title gets what remains between them.
void PaintCaption(HWND hwnd, HDC hdc, RECT caption, DWORD style, DWORD exStyle, bool active)
{
  const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
  // A line of face colour parts the caption from what lies below it.
  Fill(hdc, RECT{caption.left, caption.bottom - 1, caption.right, caption.bottom}, COLOR_BTNFACE);
  caption.bottom -= 1;
  CaptionBackground(hdc, caption, active);
  const int buttonWidth = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
  // Two pixels stay free above and two below each button.
  const int buttonHeight = caption.bottom - caption.top - 4;
  int right = caption.right;
  if (style & WS_SYSMENU) {
    // Draws one button ending two pixels before right, then moves right by a whole button width.
    auto button = [&](UINT state) {
      RECT r{right - buttonWidth + 0, caption.top + 2, right - 2, caption.top + 2 + buttonHeight};
      DrawFrameControl(hdc, &r, DFC_CAPTION, state);
      right -= buttonWidth;
    };
    button(DFCS_CAPTIONCLOSE);
    // One of the two styles is enough to show both buttons; the one whose style is missing is
    // drawn inactive.
    if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
      right -= 2;
      button(((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
             ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
      // Takes the shift back, so close stands apart while the other two touch. With right at 200
      // and a width of 18, close covers 182 to 198, maximise 162 to 178 and minimise 146 to 162.
      right += 2;
      button(((style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) |
             ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
    }
  }
  int left = caption.left + 2;
  if ((style & WS_SYSMENU) && !tool) {
    // A modal-frame window (a dialog box) shows only an icon given to the window itself, never
    // its class's.
    HICON icon = nullptr;
    if (exStyle & WS_EX_DLGMODALFRAME) {
      icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
      if (!icon)
        icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    } else {
      // Other windows may fall back to the small icon of their class.
      icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL2, 0));
      if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICONSM));
    }
    if (icon) {
      const int size = GetSystemMetrics(SM_CXSMICON);
      DrawIconEx(hdc, left, caption.top + (caption.bottom - caption.top - size) / 2, icon, size, size, 0,
                 nullptr, DI_NORMAL);
      left += size + 2;
    }
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT font = CreateFontIndirectW(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text{left, caption.top, right - 2, caption.bottom};
  const std::wstring title = TextOf(hwnd);
  DrawTextW(hdc, title.c_str(), static_cast<int>(title.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  // The font has to be out of the DC before it can be deleted.
  SelectObject(hdc, oldFont);
  DeleteObject(font);
}

} // namespace

void PaintNonClient(HWND hwnd, HDC hdc, bool active)
{
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  RECT window;
  GetWindowRect(hwnd, &window);
  // The DC's origin is the window's corner, so the screen position is taken out.
  OffsetRect(&window, -window.left, -window.top);
  RECT r = window;
  // The first matching frame wins: a sizing frame hides the dialog frame, and that one hides the
  // thin border.
  if (style & WS_THICKFRAME) {
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    RECT inner{frame, frame, window.right - frame, window.bottom - frame};
    FillRing(hdc, r, inner, active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    r = inner;
  } else if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_BORDER))) {
    // WS_CAPTION contains WS_BORDER as well as WS_DLGFRAME, so a plain captioned window does not
    // come here; WS_DLGFRAME alone or the extended style does.
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    RECT inner{frame, frame, window.right - frame, window.bottom - frame};
    FillRing(hdc, r, inner, COLOR_BTNFACE);
    r = inner;
  } else if ((style & WS_BORDER) || !(style & (WS_CHILD | WS_POPUP))) {
    // Also the frame of overlapped windows, which are neither child nor popup, even without
    // WS_BORDER.
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
  }
  // WS_CAPTION is two bits, and each of them alone means just a border; both must be set.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    const int height = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    PaintCaption(hwnd, hdc, RECT{r.left, r.top, r.right, r.top + height}, style, exStyle, active);
    r.top += height;
  }
  // The same slot holds the menu of a top-level window and the id of a child, so children are
  // ruled out first.
  const bool menu = !(style & WS_CHILD) && GetWindowLongPtrW(hwnd, GWLP_ID) != 0;
  if (menu) {
    const int height = GetSystemMetrics(SM_CYMENU);
    PaintMenuBar(hwnd, hdc, RECT{r.left, r.top, r.right, r.top + height});
    r.top += height;
  }
  // BF_ADJUST shrinks r, so a window with both edge styles gets the second edge inside the first.
  if (exStyle & WS_EX_CLIENTEDGE)
    DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (exStyle & WS_EX_STATICEDGE)
    DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  PaintWindowScrollBars(hwnd, hdc);
}

void PaintNonClientOf(HWND hwnd, bool active)
{
  RECT window, client;
  if (!GetWindowRect(hwnd, &window) || !GetClientRect(hwnd, &client))
    return;
  // Turns the two corners into screen coordinates, to be compared with the window rectangle.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  // The client area fills the whole window: there is no frame to paint.
  if (EqualRect(&window, &client))
    return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc)
    return;
  // Keeps the bands from painting over the client area. The DC starts at the window's corner,
  // hence the subtraction.
  ExcludeClipRect(hdc, client.left - window.left, client.top - window.top, client.right - window.left,
                  client.bottom - window.top);
  PaintNonClient(hwnd, hdc, active);
  ReleaseDC(hwnd, hdc);
}

} // namespace aur::platform::gdi
