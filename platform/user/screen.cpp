#include "screen.h"

#include "presenter.h"
#include "user_lock.h"
#include "window_record.h"

#include <atomic>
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
  // Until the presenter has had its say, a size read here could be the default's rather than
  // the display's: a dialog centred before the first window exists would be placed for it.
  static std::atomic<bool> settled{false};
  if (!settled.load(std::memory_order_acquire)) {
    std::shared_ptr<IPresenter> presenter = GetPresenter();
    if (!presenter || presenter->SettleScreen())
      settled.store(true, std::memory_order_release);
  }
  UserGuard guard(UserLock());
  return Layout();
}

ScreenLayout ScreenLayoutLocked()
{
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
