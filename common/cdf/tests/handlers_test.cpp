// The error handlers and policies, with a main window on its own user-interface thread: the
// warning's cross-thread protocol, message boxes, status texts, and sessions that wait for
// the main thread while it queues to them or destroys them.
#include "cdf/error_handlers.h"
#include "cdf/mode_sessions.h"
#include "cdf/posted_payloads.h"
#include "cdf/session.h"
#include "cdf_fixture.h"
#include "framework/log_mgr.h"
#include "platform/testing/message_box_driver.h"

namespace {

using namespace cdftest;
using aur::cdf::CErrorHandler;
using aur::cdf::CErrorHandlerNonInteractive;
using aur::cdf::CErrorHandlerNoop;
using aur::cdf::CErrorLimit;
using aur::cdf::CNoOp;
using aur::cdf::CShowError;

// One pass of the handler over the given errors {severity, text}, queued in this order.
bool Pass(IErrorHandler &handler, const std::vector<std::pair<int, std::wstring>> &errors)
{
  // A fresh manager for each pass, so what carries over from one pass to the next is the handler's
  // own state: its warning, its policy's answers and its count of repeats.
  CErrMgr manager;
  // SetErrorHandler takes ownership through a unique_ptr, while the tests keep one handler over
  // many passes. This forwarder is what the manager owns and destroys; the real handler stays with
  // the caller.
  struct Borrowed : IErrorHandler
  {
    explicit Borrowed(IErrorHandler &h) : inner(h) {}
    void Reset() override { inner.Reset(); }
    void OnError(IError *e) override { inner.OnError(e); }
    bool Decide() override { return inner.Decide(); }
    void SetSuppressed(bool s) override { inner.SetSuppressed(s); }
    // Not owned: the caller's handler has to outlive the manager in Pass.
    IErrorHandler &inner;
  };
  manager.SetErrorHandler(std::make_unique<Borrowed>(handler));
  for (const auto &[severity, text] : errors)
    manager.AddError(severity, 1, text);
  // True means go on, either because no error was queued or because the handler wants a retry;
  // false means give up.
  return manager.HandleErrors();
}

struct CountingPolicy
{
  // Shared, so a copy of the policy inside a handler still records into the list the test reads.
  // The answers below are a plain member: each copy uses up its own.
  std::shared_ptr<std::vector<std::wstring>> asked = std::make_shared<std::vector<std::wstring>>();
  std::deque<bool> answers;
  // Gives the prepared answers in order, one for each error asked about. Once they run out the
  // answer is false, which gives up.
  bool operator()(IError *error)
  {
    asked->push_back(error->GetText());
    if (answers.empty())
      return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The three prepared answers go to "a", "warned" and "error", so the last "x" finds none and gives
// up. The empty first pass must not take an answer, or "error" would already fail.
TEST(NonInteractiveHandlers, DecideByPolicyExceptThatAWarningAlwaysGivesUp)
{
  CountingPolicy policy;
  policy.answers = {true, true, true};
  CErrorHandlerNonInteractive handler(policy);
  EXPECT_TRUE(Pass(handler, {})) << "nothing to do";
  EXPECT_TRUE(Pass(handler, {{0, L"a"}}));
  EXPECT_FALSE(Pass(handler, {{1, L"warned"}})) << "a warning gives up whatever the policy says";
  EXPECT_EQ(policy.asked->back(), L"warned") << "the policy is still asked";
  EXPECT_TRUE(Pass(handler, {{2, L"error"}})) << "an error retries when the policy says so";
  EXPECT_FALSE(Pass(handler, {{0, L"x"}})) << "the policy ran out";

  // A policy with nothing to call counts as "give up" for each error, yet a pass without errors
  // still succeeds.
  CErrorHandlerNonInteractive empty{aur::cdf::ErrorPolicy()};
  EXPECT_FALSE(Pass(empty, {{0, L"x"}}));
  EXPECT_FALSE(Pass(empty, {{2, L"x"}}));
  EXPECT_TRUE(Pass(empty, {}));

  // The contrast to the handler above: here a warning is retried when the policy says yes.
  CountingPolicy once;
  once.answers = {true};
  CErrorHandlerNoop noop(once);
  EXPECT_TRUE(Pass(noop, {{1, L"x"}})) << "only the policy decides";
  EXPECT_FALSE(Pass(noop, {{0, L"x"}}));
  CErrorHandlerNoop none{aur::cdf::ErrorPolicy()};
  EXPECT_FALSE(Pass(none, {{1, L"x"}}));
  EXPECT_TRUE(Pass(none, {}));
}

// With a limit of 3 the policy says yes to the first two errors and no from the third on. The
// successful pass in between neither resets the count nor uses any of it up.
TEST(NonInteractiveHandlers, TheLimitCountsOverTheHandlersWholeLife)
{
  CErrorHandlerNonInteractive handler(CErrorLimit<3, CNoOp>{});
  // Two commands of two failed attempts each.
  EXPECT_TRUE(Pass(handler, {{0, L"1"}}));
  EXPECT_TRUE(Pass(handler, {{0, L"2"}}));
  EXPECT_TRUE(Pass(handler, {}));
  EXPECT_FALSE(Pass(handler, {{0, L"3"}}));
  EXPECT_FALSE(Pass(handler, {{0, L"4"}}));
  // A pass of two errors consumes two answers.
  CErrorHandlerNonInteractive two(CErrorLimit<3, CNoOp>{});
  // The three errors get yes, yes and no within one pass, and the single no is enough to give up.
  EXPECT_FALSE(Pass(two, {{0, L"a"}, {0, L"b"}, {0, L"c"}}));
}

TEST(NonInteractiveHandlers, SuppressedNeitherAsksNorLogsAndAlwaysRetries)
{
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  GetAppContext()->SetLogMgr(log);
  // Both handlers are built from this policy and share its list, so one check that the list is
  // empty covers them both.
  CountingPolicy policy;
  CErrorHandlerNonInteractive handler(policy);
  CErrorHandlerNoop noop(policy);
  handler.SetSuppressed(true);
  noop.SetSuppressed(true);
  EXPECT_TRUE(Pass(handler, {{2, L"e"}, {1, L"w"}}));
  EXPECT_TRUE(Pass(noop, {{2, L"e"}}));
  EXPECT_TRUE(policy.asked->empty());
  int32_t counts[3] = {};
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  // The counts come as errors, warnings and information, in that order; a sum of 0 means nothing
  // was logged at any level.
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);

  handler.SetSuppressed(false);
  // The answer is ignored here because just the log matters. The four severities 0, 1, 2 and 7
  // must give one error, one warning and two information lines.
  Pass(handler, {{0, L"c"}, {1, L"w"}, {2, L"e"}, {7, L"?"}});
  log->GetCounts(&counts[0], &counts[1], &counts[2]);
  EXPECT_EQ(counts[0], 1) << "severity 2 logs as an error";
  EXPECT_EQ(counts[1], 1) << "severity 1 as a warning";
  EXPECT_EQ(counts[2], 2) << "0 and anything else as information";
  // Taken out of the context before the release, so that later code does not reach a log manager
  // this test has given up.
  GetAppContext()->SetLogMgr(nullptr);
  log->Release();
}

// A command retried against the same failure: the failure is logged once, its repeats only
// counted, and the count is written when the run ends.
TEST(Handlers, APassThatRepeatsTheOneBeforeIsCountedNotLoggedAgain)
{
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  GetAppContext()->SetLogMgr(log);
  // Sums all three levels, since the test cares about how many lines there are and not about their
  // severity.
  auto lines = [&] {
    int32_t counts[3] = {};
    log->GetCounts(&counts[0], &counts[1], &counts[2]);
    return counts[0] + counts[1] + counts[2];
  };
  {
    // Lives in an inner scope so that its destructor runs while the log manager is still set; the
    // last count is written there.
    CErrorHandlerNonInteractive handler(CShowError{});
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(Pass(handler, {{0, L"refused"}}));
    EXPECT_EQ(lines(), 1) << "five passes of one failure";
    EXPECT_TRUE(Pass(handler, {}));
    EXPECT_EQ(lines(), 2) << "the run ends: its count is written";
    EXPECT_TRUE(Pass(handler, {{0, L"refused"}}));
    EXPECT_TRUE(Pass(handler, {{0, L"other"}}));
    EXPECT_EQ(lines(), 4) << "a failure after a success, and a different one, are logged";
    EXPECT_TRUE(Pass(handler, {{0, L"other"}}));
  }
  EXPECT_EQ(lines(), 5) << "the handler's end writes the count left";
  GetAppContext()->SetLogMgr(nullptr);
  log->Release();
}

// With neither a log manager nor a main window, a suppressed handler must still get through an
// error of severity 2, which would otherwise call for a box, and answer with a retry.
TEST(InteractiveHandler, LogsOnlyWhenThereIsALogManager)
{
  GetAppContext()->SetLogMgr(nullptr);
  GetAppContext()->SetMainWindow(nullptr);
  CErrorHandler handler(L"Bench");
  handler.SetSuppressed(true);
  EXPECT_TRUE(Pass(handler, {{2, L"no log manager"}}));
}

class WithMainWindow : public testing::Test
{
protected:
  // Declared before the user-interface thread and therefore destroyed after it, so the factory is
  // still there while that thread winds down.
  CWarningFactory warnings;
  CUiThread ui;
};

// Four passes use one warning. The second brings the same text and adds nothing to the list, the
// third changes it, and the empty fourth closes the warning with end code 2.
TEST_F(WithMainWindow, OneWarningShowsTheWorstTextChangesOnlyWhenItDiffersAndClosesOnSuccess)
{
  CErrorHandler handler(L"Bench via gateway G");
  EXPECT_TRUE(Pass(handler, {{0, L"Searching for G"}}));
  auto warning = warnings.Last();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->Description(), L"Bench via gateway G");
  EXPECT_TRUE(warning->IsShown()) << "the handler waits until its windows exist";
  EXPECT_TRUE(Pass(handler, {{0, L"Searching for G"}}));
  EXPECT_TRUE(Pass(handler, {{0, L"Could not open connection: Timeout"}}));
  EXPECT_EQ(warnings.Made().size(), 1u) << "later passes reuse the warning";
  EXPECT_EQ(warning->Texts(),
            (std::vector<std::wstring>{L"Searching for G", L"Could not open connection: Timeout"}));
  EXPECT_EQ(warning->Runs(), 1);
  EXPECT_TRUE(Pass(handler, {}));
  EXPECT_TRUE(warning->IsClosed());
  EXPECT_EQ(warning->EndCode(), 2);
  EXPECT_FALSE(handler.HasWarning());
}

// Cancelling does not interrupt anything by itself. The handler notices it when the next failure
// asks for a decision, and there it closes the warning and answers false.
TEST_F(WithMainWindow, CancelGivesUpAtTheNextFailure)
{
  CErrorHandler handler(L"Bench");
  EXPECT_TRUE(Pass(handler, {{0, L"down"}}));
  auto warning = warnings.Last();
  ASSERT_NE(warning, nullptr);
  warning->Cancel();
  EXPECT_FALSE(warning->IsClosed()) << "Cancel only records the wish";
  EXPECT_FALSE(Pass(handler, {{0, L"down"}}));
  EXPECT_TRUE(warning->IsClosed());
  EXPECT_FALSE(handler.HasWarning());
}

TEST_F(WithMainWindow, AWorseErrorClosesTheWarningAndShowsABox)
{
  CErrorHandler handler(L"Bench");
  EXPECT_TRUE(Pass(handler, {{0, L"down"}}));
  auto warning = warnings.Last();
  ASSERT_NE(warning, nullptr);
  // The answer starts as true, so the final check for false also proves that the pass wrote its
  // result.
  std::atomic<bool> decided{false}, answer{true};
  // The pass blocks until the box is answered, so it needs a thread of its own while the test's
  // thread finds the box and presses the button.
  std::thread worker([&] {
    // The severity 2 error is queued first and the milder one last: the box must show the worst
    // text, not the latest.
    answer = Pass(handler, {{2, L"broken"}, {0, L"down"}});
    decided = true;
  });
  HWND box = WaitForBox(L"Communications Error");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(aur::testing::MessageBoxText(box), L"broken");
  EXPECT_TRUE(warning->IsClosed()) << "the warning goes before the box";
  EXPECT_FALSE(decided.load());
  // Has to come before the join, because the worker returns from its pass only after the box has
  // been answered.
  EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
  worker.join();
  EXPECT_FALSE(answer.load());
}

// Without a window a failure of severity 0 is still retried, just without a warning, and a
// severity 1 error gives up at once instead of blocking on a box that could not appear.
TEST_F(WithMainWindow, WithoutAMainWindowNothingWaits)
{
  GetAppContext()->SetMainWindow(nullptr);
  CErrorHandler handler(L"Bench");
  EXPECT_TRUE(Pass(handler, {{0, L"down"}}));
  EXPECT_FALSE(handler.HasWarning());
  EXPECT_TRUE(warnings.Made().empty() || !warnings.Last()->IsShown());
  EXPECT_FALSE(Pass(handler, {{1, L"warned"}})) << "no box to wait for";
  GetAppContext()->SetMainWindow(ui.Handle());
}

TEST_F(WithMainWindow, StatusTextsReachTheMainWindow)
{
  CErrorHandlerNonInteractive handler(CShowError{});
  EXPECT_TRUE(Pass(handler, {{0, L"Communications failed: Timeout"}}));
  aur::cdf::PostStatusText(ui.Handle(), nullptr);
  // The texts are posted, not sent, so the test has to wait for both to arrive. The null text
  // arrives too, recorded as "<null>".
  ASSERT_TRUE(ui.Window().WaitForTexts(2, 5s));
  EXPECT_EQ(ui.Window().Texts(), (std::vector<std::wstring>{L"Communications failed: Timeout", L"<null>"}));
}

TEST_F(WithMainWindow, TextsThatNeverArriveAreFreed)
{
  // A window that is gone: the post fails. A window destroyed with texts still queued for it.
  // Neither leaks (the sanitizer build checks).
  aur::cdf::PostStatusText(reinterpret_cast<HWND>(0x7654), L"nowhere");
  // In Win32 a message posted to a null window goes to the calling thread's own queue, where no
  // window procedure would free the text. The last check, on the null window's payloads, covers
  // this case.
  aur::cdf::PostStatusText(nullptr, L"no window at all");
  std::atomic<bool> posted{false};
  CUiThread other;
  // Kept as a value because it is the key for asking about pending payloads after the window has
  // been destroyed.
  const HWND window = other.Handle();
  // Runs on the window's own thread, which cannot fetch messages until the function returns. So
  // all five texts are still queued when the window goes, and none may show up in Texts().
  other.Run([&] {
    for (int i = 0; i < 5; ++i)
      aur::cdf::PostStatusText(other.Handle(), L"queued");
    other.Window().DestroyWindow();
    posted = true;
  });
  EXPECT_TRUE(posted.load());
  EXPECT_TRUE(other.Window().Texts().empty());
  EXPECT_EQ(aur::cdf::detail::PendingPayloads(window), 0u) << "the window's end freed them";
  EXPECT_EQ(aur::cdf::detail::PendingPayloads(nullptr), 0u);
}

TEST_F(WithMainWindow, ATextSentWithoutOwnershipStaysTheSenders)
{
  // An array on the stack: a receiver that tried to free it would corrupt memory. The zero in the
  // message's first parameter tells that ownership does not pass. SendMessageW returns after the
  // text was handled, so no waiting is needed.
  wchar_t text[] = L"12 messages";
  SendMessageW(ui.Handle(), aur::cdf::WM_CDF_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(ui.Window().Texts(), std::vector<std::wstring>{L"12 messages"});
  EXPECT_STREQ(text, L"12 messages");
}

// A dialog that runs modally now, as the application context knows it.
class CActiveDialog final : public IAurDialog
{
public:
  // Only the window handle carries information; the other overrides are empty or return null. The
  // handle is borrowed, and the test destroys the window itself.
  explicit CActiveDialog(HWND window) : m_window(window) {}
  HWND GetHwnd() override { return m_window; }
  IAurWindow *GetWindow() override { return nullptr; }
  void Destroy() override {}
  void SetDefaultButton(IAurPushButton *) override {}
  void RunModal() override {}
  void FitToContent() override {}

private:
  HWND m_window;
};

TEST_F(WithMainWindow, ABoxBelongsToTheActiveDialogWhenThereIsOne)
{
  HWND dialogWindow = nullptr;
  // Created on the user-interface thread because a window belongs to the thread that creates it:
  // its messages are handled there, and only that thread may destroy it.
  ui.Run([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CdfTestDialog";
    RegisterClassW(&wc);
    dialogWindow = CreateWindowExW(0, L"CdfTestDialog", L"Dialog", WS_POPUP, 0, 0, 50, 50, ui.Handle(),
                                   nullptr, nullptr, nullptr);
  });
  ASSERT_NE(dialogWindow, nullptr);
  CActiveDialog active(dialogWindow);
  // The context now holds a pointer to a local object, so it must be cleared again before the test
  // returns.
  GetAppContext()->SetActiveDialog(&active);
  std::thread worker([] { aur::cdf::ShowMessageOnMainWindow(L"Owned", L"Owner", MB_OK, nullptr); });
  HWND box = WaitForBox(L"Owner");
  ASSERT_NE(box, nullptr);
  // The dialog is itself owned by the main window, so this check tells the direct owner apart from
  // the window further up.
  EXPECT_EQ(GetWindow(box, GW_OWNER), dialogWindow);
  EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
  worker.join();
  GetAppContext()->SetActiveDialog(nullptr);
  ui.Run([&] { DestroyWindow(dialogWindow); });
}

// The detail is appended to the message after an empty line, and the pressed button's identifier
// comes back to the calling thread. The result starts at 0, which is no button's identifier.
TEST_F(WithMainWindow, ShowMessageOnMainWindowAnswersWithTheButton)
{
  std::atomic<int> result{0};
  std::thread worker([&] {
    result = aur::cdf::ShowMessageOnMainWindow(L"Proceed?", L"Question", MB_YESNO, L"The detail.");
  });
  HWND box = WaitForBox(L"Question");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(aur::testing::MessageBoxText(box), L"Proceed?\n\nThe detail.");
  EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDNO));
  worker.join();
  EXPECT_EQ(result.load(), IDNO);
}

// A Tarn session whose every attempt fails in its command with the given severity.
class CFailingCommand : public aur::cdf::ITarnModeCommand
{
public:
  explicit CFailingCommand(int severity) : ITarnModeCommand(aur::cstring("failing")), m_severity(severity) {}
  void Execute(IErrorMgr *errors, Session *, Connection *) override
  {
    ++attempts;
    errors->AddError(m_severity, 10716, L"Write operation failed: Timeout");
  }
  // Atomic because the session's worker counts while the test's thread polls.
  std::atomic<int> attempts{0};

private:
  int m_severity;
};

class CInteractiveSession final : public aur::cdf::CTarnModeSessionBase
{
public:
  CInteractiveSession()
      : CTarnModeSessionBase(std::make_unique<CErrorHandler>(L"Bench"), aur::cstring("G"), 0, 0)
  {
    // The target is just a placeholder on the loopback address. The connect function set below
    // does nothing and queues no error, so the session goes straight on to the command, where the
    // failures are made.
    aur::test::GatewayTarget nowhere;
    nowhere.address[15] = 1;
    nowhere.port = 9;
    const CLocation location = MakeLocation(nowhere);
    Impl()->locate = [location] { return location; };
    Impl()->describe = [] { return aur::tstring(L"G"); };
    Impl()->connect = [](const CLocation &) {};
  }
};

TEST_F(WithMainWindow, TheMainThreadQueuesAtOnceWhileTheWorkerWaitsInABox)
{
  auto session = std::make_unique<CInteractiveSession>();
  CFailingCommand failing(2);
  aur::cdf::CDelayT<aur::cdf::ITarnModeCommand> next(0ms);
  session->Queue(&failing);
  HWND box = WaitForBox(L"Communications Error");
  ASSERT_NE(box, nullptr);
  std::atomic<bool> queued{false};
  std::chrono::steady_clock::duration took{};
  // Posted and not run synchronously, so that a Queue that blocks shows up as a timeout in the
  // check below instead of hanging the test. The box's own message loop dispatches the function.
  ui.Post([&] {
    const auto start = std::chrono::steady_clock::now();
    session->Queue(&next);
    // A plain variable: it is written before the atomic flag is set and read after the flag was
    // seen, which orders the two threads.
    took = std::chrono::steady_clock::now() - start;
    queued = true;
  });
  ASSERT_TRUE(Eventually([&] { return queued.load(); }, 5s))
      << "Queue on the main thread waited for the worker";
  EXPECT_LT(took, 100ms);
  EXPECT_FALSE(next.IsDone()) << "it runs after the box";
  EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
  ASSERT_TRUE(next.WaitDoneFor(5s));
  EXPECT_TRUE(failing.IsFailed());
  EXPECT_TRUE(failing.IsCancelled());
  // Locals are destroyed in reverse order, so the commands would go before the session. Ending the
  // session here, on the main thread, keeps them alive until it has let go of them.
  ui.Run([&] { session.reset(); });
}

// The severity 0 failure is retried again and again, so the three commands behind it never get
// their turn. Destroying the session must still mark all four as done, so that nobody waits on
// them forever.
TEST_F(WithMainWindow, DestroyingOnTheMainThreadWhileTheWarningIsUpNeitherHangsNorLosesWaiters)
{
  auto session = std::make_unique<CInteractiveSession>();
  CFailingCommand failing(0);
  std::vector<std::unique_ptr<aur::cdf::CDelayT<aur::cdf::ITarnModeCommand>>> behind;
  session->Queue(&failing);
  for (int i = 0; i < 3; ++i) {
    behind.push_back(std::make_unique<aur::cdf::CDelayT<aur::cdf::ITarnModeCommand>>(0ms));
    session->Queue(behind.back().get());
  }
  ASSERT_TRUE(Eventually([&] { return warnings.Last() && warnings.Last()->IsShown(); }));
  // A second attempt shows that the session is retrying with the warning up, not still busy with
  // its first failure.
  ASSERT_TRUE(Eventually([&] { return failing.attempts.load() >= 2; }));
  auto warning = warnings.Last();
  // The main thread runs the warning's modal loop; the destruction runs inside it.
  std::atomic<bool> destroyed{false};
  ui.Post([&] {
    session.reset();
    destroyed = true;
  });
  ASSERT_TRUE(Eventually([&] { return destroyed.load(); }, 10s));
  EXPECT_TRUE(failing.IsDone());
  EXPECT_TRUE(failing.IsCancelled());
  for (auto &command : behind) {
    EXPECT_TRUE(command->IsDone());
    EXPECT_TRUE(command->IsFailed());
  }
  EXPECT_TRUE(Eventually([&] { return warning->IsClosed(); }, 5s))
      << "the warning ends once the stack unwinds";
}

TEST_F(WithMainWindow, DestroyingWhileTheWorkerWaitsForTheWarningToShow)
{
  // The main thread is busy, so the posted warning cannot run: the worker waits for it,
  // and the destruction (on another thread) must still end.
  auto session = std::make_unique<CInteractiveSession>();
  CFailingCommand failing(0);
  std::atomic<bool> release{false};
  // Keeps the main thread from handling messages until the test lets it go, so the warning can be
  // made and posted but not run.
  ui.Post([&] {
    while (!release.load())
      std::this_thread::sleep_for(1ms);
  });
  session->Queue(&failing);
  ASSERT_TRUE(Eventually([&] { return warnings.Last() != nullptr; }));
  const auto start = std::chrono::steady_clock::now();
  // Called on the test's thread while the main thread still spins, so the session's end may not
  // depend on the main thread answering.
  session.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(failing.IsDone());
  release = true;
  // The warning was given up before it ran: the main window drops it instead of showing it.
  // (Posted messages run in order, so this one runs after the warning's.)
  std::atomic<bool> after{false};
  ui.Post([&] { after = true; });
  ASSERT_TRUE(Eventually([&] { return after.load(); }));
  EXPECT_EQ(warnings.Last()->Runs(), 0);
}

} // namespace
