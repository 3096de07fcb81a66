// Threads, their handles and exit codes, thread-local storage and the thread pool.
#include <atomic>
#include <gtest/gtest.h>
#include <process.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <windows.h>

namespace {

// Exercises threads, thread-local slots and the work item pool through Win32 calls, checking
// results from both the creating thread and the worker. Tests hold workers back with events or
// suspension, look at the state while they are held, then release them and wait before reading
// what they wrote. Waits that should succeed are limited to this many milliseconds, so a lost
// signal becomes a failure instead of a hang. Slot indexes and the main thread's priority outlive
// a single test, so the tests give them back or restore them.
constexpr DWORD kSoon = 20000;

// Owns one handle and closes it at scope end; null means nothing to close. Copying is deleted
// because two owners would close the same handle twice. The implicit conversion lets it be passed
// directly to calls that take a HANDLE.
struct Handle
{
  HANDLE value{nullptr};
  explicit Handle(HANDLE h = nullptr) : value(h) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle()
  {
    if (value)
      CloseHandle(value);
  }
  operator HANDLE() const { return value; }
};

// Shared by a test and its thread, so it must outlive the thread. The event is borrowed, not
// closed here.
struct Gate
{
  HANDLE release;
  DWORD seenId{0};
  DWORD exitCode;
};

// Records its id before blocking, then returns the chosen code. The wait result is ignored, so the
// thread also ends by itself if the event is never set.
DWORD WINAPI WaitThenReturn(LPVOID parameter)
{
  auto *gate = static_cast<Gate *>(parameter);
  gate->seenId = GetCurrentThreadId();
  WaitForSingleObject(gate->release, kSoon);
  return gate->exitCode;
}

TEST(Threads, HandleSignalledAtExitWithItsCode)
{
  Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Gate gate{release, 0, 42};
  DWORD id = 0;
  Handle thread(CreateThread(nullptr, 0, WaitThenReturn, &gate, 0, &id));
  ASSERT_TRUE(thread);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(thread), id);

  // The thread is still held at the gate, so the code is the STILL_ACTIVE marker and the short
  // wait below has to time out.
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);

  SetEvent(release);
  ASSERT_EQ(WaitForSingleObject(thread, kSoon), WAIT_OBJECT_0);
  // seenId is a plain field; reading it is sound only because the wait above has seen the thread
  // finish.
  EXPECT_EQ(gate.seenId, id) << "the id given at creation is the thread's own";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
}

// The id is the kernel's, so it names the thread under /proc/self/task.
TEST(Threads, IdsAreTheKernelsThreadIds)
{
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  std::atomic<DWORD> workerId{0};
  std::atomic<bool> found{false};
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    struct stat info
    {
    };
    // The lookup runs inside the worker because the entry disappears when the thread ends.
    found = stat(("/proc/self/task/" + std::to_string(workerId.load())).c_str(), &info) == 0;
  });
  worker.join();
  EXPECT_TRUE(found.load());
  EXPECT_NE(workerId.load(), GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
}

TEST(Threads, SuspendedUntilResumed)
{
  std::atomic<bool> ran{false};
  auto body = [](LPVOID parameter) -> DWORD {
    static_cast<std::atomic<bool> *>(parameter)->store(true);
    return 7;
  };
  Handle thread(CreateThread(nullptr, 64 * 1024, body, &ran, CREATE_SUSPENDED, nullptr));
  ASSERT_TRUE(thread);
  EXPECT_EQ(WaitForSingleObject(thread, 200), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // The return value is the suspend count before the call: 1 means this call started the thread.
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_EQ(WaitForSingleObject(thread, kSoon), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(thread), 0u) << "not suspended any more";
}

TEST(Threads, ExitThreadAndBeginThreadEx)
{
  // ExitThread does not return, so the lambda needs no return statement and the 5 can only come
  // from that call.
  auto exits = [](LPVOID) -> DWORD { ExitThread(5); };
  Handle thread(CreateThread(nullptr, 0, exits, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread, kSoon), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 5u);

  auto ends = [](void *) -> unsigned { _endthreadex(9); };
  unsigned id = 0;
  // The returned integer is a real thread handle that the caller has to close, hence the cast and
  // the owner.
  Handle crt(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ends, nullptr, 0, &id)));
  ASSERT_TRUE(crt);
  EXPECT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(crt, kSoon), WAIT_OBJECT_0);
  GetExitCodeThread(crt, &code);
  EXPECT_EQ(code, 9u);
}

TEST(Threads, PriorityIsKept)
{
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Restored because later tests in this process run on the same thread.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x7FFFFF0)), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_TRUE(SwitchToThread());
}

TEST(ThreadLocalStorage, ValuesArePerThread)
{
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  // A leftover error is planted to show that a successful read clears it. Null with ERROR_SUCCESS
  // is a stored null, while null with another error is a failed read.
  SetLastError(1234);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS))
      << "a stored null is told apart by the last error";

  int mine = 1, theirs = 2;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  // seenBefore starts out non-null, so the null expected later must come from the worker's own
  // read.
  std::atomic<void *> seenBefore{&mine}, seenAfter{nullptr};
  std::thread other([&] {
    seenBefore = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
    seenAfter = TlsGetValue(slot);
  });
  other.join();
  EXPECT_EQ(seenBefore.load(), nullptr);
  EXPECT_EQ(seenAfter.load(), &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);

  // A freed slot reads as null everywhere once it is handed out again.
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsSetValue(slot, &mine));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsFree(slot));
  DWORD again = TlsAlloc();
  // The check for a stale value means something only if the same index comes back, since this
  // thread had stored &mine in it.
  ASSERT_EQ(again, slot);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);

  EXPECT_EQ(TlsGetValue(100000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ThreadLocalStorage, RunsOutCleanly)
{
  std::vector<DWORD> slots;
  for (;;) {
    DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES)
      break;
    slots.push_back(slot);
    // Stops the loop if allocation never reports exhaustion.
    ASSERT_LT(slots.size(), 100000u);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_GE(slots.size(), 64u);
  // Slots belong to the whole process, so they are returned for later tests.
  for (DWORD slot : slots)
    EXPECT_TRUE(TlsFree(slot));
}

// A work item that runs for long does not hold up the ones queued after it.
TEST(ThreadPool, LongItemDoesNotBlockOthers)
{
  Handle longRunning(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle done(CreateSemaphoreW(nullptr, 0, 100, nullptr));
  struct Context
  {
    HANDLE gate;
    HANDLE done;
  } context{longRunning, done};
  // Cannot release the semaphore until the event is set, or its own wait expires.
  auto blocker = [](LPVOID parameter) -> DWORD {
    auto *c = static_cast<Context *>(parameter);
    WaitForSingleObject(c->gate, kSoon);
    ReleaseSemaphore(c->done, 1, nullptr);
    return 0;
  };
  auto quick = [](LPVOID parameter) -> DWORD {
    ReleaseSemaphore(static_cast<Context *>(parameter)->done, 1, nullptr);
    return 0;
  };
  ASSERT_TRUE(QueueUserWorkItem(blocker, &context, WT_EXECUTEDEFAULT));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(QueueUserWorkItem(quick, &context, WT_EXECUTEDEFAULT));
  // These five waits use up the counts of the quick items while the blocker is still held. The
  // count awaited after SetEvent is therefore the blocker's, and waiting for it keeps the context
  // on the stack while the blocker needs it.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(WaitForSingleObject(done, kSoon), WAIT_OBJECT_0) << "quick item " << i;
  SetEvent(longRunning);
  ASSERT_EQ(WaitForSingleObject(done, kSoon), WAIT_OBJECT_0);
  EXPECT_FALSE(QueueUserWorkItem(nullptr, nullptr, 0));
}

} // namespace
