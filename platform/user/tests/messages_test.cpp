// Posting, sending and retrieving messages, within a thread and between threads.
#include "window_test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>

using namespace aur::test;
using namespace std::chrono_literals;

namespace {

// Exercises the Win32 message queue from the test's own thread and from helper threads: posting,
// sending, filtering, waiting and hooking. Recorder windows log what reaches them in CMessageLog,
// and a test that needs a special answer installs a handler through RecorderHook, which returns
// true once it has put the answer in its result argument. The thread that owns a window serves the
// sends to it, and only while it retrieves, waits or is itself sending, so the cross-thread tests
// depend on which thread is pumping and when. Handlers use static or global state, while promises,
// atomics and joins order the threads.
class MessagesTest : public ::testing::Test
{
protected:
  void TearDown() override { CleanWindows(); }
};

// Pumps the calling thread until the condition holds (bounded generously).
bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s)
{
  // The limit is checked between rounds of pumping, so a handler that blocks can overrun it. The
  // condition is tested first: one that already holds returns true without touching the queue.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // With no handles to wait for, WAIT_OBJECT_0 means that the queue has something. The 20 ms
    // timeout rechecks a condition that another thread may change without sending any message, and
    // MWMO_INPUTAVAILABLE also counts messages that were already peeked at.
    if (MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0)
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
  }
  return true;
}

TEST_F(MessagesTest, PostedMessagesComeInOrderThroughTheFilters)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  HWND other = CreateRecorder(WS_POPUP);
  // Odd numbers go to hwnd and even ones to other, so the two windows' messages alternate in the
  // single queue of this thread.
  for (UINT i = 1; i <= 4; ++i)
    ASSERT_TRUE(PostMessageW(i % 2 ? hwnd : other, WM_USER + i, i, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 9, 0));
  PostQuitMessage(3);

  MSG msg;
  // A window filter, a range filter, and looking without taking.
  ASSERT_TRUE(PeekMessageW(&msg, other, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  // The range skips WM_USER + 1 and + 2, which stay queued in their places, and takes + 3, the
  // first match.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  // The window value -1 selects messages posted to the thread itself, passing over those still
  // queued for the windows.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.hwnd, nullptr);

  std::vector<UINT> order;
  // GetMessageW returns 0 for WM_QUIT, which ends the loop. Left by then are + 1, + 2 (peeked at
  // but not removed) and + 4.
  while (GetMessageW(&msg, nullptr, 0, 0))
    order.push_back(msg.message);
  // The quit request comes when nothing posted is left.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 4}));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // Retrieving the quit request used it up, so the queue is now empty.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // Messages that carry pointers are only sent.
  EXPECT_FALSE(PostMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

TEST_F(MessagesTest, TheQuitRequestPassesEveryFilter)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  PostQuitMessage(0);
  MSG msg;
  // WM_QUIT matches neither the window nor the one-message range, yet it is retrieved. Were it
  // filtered out, this call would block.
  EXPECT_EQ(GetMessageW(&msg, hwnd, WM_USER, WM_USER), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(MessagesTest, AThreadQueueHoldsAtMostTenThousandPostedMessages)
{
  // The count relies on an empty queue at the start: anything left in it would make one of these
  // posts fail early, and the streamed index would show which.
  for (int i = 0; i < 10000; ++i)
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0)) << i;
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
}

TEST_F(MessagesTest, ASendFromAnotherThreadBlocksUntilTheOwnerServesItInGetMessage)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  // The handler captures nothing, so what it reports has to live in static storage.
  static std::atomic<DWORD> servedOn{0};
  RecorderHook() = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT &result) {
    if (message != WM_USER)
      return false;
    servedOn = GetCurrentThreadId();
    result = static_cast<LRESULT>(wParam * 2);
    return true;
  };
  std::atomic<bool> returned{false};
  LRESULT answer = 0;
  std::thread worker([&] {
    // The order matters: the answer is stored before the flag is set, and the post comes only
    // after the send has returned. That post is what lets the owner's GetMessageW return.
    answer = SendMessageW(hwnd, WM_USER, 21, 0);
    returned = true;
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
  });
  // Nobody serves the send while this thread does not look at its queue.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(returned);
  MSG msg;
  // GetMessageW runs the handler for the sent WM_USER internally and keeps waiting, since a sent
  // message is never handed to the caller. It returns with the later post, by which time the
  // worker has its answer, 21 * 2 = 42.
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(servedOn, GetCurrentThreadId());
}

// Runs a window on a thread of its own with a message loop, until stopped.
class CWindowThread
{
public:
  // Returns only once the window exists. The thread id is written before the promise is fulfilled,
  // so after the wait both hwnd and ThreadId() can be read from the creating thread.
  CWindowThread()
  {
    std::promise<HWND> created;
    auto future = created.get_future();
    m_thread = std::thread([this, &created] {
      m_threadId = GetCurrentThreadId();
      created.set_value(CreateRecorder(WS_POPUP));
      MSG msg;
      // Comparing with 0 ends the loop on WM_QUIT and also on the error result -1, which a plain
      // truth test would take for a message.
      while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    });
    hwnd = future.get();
  }
  ~CWindowThread()
  {
    // The thread has created a window and so has a queue to take this post. The quit ends its
    // loop, and the join keeps the members alive until the thread is done with them.
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  DWORD ThreadId() const { return m_threadId; }

  HWND hwnd{nullptr};

private:
  std::thread m_thread;
  DWORD m_threadId{0};
};

TEST_F(MessagesTest, TwoThreadsSendingToEachOtherBothComplete)
{
  // The answer to a send may need a send back to the waiting thread: it is served inside
  // the waiting send.
  static HWND mainWindow = nullptr;
  mainWindow = CreateRecorder(WS_POPUP);
  RecorderHook() = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT &result) {
    // The window test keeps the main window from answering + 10 by sending to itself. For wParam 4
    // the main window returns 40 from inside its own waiting send, and adding 1 gives 41.
    if (message == WM_USER + 10 && hwnd != mainWindow) {
      result = SendMessageW(mainWindow, WM_USER + 11, wParam, 0) + 1;
      return true;
    }
    if (message == WM_USER + 11) {
      result = static_cast<LRESULT>(wParam) * 10;
      return true;
    }
    return false;
  };
  CWindowThread other;
  EXPECT_EQ(SendMessageW(other.hwnd, WM_USER + 10, 4, 0), 41);

  // Both send at the same moment; neither pumps, each serves the other inside its send.
  std::atomic<int> ready{0};
  // The counter marks the stages: 1 and 2 mean that a side is ready to send, in either order, and
  // 3 means that the main thread's send has returned.
  LRESULT fromMain = 0, fromWorker = 0;
  HWND workerWindow = nullptr;
  std::promise<HWND> created;
  std::thread worker([&] {
    workerWindow = CreateRecorder(WS_POPUP);
    created.set_value(workerWindow);
    ++ready;
    while (ready < 2) {
    }
    fromWorker = SendMessageW(mainWindow, WM_USER + 11, 3, 0);
    // Stay until the main thread's send has been served too.
    MSG msg;
    // The worker's own send may finish first, and leaving then would destroy its window before the
    // main thread's send is served. The peek serves pending sends without removing posts, and the
    // 20 ms timeout rechecks the counter.
    while (ready < 3 && MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE) != WAIT_FAILED)
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  });
  HWND target = created.get_future().get();
  ++ready;
  while (ready < 2) {
  }
  // Each handler multiplies by 10 on the receiving side: the worker's window turns 5 into 50, and
  // the main window turns 3 into 30.
  fromMain = SendMessageW(target, WM_USER + 11, 5, 0);
  ++ready;
  worker.join();
  EXPECT_EQ(fromMain, 50);
  EXPECT_EQ(fromWorker, 30);
}

TEST_F(MessagesTest, AWindowOnAWorkerThreadRunsItsOwnModalLoopInPostedOrder)
{
  // The worker runs a nested loop from inside a handler; posts from the main thread reach it
  // there in the order they were made.
  static std::vector<int> seen;
  // The worker's handler appends to the list while the main thread polls its size, so both take
  // this lock.
  static std::mutex seenLock;
  seen.clear();
  RecorderHook() = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT &) {
    if (message == WM_USER + 20) {
      {
        // The inner scope drops the lock before the nested loop starts. That loop dispatches back
        // into this same handler, which locks again, and a std::mutex must not be locked twice by
        // one thread.
        std::lock_guard<std::mutex> guard(seenLock);
        seen.push_back(static_cast<int>(wParam));
      }
      if (wParam == 0) {
        MSG msg;
        bool ended = false;
        while (!ended && GetMessageW(&msg, nullptr, 0, 0) > 0) {
          // The end message only sets the flag and is still dispatched; the loop stops at its next
          // test. Messages posted after it stay queued for the thread's outer loop.
          if (msg.message == WM_USER + 21)
            ended = true;
          DispatchMessageW(&msg);
        }
        std::lock_guard<std::mutex> guard(seenLock);
        seen.push_back(-1);
      }
      return true;
    }
    return false;
  };
  CWindowThread worker;
  // Message 0 opens the nested loop, which handles 1 to 5. Then + 21 ends it, -1 is recorded, and
  // the outer loop handles 6: eight entries in all.
  for (int i = 0; i <= 5; ++i)
    ASSERT_TRUE(PostMessageW(worker.hwnd, WM_USER + 20, static_cast<WPARAM>(i), 0));
  ASSERT_TRUE(PostMessageW(worker.hwnd, WM_USER + 21, 0, 0));
  ASSERT_TRUE(PostMessageW(worker.hwnd, WM_USER + 20, 6, 0));
  ASSERT_TRUE(PumpUntil([] {
    std::lock_guard<std::mutex> guard(seenLock);
    return seen.size() == 8;
  }));
  std::lock_guard<std::mutex> guard(seenLock);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, -1, 6}));
  for (const Recorded &r : CMessageLog::Instance().Entries()) {
    if (r.hwnd == worker.hwnd) {
      EXPECT_EQ(r.thread, worker.ThreadId());
    }
  }
}

TEST_F(MessagesTest, ASendThatTimesOutIsNeverDelivered)
{
  std::atomic<bool> release{false};
  std::promise<HWND> created;
  std::thread busy([&] {
    HWND hwnd = CreateRecorder(WS_POPUP);
    created.set_value(hwnd);
    // While it sleeps here the thread never looks at its queue, so the send can't be served before
    // it times out.
    while (!release)
      std::this_thread::sleep_for(5ms);
    MSG msg;
    // Peeking would serve a send that is still pending, which makes this the moment when a
    // timed-out one would show up in the log.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    DestroyWindow(hwnd);
  });
  HWND hwnd = created.get_future().get();
  // A value the call would not produce by itself, to show that a timeout leaves the result
  // untouched.
  DWORD_PTR result = 99;
  EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER + 30, 0, 0, SMTO_NORMAL, 50, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 99u);
  release = true;
  busy.join();
  EXPECT_TRUE(CMessageLog::Instance().Messages(hwnd, {WM_USER + 30}).empty());
}

TEST_F(MessagesTest, ReplyMessageReleasesTheSenderEarly)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  static std::atomic<bool> senderReturned{false};
  static std::atomic<bool> sawSend{false};
  static std::atomic<bool> handlerWaitedForSender{false};
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != WM_USER + 40)
      return false;
    sawSend = InSendMessage() != FALSE;
    EXPECT_EQ(InSendMessageEx(nullptr), static_cast<DWORD>(ISMEX_SEND));
    EXPECT_TRUE(ReplyMessage(7));
    EXPECT_EQ(InSendMessageEx(nullptr), static_cast<DWORD>(ISMEX_SEND | ISMEX_REPLIED));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waiting inside the handler for the sender to return proves that ReplyMessage released it,
    // since the handler has not finished. The deadline turns a failure into a failed check instead
    // of a hang.
    while (!senderReturned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    handlerWaitedForSender = senderReturned.load();
    result = 8; // too late: the sender has its answer
    return true;
  };
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = SendMessageW(hwnd, WM_USER + 40, 0, 0);
    senderReturned = true;
  });
  // The pump's peek is what runs the handler; the flag is set there after the wait, and only if
  // the sender really returned.
  ASSERT_TRUE(PumpUntil([] { return handlerWaitedForSender.load(); }));
  worker.join();
  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(sawSend);
  // A send within the thread is no send from another thread.
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != WM_USER + 41)
      return false;
    result = InSendMessage() ? 1 : 2;
    return true;
  };
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 41, 0, 0), 2);
}

TEST_F(MessagesTest, NotificationsAndPostsFromOtherThreadsDoNotWait)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  std::thread worker([&] {
    EXPECT_TRUE(SendNotifyMessageW(hwnd, WM_USER + 50, 1, 0));
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 51, 2, 0));
  });
  // Joining before this thread pumps is the proof: had either call waited for the window's
  // handler, the join would never finish.
  worker.join();
  // Waiting for the post is enough, because the peek serves the sent notification before it takes
  // posted messages.
  ASSERT_TRUE(PumpUntil([&] { return CMessageLog::Instance().Messages(hwnd, {WM_USER + 51}).size() == 1; }));
  EXPECT_EQ(CMessageLog::Instance().Messages(hwnd, {WM_USER + 50, WM_USER + 51}),
            (std::vector<UINT>{WM_USER + 50, WM_USER + 51}));
}

TEST_F(MessagesTest, MsgWaitWakesForAnEventAndForAPostedMessage)
{
  // An auto-reset event: the wait it satisfies clears it again, so the later waits can end only
  // through the queue or the timeout.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));

  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20000, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();

  const DWORD self = GetCurrentThreadId();
  std::thread poster([&] {
    std::this_thread::sleep_for(20ms);
    PostThreadMessageW(self, WM_USER + 60, 0, 0);
  });
  // With one handle, index 0 stands for the event and index 1 for the queue, hence WAIT_OBJECT_0 +
  // 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20000, QS_POSTMESSAGE),
            static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  poster.join();

  // A message that has been looked at no longer wakes the wait, unless asked for.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_POSTMESSAGE),
            static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 10, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
            static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  // The high word tells which kinds of message are in the queue now, whether or not they have been
  // looked at; the low word would tell only the new ones.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_POSTMESSAGE)), static_cast<WORD>(QS_POSTMESSAGE));
  CloseHandle(event);
}

TEST_F(MessagesTest, WaitMessageServesSendsAndReturnsForANewPost)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  const DWORD self = GetCurrentThreadId();
  MSG msg;
  // Marks whatever is already queued as seen, so that WaitMessage returns only for something new.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  LRESULT answer = 0;
  std::thread worker([&] {
    // The send is served inside WaitMessage, which goes on waiting for the post.
    answer = SendMessageW(hwnd, WM_USER + 90, 0, 0);
    PostThreadMessageW(self, WM_USER + 91, 0, 0);
  });
  // Setting the handler after the worker has started is in time, because the send can't be served
  // before this thread enters WaitMessage.
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != WM_USER + 90)
      return false;
    result = 17;
    return true;
  };
  EXPECT_TRUE(WaitMessage());
  worker.join();
  EXPECT_EQ(answer, 17);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 91));
}

TEST_F(MessagesTest, ThreadMessagesNeedAQueueAndAreNotDispatched)
{
  std::atomic<DWORD> id{0};
  std::atomic<bool> done{false};
  std::thread plain([&] {
    id = GetCurrentThreadId();
    while (!done)
      std::this_thread::sleep_for(1ms);
  });
  // Zero is no valid thread id, so it can stand for "not started yet".
  while (!id)
    std::this_thread::sleep_for(1ms);
  // The plain thread has called no window or message function, so it has no queue and the post is
  // refused although the thread is running.
  EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  done = true;
  plain.join();

  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 70, 1, 2));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  // Without a window there is no procedure to call, so dispatching does nothing and returns 0.
  EXPECT_EQ(DispatchMessageW(&msg), 0);
}

TEST_F(MessagesTest, RegisteredMessagesAreSharedByName)
{
  const UINT a = RegisterWindowMessageW(L"AurTestMessage");
  EXPECT_GE(a, 0xC000u);
  // The names differ only in case and still give the same number.
  EXPECT_EQ(RegisterWindowMessageW(L"aurtestmessage"), a);
  EXPECT_NE(RegisterWindowMessageW(L"AurTestOther"), a);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST_F(MessagesTest, MessagePositionAndTimeAreThoseOfTheLastRetrievedMessage)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  SetCursorPos(123, 45);
  MSG msg;
  // Empties the queue of whatever window creation and the cursor move left, so that the message
  // checked below is posted with the pointer already in place.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.pt.x, 123);
  EXPECT_EQ(msg.pt.y, 45);
  const DWORD pos = GetMessagePos();
  EXPECT_EQ(GET_X_LPARAM(pos), 123);
  EXPECT_EQ(GET_Y_LPARAM(pos), 45);
  EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), msg.time);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
  auto *msg = reinterpret_cast<MSG *>(lParam);
  // Changes the message in place before the retrieving call returns it. The PM_REMOVE test leaves
  // messages that are only peeked at alone.
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_USER + 80)
    msg->wParam = 1000;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shared by the hooks and the recorder's handler. They all run on the test's thread, so it needs
// no lock.
std::vector<std::string> g_hookCalls;

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam)
{
  auto *cwp = reinterpret_cast<CWPSTRUCT *>(lParam);
  if (cwp->message == WM_USER + 81)
    g_hookCalls.push_back("callwndproc");
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CallWndProcRetHook(int code, WPARAM wParam, LPARAM lParam)
{
  auto *ret = reinterpret_cast<CWPRETSTRUCT *>(lParam);
  if (ret->message == WM_USER + 81)
    g_hookCalls.push_back("ret " + std::to_string(ret->lResult));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HHOOK g_selfRemoving = nullptr;

LRESULT CALLBACK FilterHookA(int code, WPARAM wParam, LPARAM lParam)
{
  g_hookCalls.push_back("A");
  // On a later call the handle is no longer valid and this would merely fail. Removal during the
  // hook's own run doesn't break the chain: CallNextHookEx still reaches the older hook.
  UnhookWindowsHookEx(g_selfRemoving);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK FilterHookB(int, WPARAM, LPARAM)
{
  g_hookCalls.push_back("B");
  // Ends the chain without passing on; the nonzero value becomes the TRUE that CallMsgFilterW
  // returns.
  return 1;
}

TEST_F(MessagesTest, HooksSeeMessagesOnTheirWay)
{
  HWND hwnd = CreateRecorder(WS_POPUP);
  const DWORD self = GetCurrentThreadId();
  HHOOK getMessage = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, self);
  HHOOK callWndProc = SetWindowsHookExW(WH_CALLWNDPROC, CallWndProcHook, nullptr, self);
  HHOOK callWndProcRet = SetWindowsHookExW(WH_CALLWNDPROCRET, CallWndProcRetHook, nullptr, self);
  ASSERT_TRUE(getMessage && callWndProc && callWndProcRet);

  PostMessageW(hwnd, WM_USER + 80, 1, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 1000u);

  g_hookCalls.clear();
  RecorderHook() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT &result) {
    if (message != WM_USER + 81)
      return false;
    g_hookCalls.push_back("proc");
    result = 5;
    return true;
  };
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 81, 0, 0), 5);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"callwndproc", "proc", "ret 5"}));

  // Message filters: the newest first; a hook that removes itself still passes on.
  g_hookCalls.clear();
  HHOOK b = SetWindowsHookExW(WH_MSGFILTER, FilterHookB, nullptr, self);
  // Installed after B, so it runs first. The first filter call records A and B; A has then removed
  // itself, so the second records B alone.
  g_selfRemoving = SetWindowsHookExW(WH_MSGFILTER, FilterHookA, nullptr, self);
  EXPECT_TRUE(CallMsgFilterW(&msg, MSGF_DIALOGBOX));
  EXPECT_TRUE(CallMsgFilterW(&msg, MSGF_DIALOGBOX));
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"A", "B", "B"}));
  // Fails because the hook already removed itself, which is also why the loop below leaves it out.
  EXPECT_FALSE(UnhookWindowsHookEx(g_selfRemoving));
  for (HHOOK hook : {getMessage, callWndProc, callWndProcRet, b})
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

TEST_F(MessagesTest, TheUser32ModuleAnswersItsFunctionsByName)
{
  HMODULE user32 = GetModuleHandleW(L"USER32");
  ASSERT_TRUE(user32);
  // Compares addresses: looking a function up by name must give the very function that the program
  // is linked to.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(user32, "SendMessageW")),
            reinterpret_cast<void *>(&SendMessageW));
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(user32, "SetWindowsHookExW")),
            reinterpret_cast<void *>(&SetWindowsHookExW));
  EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
}

} // namespace
