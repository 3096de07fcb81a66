/*
 * Wraps the screen DC in a scope object and reads the vertical resolution through it.
 */
#include "framework/screen_dc.h"

namespace aur {

CScreenDC::CScreenDC() : m_dc(GetWindowDC(nullptr)) {}

CScreenDC::~CScreenDC()
{
  if (m_dc)
    ReleaseDC(nullptr, m_dc);
}

int ScreenLogPixelsY()
{
  CScreenDC screen;
  return screen.Get() ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
}

} // namespace aur
