// The screen device context for one scope: the desktop's window DC, released at the end. The
// font and drawing helpers measure against it.
#pragma once

#include <windows.h>

namespace aur {

class CScreenDC
{
public:
  CScreenDC();
  CScreenDC(const CScreenDC &) = delete;
  CScreenDC &operator=(const CScreenDC &) = delete;
  ~CScreenDC();

  // Null when no screen DC could be had.
  HDC Get() const { return m_dc; }
  operator HDC() const { return m_dc; }

private:
  HDC m_dc = nullptr;
};

// LOGPIXELSY of the screen DC; 0 when there is none.
int ScreenLogPixelsY();

} // namespace aur
