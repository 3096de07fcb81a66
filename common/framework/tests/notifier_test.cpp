// Subjects, the notifier, and delivery through the notifier window.
#include "framework/app_context.h"
#include "framework/notifier.h"
#include "framework/notifier_win.h"
#include "framework/track_notifiers.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_pump.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using aur::testing::CMessageBoxCapture;
using aur::testing::PumpUntil;
using aur::testing::PumpUntilIdle;

// The subject is kept only to be compared and is not followed, so an entry may outlive it.
struct Delivery
{
  ISubject *subject;
  uint32_t events;
  DWORD thread;
};

// Keeps what it is told, with the thread it was told on. Deliveries may come from a worker while
// the test reads, so both sides take the lock and readers get a copy.
class CRecordingObserver : public IObserver
{
public:
  void OnNotify(ISubject *subject, uint32_t events) override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_deliveries.push_back(Delivery{subject, events, GetCurrentThreadId()});
  }
  std::vector<Delivery> Deliveries() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_deliveries;
  }
  std::vector<uint32_t> Events() const
  {
    std::vector<uint32_t> events;
    // Goes through Deliveries(), which takes the lock. Holding it here as well would deadlock,
    // since the mutex is not recursive.
    for (const Delivery &d : Deliveries())
      events.push_back(d.events);
    return events;
  }

private:
  mutable std::mutex m_lock;
  std::vector<Delivery> m_deliveries;
};

// A subject whose notifier is made on demand and destroyed with it. Observers in these tests are
// declared before the subject, so they still exist when its destructor raises a last event.
class CTestSubject final : public CSubject
{
public:
  ~CTestSubject()
  {
    // Event 4 has no bit 0, so it is delivered at once, while the subject is still whole. It has
    // to come before the notifier is destroyed.
    Raise(4);
    CNotifier::Destroy(m_notifier);
  }
  int32_t GetSubjectType() override { return 10; }
  INotifier *GetNotifier() override
  {
    // Created on first use and then kept, so the subscriptions all end up in the same notifier.
    // Raise does not come through here and creates none.
    if (!m_notifier)
      m_notifier = CNotifier::Create();
    return m_notifier;
  }
  void Raise(uint32_t events)
  {
    // Nobody subscribed means nobody to tell.
    if (m_notifier)
      m_notifier->Notify(this, events);
  }
  INotifier *Existing() const { return m_notifier; }

private:
  INotifier *m_notifier{nullptr};
};

// The number of delivery messages waiting for the notifier window.
int TakeDeliveryMessages()
{
  // Takes only WM_APP messages of this window, and dispatching them is what performs the delivery.
  // It must be called on the window's thread, since a thread can only fetch messages for its own
  // windows.
  HWND window = CNotifierWin::Instance().GetHwnd();
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, window, WM_APP, WM_APP, PM_REMOVE)) {
    ++count;
    DispatchMessageW(&msg);
  }
  return count;
}

class NotifierTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The window belongs to the thread that makes it first: this one.
    ASSERT_TRUE(CNotifierWin::Instance().GetHwnd());
    // Clears what an earlier test left in the queue, which would otherwise be counted by
    // TakeDeliveryMessages.
    PumpUntilIdle();
  }
  void TearDown() override
  {
    PumpUntilIdle();
    // The default mode is shared by the whole process, and a test that changed it may have stopped
    // early.
    SetDefaultNotifyMode(1);
  }
};

// One or two subscriptions followed by one removal. A second mask of 0 stands for no second
// subscription.
struct MaskCase
{
  uint32_t first;
  uint32_t second;
  uint32_t removed;
  bool stillSubscribed;
  uint32_t leftMask; // the bits IsSubscribed still finds, checked one at a time
};

TEST_F(NotifierTest, MasksAddUpAndUnsubscribingTakesBitsOrTheWhole)
{
  // Removing 0 or exactly the whole mask ends the subscription: 0x4 and 0x8 add up to 0xC, and
  // taking 0xC or 0 ends it. Any other value only clears bits. Taking 0x18 from 0x8 leaves an
  // entry without bits that still counts as subscribed.
  const MaskCase cases[] = {
      {0x4, 0x8, 0x4, true, 0x8}, {0x4, 0x8, 0xC, false, 0}, {0x4, 0x8, 0, false, 0},
      {0x8, 0, 0x10, true, 0x8},  {0x8, 0, 0x18, true, 0},   {0x8, 0, 0x8, false, 0},
  };
  for (const MaskCase &c : cases) {
    CRecordingObserver observer;
    CTestSubject subject;
    subject.Subscribe(&observer, c.first, 0);
    if (c.second)
      subject.Subscribe(&observer, c.second, 0);
    EXPECT_TRUE(subject.IsSubscribed(&observer, c.first | c.second));
    subject.Unsubscribe(&observer, c.removed);
    // A mask of 0 asks whether the observer is subscribed at all, whatever its bits.
    EXPECT_EQ(subject.IsSubscribed(&observer, 0), c.stillSubscribed) << std::hex << c.removed;
    for (uint32_t bit = 1; bit <= 0x10; bit <<= 1)
      EXPECT_EQ(subject.IsSubscribed(&observer, bit), (c.leftMask & bit) != 0) << std::hex << bit;
    subject.Unsubscribe(&observer, 0);
  }
}

TEST_F(NotifierTest, EventsWithoutBitZeroArriveAtOnceOnTheNotifyingThread)
{
  CRecordingObserver observer;
  CRecordingObserver other;
  CTestSubject subject;
  // 0xE0C holds the bits 0x4, 0x8, 0x200, 0x400 and 0x800, so both events raised below match it.
  // The other observer's 0x100 matches neither.
  subject.Subscribe(&observer, 0xE0C, 0);
  subject.Subscribe(&other, 0x100, 0);
  subject.Raise(8);
  ASSERT_EQ(observer.Events(), (std::vector<uint32_t>{8}));
  EXPECT_TRUE(other.Events().empty());
  // Mode 0 with the default mode 1: delivered on any thread.
  DWORD worker = 0;
  std::thread([&] {
    worker = GetCurrentThreadId();
    subject.Raise(0x400);
  }).join();
  auto deliveries = observer.Deliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1].events, 0x400u);
  EXPECT_EQ(deliveries[1].thread, worker);
  EXPECT_EQ(deliveries[1].subject, &subject);
  // Neither event had bit 0, so nothing may have been queued for the window.
  EXPECT_EQ(TakeDeliveryMessages(), 0);
}

TEST_F(NotifierTest, QueuedEventsMergeIntoOneDeliveryOnTheWindowThread)
{
  CRecordingObserver observer;
  CTestSubject subject;
  // The mask takes in all the bits raised below. Bit 0 is set in each of the three events, which
  // is what sends them through the window.
  subject.Subscribe(&observer, 0xF, 0);
  // Raised from another thread; delivered where the window's messages are run.
  std::thread([&] {
    subject.Raise(0x3);
    subject.Raise(0x5);
    subject.Raise(0x9);
  }).join();
  EXPECT_TRUE(observer.Events().empty());
  // The three events share one message, because the later ones join the delivery still waiting:
  // 0x3, 0x5 and 0x9 together make 0xF.
  EXPECT_EQ(TakeDeliveryMessages(), 1);
  auto deliveries = observer.Deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].events, 0xFu);
  EXPECT_EQ(deliveries[0].thread, GetCurrentThreadId());
  // What arrives after the delivery asks for a new one.
  subject.Raise(0x3);
  EXPECT_EQ(TakeDeliveryMessages(), 1);
  EXPECT_EQ(observer.Events(), (std::vector<uint32_t>{0xF, 0x3}));
}

TEST_F(NotifierTest, ADisabledNotifierDropsAndReplaysNothing)
{
  CRecordingObserver observer;
  CTestSubject subject;
  subject.Subscribe(&observer, 0xFF, 0);
  subject.GetNotifier()->SetEnabled(false);
  EXPECT_FALSE(subject.GetNotifier()->IsEnabled());
  // One event of each kind: 0x2 would be delivered at once and 0x3 would be queued. Both are lost,
  // and enabling again brings back neither.
  subject.Raise(0x2);
  subject.Raise(0x3);
  subject.GetNotifier()->SetEnabled(true);
  EXPECT_EQ(TakeDeliveryMessages(), 0);
  subject.Raise(0x4);
  EXPECT_EQ(observer.Events(), (std::vector<uint32_t>{0x4}));
}

TEST_F(NotifierTest, ASuspendedObserverGetsOnlyWhatWasQueuedBefore)
{
  CRecordingObserver observer;
  CTestSubject subject;
  subject.Subscribe(&observer, 0xFF, 0);
  // Queued before the suspension, so it is still delivered while the observer is suspended. The
  // later 0x5 must not join it, or the observer would see 0x7.
  subject.Raise(0x3);
  subject.SuspendObserver(&observer);
  subject.Raise(0x5);
  subject.Raise(0x2);
  EXPECT_EQ(TakeDeliveryMessages(), 1);
  EXPECT_EQ(observer.Events(), (std::vector<uint32_t>{0x3}));
  subject.ResumeObserver(&observer);
  subject.Raise(0x2);
  EXPECT_EQ(observer.Events(), (std::vector<uint32_t>{0x3, 0x2}));
}

TEST_F(NotifierTest, ModeTwoOnAnotherThreadIsRefusedWithAWarningEachTime)
{
  CMessageBoxCapture boxes;
  HWND mainWindow =
      CreateWindowExW(0, L"AurNotifier", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(mainWindow);
  // A real window is set as the main one so that the owner of the warning can be checked.
  GetAppContext()->SetMainWindow(mainWindow);
  CRecordingObserver observer;
  CTestSubject subject;
  // Mode 2 ties the delivery to the thread that subscribed, here the test's own.
  subject.Subscribe(&observer, 0xFF, 2);
  subject.Raise(0x2);
  EXPECT_EQ(observer.Events().size(), 1u);
  EXPECT_EQ(boxes.Count(), 0u);
  std::thread([&] {
    subject.Raise(0x2);
    subject.Raise(0x4);
  }).join();
  EXPECT_EQ(observer.Events().size(), 1u);
  auto requests = boxes.Requests();
  // One box per refused event. They are not gathered into one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text, L"Internal Warning - Notification delivery blocked.");
  EXPECT_EQ(requests[0].caption, L"Program Warning");
  EXPECT_EQ(requests[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
  EXPECT_EQ(requests[0].owner, mainWindow);
  // Subscribing again from the wrong thread is refused too, and leaves the mask alone.
  std::thread([&] { subject.Subscribe(&observer, 0x100, 0); }).join();
  EXPECT_EQ(boxes.Count(), 3u);
  EXPECT_FALSE(subject.IsSubscribed(&observer, 0x100));
  // Cleared before the window is destroyed, so the context does not keep a dead handle.
  GetAppContext()->SetMainWindow(nullptr);
  DestroyWindow(mainWindow);
}

TEST_F(NotifierTest, QueuedModeTwoIsRefusedOnTheWindowThreadWhenSubscribedElsewhere)
{
  // Declared before the subject so that it outlives it: the event raised by the subject's
  // destructor is refused too, and its warning must still be captured.
  CMessageBoxCapture boxes;
  CRecordingObserver observer;
  CRecordingObserver defaulted;
  CTestSubject subject;
  // The subscribing thread has ended, so the window's thread can never be the right one. The
  // message still comes, but it ends in a warning and not in a delivery.
  std::thread([&] { subject.Subscribe(&observer, 0xFF, 2); }).join();
  subject.Raise(0x3);
  EXPECT_EQ(TakeDeliveryMessages(), 1);
  EXPECT_TRUE(observer.Events().empty());
  EXPECT_EQ(boxes.Count(), 1u);
  // Mode 0 follows the default mode.
  std::thread([&] { subject.Subscribe(&defaulted, 0xFF, 0); }).join();
  // 0 is not accepted as the default, which stays at 1.
  SetDefaultNotifyMode(0);
  EXPECT_EQ(GetDefaultNotifyMode(), 1u);
  SetDefaultNotifyMode(2);
  // The same subscription is refused under default mode 2 and served under 1, so mode 0 is
  // resolved at delivery and not when subscribing.
  subject.Raise(0x2);
  EXPECT_TRUE(defaulted.Events().empty());
  SetDefaultNotifyMode(1);
  subject.Raise(0x2);
  EXPECT_EQ(defaulted.Events(), (std::vector<uint32_t>{0x2}));
}

TEST_F(NotifierTest, UnsubscribingOrDestroyingDropsWhatIsQueued)
{
  CRecordingObserver observer;
  {
    CTestSubject subject;
    subject.Subscribe(&observer, 0xFF, 0);
    subject.Raise(0x3);
    subject.Unsubscribe(&observer, 0);
    // Unsubscribing does not take back the message already posted. It arrives and finds nobody to
    // tell.
    EXPECT_EQ(TakeDeliveryMessages(), 1);
    EXPECT_TRUE(observer.Events().empty());
  }
  {
    // The delivery message outlives its notifier and finds nothing.
    auto *subject = new CTestSubject;
    // 0xFB leaves out bit 0x4, the event the destructor raises at once. With 0xFF the observer
    // would get that one, and the check for an empty list would fail.
    subject->Subscribe(&observer, 0xFB, 0);
    subject->Raise(0x3);
    delete subject;
    EXPECT_EQ(TakeDeliveryMessages(), 1);
    EXPECT_TRUE(observer.Events().empty());
  }
}

TEST_F(NotifierTest, AThreadHandsItsSubscriptionsToAnother)
{
  CMessageBoxCapture boxes;
  // Tracking is started before the tracker is created and ended after it is destroyed.
  aur::notifier::InitTracking();
  aur::notifier::ITrackNotifiers *tracker = aur::notifier::CreateTrackNotifiers();
  tracker->Attach();
  CRecordingObserver observer;
  CTestSubject subject;
  subject.Subscribe(&observer, 0xFF, 2);
  // Nothing uses the old id: nothing changes.
  subject.GetNotifier()->ReplaceThread(12345, GetCurrentThreadId());
  DWORD worker = 0;
  std::atomic<bool> handedOver{false};
  std::atomic<bool> raised{false};
  std::thread thread([&] {
    worker = GetCurrentThreadId();
    // The worker must not raise before the subscriptions are handed over, as it would still be the
    // wrong thread for mode 2.
    while (!handedOver)
      std::this_thread::yield();
    subject.Raise(0x2);
    raised = true;
  });
  while (!worker)
    std::this_thread::yield();
  // Moves the subscriptions of this thread to the worker, which may then receive in mode 2.
  tracker->ReplaceThread(GetCurrentThreadId(), worker);
  handedOver = true;
  thread.join();
  EXPECT_EQ(observer.Deliveries().size(), 1u);
  EXPECT_EQ(observer.Deliveries()[0].thread, worker);
  // This thread has given its subscription away, so the same event is now refused here with one
  // warning.
  subject.Raise(0x2);
  EXPECT_EQ(observer.Deliveries().size(), 1u);
  EXPECT_EQ(boxes.Count(), 1u);
  tracker->Detach();
  tracker->Destroy();
  aur::notifier::TermTracking();
}

// Counts its runs and its end separately, so a test can tell a call that ran from one that was
// dropped. The counters are held by reference and must outlive the call, which the window
// destroys.
class CCountedCall : public CNotifierWin::ICall
{
public:
  CCountedCall(std::atomic<int> &runs, std::atomic<int> &destroyed, const void *key = nullptr)
      : m_runs(runs), m_destroyed(destroyed), m_key(key)
  {
  }
  ~CCountedCall() override { ++m_destroyed; }
  void Run() override { ++m_runs; }
  bool Matches(const CNotifierWin::IMatcher &matcher) const override { return matcher.Key() == m_key; }

private:
  std::atomic<int> &m_runs;
  std::atomic<int> &m_destroyed;
  const void *m_key;
};

TEST_F(NotifierTest, PostedCallsRunOnTheWindowThreadUnlessCancelled)
{
  CNotifierWin &window = CNotifierWin::Instance();
  std::atomic<int> runs{0}, destroyed{0};
  DWORD ranOn = 0;
  // Only the address serves as the key. The value is never read.
  int key = 0;
  std::thread([&] {
    EXPECT_TRUE(window.PostCall(aur::notifier::MakeCall([&] { ranOn = GetCurrentThreadId(); })));
    EXPECT_TRUE(window.PostCall(new CCountedCall(runs, destroyed, &key)));
  }).join();
  // Both calls are still waiting, since this thread has run no messages yet. The one with the key
  // is removed and destroyed at once.
  EXPECT_EQ(window.CancelCalls(aur::notifier::MakeMatcher(&key)), 1);
  EXPECT_EQ(destroyed, 1);
  ASSERT_TRUE(PumpUntil([&] { return ranOn != 0; }));
  // Runs the queue empty, so a cancelled call that was still waiting would show up in runs.
  PumpUntilIdle();
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(NotifierTest, TimersFireOnceAndChooseTheSmallestFreeId)
{
  CNotifierWin &window = CNotifierWin::Instance();
  std::atomic<int> runs1{0}, destroyed1{0}, runs2{0}, destroyed2{0}, runs3{0}, destroyed3{0};
  // 100000 milliseconds is far longer than the test, so these timers are not expected to fire.
  EXPECT_EQ(window.SetTimer(1, 100000, new CCountedCall(runs1, destroyed1)), 1u);
  EXPECT_EQ(window.SetTimer(2, 100000, nullptr), 2u);
  // Id 0 asks for a free one. 1 and 2 are taken, so the answer is 3.
  EXPECT_EQ(window.SetTimer(0, 10, new CCountedCall(runs3, destroyed3)), 3u);
  // An id in use gives up the call it held.
  EXPECT_EQ(window.SetTimer(1, 10, new CCountedCall(runs2, destroyed2)), 1u);
  EXPECT_EQ(destroyed1, 1);
  ASSERT_TRUE(PumpUntil([&] { return runs2 == 1 && runs3 == 1; }));
  // Ten times the interval of 10 milliseconds, enough for a repeating timer to run its call again.
  aur::testing::PumpFor(100);
  EXPECT_EQ(runs2, 1);
  EXPECT_EQ(runs3, 1);
  EXPECT_EQ(destroyed2, 1);
  EXPECT_EQ(destroyed3, 1);
  EXPECT_EQ(runs1, 0);
  // The system timers were stopped: no WM_TIMER comes any more.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, window.GetHwnd(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  // The timer set without a call is still pending and has to be stopped by its id.
  window.KillTimer(2);
  int key = 0;
  std::atomic<int> runs4{0}, destroyed4{0};
  window.SetTimer(0, 100000, new CCountedCall(runs4, destroyed4, &key));
  // Finds the timer by the key of its call and not by its id. The call is destroyed without having
  // run.
  EXPECT_EQ(window.KillTimers(aur::notifier::MakeMatcher(&key)), 1);
  EXPECT_EQ(destroyed4, 1);
}

} // namespace
