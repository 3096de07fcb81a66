#include "screen.h"

#include "user_lock.h"
#include "window_record.h"

#include <stdio.h>
#include <stdlib.h>

namespace aur::platform::user {

namespace {

ScreenLayout FromEnvironment()
{
  ScreenLayout layout;
  if (const char *size = getenv("AUR_SCREEN_SIZE")) {
    int width = 0;
    int height = 0;
    char extra = 0;
    if (sscanf(size, "%dx%d%c", &width, &height, &extra) == 2 && width > 0 && height > 0 && width <= 32767 &&
        height <= 32767) {
      layout.screen = RECT{0, 0, width, height};
      layout.work = layout.screen;
    }
  }
  return layout;
}

ScreenLayout &Layout()
{
  static ScreenLayout *layout = new ScreenLayout(FromEnvironment());
  return *layout;
}

} // namespace

ScreenLayout GetScreenLayout()
{
  UserGuard guard(UserLock());
  return Layout();
}

void SetScreenLayout(const ScreenLayout &layout)
{
  UserGuard guard(UserLock());
  ScreenLayout &current = Layout();
  current.screen = layout.screen;
  RECT work;
  if (!IntersectRect(&work, &layout.work, &layout.screen))
    work = layout.screen;
  current.work = work;
  WindowRecord &desktop = DesktopLocked();
  desktop.rect = desktop.client = desktop.normalRect = current.screen;
}

} // namespace aur::platform::user
