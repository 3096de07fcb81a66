// Closures that other threads hand to a window's thread: posted with WM_APP+50, run and freed
// there in posting order. A closure is registered while its message is on the way, so that a
// message whose window went away, or a WM_APP+50 that did not come from PostAsyncLambda, never
// runs anything, and closures that can no longer run are freed rather than lost.
#pragma once

#include <functional>
#include <windows.h>

#define WM_AUR_ASYNC_EXECUTE (WM_APP + 50)

class IAurAsyncExecute
{
public:
  virtual void Destroy() = 0;
  virtual void Execute() = 0;

protected:
  ~IAurAsyncExecute() = default;
};

class CAurAsyncLambda : public IAurAsyncExecute
{
public:
  explicit CAurAsyncLambda(std::function<void()> function) : m_function(std::move(function)) {}
  CAurAsyncLambda(const CAurAsyncLambda &) = delete;
  CAurAsyncLambda &operator=(const CAurAsyncLambda &) = delete;

  void Destroy() override { delete this; }
  // An empty function throws std::bad_function_call.
  void Execute() override { m_function(); }
  virtual ~CAurAsyncLambda() = default;

private:
  std::function<void()> m_function;
};

namespace aur {

// Callable from any thread. False when the closure could not be posted; it is freed then and
// never runs.
bool PostAsyncLambda(HWND window, std::function<void()> function);

// The WM_APP+50 handler of a window: runs and frees the closure in lParam when it is one that
// PostAsyncLambda posted to this window. An exception thrown by the closure ends there.
void ExecuteAsyncMessage(HWND window, LPARAM lParam);

// Frees every closure still on the way to the window and refuses later ones; called as it is
// destroyed.
void DiscardAsyncClosures(HWND window);

// How many closures are on the way to the window (to all windows for null).
size_t PendingAsyncClosures(HWND window);

} // namespace aur
