// The track bar (slider) in the toolkit's layouts, with a text colour for its drawing and an
// event for each of its horizontal scroll notifications.
#pragma once

#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls_bars.h>

class CAurTrackBar : public CAurWindowImpl<CAurTrackBar, WTL::CTrackBarCtrlT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurTrackBar, WTL::CTrackBarCtrlT<CAurWindow>> BaseImpl;

public:
  static constexpr COLORREF kNoColour = 0xFFFFFFFF;

  DECLARE_WND_SUPERCLASS(L"AurTrackBar", TRACKBAR_CLASSW)

  CAurTrackBar();
  ~CAurTrackBar() override;

  HWND CreateNativeWindow(HWND parent) override;

  virtual void SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return m_textColour; }

  // value1: the WM_HSCROLL wParam (request code, and the thumb position for the thumb codes);
  // value2: its lParam, the track bar's window.
  aur::CEvent<CWin32Args> Scroll;

  BEGIN_MSG_MAP(CAurTrackBar)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnCtlColor)
  MESSAGE_HANDLER(OCM_HSCROLL, OnScroll)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL &bHandled);
  LRESULT OnScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    Scroll.Raise(CWin32Args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)));
    bHandled = FALSE;
    return 0;
  }

  COLORREF m_textColour = kNoColour;
};
