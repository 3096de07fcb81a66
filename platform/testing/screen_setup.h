// The virtual screen for a test.
#pragma once

#include "windows.h"

namespace aur::testing {

// A screen of the given size whose work area is all of it, or the given work area.
void SetScreen(int width, int height);
void SetScreen(int width, int height, const RECT &workArea);

// Puts the screen back as it was when it goes.
class CScreenScope
{
public:
  CScreenScope(int width, int height);
  CScreenScope(int width, int height, const RECT &workArea);
  ~CScreenScope();
  CScreenScope(const CScreenScope &) = delete;
  CScreenScope &operator=(const CScreenScope &) = delete;

private:
  RECT m_screen{};
  RECT m_work{};
};

} // namespace aur::testing
