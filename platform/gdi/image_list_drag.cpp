// The drag image of image lists: one per process, a copy of one image that follows the
// cursor over a locked window. It is drawn straight into the window's surface, over a saved
// copy of what it covers, which is put back before every move and when it is hidden.
#include "commctrl.h"

#include <mutex>

namespace {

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
  // What the image covers while shown.
  HDC saveDc = nullptr;
  HBITMAP saveBitmap = nullptr;
  HGDIOBJ saveOld = nullptr;
  POINT savedAt{};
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

POINT TopLeft(const DragImage &drag)
{
  return POINT{drag.position.x - drag.hotspot.x, drag.position.y - drag.hotspot.y};
}

void Hide(DragImage &drag)
{
  if (!drag.shown)
    return;
  drag.shown = false;
  if (!drag.saveDc)
    return;
  if (HDC dc = GetWindowDC(drag.lock)) {
    BitBlt(dc, drag.savedAt.x, drag.savedAt.y, drag.cx, drag.cy, drag.saveDc, 0, 0, SRCCOPY);
    ReleaseDC(drag.lock, dc);
  }
}

void Show(DragImage &drag)
{
  if (drag.shown || !drag.entered)
    return;
  drag.shown = true;
  HDC dc = GetWindowDC(drag.lock);
  if (!dc)
    return;
  if (!drag.saveDc) {
    drag.saveDc = CreateCompatibleDC(dc);
    drag.saveBitmap = CreateCompatibleBitmap(dc, drag.cx, drag.cy);
    if (drag.saveDc && drag.saveBitmap)
      drag.saveOld = SelectObject(drag.saveDc, drag.saveBitmap);
  }
  drag.savedAt = TopLeft(drag);
  if (drag.saveDc)
    BitBlt(drag.saveDc, 0, 0, drag.cx, drag.cy, dc, drag.savedAt.x, drag.savedAt.y, SRCCOPY);
  ImageList_Draw(drag.list, drag.index, dc, drag.savedAt.x, drag.savedAt.y, ILD_TRANSPARENT);
  ReleaseDC(drag.lock, dc);
}

void ReleaseSave(DragImage &drag)
{
  if (drag.saveDc) {
    if (drag.saveOld)
      SelectObject(drag.saveDc, drag.saveOld);
    DeleteDC(drag.saveDc);
  }
  if (drag.saveBitmap)
    DeleteObject(drag.saveBitmap);
  drag.saveDc = nullptr;
  drag.saveBitmap = nullptr;
  drag.saveOld = nullptr;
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
  const bool wasShown = drag.shown;
  Hide(drag);
  drag.position = POINT{x, y};
  if (wasShown)
    Show(drag);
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
  ReleaseSave(drag);
  drag.entered = false;
  drag.lock = nullptr;
  return TRUE;
}

void WINAPI ImageList_EndDrag(void)
{
  std::lock_guard<std::recursive_mutex> guard(DragLock());
  DragImage &drag = Drag();
  Hide(drag);
  ReleaseSave(drag);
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
