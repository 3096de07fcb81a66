// The cursor shape the program asked for; the display shows it over the program's windows.
#include "presenter.h"

#include <atomic>

namespace {

std::atomic<HCURSOR> g_cursor{nullptr};

} // namespace

extern "C" {

HCURSOR WINAPI SetCursor(HCURSOR hCursor)
{
  HCURSOR previous = g_cursor.exchange(hCursor);
  if (previous != hCursor)
    aur::platform::user::NotifyPresenter(
        [&](aur::platform::user::IPresenter &presenter) { presenter.CursorChanged(hCursor); });
  return previous;
}

HCURSOR WINAPI GetCursor(void)
{
  return g_cursor.load();
}

} // extern "C"
