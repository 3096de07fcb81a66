// Layered windows: the opacity and colour key that the display applies to a whole window.
#include "presenter.h"
#include "user_lock.h"
#include "window_record.h"

#include <map>

namespace {

using namespace aur::platform::user;

struct Layering
{
  COLORREF key{0};
  BYTE alpha{255};
  DWORD flags{0};
};

// Guarded by UserLock(); entries of destroyed windows are never looked at again, as handles
// are not reused soon.
std::map<HWND, Layering> &LayeringTable()
{
  static auto *table = new std::map<HWND, Layering>;
  return *table;
}

} // namespace

extern "C" {

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags)
{
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hwnd);
    if (!window)
      return FALSE;
    if (!(window->exStyle & WS_EX_LAYERED) || (dwFlags & ~(LWA_COLORKEY | LWA_ALPHA))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    LayeringTable()[hwnd] = Layering{crKey, bAlpha, dwFlags};
  }
  if (dwFlags & LWA_ALPHA)
    NotifyPresenter([&](IPresenter &presenter) { presenter.WindowLayered(hwnd, bAlpha); });
  return TRUE;
}

BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF *pcrKey, BYTE *pbAlpha, DWORD *pdwFlags)
{
  UserGuard guard(UserLock());
  WindowRecord *window = CheckWindowLocked(hwnd);
  if (!window)
    return FALSE;
  auto it = LayeringTable().find(hwnd);
  if (!(window->exStyle & WS_EX_LAYERED) || it == LayeringTable().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcrKey)
    *pcrKey = it->second.key;
  if (pbAlpha)
    *pbAlpha = it->second.alpha;
  if (pdwFlags)
    *pdwFlags = it->second.flags;
  return TRUE;
}

} // extern "C"
