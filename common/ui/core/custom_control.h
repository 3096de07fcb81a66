// A window that draws nothing itself: painting, measuring and resizing are handed to event
// handlers, so an owner can paint a control without deriving a class. It can repaint itself
// every 50 ms.
#pragma once

#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlgdi.h>

// The size starts at 0 by 0, so a handler that leaves it alone gives the control an empty desired
// size.
struct CMeasureEventArgs : CEventArgs
{
  explicit CMeasureEventArgs(IAurWindow *senderWindow) : CEventArgs(senderWindow) {}

  // The handler writes the preferred size here.
  mutable SIZE size{0, 0};
};

// Carries no dimensions: a handler reads the new size from the sender's window.
struct CSizeEventArgs : CEventArgs
{
  using CEventArgs::CEventArgs;
};

inline constexpr UINT_PTR kAurCustomAnimationTimer = 7285;

template <class T> class CAurCustomBaseT : public CAurWindowImpl<T, CAurWindow>
{
  typedef CAurWindowImpl<T, CAurWindow> BaseImpl;

public:
  struct CPaintEventArgs : CEventArgs
  {
    CPaintEventArgs(IAurWindow *senderWindow, HDC hdc) : CEventArgs(senderWindow), dc(hdc) {}
    // Not owned: the handler must not delete it.
    mutable WTL::CDCHandle dc;
  };

  static ATL::CWndClassInfo &GetWndClassInfo()
  {
    static ATL::CWndClassInfo info =
        AurWindowClassInfo(L"AurCustom", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW);
    return info;
  }

  aur::CEvent<CPaintEventArgs> PaintEvent;
  aur::CEvent<CMeasureEventArgs> MeasureEvent;
  aur::CEvent<CSizeEventArgs> SizeEvent;

  // Without a window only the flag changes; CreateNativeWindow starts the timer later if the flag
  // is set. Setting the current state again returns early and does not restart a running timer.
  virtual void SetAnimated(bool on)
  {
    if (on == m_animated)
      return;
    m_animated = on;
    if (::IsWindow(this->m_hWnd)) {
      if (on)
        ::SetTimer(this->m_hWnd, kAurCustomAnimationTimer, 50, nullptr);
      else
        ::KillTimer(this->m_hWnd, kAurCustomAnimationTimer);
    }
  }
  bool IsAnimated() const { return m_animated; }

  HWND CreateNativeWindow(HWND parent) override
  {
    const DWORD style = this->m_style ? this->m_style : 0x56000000;
    HWND hWnd = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, style,
                                 this->m_exStyle, 0U);
    if (hWnd && m_animated)
      ::SetTimer(hWnd, kAurCustomAnimationTimer, 50, nullptr);
    return hWnd;
  }

  // With a handler the base measurement is bypassed, so the needs-measure flag has to be cleared
  // here.
  void Measure() override
  {
    if (!MeasureEvent.HasHandlers()) {
      CAurWindow::Measure();
      return;
    }
    CMeasureEventArgs args(this);
    MeasureEvent.Raise(args);
    this->SetDesiredSize(args.size.cx, args.size.cy);
    this->SetFlag(kAurWindowNeedsMeasure, false);
  }

  BEGIN_MSG_MAP(CAurCustomBaseT)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

protected:
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // The test comes before BeginPaint, which would validate the update region and leave the next
    // handler in the chain nothing to paint.
    if (!PaintEvent.HasHandlers()) {
      bHandled = FALSE;
      return 0;
    }
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(this->m_hWnd, &ps);
    PaintEvent.Raise(CPaintEventArgs(this, dc));
    ::EndPaint(this->m_hWnd, &ps);
    return 0;
  }
  // With a paint handler, the nonzero result claims the background is erased although nothing was
  // drawn. The handler must therefore cover the whole area itself.
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    bHandled = PaintEvent.HasHandlers() ? TRUE : FALSE;
    return 1;
  }
  // UpdateWindow sends WM_PAINT at once, so each tick's repaint finishes within the timer message
  // instead of waiting for the queue to empty. Other timer ids go on to the base class.
  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (wParam != kAurCustomAnimationTimer) {
      bHandled = FALSE;
      return 0;
    }
    ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(this->m_hWnd);
    return 0;
  }
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (!PaintEvent.HasHandlers()) {
      bHandled = FALSE;
      return 0;
    }
    // The device context comes with the message and belongs to its sender, so there is no
    // BeginPaint or EndPaint around the event.
    PaintEvent.Raise(CPaintEventArgs(this, reinterpret_cast<HDC>(wParam)));
    return 0;
  }
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &)
  {
    // Default handling runs first, so size handlers see a window that has finished with the
    // message. It is called directly because the message stays marked as handled and does not
    // reach the base map.
    const LRESULT result = ::DefWindowProcW(this->m_hWnd, uMsg, wParam, lParam);
    if (SizeEvent.HasHandlers())
      SizeEvent.Raise(CSizeEventArgs(this));
    return result;
  }

private:
  bool m_animated = false;
};

class CAurCustom : public CAurCustomBaseT<CAurCustom>
{
};
