// The task thread's contract: order, removal, stop and pause, and the pause's ordering under
// many threads at once (also run under ThreadSanitizer).
#include "tasks/task_thread.h"

#include "windows.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using aur::cdf::CPauseResumer;
using aur::cdf::CPauseTask;
using aur::cdf::CTask;
using aur::cdf::CTaskThread;
using aur::cdf::ITask;

class CGroupTask : public ITask
{
public:
  CGroupTask(int id, std::function<void()> body) : m_id(id), m_body(std::move(body)) {}
  int GetId() const override { return m_id; }
  void Execute() override { m_body(); }

private:
  int m_id;
  std::function<void()> m_body;
};

// A task that runs until cancelled, counting its cancels.
class CBlockingTask : public ITask
{
public:
  explicit CBlockingTask(std::atomic<int> &cancelCount) : cancels(cancelCount) {}
  int GetId() const override { return 7; }
  void Execute() override
  {
    started.set_value();
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Cancel() override
  {
    ++cancels;
    stop = true;
  }
  std::promise<void> started;
  std::atomic<bool> stop{false};
  std::atomic<int> &cancels;
};

struct Order
{
  std::mutex lock;
  std::vector<int> seen;
  void Add(int value)
  {
    std::lock_guard guard(lock);
    seen.push_back(value);
  }
  std::vector<int> Get()
  {
    std::lock_guard guard(lock);
    return seen;
  }
};

TEST(TaskThread, PausingTheIdleThreadAndQueueingBehindThePause)
{
  CTaskThread thread("Task Thread");
  Order order;
  CPauseTask *pause = thread.Pause();
  ASSERT_NE(nullptr, pause);
  // Queued while parked: runs right after Resume.
  thread.Queue(std::make_unique<CTask>([&] { order.Add(1); }));
  EXPECT_TRUE(order.Get().empty());
  pause->Resume();
  CPauseTask *again = thread.Pause();
  ASSERT_NE(nullptr, again);
  EXPECT_EQ((std::vector<int>{1}), order.Get());
  CPauseResumer resume(again);
}

TEST(TaskThread, PauseWaitsForWhatWasQueuedBefore)
{
  CTaskThread thread("Task Thread");
  Order order;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  thread.Queue(std::make_unique<CTask>([&, gate] {
    gate.wait();
    order.Add(1);
  }));
  thread.Queue(std::make_unique<CTask>([&] { order.Add(2); }));
  auto paused = std::async(std::launch::async, [&] { return thread.Pause(); });
  EXPECT_EQ(std::future_status::timeout, paused.wait_for(std::chrono::milliseconds(50)));
  release.set_value();
  CPauseTask *pause = paused.get();
  EXPECT_EQ((std::vector<int>{1, 2}), order.Get());
  pause->Resume();
}

TEST(TaskThread, RemovalKeepsTheRunningTaskAndTheUngrouped)
{
  CTaskThread thread("Task Thread");
  Order order;
  CPauseTask *pause = thread.Pause();
  ASSERT_NE(nullptr, pause);
  thread.Queue(std::make_unique<CGroupTask>(3, [&] { order.Add(3); }));
  thread.Queue(std::make_unique<CTask>([&] { order.Add(0); }));
  thread.Queue(std::make_unique<CGroupTask>(4, [&] { order.Add(4); }));
  auto queuedPause = std::make_unique<CPauseTask>();
  CPauseTask *second = queuedPause.get();
  thread.Queue(std::move(queuedPause));
  thread.Queue(std::make_unique<CGroupTask>(3, [&] { order.Add(33); }));
  EXPECT_EQ(2u, thread.RemoveWithId(3));
  EXPECT_EQ(1u, thread.RemoveGrouped());
  EXPECT_EQ(2u, thread.QueuedCount());
  // The running pause task is never removed.
  EXPECT_TRUE(thread.IsRunning());
  second->Resume();
  pause->Resume();
  CPauseTask *last = thread.Pause();
  CPauseResumer resume(last);
  EXPECT_EQ((std::vector<int>{0}), order.Get());
  EXPECT_FALSE(thread.Queue(nullptr));
}

TEST(TaskThread, StopCancelsTheRunningTaskOnceAndDropsTheQueue)
{
  auto thread = std::make_unique<CTaskThread>("Task Thread");
  std::atomic<int> cancels{0};
  auto blocking = std::make_unique<CBlockingTask>(cancels);
  std::future<void> started = blocking->started.get_future();
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
  struct CCounted : ITask
  {
    CCounted(std::atomic<int> &r, std::atomic<int> &d) : ran(r), destroyed(d) {}
    ~CCounted() override { ++destroyed; }
    int GetId() const override { return 0; }
    void Execute() override { ++ran; }
    std::atomic<int> &ran;
    std::atomic<int> &destroyed;
  };
  ASSERT_TRUE(thread->Queue(std::move(blocking)));
  started.wait();
  thread->Queue(std::make_unique<CCounted>(ran, destroyed));
  thread->Queue(std::make_unique<CCounted>(ran, destroyed));
  // A pause task dropped unrun releases its waiter with the broken promise.
  auto dropped = std::make_unique<CPauseTask>();
  auto waiter = std::async(std::launch::async, [reached = dropped->TakeReachedSignal()]() mutable {
    try {
      reached.get();
      return false;
    } catch (const std::future_error &error) {
      return error.code() == std::future_errc::broken_promise;
    }
  });
  thread->Queue(std::move(dropped));
  EXPECT_EQ(0, cancels.load());
  thread->Stop();
  EXPECT_EQ(1, cancels.load());
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(0, ran.load());
  EXPECT_EQ(2, destroyed.load());
  EXPECT_FALSE(thread->Queue(std::make_unique<CTask>([] {})));
  EXPECT_EQ(nullptr, thread->Pause());
  thread.reset();
}

TEST(PauseTask, SecondUsesFailWithTheFutureErrors)
{
  CPauseTask pause;
  pause.Resume();
  // Resumed before it ran: it returns from its wait at once.
  pause.Execute();
  pause.WaitReached();
  EXPECT_THROW(pause.WaitReached(), std::future_error);
  EXPECT_THROW(pause.Resume(), std::future_error);
}

TEST(TaskThread, StopAfterResumingAParkedThreadReturns)
{
  CTaskThread thread("Task Thread");
  CPauseTask *pause = thread.Pause();
  ASSERT_NE(nullptr, pause);
  pause->Resume();
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
}

// Several threads queue numbered tasks while another pauses and resumes in a loop: when a
// pause is reached every task queued before it has run, and nothing queued behind it starts
// before Resume.
TEST(TaskThread, PauseOrderingUnderLoad)
{
  CTaskThread thread("Task Thread");
  std::atomic<int> done{0};
  std::atomic<bool> parked{false};
  std::atomic<int> startedWhileParked{0};
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i)
        thread.Queue(std::make_unique<CTask>([&] {
          if (parked)
            ++startedWhileParked;
          // A little work, so that the pauser gets many pauses in between.
          std::this_thread::sleep_for(std::chrono::microseconds(20));
          ++done;
        }));
    });
  int pauses = 0;
  int unfinishedAtPause = 0;
  while (done.load() < kProducers * kPerProducer && pauses < 2000) {
    // Everything queued before this point must have run when the pause is reached.
    const size_t queuedBefore = thread.QueuedCount();
    const int doneBefore = done.load();
    CPauseTask *pause = thread.Pause();
    ASSERT_NE(nullptr, pause);
    parked = true;
    if (done.load() < doneBefore + static_cast<int>(queuedBefore))
      ++unfinishedAtPause;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    parked = false;
    pause->Resume();
    ++pauses;
  }
  for (std::thread &producer : producers)
    producer.join();
  CPauseTask *last = thread.Pause();
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(kProducers * kPerProducer, done.load());
  last->Resume();
  EXPECT_EQ(0, unfinishedAtPause);
  EXPECT_EQ(0, startedWhileParked.load());
  EXPECT_GT(pauses, 0);
}

} // namespace

namespace {

LRESULT CALLBACK AnswerWithSeven(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_APP)
    return 7;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A running task that sends to the thread calling Stop gets its answer: Stop handles sent
// messages while it waits, so neither thread waits for the other.
TEST(TaskThread, StopServesWhatTheRunningTaskSends)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = AnswerWithSeven;
  wc.lpszClassName = L"TaskThreadStopTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  std::promise<void> started;
  std::atomic<LRESULT> answer{0};
  std::atomic<DWORD_PTR> result{0};
  CTaskThread thread("Stop test");
  thread.Queue(std::make_unique<CGroupTask>(1, [&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DWORD_PTR reply = 0;
    // Bounded, so a Stop that does not serve fails the test instead of hanging it.
    answer = SendMessageTimeoutW(window, WM_APP, 0, 0, SMTO_NORMAL, 5000, &reply);
    result = reply;
  }));
  started.get_future().wait();
  thread.Stop();
  EXPECT_NE(answer.load(), 0) << "the send timed out: Stop blocked the thread the task sends to";
  EXPECT_EQ(result.load(), 7u);
  DestroyWindow(window);
}

} // namespace
