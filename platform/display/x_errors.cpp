#include "x_errors.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <mutex>
#include <vector>

namespace aur::platform::display {

namespace {

// Never destroyed: the handlers may run while the process exits, and a display whose
// connection broke is kept here for good.
struct OurDisplays
{
  std::mutex lock;
  std::vector<Display *> displays;
};

OurDisplays &Ours()
{
  static OurDisplays *ours = new OurDisplays;
  return *ours;
}

XErrorHandler g_previousErrorHandler = nullptr;
XIOErrorHandler g_previousIOErrorHandler = nullptr;

bool IsOurs(Display *display)
{
  OurDisplays &ours = Ours();
  std::lock_guard<std::mutex> guard(ours.lock);
  return std::find(ours.displays.begin(), ours.displays.end(), display) != ours.displays.end();
}

int OnXError(Display *display, XErrorEvent *error)
{
  if (IsOurs(display) || !g_previousErrorHandler)
    return 0;
  return g_previousErrorHandler(display, error);
}

int OnXIOError(Display *display)
{
  // The presenter reports the loss itself; the exit handler keeps the process alive.
  if (IsOurs(display) || !g_previousIOErrorHandler)
    return 0;
  return g_previousIOErrorHandler(display);
}

} // namespace

void AddOurs(Display *display)
{
  OurDisplays &ours = Ours();
  std::lock_guard<std::mutex> guard(ours.lock);
  ours.displays.push_back(display);
}

void RemoveOurs(Display *display)
{
  OurDisplays &ours = Ours();
  std::lock_guard<std::mutex> guard(ours.lock);
  ours.displays.erase(std::remove(ours.displays.begin(), ours.displays.end(), display), ours.displays.end());
}

void InstallErrorHandlers()
{
  static std::once_flag once;
  std::call_once(once, [] {
    g_previousErrorHandler = XSetErrorHandler(OnXError);
    g_previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
  });
}

} // namespace aur::platform::display
