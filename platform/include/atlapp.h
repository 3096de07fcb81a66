// The application layer of the window templates: the WTL namespace and the initialisation of
// the common controls that a program does once at start.
#pragma once

#include "atlbase.h"
#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

inline BOOL AtlInitCommonControls(DWORD dwFlags)
{
  INITCOMMONCONTROLSEX iccx{sizeof(INITCOMMONCONTROLSEX), dwFlags};
  return ::InitCommonControlsEx(&iccx);
}

} // namespace WTL

#ifndef _WTL_NO_AUTOMATIC_NAMESPACE
using namespace WTL;
#endif
