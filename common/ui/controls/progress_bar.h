// The progress control in the toolkit's layouts; range, position and step are the native
// control's, used through its window.
#pragma once

#include "ui/core/window_impl.h"

#include <atlctrls_bars.h>

class CAurProgressBar : public CAurWindowImpl<CAurProgressBar, WTL::CProgressBarCtrlT<CAurWindow>>
{
  typedef CAurWindowImpl<CAurProgressBar, WTL::CProgressBarCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurProgressBar", PROGRESS_CLASSW)

  CAurProgressBar();
  ~CAurProgressBar() override;

  HWND CreateNativeWindow(HWND parent) override;

  BEGIN_MSG_MAP(CAurProgressBar)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()
};
