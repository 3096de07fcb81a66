// The drag image of image lists: one per process, a copy of one image that follows the
// cursor. It is shown in a small top-level popup of its own, above every window and the
// desktop, so that it shows wherever the pointer goes and on every display. The popup takes
// no activation and the pointer goes through it (layered and transparent): hit-testing and
// the drop target see the windows below. Positions are relative to the lock window's window
// rectangle, as callers give them.
#include "commctrl.h"

#include <mutex>

namespace {

constexpr wchar_t kPopupClass[] = L"AurDragImage";

struct DragImage
{
  HIMAGELIST list = nullptr; // the copy, owned
  int index = 0;
  POINT hotspot{};
  int cx = 0;
  int cy = 0;
  HWND lock = nullptr;
  bool entered = false;
  bool shown = false;
  POINT position{};
  HWND popup = nullptr;
};

std::recursive_mutex &DragLock()
{
  static auto *lock = new std::recursive_mutex;
  return *lock;
}

DragImage &Drag()
{
  static auto *drag = new DragImage;
  return *drag;
}

// The popup paints from a picture of its own (its GWLP_USERDATA, freed with it), so that
// painting, on the popup's thread, never waits for the drag's lock.
LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_NCHITTEST:
    return HTTRANSPARENT;
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    auto *picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    RECT client{};
    GetClientRect(hwnd, &client);
    if (HDC memory = picture ? CreateCompatibleDC(dc) : nullptr) {
      HGDIOBJ old = SelectObject(memory, picture);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_NCDESTROY:
    if (auto *picture = reinterpret_cast<HBITMAP>(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0)))
      DeleteObject(picture);
    break;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The image as the list draws it, over the window colour where it has a mask.
HBITMAP MakePicture(const DragImage &drag)
{
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(screen, drag.cx, drag.cy);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!picture || !memory) {
    if (picture)
      DeleteObject(picture);
    if (memory)
      DeleteDC(memory);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(memory, picture);
  RECT all{0, 0, drag.cx, drag.cy};
  FillRect(memory, &all, GetSysColorBrush(COLOR_WINDOW));
  ImageList_Draw(drag.list, drag.index, memory, 0, 0, ILD_NORMAL);
  SelectObject(memory, old);
  DeleteDC(memory);
  return picture;
}

HWND CreatePopup(const DragImage &drag)
{
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PopupProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (!registered)
      return nullptr;
  }
  HBITMAP picture = MakePicture(drag);
  if (!picture)
    return nullptr;
  HWND popup =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                      kPopupClass, L"", WS_POPUP, 0, 0, drag.cx, drag.cy, nullptr, nullptr, nullptr, nullptr);
  if (!popup) {
    DeleteObject(picture);
    return nullptr;
  }
  SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
  SetLayeredWindowAttributes(popup, 0, 255, LWA_ALPHA);
  return popup;
}

void DestroyPopup(DragImage &drag)
{
  if (!drag.popup)
    return;
  // Only its own thread can destroy a window; from any other the popup closes itself there.
  if (!DestroyWindow(drag.popup))
    PostMessageW(drag.popup, WM_CLOSE, 0, 0);
  drag.popup = nullptr;
}

POINT ScreenTopLeft(const DragImage &drag)
{
  RECT lock{};
  if (drag.lock != GetDesktopWindow())
    GetWindowRect(drag.lock, &lock);
  return POINT{lock.left + drag.position.x - drag.hotspot.x, lock.top + drag.position.y - drag.hotspot.y};
}

void Place(const DragImage &drag, UINT flags)
{
  const POINT at = ScreenTopLeft(drag);
  SetWindowPos(drag.popup, HWND_TOPMOST, at.x, at.y, drag.cx, drag.cy, SWP_NOACTIVATE | flags);
}

void Hide(DragImage &drag)
{
  if (!drag.shown)
    return;
  drag.shown = false;
  if (drag.popup)
    ShowWindow(drag.popup, SW_HIDE);
}

void Show(DragImage &drag)
{
  if (drag.shown || !drag.entered)
    return;
  drag.shown = true;
  if (!drag.popup)
    drag.popup = CreatePopup(drag);
  if (drag.popup)
    Place(drag, SWP_SHOWWINDOW);
}

} // namespace

extern "C" {

BOOL WINAPI ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  if (drag.list || iTrack < 0 || iTrack >= ImageList_GetImageCount(himlTrack))
    return FALSE;
  int cx = 0;
  int cy = 0;
  if (!ImageList_GetIconSize(himlTrack, &cx, &cy))
    return FALSE;
  HIMAGELIST copy = ImageList_Duplicate(himlTrack);
  if (!copy)
    return FALSE;
  drag = DragImage{};
  drag.list = copy;
  drag.index = iTrack;
  drag.hotspot = POINT{dxHotspot, dyHotspot};
  drag.cx = cx;
  drag.cy = cy;
  return TRUE;
}

BOOL WINAPI ImageList_DragEnter(HWND hwndLock, int x, int y)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  if (!drag.list || drag.entered)
    return FALSE;
  drag.lock = hwndLock ? hwndLock : GetDesktopWindow();
  drag.entered = true;
  drag.position = POINT{x, y};
  Show(drag);
  return TRUE;
}

BOOL WINAPI ImageList_DragMove(int x, int y)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  if (!drag.list || !drag.entered)
    return FALSE;
  drag.position = POINT{x, y};
  if (drag.shown && drag.popup)
    Place(drag, SWP_NOSIZE);
  return TRUE;
}

BOOL WINAPI ImageList_DragShowNolock(BOOL fShow)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  if (!drag.list || !drag.entered)
    return FALSE;
  if (fShow)
    Show(drag);
  else
    Hide(drag);
  return TRUE;
}

BOOL WINAPI ImageList_DragLeave(HWND hwndLock)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  const HWND lock = hwndLock ? hwndLock : GetDesktopWindow();
  if (!drag.entered || lock != drag.lock)
    return FALSE;
  Hide(drag);
  DestroyPopup(drag);
  drag.entered = false;
  drag.lock = nullptr;
  return TRUE;
}

void WINAPI ImageList_EndDrag(void)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  DestroyPopup(drag);
  if (drag.list)
    ImageList_Destroy(drag.list);
  drag = DragImage{};
}

HIMAGELIST WINAPI ImageList_GetDragImage(POINT *ppt, POINT *pptHotspot)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  if (!drag.list)
    return nullptr;
  if (ppt)
    *ppt = drag.position;
  if (pptHotspot)
    *pptHotspot = drag.hotspot;
  return drag.list;
}

} // extern "C"
