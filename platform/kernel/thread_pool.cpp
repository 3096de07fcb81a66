// The process's thread pool. Work items run on idle pool threads; when none is idle a new
// thread starts (up to a generous limit), so an item that runs for long holds up no other.
// Threads that stay idle for a while end.
#include "errhandlingapi.h"
#include "threadpoollegacyapiset.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kMostThreads = 512;
constexpr auto kIdleLifetime = std::chrono::seconds(30);

struct WorkItem
{
  LPTHREAD_START_ROUTINE function;
  PVOID context;
};

struct Pool
{
  std::mutex lock;
  std::condition_variable work;
  std::deque<WorkItem> items;
  size_t threads{0};
  size_t idle{0};
};

Pool &ThePool()
{
  // Never destroyed: pool threads may still be running while the process exits.
  static Pool *pool = new Pool;
  return *pool;
}

void PoolThread()
{
  Pool &pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.lock);
  for (;;) {
    ++pool.idle;
    bool gotWork = pool.work.wait_for(lock, kIdleLifetime, [&] { return !pool.items.empty(); });
    --pool.idle;
    if (!gotWork) {
      --pool.threads;
      return;
    }
    WorkItem item = pool.items.front();
    pool.items.pop_front();
    lock.unlock();
    item.function(item.context);
    lock.lock();
  }
}

} // namespace

extern "C" {

BOOL WINAPI QueueUserWorkItem(LPTHREAD_START_ROUTINE Function, PVOID Context, ULONG)
{
  if (!Function) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pool &pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  pool.items.push_back(WorkItem{Function, Context});
  // Items already queued are waiting for the idle threads too.
  if (pool.idle < pool.items.size() && pool.threads < kMostThreads) {
    try {
      std::thread(PoolThread).detach();
      ++pool.threads;
    } catch (const std::system_error &) {
      if (pool.threads == 0) {
        pool.items.pop_back();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
    }
  }
  pool.work.notify_one();
  return TRUE;
}

} // extern "C"
