/*
 * Keeps the process's hooks in one locked table and runs them on the thread whose event they see.
 * CallHooks copies the matching hooks into a frame, puts the frame on a thread-local stack and
 * calls the first procedure with the table unlocked. That procedure decides whether the rest run:
 * CallNextHookEx reads the top frame and calls the one after it. Table and frames share the hook
 * records, so a hook removed during a walk is skipped through its removed flag.
 */
#include "hooks.h"

#include "platform/kernel/thread_object.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace aur::platform::user {

namespace {

struct Hook
{
  HHOOK handle{nullptr};
  int type{0};
  HOOKPROC proc{nullptr};
  DWORD watchedThread{0}; // 0: every thread of the process
  DWORD installer{0};
  uint64_t order{0};
  bool removed{false};
};

struct HookTable
{
  std::mutex lock;
  std::vector<std::shared_ptr<Hook>> hooks;
  uintptr_t nextHandle{0x20004};
  uint64_t nextOrder{1};
};

HookTable &Table()
{
  // Allocated and not deleted, so the table stays usable while static objects are destroyed at
  // exit.
  static HookTable *table = new HookTable;
  return *table;
}

using Chain = std::vector<std::shared_ptr<Hook>>;

// The thread's own hooks, newest first, then the process-wide ones, newest first.
Chain ChainFor(int type, DWORD threadId)
{
  HookTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  Chain own;
  Chain global;
  for (const auto &hook : table.hooks) {
    if (hook->removed || hook->type != type)
      continue;
    // A hook that watches some other thread falls into neither list.
    if (hook->watchedThread == threadId)
      own.push_back(hook);
    else if (hook->watchedThread == 0)
      global.push_back(hook);
  }
  auto newestFirst = [](const auto &a, const auto &b) { return a->order > b->order; };
  std::sort(own.begin(), own.end(), newestFirst);
  std::sort(global.begin(), global.end(), newestFirst);
  // Own hooks of order 3 and 5 with process-wide ones of order 4 and 9 give the chain 5, 3, 9, 4.
  own.insert(own.end(), global.begin(), global.end());
  return own;
}

// The chain being walked on this thread, so that CallNextHookEx knows where it stands.
struct ChainFrame
{
  Chain chain;
  size_t position{0};
};
// A stack, because a hook procedure can cause an event that starts another chain on the same
// thread.
thread_local std::vector<ChainFrame *> t_frames;

// Calls one procedure, the first from start that is not removed; the loop only steps over removed
// ones. The position is put back afterwards, so a procedure at 0 that calls CallNextHookEx twice
// reaches 1 both times.
LRESULT CallFrom(ChainFrame &frame, size_t start, int code, WPARAM wParam, LPARAM lParam)
{
  for (size_t i = start; i < frame.chain.size(); ++i) {
    Hook &hook = *frame.chain[i];
    if (hook.removed)
      continue;
    const size_t saved = frame.position;
    frame.position = i;
    LRESULT result = hook.proc(code, wParam, lParam);
    frame.position = saved;
    return result;
  }
  return 0;
}

} // namespace

bool HasHooks(int type)
{
  HookTable &table = Table();
  const DWORD self = CurrentThreadId();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto &hook : table.hooks)
    if (!hook->removed && hook->type == type && (hook->watchedThread == 0 || hook->watchedThread == self))
      return true;
  return false;
}

LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam)
{
  ChainFrame frame;
  frame.chain = ChainFor(type, CurrentThreadId());
  if (frame.chain.empty())
    return 0;
  t_frames.push_back(&frame);
  // Pops the frame after the result is computed, also when a procedure throws; a frame left behind
  // would point into a dead stack.
  struct Pop
  {
    ~Pop() { t_frames.pop_back(); }
  } pop;
  return CallFrom(frame, 0, code, wParam, lParam);
}

void RemoveHooksOfThread(DWORD threadId)
{
  HookTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // A process-wide hook goes too when the thread that installed it ends. The flag is set before
  // erasing because running chains still hold the record.
  for (auto &hook : table.hooks)
    if (hook->watchedThread == threadId || hook->installer == threadId)
      hook->removed = true;
  std::erase_if(table.hooks, [](const auto &hook) { return hook->removed; });
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId)
{
  (void)hmod;
  if (idHook < WH_MIN || idHook > WH_MAX || idHook == 8) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!lpfn) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  auto hook = std::make_shared<Hook>();
  hook->type = idHook;
  hook->proc = lpfn;
  hook->watchedThread = dwThreadId;
  hook->installer = CurrentThreadId();
  HookTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  hook->handle = reinterpret_cast<HHOOK>(table.nextHandle);
  // Handles count upwards and are not taken from removed hooks, so an old handle does not name a
  // newer hook.
  table.nextHandle += 4;
  hook->order = table.nextOrder++;
  table.hooks.push_back(hook);
  return hook->handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk)
{
  HookTable &table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto it = table.hooks.begin(); it != table.hooks.end(); ++it) {
    if ((*it)->handle == hhk && !(*it)->removed) {
      // A chain being walked keeps the record and skips it from now on.
      (*it)->removed = true;
      table.hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
  // As on Windows, the handle is not needed: the chain being walked on this thread says
  // which procedure comes next.
  (void)hhk;
  // Called outside any hook procedure, there is no chain to continue.
  if (t_frames.empty())
    return 0;
  ChainFrame &frame = *t_frames.back();
  return CallFrom(frame, frame.position + 1, nCode, wParam, lParam);
}

} // extern "C"
