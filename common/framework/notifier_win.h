// The process-wide hidden window through which queued work reaches one thread: deliveries of
// queued notifications, posted calls and one-shot timers. It belongs to the thread that first
// needs it, and runs its work only while that thread dispatches messages.
//
// Messages: WM_APP (0x8000) with the notifier in lParam delivers its notifications;
// WM_APP+1 with a posted call in lParam runs it; WM_TIMER fires a timer once.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <windows.h>

class CNotifier;

class CNotifierWin
{
public:
  // What selects calls and timers for CancelCalls and KillTimers.
  class IMatcher
  {
  public:
    // The key that the callables of this system compare with their own.
    virtual const void *Key() const = 0;
    virtual ~IMatcher() = default;
  };

  // Work for the window's thread; the window owns it and destroys it after running it.
  class ICall
  {
  public:
    virtual void Run() = 0;
    virtual bool Matches(const IMatcher &matcher) const = 0;
    // Kept for its place in the interface; the window never calls it.
    virtual void Reserved() {}
    virtual ~ICall() = default;
  };

  static CNotifierWin &Instance();
  // The instance if something made it already, else null; makes nothing.
  static CNotifierWin *InstanceIfCreated();

  ~CNotifierWin();
  CNotifierWin(const CNotifierWin &) = delete;
  CNotifierWin &operator=(const CNotifierWin &) = delete;

  HWND GetHwnd() const { return m_hwnd; }

  // Queues a delivery for the notifier and posts WM_APP; nothing without a window.
  void PostNotifier(CNotifier *notifier);
  // Removes every queued delivery of the notifier.
  void ForgetNotifier(CNotifier *notifier);
  // Takes the call over and posts WM_APP+1 for it; false (the call destroyed, not run) when it
  // could not be posted.
  bool PostCall(ICall *call);
  // Destroys the posted calls that match, and the matcher; returns how many.
  int CancelCalls(IMatcher *matcher);
  // Sets a one-shot timer (id 0: the smallest free id from 1) that runs the call, which may be
  // null; an id in use gives up the call it held. Returns the id, 0 when it could not be set.
  UINT_PTR SetTimer(UINT_PTR id, UINT period, ICall *call);
  void KillTimer(UINT_PTR id);
  // Stops and destroys the timers whose calls match, and the matcher; returns how many.
  int KillTimers(IMatcher *matcher);

private:
  CNotifierWin();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnDeliver(LPARAM lParam);
  void OnCall(LPARAM lParam);
  void OnTimer(WPARAM id);

  HWND m_hwnd{nullptr};
  CRITICAL_SECTION m_lock{};
  std::deque<CNotifier *> m_notifiers;
  std::set<ICall *> m_calls;
  std::map<UINT_PTR, ICall *> m_timers;
};

CNotifierWin &GetNotifierWin();

namespace aur::notifier {

// A call that runs a function; key says which matchers select it.
CNotifierWin::ICall *MakeCall(std::function<void()> function, const void *key = nullptr);
// A matcher selecting the calls made with that key.
CNotifierWin::IMatcher *MakeMatcher(const void *key);

} // namespace aur::notifier
