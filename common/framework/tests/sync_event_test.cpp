/*
 * Checks that an aur::CSyncEvent keeps the state it was last given: waiting does not reset it, a
 * timed wait reports it, and one set releases both blocked threads.
 */
#include "framework/sync_event.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

TEST(SyncEvent, WaitForReportsStateAndNeverClearsIt)
{
  aur::CSyncEvent set(true);
  EXPECT_TRUE(set.WaitFor(0ms));
  set.Wait();
  EXPECT_TRUE(set.state);

  aur::CSyncEvent unset(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(unset.WaitFor(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(SyncEvent, OneSetReleasesEveryWaiterAndFalseKeepsThemWaiting)
{
  aur::CSyncEvent event(false);
  std::atomic<int> released{0};
  std::thread a([&] {
    event.Wait();
    ++released;
  });
  std::thread b([&] {
    event.Wait();
    ++released;
  });
  event.Set(false);
  // The pause gives both waiters time to slip through wrongly before the count is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(released.load(), 0);
  event.Set(true);
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_TRUE(event.WaitFor(0ms));
}
