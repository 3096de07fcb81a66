// The cursor shape the program asked for; the display shows it over the program's windows.
#include "windows.h"

#include <atomic>

namespace {

std::atomic<HCURSOR> g_cursor{nullptr};

} // namespace

extern "C" {

HCURSOR WINAPI SetCursor(HCURSOR hCursor)
{
  return g_cursor.exchange(hCursor);
}

HCURSOR WINAPI GetCursor(void)
{
  return g_cursor.load();
}

} // extern "C"
