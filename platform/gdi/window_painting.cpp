// The default handling of the painting messages, joined to the window system when the
// program starts. The build keeps this file in every program that links the drawing layer
// (see CMakeLists.txt), so that DefWindowProcW paints without an init call.
#include "menu_paint.h"
#include "message_box_window.h"
#include "nonclient_paint.h"
#include "platform/user/dialog_font.h"
#include "platform/user/drop_targets.h"
#include "platform/user/message_box.h"
#include "platform/user/paint_state.h"
#include "platform/user/window_scroll_bars.h"
#include "region_object.h"
#include "scroll_bar_paint.h"

extern "C" {
// A const at namespace scope has internal linkage in C++; this extern declaration makes the symbol
// visible to the linker.
extern const char aur_gdi_window_painting;
const char aur_gdi_window_painting = 0;
}

namespace aur::platform::gdi {

namespace {

LRESULT EraseBackground(HWND hwnd, HDC hdc)
{
  // A dialog asks itself (its dialog procedure) for the brush; other windows use their class's.
  auto brush = GetClassLongPtrW(hwnd, GCW_ATOM) == 0x8002
                   ? reinterpret_cast<HBRUSH>(SendMessageW(
                         hwnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)))
                   : reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
  // Returning 0 makes BeginPaint leave fErase set, which tells the painter that the background is
  // still to be drawn.
  if (!brush || !hdc)
    return 0;
  // A small value names a system colour, plus one.
  const auto value = reinterpret_cast<UINT_PTR>(brush);
  // For example, a class brush of COLOR_WINDOW + 1 has the value 6 and gives the system brush for
  // index 5. Such brushes belong to the system and are not deleted here.
  if (value <= COLOR_MENUBAR + 1)
    brush = GetSysColorBrush(static_cast<int>(value) - 1);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, brush);
  return 1;
}

bool IsFrameActive(HWND hwnd)
{
  return GetActiveWindow() == hwnd;
}

// The DC's origin is taken as the window's top left corner. With the window at (100, 100) and its
// client area at (104, 126), origin becomes (4, 26): the frame is drawn first from the window
// corner, then everything else from the client corner.
void Print(HWND hwnd, HDC hdc, LPARAM flags)
{
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd))
    return;
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  origin.x -= window.left;
  origin.y -= window.top;
  if (flags & PRF_NONCLIENT) {
    const int saved = SaveDC(hdc);
    // Keeps the frame painting off the client area; the restore below lifts the exclusion before
    // the client is drawn.
    ExcludeClipRect(hdc, origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
    PaintNonClient(hwnd, hdc, IsFrameActive(hwnd));
    RestoreDC(hdc, saved);
  }
  const int saved = SaveDC(hdc);
  OffsetViewportOrgEx(hdc, origin.x, origin.y, nullptr);
  IntersectClipRect(hdc, 0, 0, client.right, client.bottom);
  if (flags & PRF_ERASEBKGND)
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  if (flags & PRF_CLIENT)
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), flags);
  if (flags & PRF_CHILDREN) {
    // Bottom of the z-order first, so that what lies on top is drawn last.
    HWND child = GetWindow(hwnd, GW_CHILD);
    child = child ? GetWindow(child, GW_HWNDLAST) : nullptr;
    for (; child; child = GetWindow(child, GW_HWNDPREV)) {
      if (!IsWindowVisible(child))
        continue;
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
      const int childSaved = SaveDC(hdc);
      // The offset adds to the client origin already in force, and the clip only narrows the
      // parent's, so a child's drawing stays inside its parent. Restoring the DC puts both back
      // for the next sibling.
      OffsetViewportOrgEx(hdc, r.left, r.top, nullptr);
      IntersectClipRect(hdc, 0, 0, r.right - r.left, r.bottom - r.top);
      // The other flags pass down unchanged, so with PRF_CHILDREN a child that gets the default
      // handling prints its own children too.
      SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(hdc), flags | PRF_NONCLIENT);
      RestoreDC(hdc, childSaved);
    }
  }
  RestoreDC(hdc, saved);
}

LRESULT ControlColour(HDC hdc, UINT message)
{
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  const int background = field ? COLOR_WINDOW : COLOR_BTNFACE;
  if (hdc) {
    SetTextColor(hdc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(hdc, GetSysColor(background));
  }
  // The brush is returned even without a DC. For a scroll bar it differs from the background
  // colour set above, which stays COLOR_BTNFACE.
  return reinterpret_cast<LRESULT>(
      GetSysColorBrush(message == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : background));
}

// The cursor over a part of the frame; null where the class cursor or nothing applies.
LPCWSTR FrameCursor(int hitTest, LONG style)
{
  switch (hitTest) {
  case HTSIZE:
    return (style & WS_THICKFRAME) ? IDC_SIZENWSE : IDC_ARROW;
  case HTLEFT:
  case HTRIGHT:
    return IDC_SIZEWE;
  case HTTOP:
  case HTBOTTOM:
    return IDC_SIZENS;
  case HTTOPLEFT:
  case HTBOTTOMRIGHT:
    return IDC_SIZENWSE;
  case HTTOPRIGHT:
  case HTBOTTOMLEFT:
    return IDC_SIZENESW;
  case HTCLIENT:
  case HTERROR:
  case HTTRANSPARENT:
  case HTNOWHERE:
    return nullptr;
  default:
    return IDC_ARROW;
  }
}

// Returns true when the message is dealt with and *result is its answer; false leaves it to the
// caller.
bool DefaultPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
  *result = 0;
  HDC hdc = reinterpret_cast<HDC>(wParam);
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // BeginPaint sends the frame and erase messages as needed, so this empty pair is enough to
    // draw the background and publish it.
    if (BeginPaint(hwnd, &ps))
      EndPaint(hwnd, &ps);
    return true;
  }
  case WM_ERASEBKGND:
    *result = EraseBackground(hwnd, hdc);
    return true;
  case WM_NCPAINT:
    PaintNonClientOf(hwnd, IsFrameActive(hwnd));
    return true;
  case WM_NCACTIVATE:
    PaintNonClientOf(hwnd, wParam != FALSE);
    *result = TRUE;
    return true;
  case WM_PRINT:
    if (hdc)
      Print(hwnd, hdc, lParam);
    return true;
  case WM_PRINTCLIENT:
  case WM_SYNCPAINT:
    return true;
  case WM_SETCURSOR:
    // The cast to SHORT restores negative hit codes: HTERROR is -2 but arrives as 65534 in the low
    // word, and would otherwise fall to the arrow.
    if (LPCWSTR cursor = FrameCursor(static_cast<SHORT>(LOWORD(lParam)), GetWindowLongW(hwnd, GWL_STYLE))) {
      SetCursor(LoadCursorW(nullptr, cursor));
      *result = TRUE;
      return true;
    }
    return false;
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC:
    *result = ControlColour(hdc, message);
    return true;
  default:
    return false;
  }
}

bool ReadRegion(HRGN hrgn, std::vector<RECT> &rects)
{
  std::shared_ptr<RegionObject> region = FindRegion(hrgn);
  if (!region)
    return false;
  rects = region->region.Rects();
  return true;
}

HFONT CreateDialogFontOf(const LOGFONTW &font)
{
  return CreateFontIndirectW(&font);
}

void DeleteDialogFont(HFONT font)
{
  DeleteObject(font);
}

// The average width of the alphabet, rounded as Windows rounds it, and the font's height.
bool DialogBaseUnits(HFONT font, SIZE &units)
{
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc)
    return false;
  HGDIOBJ old = SelectObject(hdc, font);
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  TEXTMETRICW tm{};
  const bool ok = GetTextExtentPoint32W(hdc, kLetters, 52, &extent) && GetTextMetricsW(hdc, &tm);
  // The font is taken out of the DC on failure too, because the caller still owns it and may
  // delete it.
  SelectObject(hdc, old);
  DeleteDC(hdc);
  if (!ok)
    return false;
  // For a text extent of 364, 364 / 26 is 14, and (14 + 1) / 2 gives an average width of 7.
  // Dividing by 26 first keeps twice the average, which the added 1 then rounds to the nearest
  // whole unit.
  units = SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
  return true;
}

int ScreenPixelsPerInch()
{
  HDC hdc = GetDC(nullptr);
  const int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
  if (hdc)
    ReleaseDC(nullptr, hdc);
  return dpi > 0 ? dpi : 96;
}

// The initialiser is run for its side effects, the handler registrations; the value itself is not
// read here.
[[maybe_unused]] const bool g_joined = [] {
  user::SetDialogFontSupport(
      user::DialogFontSupport{CreateDialogFontOf, DeleteDialogFont, DialogBaseUnits, ScreenPixelsPerInch});
  user::SetDefaultPaintHandler(DefaultPaint);
  user::SetRegionReader(ReadRegion);
  user::SetMessageBoxHandler(ShowMessageBox);
  user::SetScrollBarPainter(PaintWindowScrollBar);
  InstallMenuDrawing();
  user::SetDragCursorLoader([](bool taken) { return LoadCursorW(nullptr, taken ? IDC_ARROW : IDC_NO); });
  return true;
}();

} // namespace

} // namespace aur::platform::gdi
