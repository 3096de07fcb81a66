// A window class whose procedure records the messages it gets, for the window-system tests.
#pragma once

#include "windows.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace aur::test {

// One message as the procedure received it. The parameters are kept as raw values, so a pointer in
// lParam may be stale once the message has been handled.
struct Recorded
{
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// The log is one object for the whole process, with a lock because windows of several threads can
// report to it.
class CMessageLog
{
public:
  static CMessageLog &Instance()
  {
    static CMessageLog log;
    return log;
  }

  void Add(const Recorded &r)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(r);
  }
  void Clear()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
  }
  // Returns a copy, so that Messages and Sequence can walk the entries without holding the lock.
  std::vector<Recorded> Entries() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
  }
  // The messages of one window (all windows for null) among the given ones, in order.
  std::vector<UINT> Messages(HWND hwnd, std::initializer_list<UINT> wanted) const
  {
    std::vector<UINT> out;
    for (const Recorded &r : Entries())
      if ((!hwnd || r.hwnd == hwnd) && std::find(wanted.begin(), wanted.end(), r.message) != wanted.end())
        out.push_back(r.message);
    return out;
  }
  std::vector<std::pair<HWND, UINT>> Sequence(std::initializer_list<UINT> wanted) const
  {
    std::vector<std::pair<HWND, UINT>> out;
    for (const Recorded &r : Entries())
      if (std::find(wanted.begin(), wanted.end(), r.message) != wanted.end())
        out.emplace_back(r.hwnd, r.message);
    return out;
  }

private:
  mutable std::mutex m_lock;
  std::vector<Recorded> m_entries;
};

// Messages a test may hook into on the recording class.
using MessageHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT &)>;

// Returned by reference so that a test can assign its own hook. An empty hook is skipped.
inline MessageHook &RecorderHook()
{
  static MessageHook hook;
  return hook;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Recorded before the hook runs, so a message that the hook answers itself is still in the log.
  CMessageLog::Instance().Add(Recorded{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  LRESULT result = 0;
  // A hook that returns true replaces the default handling with its result; false lets
  // DefWindowProcW answer.
  if (RecorderHook() && RecorderHook()(hwnd, message, wParam, lParam, result))
    return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline const wchar_t *RecorderClass()
{
  // The static initialiser registers the class on the first call only.
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = L"AurTestRecorder";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  return L"AurTestRecorder";
}

inline HWND CreateRecorder(DWORD style, HWND parent = nullptr, RECT r = RECT{100, 100, 400, 300}, int id = 0,
                           DWORD exStyle = 0, const wchar_t *text = L"")
{
  // The rectangle's edges become a size: the default 100, 100, 400, 300 gives a window of 300 by
  // 200. For a child window the menu argument carries its id.
  return CreateWindowExW(exStyle, RecorderClass(), text, style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                         nullptr);
}

// Destroys what is left of the thread's windows and clears the log between tests.
inline void CleanWindows()
{
  // Handles are collected first, because destroying windows during the enumeration would change
  // what is being walked.
  std::vector<HWND> tops;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lParam) {
        reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops));
  for (HWND hwnd : tops)
    DestroyWindow(hwnd);
  for (HWND hidden = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); hidden;) {
    // The next window is found before this one is destroyed, as the search needs a live window to
    // continue from.
    HWND next = FindWindowExW(HWND_MESSAGE, hidden, nullptr, nullptr);
    DWORD thread = GetWindowThreadProcessId(hidden, nullptr);
    if (thread == GetCurrentThreadId())
      DestroyWindow(hidden);
    hidden = next;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // The hook stays in force while the windows are destroyed; the log is cleared last to drop the
  // messages this caused.
  RecorderHook() = nullptr;
  CMessageLog::Instance().Clear();
}

} // namespace aur::test
