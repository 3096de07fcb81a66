#include "ui/core/async_lambda.h"

#include "framework/app_context.h"
#include "framework/log_mgr.h"

#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace aur {

namespace {

struct PendingClosures
{
  std::mutex mutex;
  std::unordered_map<IAurAsyncExecute *, HWND> targets;
  // Windows whose closures were discarded but which are not freed yet (their WM_NCDESTROY is
  // still running): a message posted to them now would be dropped with the window.
  std::unordered_set<HWND> closing;
};

PendingClosures &Pending()
{
  static PendingClosures *pending = new PendingClosures;
  return *pending;
}

} // namespace

bool PostAsyncLambda(HWND window, std::function<void()> function)
{
  auto *closure = new CAurAsyncLambda(std::move(function));
  PendingClosures &pending = Pending();
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    if (pending.closing.count(window)) {
      closure->Destroy();
      return false;
    }
    pending.targets.emplace(closure, window);
  }
  if (window && PostMessageW(window, WM_AUR_ASYNC_EXECUTE, 0, reinterpret_cast<LPARAM>(closure)))
    return true;
  bool owned = false;
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    owned = pending.targets.erase(closure) != 0;
  }
  // The window may have been destroyed in between and freed it already.
  if (owned)
    closure->Destroy();
  return false;
}

void ExecuteAsyncMessage(HWND window, LPARAM lParam)
{
  auto *closure = reinterpret_cast<IAurAsyncExecute *>(lParam);
  if (!closure)
    return;
  PendingClosures &pending = Pending();
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    auto it = pending.targets.find(closure);
    if (it == pending.targets.end() || it->second != window)
      return;
    pending.targets.erase(it);
  }
  // A closure's failure is its own: it must not unwind through the window procedure. No one
  // is left to hear about it but the log.
  const char *failure = nullptr;
  std::string what;
  try {
    closure->Execute();
  } catch (const std::exception &e) {
    what = e.what();
    failure = what.c_str();
  } catch (...) {
    failure = "unknown exception";
  }
  if (failure) {
    if (ILogMgr *log = GetAppContext()->GetLogMgr())
      log->LogA(0, cstring(std::string("A closure posted to a window failed: ") + failure));
  }
  closure->Destroy();
}

void DiscardAsyncClosures(HWND window)
{
  if (!window)
    return;
  std::vector<IAurAsyncExecute *> discarded;
  PendingClosures &pending = Pending();
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    // Windows closed earlier are freed by now; posts to their handles fail by themselves.
    for (auto it = pending.closing.begin(); it != pending.closing.end();)
      it = IsWindow(*it) ? std::next(it) : pending.closing.erase(it);
    pending.closing.insert(window);
    for (auto it = pending.targets.begin(); it != pending.targets.end();) {
      if (it->second == window) {
        discarded.push_back(it->first);
        it = pending.targets.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IAurAsyncExecute *closure : discarded)
    closure->Destroy();
}

size_t PendingAsyncClosures(HWND window)
{
  PendingClosures &pending = Pending();
  std::lock_guard<std::mutex> lock(pending.mutex);
  if (!window)
    return pending.targets.size();
  size_t count = 0;
  for (const auto &[closure, target] : pending.targets)
    count += target == window ? 1 : 0;
  return count;
}

} // namespace aur
