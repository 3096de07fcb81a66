/*
 * Replaces the layout of the virtual screen, either until the next change or for the life of a
 * scope object that saves the current one.
 */
#include "screen_setup.h"

#include "platform/user/screen.h"

namespace aur::testing {

using aur::platform::user::GetScreenLayout;
using aur::platform::user::ScreenLayout;
using aur::platform::user::SetScreenLayout;

void SetScreen(int width, int height)
{
  SetScreen(width, height, RECT{0, 0, width, height});
}

void SetScreen(int width, int height, const RECT &workArea)
{
  ScreenLayout layout;
  layout.screen = RECT{0, 0, width, height};
  layout.work = workArea;
  SetScreenLayout(layout);
}

CScreenScope::CScreenScope(int width, int height) : CScreenScope(width, height, RECT{0, 0, width, height}) {}

CScreenScope::CScreenScope(int width, int height, const RECT &workArea)
{
  // Read before SetScreen runs, or the destructor would bring back the test's own size. Nested
  // scopes unwind correctly when destroyed in reverse order.
  const ScreenLayout current = GetScreenLayout();
  m_screen = current.screen;
  m_work = current.work;
  SetScreen(width, height, workArea);
}

CScreenScope::~CScreenScope()
{
  ScreenLayout layout;
  layout.screen = m_screen;
  layout.work = m_work;
  SetScreenLayout(layout);
}

} // namespace aur::testing
