// Events, mutexes, semaphores and waits, across real threads.
#include "platform/kernel/kernel_object.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bound for anything that should happen "soon" on a loaded machine.
constexpr DWORD kSoon = 20000;
// Short enough to keep the suite quick, long enough that a wrongly satisfied wait shows.
constexpr DWORD kBrief = 100;

// Owns one HANDLE and closes it when it goes out of scope, so a test that ends early through an
// ASSERT leaks nothing. Null means "owns nothing", which covers failed creates and moved-from
// objects. There is no assignment; tests that fill arrays set value directly, which is right only
// while it is still null.
struct Handle
{
  HANDLE value{nullptr};
  Handle() = default;
  explicit Handle(HANDLE h) : value(h) {}
  // The source is set to null, so a handle moved when a vector grows is still closed exactly once.
  Handle(Handle &&other) noexcept : value(std::exchange(other.value, nullptr)) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle()
  {
    if (value)
      CloseHandle(value);
  }
  // The implicit conversion lets a Handle go straight into the API calls and into ASSERT_TRUE,
  // where null counts as false. Ownership stays here, so copies in raw arrays must not be closed.
  operator HANDLE() const { return value; }
};

// Named mutexes keep their lock files in a folder of this test process's own.
class NamedObjects : public ::testing::Test
{
protected:
  // Runs once before the first test of the suite, so XDG_RUNTIME_DIR already points to the private
  // folder when a test creates a named object.
  static void SetUpTestSuite()
  {
    char pattern[] = "/tmp/aur-sync-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    s_folder = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }
  static inline std::string s_folder;
};

// The process id and the tick count keep names apart between processes and runs. Two calls in the
// same tick differ only by their stem, so names used together need different stems.
std::wstring UniqueName(const wchar_t *stem)
{
  return std::wstring(stem) + L"-" + std::to_wstring(getpid()) + L"-" + std::to_wstring(GetTickCount64());
}

TEST(Events, ManualAndAutoResetStates)
{
  // The second argument chooses manual reset and the third the initial state: this event starts
  // unset and stays set once signalled, the next one starts set and is cleared by the wait that
  // takes it.
  Handle manual(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  ASSERT_TRUE(manual && automatic);

  // A timeout of 0 never blocks; it only asks for the state now, and takes the signal if the
  // object is one that waits consume.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "a manual-reset event stays set";
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0) << "initially set";
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "the wait consumed it";

  // The Ex form takes both choices as flags, and a flag it does not know is refused with an
  // invalid-parameter error, as the 0x80 below shows.
  Handle ex(CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET,
                           EVENT_ALL_ACCESS));
  ASSERT_TRUE(ex);
  EXPECT_EQ(WaitForSingleObject(ex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CreateEventExW(nullptr, nullptr, 0x80, EVENT_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// An auto-reset event releases exactly one of the threads waiting on it per SetEvent; a
// manual-reset one releases all of them.
TEST(Events, AutoResetWakesOneManualWakesAll)
{
  for (bool manualReset : {false, true}) {
    SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
    Handle event(CreateEventW(nullptr, manualReset, FALSE, nullptr));
    // Counts the threads that have begun. The main thread takes one count for each waiter before
    // it signals, so slow thread starts cannot be mistaken for missing wake-ups.
    Handle started(CreateSemaphoreW(nullptr, 0, 10, nullptr));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    constexpr int kWaiters = 4;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([&] {
        ReleaseSemaphore(started, 1, nullptr);
        if (WaitForSingleObject(event, kSoon) == WAIT_OBJECT_0)
          ++woken;
      });
    }
    for (int i = 0; i < kWaiters; ++i)
      ASSERT_EQ(WaitForSingleObject(started, kSoon), WAIT_OBJECT_0);
    // Let them all reach the wait.
    Sleep(200);
    // For the auto-reset event this must come after all waiters block: the test counts how many of
    // them a single signal lets through.
    SetEvent(event);
    if (manualReset) {
      for (auto &t : waiters)
        t.join();
      EXPECT_EQ(woken.load(), kWaiters);
    } else {
      // Leaves time for a wrongly woken second waiter to show up in the count.
      Sleep(300);
      EXPECT_EQ(woken.load(), 1);
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the signal went to one waiter";
      // Starts at 1 because one waiter has already returned; the other three each need a signal of
      // their own before they can be joined.
      for (int i = 1; i < kWaiters; ++i)
        SetEvent(event);
      for (auto &t : waiters)
        t.join();
      EXPECT_EQ(woken.load(), kWaiters);
    }
  }
}

TEST(Waits, AnyReportsLowestSignalledIndex)
{
  Handle events[4];
  HANDLE raw[4];
  for (int i = 0; i < 4; ++i) {
    events[i].value = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    raw[i] = events[i];
  }
  // Signalled in the order 3, 1, while the wait reports 1 first: the position in the array
  // decides, not which event was set earlier.
  SetEvent(raw[3]);
  SetEvent(raw[1]);
  EXPECT_EQ(WaitForMultipleObjects(4, raw, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Only the reported one was consumed.
  EXPECT_EQ(WaitForMultipleObjects(4, raw, FALSE, 0), WAIT_OBJECT_0 + 3);
  EXPECT_EQ(WaitForMultipleObjects(4, raw, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // All four events are clear again by now, so this wait really blocks and has to be woken from
  // another thread.
  std::thread signaller([&] {
    Sleep(kBrief);
    SetEvent(raw[2]);
  });
  EXPECT_EQ(WaitForMultipleObjects(4, raw, FALSE, kSoon), WAIT_OBJECT_0 + 2);
  signaller.join();
}

// Waiting for all takes every object at once or none: a partial set consumes nothing.
TEST(Waits, AllAcquiresAtomically)
{
  Handle first(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // With its count of 1 the semaphore is ready from the start. Once the first event is set, only
  // the second is missing, so two of three objects could be taken wrongly.
  Handle semaphore(CreateSemaphoreW(nullptr, 1, 1, nullptr));
  HANDLE raw[3] = {first, second, semaphore};

  SetEvent(first);
  EXPECT_EQ(WaitForMultipleObjects(3, raw, TRUE, kBrief), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "the partial wait left the first event set";
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  // Gives back the count that the check above took, so the complete wait below can succeed.
  ReleaseSemaphore(semaphore, 1, nullptr);

  SetEvent(first);
  std::thread signaller([&] {
    Sleep(kBrief);
    SetEvent(second);
  });
  // The wait for all returns WAIT_OBJECT_0 without an index. Afterwards both auto-reset events are
  // clear and the semaphore is at 0, which the three polls confirm.
  EXPECT_EQ(WaitForMultipleObjects(3, raw, TRUE, kSoon), WAIT_OBJECT_0);
  signaller.join();
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

// A thread waiting for all must not lose to one that waits for any: while the all-waiter is
// blocked on the second event, the first stays available to others.
TEST(Waits, AllDoesNotHoldPartOfItsSet)
{
  Handle first(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE raw[2] = {first, second};
  // WAIT_FAILED serves as "not finished yet": a successful wait or a timeout would replace it with
  // another value.
  std::atomic<DWORD> allResult{WAIT_FAILED};
  std::thread allWaiter([&] { allResult = WaitForMultipleObjects(2, raw, TRUE, kSoon); });
  Sleep(kBrief);
  // The first event was set from the start, so this poll succeeds only if the blocked thread has
  // not taken it for its own set.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  SetEvent(second);
  Sleep(kBrief);
  EXPECT_EQ(allResult.load(), static_cast<DWORD>(WAIT_FAILED)) << "only the second is set now";
  // The second event was left set by the waiter, so setting the first again completes the pair.
  SetEvent(first);
  allWaiter.join();
  EXPECT_EQ(allResult.load(), WAIT_OBJECT_0);
}

TEST(Waits, BadArguments)
{
  Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  // The first handle is valid and its event is set, yet the whole wait fails: one bad handle in
  // the array outweighs an object that is ready.
  HANDLE raw[2] = {event, reinterpret_cast<HANDLE>(0x7FFFFF0)};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, raw, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(WaitForMultipleObjects(0, raw, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // One handle more than a single wait accepts. The same array with its last entry left out is
  // valid, and setting the event at the highest allowed position returns that position as the
  // index.
  std::vector<Handle> many(MAXIMUM_WAIT_OBJECTS + 1);
  std::vector<HANDLE> manyRaw;
  for (auto &h : many) {
    h.value = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    manyRaw.push_back(h);
  }
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, manyRaw.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetEvent(manyRaw[MAXIMUM_WAIT_OBJECTS - 1]);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, manyRaw.data(), FALSE, 0),
            WAIT_OBJECT_0 + MAXIMUM_WAIT_OBJECTS - 1);

  // The same object twice is refused when waiting for all but allowed when waiting for any, where
  // the first position is reported.
  HANDLE twice[2] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);

  // Objects that are not waitable, and functions given a handle of another kind.
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A closed handle fails from then on, and its value is not handed out again soon.
TEST(Handles, StaleHandleFails)
{
  // A plain HANDLE, because the test closes it by hand and goes on using the old value; a Handle
  // would close it a second time.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(event);
  ASSERT_TRUE(CloseHandle(event));
  // The new events stay open for the whole loop, so a hundred values are in use at once and none
  // of them may equal the closed one.
  std::vector<Handle> later;
  for (int i = 0; i < 100; ++i) {
    later.emplace_back(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_NE(later.back().value, event);
  }
  // Waiting, setting and closing are each tried with the old value, and each must fail with the
  // invalid-handle error instead of reaching one of the new events.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(nullptr));
  // Pseudo-handles need no closing and survive it.
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}

// Closing the handle a thread waits on leaves the waiter safe; another handle to the same
// object still wakes it.
TEST_F(NamedObjects, ClosingAHandleWhileAnotherThreadWaits)
{
  const std::wstring name = UniqueName(L"close-while-waiting");
  HANDLE first = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_TRUE(first);
  // The event is named only so that a second, independent handle to the same object can be opened.
  Handle second(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
  ASSERT_TRUE(second);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(first, kSoon); });
  Sleep(kBrief);
  // The wait is already running and must depend on the object, not on the handle value it was
  // given. The signal through the second handle then has to reach it.
  ASSERT_TRUE(CloseHandle(first));
  Sleep(kBrief);
  ASSERT_TRUE(SetEvent(second));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);

  // With the only handle closed, the waiter simply times out.
  HANDLE lone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The timeout of 300 ms outlasts the pause of 100 ms, so the handle is closed in the middle of
  // the wait. The expected result is a timeout, not a failure.
  std::thread timedWaiter([&] { result = WaitForSingleObject(lone, 300); });
  Sleep(kBrief);
  CloseHandle(lone);
  timedWaiter.join();
  EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(NamedObjects, NamedEventsAreSharedInTheProcess)
{
  const std::wstring name = UniqueName(L"shared-event");
  Handle first(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(first);
  // A successful create also sets the last error: ERROR_SUCCESS for a new object,
  // ERROR_ALREADY_EXISTS when the name was there. That is how a caller tells the two apart, so
  // nothing may run in between.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The second create opens the same event; its own arguments do not apply.
  Handle second(CreateEventW(nullptr, FALSE, TRUE, name.c_str()));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first.value, second.value);
  // The second create asked for an auto-reset event that starts set. This timeout shows that its
  // initial state was ignored, and the two waits after SetEvent show the same for its reset mode.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "still manual reset";

  // Copying character by character is enough because the name is plain ASCII. The A and W
  // functions must find the same object.
  const std::string narrow(name.begin(), name.end());
  Handle third(CreateEventA(nullptr, TRUE, FALSE, narrow.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // "Local\\" names the same namespace, "Global\\" another one.
  Handle local(OpenEventW(SYNCHRONIZE, FALSE, (L"Local\\" + name).c_str()));
  EXPECT_TRUE(local);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, (L"Global\\" + name).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A name taken by another kind of object.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Once every handle is closed the name is free again.
  const std::wstring gone = UniqueName(L"gone");
  // The handle is closed in the same statement that creates it, so the object has no handle left
  // when the open is tried.
  CloseHandle(CreateEventW(nullptr, TRUE, FALSE, gone.c_str()));
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, gone.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(NamedObjects, NamedSemaphoresAreSharedInTheProcess)
{
  const std::wstring name = UniqueName(L"shared-semaphore");
  Handle first(CreateSemaphoreW(nullptr, 1, 2, name.c_str()));
  ASSERT_TRUE(first);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The second create opens the first semaphore: its count of 2 does not apply.
  Handle second(CreateSemaphoreW(nullptr, 2, 2, name.c_str()));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The count of 1 is taken through one handle and found missing through the other, so both share
  // a single counter.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT) << "one count, taken through the other handle";
  LONG previous = -1;
  // From 0 a release of 2 just reaches the maximum set by the first create, so one more must be
  // refused.
  ASSERT_TRUE(ReleaseSemaphore(first, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(second, 1, nullptr)) << "the first create's maximum of 2 holds";

  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The name exists but belongs to a semaphore, so the error is the invalid handle and not "file
  // not found".
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(NamedObjectNames, AnUnnamedObjectCannotBeOpened)
{
  // The cast gives both entries of the list the same type, since nullptr alone has none in common
  // with a string literal.
  for (const wchar_t *name : {static_cast<const wchar_t *>(nullptr), L""}) {
    // Cleared before each call, so the error checked afterwards cannot be left over from the one
    // before.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(NamedObjectNames, BadNamesAreRefused)
{
  struct Case
  {
    std::wstring name;
    DWORD error;
  };
  // One "Global\" or "Local\" prefix is allowed, but no backslash after it: "Global\a\b" fails
  // because of the one between a and b. The last name is one character longer than MAX_PATH.
  const Case cases[] = {
      {L"folder\\name", ERROR_PATH_NOT_FOUND},
      {L"Global\\a\\b", ERROR_PATH_NOT_FOUND},
      {std::wstring(MAX_PATH + 1, L'x'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case &c : cases) {
    // Only the first 20 characters go into the trace, which keeps the overlong name out of the
    // messages.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.begin() + std::min<size_t>(c.name.size(), 20)));
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // An empty name means no name.
  Handle unnamed(CreateEventW(nullptr, TRUE, FALSE, L""));
  EXPECT_TRUE(unnamed);
}

TEST(Mutexes, OwnershipAndRecursion)
{
  // TRUE makes the creating thread the owner, which is the first acquisition; the two waits below
  // bring the count to three.
  Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
  ASSERT_TRUE(mutex);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner acquires it again";
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);

  std::atomic<DWORD> otherResult{WAIT_FAILED};
  // Starts as true, the opposite of what is expected, so the check fails if the other thread never
  // stored its result.
  std::atomic<bool> otherRelease{true};
  auto tryFromOtherThread = [&] {
    std::thread other([&] {
      otherRelease = ReleaseMutex(mutex) != FALSE;
      // The last error belongs to the calling thread, so it has to be read here and handed over;
      // the main thread would see its own.
      otherResult = GetLastError();
    });
    other.join();
  };
  tryFromOtherThread();
  EXPECT_FALSE(otherRelease.load()) << "a thread that does not own it cannot release it";
  EXPECT_EQ(otherResult.load(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // Acquired three times: it takes three releases before another thread gets it.
  constexpr DWORD kNotYet = 0xDEAD;
  std::atomic<DWORD> contenderResult{kNotYet};
  std::thread contender([&] {
    contenderResult = WaitForSingleObject(mutex, kSoon);
    ReleaseMutex(mutex);
  });
  // Two of three acquisitions are given back. The contender must still be blocked after the pause,
  // and only the third release lets it through.
  ASSERT_TRUE(ReleaseMutex(mutex));
  ASSERT_TRUE(ReleaseMutex(mutex));
  Sleep(kBrief);
  EXPECT_EQ(contenderResult.load(), kNotYet) << "still owned once";
  ASSERT_TRUE(ReleaseMutex(mutex));
  contender.join();
  EXPECT_EQ(contenderResult.load(), WAIT_OBJECT_0);
  // The contender took and released the mutex in the meantime, and this thread owns it no longer,
  // so a fourth release is refused.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

// A mutex whose owner thread ends is handed to the next waiter as abandoned, once.
TEST(Mutexes, AbandonedWhenOwnerThreadExits)
{
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  Handle other(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The thread returns without releasing, so it ends as the owner. The join makes sure it is gone
  // before the wait below begins.
  std::thread owner([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  owner.join();
  HANDLE raw[2] = {other, mutex};
  // An abandoned mutex is reported by position from WAIT_ABANDONED_0. It is at index 1 here,
  // behind an event that is never set. The caller owns the mutex all the same and has to release
  // it.
  EXPECT_EQ(WaitForMultipleObjects(2, raw, FALSE, kSoon), WAIT_ABANDONED_0 + 1);
  ASSERT_TRUE(ReleaseMutex(mutex)) << "the abandoned mutex was acquired";
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  ReleaseMutex(mutex);

  // A waiter blocked when the owner ends is woken with the abandonment.
  Handle ownerReady(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Keeps the second owner alive until the waiter is blocked; without it the owner could end
  // first, and this would repeat the case above.
  Handle ownerGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner2([&] {
    WaitForSingleObject(mutex, 0);
    SetEvent(ownerReady);
    WaitForSingleObject(ownerGo, kSoon);
  });
  // The waiter may start only once the owner really holds the mutex, otherwise it could take it
  // first.
  WaitForSingleObject(ownerReady, kSoon);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] {
    result = WaitForSingleObject(mutex, kSoon);
    ReleaseMutex(mutex);
  });
  Sleep(kBrief);
  SetEvent(ownerGo);
  owner2.join();
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_ABANDONED);
}

TEST(Semaphores, CountsAndMaximum)
{
  // The initial count may not exceed the maximum, and the maximum must be at least 1.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);

  Handle semaphore(CreateSemaphoreW(nullptr, 2, 3, nullptr));
  ASSERT_TRUE(semaphore);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);

  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  // A release is all or nothing: adding 2 to a count of 2 is refused outright and not trimmed to
  // the one that would still fit.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous)) << "2 + 2 passes the maximum of 3";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2) << "the refused release changed nothing";
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Releasing two wakes two blocked waiters.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  // Three threads wait for two counts, so one of them must time out. That is why the wait is 1500
  // ms and not kSoon: the join has to sit through it in every run.
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(semaphore, 1500) == WAIT_OBJECT_0)
        ++through;
    });
  Sleep(kBrief);
  ReleaseSemaphore(semaphore, 2, nullptr);
  for (auto &t : waiters)
    t.join();
  EXPECT_EQ(through.load(), 2);
}

TEST(Waits, TimeOutWaitsAtLeastThatLong)
{
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The clock is read before the call and is a steady one, so the measured time covers the whole
  // wait and does not jump with the system time.
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 1500), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - start, 1500ms);

  // The same limit is checked for the wait on several objects and then for Sleep; returning even
  // slightly early fails.
  HANDLE raw[1] = {event};
  start = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects(1, raw, TRUE, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(Clock::now() - start, 1500ms);

  start = Clock::now();
  Sleep(1500);
  EXPECT_GE(Clock::now() - start, 1500ms);
}

TEST(CriticalSections, RecursiveAndExclusive)
{
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  EnterCriticalSection(&section);
  // Entering and then trying again gives a recursion count of 2, so two leaves are needed before
  // the section is free.
  EXPECT_TRUE(TryEnterCriticalSection(&section)) << "recursive for its owner";
  EXPECT_EQ(section.RecursionCount, 2);
  // OwningThread has the type of a handle but holds the thread's id, hence the cast for the
  // comparison.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(section.OwningThread), GetCurrentThreadId());

  std::atomic<bool> otherEntered{true};
  // The attempt must come from another thread, since the owner would simply enter again. It uses
  // the form that does not block, because the section is still held during the join.
  std::thread other([&] { otherEntered = TryEnterCriticalSection(&section) != FALSE; });
  other.join();
  EXPECT_FALSE(otherEntered.load());

  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  EXPECT_EQ(section.OwningThread, nullptr);

  // Several threads incrementing under it lose no update.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The counter is a plain long, so only the section keeps the four threads' increments apart;
      // a lost update would leave the total below 4 x 10000.
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, ResultsAndAtomicity)
{
  // Increment and decrement return the new value; the exchange functions return the one before.
  // The value goes from 5 to 6, back to 5, is replaced by 9 and becomes 12.
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12) << "no match: unchanged";
  EXPECT_EQ(value, 12);
  // The arguments are target, new value, expected value. 12 matches, so 1 is stored; either way
  // the value found is returned, and comparing it with the expected one tells whether the store
  // happened.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);

  ULONG volatile references = 0;
  EXPECT_EQ(InterlockedIncrement(&references), 1u);
  EXPECT_EQ(InterlockedDecrement(&references), 0u);

  // The start value needs more than 32 bits, so an operation that worked on only the lower half
  // would show.
  LONG64 volatile wide = 0x100000000LL;
  EXPECT_EQ(InterlockedIncrement64(&wide), 0x100000001LL);
  EXPECT_EQ(InterlockedExchangeAdd64(&wide, -1), 0x100000001LL);
  EXPECT_EQ(InterlockedCompareExchange64(&wide, 7, 0x100000000LL), 0x100000000LL);
  EXPECT_EQ(wide, 7);

  int a = 0, b = 0;
  PVOID volatile pointer = &a;
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  // The pointer now holds the address of b, so the expected address of a does not match and
  // nothing is stored.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &a), &b);
  EXPECT_EQ(pointer, &b);

  LONG volatile shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i)
        InterlockedIncrement(&shared);
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(shared, 200000);
}

// A kind of object added from outside the kernel's sources: readable when a pipe has data,
// the way a socket's event is. Its waiters poll the descriptor; nothing busy-loops.
class PipeReadable : public aur::platform::WaitableObject
{
public:
  explicit PipeReadable(int fd) : m_fd(fd) {}
  // The thread id is ignored because, unlike a mutex, this object has no owner: it is ready for
  // everyone or for no one.
  bool IsSignalled(DWORD) override { return m_readable; }
  // Names the descriptor to watch and, through the parameter, the events of interest. Once data
  // has been seen there is nothing left to poll for, which -1 expresses.
  int PollDescriptor(short &events) override
  {
    events = POLLIN;
    return m_readable ? -1 : m_fd;
  }
  // Only reports that data is there and does not read it, so the byte stays in the pipe. The flag
  // is set through the base class's Update and this class never clears it: once readable, the
  // object stays signalled.
  void OnPollReady(short revents) override
  {
    if (revents & POLLIN)
      Update([this] { m_readable = true; });
  }

private:
  // Borrowed, not owned: the test opens the pipe and closes both ends itself, so the descriptor
  // has to stay open as long as anything may poll it.
  const int m_fd;
  bool m_readable{false};
};

TEST(WaitableKinds, DescriptorBackedObjectWakesWaiters)
{
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  auto readable = std::make_shared<PipeReadable>(fds[0]);
  // The handle table takes any WaitableObject, so the ordinary wait functions and CloseHandle work
  // on this kind too.
  Handle handle(aur::platform::InsertHandle(readable));
  ASSERT_TRUE(handle);
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));

  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
  HANDLE raw[2] = {event, handle};
  // The byte is written while the main thread is blocked on an event and a descriptor together, so
  // the wake-up has to come from the pipe, at index 1.
  std::thread writer([&] {
    Sleep(kBrief);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, raw, FALSE, kSoon), WAIT_OBJECT_0 + 1);
  writer.join();

  // An ordinary event still wakes a waiter that polls descriptors.
  auto second = std::make_shared<PipeReadable>(fds[0]);
  Handle secondHandle(aur::platform::InsertHandle(second));
  char byte;
  // The byte from the first part is still in the pipe and must be drained first; otherwise the
  // second object would become readable and the wait would report index 0. A second object is
  // needed because the first one stays signalled.
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  HANDLE both[2] = {secondHandle, event};
  std::thread signaller([&] {
    Sleep(kBrief);
    SetEvent(event);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kSoon), WAIT_OBJECT_0 + 1);
  signaller.join();

  // A handle of one kind is refused where another is needed.
  EXPECT_FALSE(SetEvent(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  close(fds[0]);
  close(fds[1]);
}

} // namespace
