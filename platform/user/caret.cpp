// CreateCaret and its family. The caret blinks on a timer of its window whose callback the
// message loop runs without the window procedure seeing it.
#include "caret.h"

#include "platform/kernel/thread_object.h"
#include "presenter.h"
#include "user_lock.h"
#include "window_record.h"

#include <map>
#include <mutex>
#include <optional>

namespace aur::platform::user {

namespace {

// Far above the ids programs give their timers.
constexpr UINT_PTR kBlinkTimer = static_cast<UINT_PTR>(-0x4341);
constexpr UINT kDefaultBlinkTime = 530;

struct Caret
{
  HWND hwnd{nullptr};
  POINT position{};
  int width{1};
  int height{1};
  bool grey{false};
  int hideCount{1}; // created hidden
  bool phaseOn{true};
};

std::mutex &CaretLock()
{
  static std::mutex lock;
  return lock;
}

// Guarded by CaretLock(); never held while taking the window system's lock.
std::map<DWORD, Caret> &Carets()
{
  static std::map<DWORD, Caret> carets;
  return carets;
}

std::atomic<UINT> g_blinkTime{kDefaultBlinkTime};

std::optional<Caret> CaretOfThread(DWORD threadId)
{
  std::lock_guard<std::mutex> guard(CaretLock());
  auto it = Carets().find(threadId);
  if (it == Carets().end())
    return std::nullopt;
  return it->second;
}

// The caret's rectangle in its top-level window's coordinates, clipped to the client areas
// of the caret window and its ancestors; empty when the window is not visible.
bool CaretAreaLocked(const Caret &caret, HWND &top, RECT &area)
{
  WindowRecord *window = FindWindowLocked(caret.hwnd);
  if (!window || !IsVisibleLocked(*window))
    return false;
  WindowRecord *root = RootLocked(window);
  if (!root)
    return false;
  const RECT client = ScreenClientRectLocked(*window);
  RECT shape{client.left + caret.position.x, client.top + caret.position.y,
             client.left + caret.position.x + caret.width, client.top + caret.position.y + caret.height};
  for (WindowRecord *w = window; w && !w->isDesktop; w = w->parent) {
    const RECT clip = ScreenClientRectLocked(*w);
    if (!IntersectRect(&shape, &shape, &clip))
      return false;
    if (w == root)
      break;
  }
  const RECT rootRect = ScreenRectLocked(*root);
  OffsetRect(&shape, -rootRect.left, -rootRect.top);
  top = root->handle;
  area = shape;
  return true;
}

// Tells the display that the caret's place must be shown again.
void Repaint(const Caret &caret)
{
  HWND top = nullptr;
  RECT area{};
  {
    UserGuard guard(UserLock());
    if (!CaretAreaLocked(caret, top, area))
      return;
  }
  NotifyPresenter([&](IPresenter &presenter) { presenter.WindowPainted(top, area); });
}

void CALLBACK Blink(HWND hwnd, UINT, UINT_PTR, DWORD)
{
  std::optional<Caret> shown;
  {
    std::lock_guard<std::mutex> guard(CaretLock());
    auto it = Carets().find(CurrentThreadId());
    if (it == Carets().end() || it->second.hwnd != hwnd || it->second.hideCount > 0)
      return;
    it->second.phaseOn = !it->second.phaseOn;
    shown = it->second;
  }
  Repaint(*shown);
}

// Starts the blink over in its visible phase (after creation, a move or a show).
void RestartBlink(const Caret &caret)
{
  const UINT blink = g_blinkTime.load();
  if (caret.hideCount == 0 && blink != INFINITE)
    SetTimer(caret.hwnd, kBlinkTimer, blink, Blink);
  else
    KillTimer(caret.hwnd, kBlinkTimer);
}

// Changes the calling thread's caret when hwnd is null or owns it; false (ERROR_ACCESS_DENIED)
// otherwise. The caret's place before and after is shown again.
template <class Change> bool ChangeCaret(HWND hwnd, Change &&change)
{
  std::optional<Caret> before, after;
  {
    std::lock_guard<std::mutex> guard(CaretLock());
    auto it = Carets().find(CurrentThreadId());
    if (it == Carets().end() || (hwnd && it->second.hwnd != hwnd)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    before = it->second;
    if (!change(it->second))
      return false;
    it->second.phaseOn = true;
    after = it->second;
  }
  RestartBlink(*after);
  if (before->hideCount == 0)
    Repaint(*before);
  if (after->hideCount == 0)
    Repaint(*after);
  return true;
}

} // namespace

std::vector<CaretPicture> VisibleCaretsOf(HWND topLevel)
{
  std::vector<Caret> carets;
  {
    std::lock_guard<std::mutex> guard(CaretLock());
    for (const auto &[thread, caret] : Carets())
      if (caret.hideCount == 0 && caret.phaseOn)
        carets.push_back(caret);
  }
  std::vector<CaretPicture> pictures;
  UserGuard guard(UserLock());
  for (const Caret &caret : carets) {
    HWND top = nullptr;
    RECT area{};
    if (CaretAreaLocked(caret, top, area) && top == topLevel)
      pictures.push_back({area, caret.grey});
  }
  return pictures;
}

void ForgetCaretOfWindowLocked(HWND hwnd)
{
  std::lock_guard<std::mutex> guard(CaretLock());
  std::erase_if(Carets(), [&](const auto &entry) { return entry.second.hwnd == hwnd; });
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight)
{
  Caret caret;
  {
    UserGuard guard(UserLock());
    WindowRecord *window = CheckWindowLocked(hWnd);
    if (!window)
      return FALSE;
    if (window->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  caret.hwnd = hWnd;
  // A bitmap caret takes the bitmap's place only as a solid block of the given size.
  caret.grey = hBitmap == reinterpret_cast<HBITMAP>(1);
  caret.width = nWidth > 0 ? nWidth : GetSystemMetrics(SM_CXBORDER);
  caret.height = nHeight > 0 ? nHeight : GetSystemMetrics(SM_CYBORDER);
  std::optional<Caret> previous;
  {
    std::lock_guard<std::mutex> guard(CaretLock());
    auto it = Carets().find(CurrentThreadId());
    if (it != Carets().end()) {
      previous = it->second;
      it->second = caret;
    } else {
      Carets().emplace(CurrentThreadId(), caret);
    }
  }
  if (previous) {
    KillTimer(previous->hwnd, kBlinkTimer);
    if (previous->hideCount == 0)
      Repaint(*previous);
  }
  return TRUE;
}

BOOL WINAPI DestroyCaret(void)
{
  std::optional<Caret> gone;
  {
    std::lock_guard<std::mutex> guard(CaretLock());
    auto it = Carets().find(CurrentThreadId());
    if (it == Carets().end()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    gone = it->second;
    Carets().erase(it);
  }
  KillTimer(gone->hwnd, kBlinkTimer);
  if (gone->hideCount == 0)
    Repaint(*gone);
  return TRUE;
}

BOOL WINAPI ShowCaret(HWND hWnd)
{
  return ChangeCaret(hWnd, [](Caret &caret) {
    if (caret.hideCount > 0)
      --caret.hideCount;
    return true;
  });
}

BOOL WINAPI HideCaret(HWND hWnd)
{
  return ChangeCaret(hWnd, [](Caret &caret) {
    ++caret.hideCount;
    return true;
  });
}

BOOL WINAPI SetCaretPos(int X, int Y)
{
  return ChangeCaret(nullptr, [&](Caret &caret) {
    caret.position = {X, Y};
    return true;
  });
}

BOOL WINAPI GetCaretPos(LPPOINT lpPoint)
{
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<Caret> caret = CaretOfThread(CurrentThreadId());
  if (!caret) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *lpPoint = caret->position;
  return TRUE;
}

UINT WINAPI GetCaretBlinkTime(void)
{
  return g_blinkTime.load();
}

BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds)
{
  if (uMSeconds == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_blinkTime = uMSeconds;
  if (std::optional<Caret> caret = CaretOfThread(CurrentThreadId()))
    RestartBlink(*caret);
  return TRUE;
}

} // extern "C"
