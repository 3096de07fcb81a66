/*
 * Follows one drag from idle through armed to dragging and tells the windows under the cursor
 * about it with synchronous messages. Start only arms it; SetDragImage moves it to dragging and
 * begins drawing, Move then changes targets and shifts the image, and EndDrag informs the last
 * target and the claimant and returns to idle. The image functions share the list, hotspot and
 * position kept in the object, so these must be set before drawing begins.
 */
#include "ui/core/drag_drop.h"

namespace aur {

bool IsOwnProcessWindow(HWND window)
{
  if (!window || !::IsWindow(window))
    return false;
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

} // namespace aur

namespace {

constexpr POINT kDragHotspot{8, 18};

} // namespace

CAurDragDrop::CAurDragDrop(HWND imageWindow) : m_imageWindow(imageWindow) {}

CAurDragDrop::~CAurDragDrop()
{
  // The object owns the list it was given.
  if (m_imageList)
    ImageList_Destroy(m_imageList);
}

LRESULT CAurDragDrop::SendToOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The pointer in lParam must never reach another process.
  if (!aur::IsOwnProcessWindow(window))
    return 0;
  return ::SendMessageW(window, message, wParam, lParam);
}

void CAurDragDrop::Start(POINT screenPoint)
{
  m_state = kArmed;
  m_position = screenPoint;
  m_target = nullptr;
  m_canDrop = false;
  m_tag = ::GetCurrentProcessId();
}

void CAurDragDrop::SetDragImage(HIMAGELIST list)
{
  m_hotspot = kDragHotspot;
  // Passing the same list again must not destroy it, since it is about to be drawn. A different
  // list replaces the old one, whose drawing is ended before the list goes.
  if (m_imageList && m_imageList != list) {
    if (m_state == kDragging)
      EndImageDrag();
    ImageList_Destroy(m_imageList);
  }
  m_imageList = list;
  m_state = kDragging;
  BeginImageDrag();
}

void CAurDragDrop::Move(POINT screenPoint)
{
  m_position = screenPoint;
  HWND window = ::WindowFromPoint(screenPoint);
  const bool couldDrop = m_canDrop;
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  // The old target hears of the leave before the new one hears of the enter, so two windows are
  // not entered at once.
  if (m_target && window != m_target)
    SendToOwnWindow(m_target, WM_AUR_DRAG_LEAVE, m_tag, self);
  if (window && window != m_target)
    SendToOwnWindow(window, WM_AUR_DRAG_ENTER, m_tag, self);
  // The callback runs before m_target changes, so GetTarget still answers the previous window
  // inside it.
  if (window != m_target) {
    if (OnTargetChanged)
      OnTargetChanged(window);
    m_target = window;
  }
  // A reply of 0 means that no target handled the message, which withdraws a permission left by an
  // earlier window.
  if (m_target && SendToOwnWindow(m_target, WM_AUR_DRAG_OVER, m_tag, self) == 0)
    m_canDrop = false;
  if (m_canDrop != couldDrop) {
    EndImageDrag();
    BeginImageDrag();
  }
  if (m_imageList)
    ImageList_DragMove(screenPoint.x, screenPoint.y);
}

void CAurDragDrop::HideDragImage()
{
  if (m_state == kDragging)
    EndImageDrag();
}

void CAurDragDrop::EndDrag(bool drop)
{
  if (m_state == kDragging && m_target)
    SendToOwnWindow(m_target, drop ? WM_AUR_DROP : WM_AUR_DRAG_LEAVE, m_tag, reinterpret_cast<LPARAM>(this));
  // Cleared after the message, so that a target's handler can still read the state, target and
  // position of the drag.
  m_state = kIdle;
  m_target = nullptr;
  m_canDrop = false;
  if (::IsWindow(m_claimant))
    SendToOwnWindow(m_claimant, WM_AUR_DRAG_ENDED, 0, 0);
}

bool CAurDragDrop::SetOrigin(HWND window)
{
  if (window == m_claimant)
    return true;
  if (::IsWindow(m_claimant)) {
    bool refuse = false;
    // The claimant writes its refusal through the pointer. The send is synchronous, so the local
    // variable is still alive then, and a claimant that does nothing gives way.
    SendToOwnWindow(m_claimant, WM_AUR_DRAG_CLAIM, 0, reinterpret_cast<LPARAM>(&refuse));
    if (refuse)
      return false;
  }
  m_claimant = window;
  return true;
}

bool CAurDragDrop::ShowDragImage(bool show)
{
  return ImageList_DragShowNolock(show ? TRUE : FALSE) == TRUE;
}

void CAurDragDrop::BeginImageDrag()
{
  if (!m_imageList)
    return;
  ImageList_BeginDrag(m_imageList, 0, m_hotspot.x, m_hotspot.y);
  ImageList_DragEnter(m_imageWindow, m_position.x, m_position.y);
}

void CAurDragDrop::EndImageDrag()
{
  if (!m_imageList)
    return;
  ImageList_DragLeave(m_imageWindow);
  ImageList_EndDrag();
}
