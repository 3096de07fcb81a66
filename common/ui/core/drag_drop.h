// Drag and drop between windows of this process, without OLE: a CAurDragDrop follows the
// mouse, finds the window under the cursor and talks to it with WM_APP+30 to WM_APP+36. Every
// message carries the dragging process's id in wParam and the drag object in lParam; the
// pointer means something only inside this process, so messages go only to windows of this
// process and targets act only on their own process's id.
//
// Controls take part through CAurDragDropOriginWindowImpl (the source, which owns the drag and
// drives it from the mouse), CAurDragDropTargetWindowImpl (the drop target) and
// CAurDragDropWindowImpl, both over CAurWindowImpl.
#pragma once

#include "ui/core/window_impl.h"

#include <algorithm>
#include <commctrl.h>
#include <functional>
#include <vector>
#include <windows.h>

#define WM_AUR_DRAG_ENTER (WM_APP + 30)
#define WM_AUR_DRAG_LEAVE (WM_APP + 31)
#define WM_AUR_DRAG_OVER (WM_APP + 32)
#define WM_AUR_DROP (WM_APP + 33)
#define WM_AUR_DRAG_ENDED (WM_APP + 34)
#define WM_AUR_DRAG_CLAIM (WM_APP + 35)
#define WM_AUR_DRAG_COMPLETE (WM_APP + 36)

class CAurDragDrop
{
public:
  // Called with the new window whenever the window under the cursor changes.
  std::function<void(HWND)> OnTargetChanged;

  explicit CAurDragDrop(HWND imageWindow);
  CAurDragDrop(const CAurDragDrop &) = delete;
  CAurDragDrop &operator=(const CAurDragDrop &) = delete;
  virtual ~CAurDragDrop();

  void Start(POINT screenPoint);
  // Takes the list over (image 0 is drawn); a list held before is destroyed.
  void SetDragImage(HIMAGELIST list);
  void Move(POINT screenPoint);
  void HideDragImage();
  void EndDrag(bool drop);
  // A window claims the drag; false when the current claimant holds on to it.
  bool SetOrigin(HWND window);
  bool ShowDragImage(bool show);
  void BeginImageDrag();
  void EndImageDrag();

  POINT GetPosition() const { return m_position; }
  bool IsArmed() const { return m_state == kArmed; }
  bool IsDragging() const { return m_state == kDragging; }
  HWND GetTarget() const { return m_target; }
  void SetCanDrop(bool canDrop) { m_canDrop = canDrop; }
  bool CanDrop() const { return m_canDrop; }
  HWND GetClaimant() const { return m_claimant; }

private:
  enum : int32_t
  {
    kIdle = 0,
    kArmed = 1,
    kDragging = 2,
  };

  // Sends to a window of this process only; 0 for any other window.
  LRESULT SendToOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int32_t m_state = kIdle;
  DWORD m_tag = 0;
  POINT m_position{};
  HWND m_imageWindow = nullptr;
  HWND m_target = nullptr;
  bool m_canDrop = false;
  HIMAGELIST m_imageList = nullptr;
  POINT m_hotspot{};
  HWND m_claimant = nullptr;
};

namespace aur {

// Whether the window is one of this process's.
bool IsOwnProcessWindow(HWND window);

} // namespace aur

template <class TBase> class CAurDragDropOriginWindowImpl : public TBase
{
public:
  BOOL m_bMsgHandled = FALSE;

  CAurDragDropOriginWindowImpl() = default;
  ~CAurDragDropOriginWindowImpl() override
  {
    CancelDrag();
    DiscardPendingDrops();
  }

  void CancelDrag()
  {
    if (!m_pDrag)
      return;
    CAurDragDrop *drag = m_pDrag;
    m_pDrag = nullptr;
    drag->HideDragImage();
    drag->EndDrag(false);
    delete drag;
  }

  CAurDragDrop *GetHeldDrag() const { return m_pDrag; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    if (dwMsgMapID == 0 && ProcessOriginMessage(hWnd, uMsg, wParam, lParam, lResult))
      return TRUE;
    return TBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }

protected:
  // The control's own start of a drag: the drag is started, has its image and the capture.
  void HoldDrag(CAurDragDrop *drag)
  {
    CancelDrag();
    m_pDrag = drag;
  }

  BOOL ProcessOriginMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult)
  {
    BOOL bHandled = TRUE;
    (void)hWnd;
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnDragMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnDragButtonUp)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnDragCaptureChanged)
    MESSAGE_HANDLER(WM_AUR_DRAG_COMPLETE, OnDragComplete)
    MESSAGE_HANDLER(WM_NCDESTROY, OnDragWindowGone)
    return FALSE;
  }

private:
  LRESULT OnDragMouseMove(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    if (!m_pDrag || !m_pDrag->IsDragging()) {
      bHandled = FALSE;
      return 0;
    }
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ClientToScreen(this->m_hWnd, &point);
    m_pDrag->Move(point);
    return 0;
  }

  LRESULT OnDragButtonUp(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!m_pDrag) {
      bHandled = FALSE;
      return 0;
    }
    CAurDragDrop *drag = m_pDrag;
    m_pDrag = nullptr;
    if (!drag->IsDragging()) {
      delete drag;
      return 0;
    }
    drag->HideDragImage();
    m_releasingCapture = true;
    ::ReleaseCapture();
    m_releasingCapture = false;
    // The drop runs after the button-up handling has returned.
    m_pendingDrops.push_back(drag);
    if (!::PostMessageW(this->m_hWnd, WM_AUR_DRAG_COMPLETE, 0, reinterpret_cast<LPARAM>(drag))) {
      m_pendingDrops.pop_back();
      drag->EndDrag(false);
      delete drag;
    }
    return 0;
  }

  LRESULT OnDragCaptureChanged(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    if (!m_releasingCapture && m_pDrag && m_pDrag->IsDragging())
      CancelDrag();
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnDragComplete(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *drag = reinterpret_cast<CAurDragDrop *>(lParam);
    // Only a drop this window posted itself is trusted.
    auto it = std::find(m_pendingDrops.begin(), m_pendingDrops.end(), drag);
    if (!drag || it == m_pendingDrops.end())
      return 0;
    m_pendingDrops.erase(it);
    if (drag->IsDragging())
      drag->EndDrag(true);
    delete drag;
    return 0;
  }

  LRESULT OnDragWindowGone(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    CancelDrag();
    DiscardPendingDrops();
    bHandled = FALSE;
    return 0;
  }

  void DiscardPendingDrops()
  {
    std::vector<CAurDragDrop *> pending;
    pending.swap(m_pendingDrops);
    for (CAurDragDrop *drag : pending) {
      drag->EndDrag(false);
      delete drag;
    }
  }

  CAurDragDrop *m_pDrag = nullptr;
  bool m_releasingCapture = false;
  std::vector<CAurDragDrop *> m_pendingDrops;
};

template <class TBase> class CAurDragDropTargetWindowImpl : public TBase
{
public:
  BOOL m_bMsgHandled = FALSE;

  virtual void OnDragEnter(CAurDragDrop *) {}
  virtual void OnDragOver(CAurDragDrop *) {}
  virtual void OnDragLeave(CAurDragDrop *) {}
  virtual void OnDrop(CAurDragDrop *) {}

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    if (dwMsgMapID == 0 && ProcessTargetMessage(hWnd, uMsg, wParam, lParam, lResult))
      return TRUE;
    return TBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }

protected:
  BOOL ProcessTargetMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult)
  {
    if (uMsg < WM_AUR_DRAG_ENTER || uMsg > WM_AUR_DROP)
      return FALSE;
    lResult = 0;
    auto *drag = reinterpret_cast<CAurDragDrop *>(lParam);
    if (wParam != ::GetCurrentProcessId() || !drag)
      return TRUE;
    switch (uMsg) {
    case WM_AUR_DRAG_ENTER:
      OnDragEnter(drag);
      break;
    case WM_AUR_DRAG_LEAVE:
      OnDragLeave(drag);
      break;
    case WM_AUR_DRAG_OVER:
      OnDragOver(drag);
      break;
    default:
      OnDrop(drag);
      break;
    }
    lResult = 1;
    return TRUE;
  }
};

// Origin map, then target map, then the window template's, stopping at the first that
// handles the message.
template <class T, class TBase = CAurWindow>
class CAurDragDropWindowImpl
    : public CAurDragDropTargetWindowImpl<CAurDragDropOriginWindowImpl<CAurWindowImpl<T, TBase>>>
{
  typedef CAurDragDropOriginWindowImpl<CAurWindowImpl<T, TBase>> OriginBase;

public:
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    if (dwMsgMapID == 0 && (this->ProcessOriginMessage(hWnd, uMsg, wParam, lParam, lResult) ||
                            this->ProcessTargetMessage(hWnd, uMsg, wParam, lParam, lResult)))
      return TRUE;
    return CAurWindowImpl<T, TBase>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }
};
