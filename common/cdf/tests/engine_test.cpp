// The session engine with scripted commands, handlers and function members: attempts,
// retries, give-ups, idle steps, searching, and the order in which queued work runs.
#include "cdf/command.h"
#include "cdf/connections.h"
#include "cdf/session.h"
#include "cdf_fixture.h"

#include <deque>

namespace {

using namespace cdftest;
using aur::cdf::CSession;
using aur::cdf::IMsgStreamModeCommand;
using aur::cdf::ITarnModeCommand;

// Answers from a script, one per pass that saw errors; passes without errors answer true.
class CScriptedHandler final : public IErrorHandler
{
public:
  // The log is optional. When the command and the connect step share it, their entries and the
  // handler's form one sequence.
  explicit CScriptedHandler(std::deque<bool> answers, std::shared_ptr<std::vector<std::string>> log = nullptr)
      : m_answers(std::move(answers)), m_log(std::move(log))
  {
  }
  void Reset() override
  {
    // Starts a new pass: m_seen counts the errors of this pass only, while errorsSeen runs on over
    // the handler's life.
    m_seen = 0;
    Note("reset");
  }
  void OnError(IError *error) override
  {
    ++m_seen;
    ++errorsSeen;
    // The vectors may be read from the test thread while the session is alive, so a reader takes
    // this lock too.
    std::lock_guard<std::mutex> guard(lock);
    texts.push_back(error->GetText());
    codes.push_back(error->GetCode());
    severities.push_back(error->GetSeverity());
    times.push_back(std::chrono::steady_clock::now());
  }
  bool Decide() override
  {
    Note("decide");
    // A pass without errors uses up no answer, so the script {true, false} always speaks for the
    // first two failing passes.
    if (m_seen == 0) {
      ++emptyPasses;
      return true;
    }
    ++errorPasses;
    // A used-up script gives up, so an unexpected extra error ends the command instead of retrying
    // it without end.
    if (m_answers.empty())
      return false;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  void SetSuppressed(bool) override {}

  std::atomic<int> errorPasses{0};
  std::atomic<int> emptyPasses{0};
  std::atomic<int> errorsSeen{0};
  std::mutex lock;
  std::vector<std::wstring> texts;
  std::vector<int32_t> codes;
  std::vector<int32_t> severities;
  std::vector<std::chrono::steady_clock::time_point> times;

private:
  void Note(const char *what)
  {
    // Written without a lock; tests read the log only after destroying the session, when the
    // worker has stopped.
    if (m_log)
      m_log->push_back(what);
  }
  std::deque<bool> m_answers;
  int m_seen = 0;
  std::shared_ptr<std::vector<std::string>> m_log;
};

// Queues the scripted number of errors on each attempt.
template <class I> class CScriptedCommand : public I
{
public:
  explicit CScriptedCommand(std::vector<int> errorsPerAttempt = {}, bool cancelsItself = false)
      : I(aur::cstring("scripted")), m_errors(std::move(errorsPerAttempt)), m_cancelsItself(cancelsItself)
  {
  }
  void Execute(IErrorMgr *errors, typename I::Session *, typename I::Connection *) override
  {
    // The old value is the zero-based attempt, used as the index into the script.
    const size_t attempt = executes++;
    if (log)
      log->push_back("execute");
    if (onExecute)
      onExecute();
    // With {1, 1, 0} the first two attempts queue one error each and the third none. Attempts past
    // the end of the script succeed as well.
    const int n = attempt < m_errors.size() ? m_errors[attempt] : 0;
    for (int i = 0; i < n; ++i)
      errors->AddError(0, 1000 + i, L"attempt failed " + std::to_wstring(i));
    // Cancels only an attempt that failed, so the engine finds the errors and the cancelled flag
    // together.
    if (n > 0 && m_cancelsItself)
      this->SetCancelled(true);
  }
  std::atomic<int> executes{0};
  std::function<void()> onExecute;
  std::shared_ptr<std::vector<std::string>> log;

private:
  std::vector<int> m_errors;
  bool m_cancelsItself;
};

template <class I> class CTestSession final : public CSession<I>
{
public:
  explicit CTestSession(std::unique_ptr<IErrorHandler> handler)
      : CSession<I>(this, std::move(handler), aur::cstring("G"), 1, 2)
  {
  }
  // The worker is stopped here, in the most derived destructor, because it must not run on while
  // the object is being taken apart.
  ~CTestSession() override { this->StopWorker(); }
};

// Nothing is contacted, since Engine replaces the connect step; the target only makes a location
// that counts as known.
aur::test::GatewayTarget Nowhere()
{
  aur::test::GatewayTarget target;
  target.address[15] = 1;
  target.port = 9;
  return target;
}

// A session whose location is always known and whose connect step is counted.
template <class I> struct Engine
{
  explicit Engine(std::deque<bool> answers = {}, std::vector<int> connectErrors = {})
      : log(std::make_shared<std::vector<std::string>>())
  {
    auto scripted = std::make_unique<CScriptedHandler>(std::move(answers), log);
    // The session owns the handler after the move, so this pointer is good only until the session
    // is destroyed.
    handler = scripted.get();
    session = std::make_unique<CTestSession<I>>(std::move(scripted));
    raw = session.get();
    auto *engine = session->Impl();
    const CLocation location = MakeLocation(Nowhere());
    engine->locate = [location] { return location; };
    engine->describe = [] { return aur::tstring(L"Bench"); };
    // Opens nothing: a connect that queues no error counts as open. With connectErrors {1} the
    // first call fails and later ones succeed.
    engine->connect = [this, connectErrors](const CLocation &) {
      const size_t n = connects++;
      log->push_back("connect");
      if (n < connectErrors.size())
        for (int i = 0; i < connectErrors[n]; ++i)
          raw->Impl()->GetErrorMgr()->AddError(0, 10715, L"no");
    };
    // The flag tells whether a connection was open when the idle step came, which is how the tests
    // notice a close.
    engine->onIdle = [this](bool connected) {
      log->push_back(connected ? "idle open" : "idle");
      if (connected) {
        // Counted before the time is stored, so a test that waits on the counter has to destroy
        // the session before reading idleTimes.
        ++idleWhileOpen;
        idleTimes.push_back(std::chrono::steady_clock::now());
      }
    };
  }

  // The worker's last idle step still reports into the members.
  ~Engine() { session.reset(); }

  std::shared_ptr<std::vector<std::string>> log;
  CScriptedHandler *handler = nullptr;
  std::unique_ptr<CTestSession<I>> session;
  // Stays valid while the session is being destroyed, unlike session itself.
  CTestSession<I> *raw = nullptr;
  std::atomic<int> connects{0};
  std::atomic<int> idleWhileOpen{0};
  std::vector<std::chrono::steady_clock::time_point> idleTimes;
};

struct AttemptCase
{
  const char *what;
  // The first three lists are scripts: errors per attempt, the handler's answers to failing
  // passes, and errors per connect.
  std::vector<int> errors;
  std::deque<bool> answers;
  std::vector<int> connectErrors;
  bool cancelsItself;
  // The expected outcome. Passes without errors are not counted in errorPasses.
  int executes, connects, errorPasses;
  bool failed, cancelled;
};

TEST(SessionEngine, AttemptsRetriesAndGiveUpsFollowTheHandler)
{
  // For two retries, then success: three attempts give 3 executes, and 3 connects because each
  // retry opens anew, but only 2 error passes. A give-up leaves the command both failed and
  // cancelled.
  const AttemptCase cases[] = {
      {"success at once", {0}, {}, {}, false, 1, 1, 0, false, false},
      {"two retries, then success", {1, 1, 0}, {true, true}, {}, false, 3, 3, 2, false, false},
      {"the handler gives up", {1}, {false}, {}, false, 1, 1, 1, true, true},
      {"retry, then give up", {1, 1}, {true, false}, {}, false, 2, 2, 2, true, true},
      {"two errors in one attempt are one pass", {2, 0}, {true}, {}, false, 2, 2, 1, false, false},
      {"a failed open is retried without running the command",
       {0},
       {true},
       {1},
       false,
       1,
       2,
       1,
       false,
       false},
      {"a command that cancels itself is not offered", {1}, {true}, {}, true, 1, 1, 0, true, true},
  };
  for (const AttemptCase &c : cases) {
    SCOPED_TRACE(c.what);
    Engine<ITarnModeCommand> e(c.answers, c.connectErrors);
    CScriptedCommand<ITarnModeCommand> command(c.errors, c.cancelsItself);
    std::atomic<int> callbacks{0};
    std::atomic<bool> reported{false};
    e.session->Queue(&command, [&](bool failed) {
      // Stored before the count goes up, so whoever sees the count also sees the result.
      reported = failed;
      ++callbacks;
    });
    ASSERT_TRUE(command.WaitDoneFor(10s));
    // The done event does not promise that the callback has run, so the callback is waited for on
    // its own.
    ASSERT_TRUE(Eventually([&] { return callbacks.load() == 1; }));
    EXPECT_EQ(command.executes.load(), c.executes);
    EXPECT_EQ(e.connects.load(), c.connects);
    EXPECT_EQ(e.handler->errorPasses.load(), c.errorPasses);
    EXPECT_EQ(command.IsFailed(), c.failed);
    EXPECT_EQ(command.IsCancelled(), c.cancelled);
    EXPECT_EQ(reported.load(), c.failed);
  }
}

TEST(SessionEngine, EveryRetryClosesFirstAndAGiveUpClosesTheOpenConnection)
{
  // The first failure is retried and the second given up.
  Engine<ITarnModeCommand> e({true, false});
  CScriptedCommand<ITarnModeCommand> command({1, 1});
  command.log = e.log;
  e.session->Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(10s));
  // Each failed attempt ends with an idle step on the open connection, and only then does the next
  // connect follow. The give-up closes in the same way.
  const std::vector<std::string> expected{"connect", "execute", "reset", "decide", "idle open",
                                          "connect", "execute", "reset", "decide", "idle open"};
  // Done may be signalled before the last idle step is logged; destroying the session lets the
  // worker finish its entries.
  e.session.reset();
  // Only the beginning is compared, as more idle steps may follow; the minimum keeps a short log
  // from being read past its end.
  std::vector<std::string> seen(e.log->begin(), e.log->begin() + std::min(e.log->size(), expected.size()));
  EXPECT_EQ(seen, expected);
}

TEST(SessionEngine, TheConnectionClosesAfterHalfASecondIdleAndServesCommandsInBetween)
{
  Engine<ITarnModeCommand> e;
  CScriptedCommand<ITarnModeCommand> first, second;
  e.session->Queue(&first);
  ASSERT_TRUE(first.WaitDoneFor(10s));
  const auto done = std::chrono::steady_clock::now();
  // Shorter than the half second, so the connection is still open when the second command comes.
  std::this_thread::sleep_for(200ms);
  e.session->Queue(&second);
  ASSERT_TRUE(second.WaitDoneFor(10s));
  EXPECT_EQ(e.connects.load(), 1) << "the second command runs on the open connection";
  ASSERT_TRUE(Eventually([&] { return e.idleWhileOpen.load() == 1; }, 3s));
  e.session.reset();
  ASSERT_FALSE(e.idleTimes.empty());
  // The second command starts the idle time again: 200 ms of sleep plus 500 ms of idling make 700,
  // less 50 for timing slack.
  EXPECT_GE(e.idleTimes.front() - done, 650ms) << "the idle close waits 500 ms after the last drain";
}

TEST(SessionEngine, ANullCommandClosesAtOnce)
{
  Engine<ITarnModeCommand> e;
  CScriptedCommand<ITarnModeCommand> command;
  std::atomic<bool> idled{false};
  auto *engine = e.session->Impl();
  std::chrono::steady_clock::time_point closed;
  engine->onIdle = [&](bool connected) {
    // Keeps the first close only. The time is written before the flag that the test thread waits
    // for.
    if (connected && !idled) {
      closed = std::chrono::steady_clock::now();
      idled = true;
    }
  };
  e.session->Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(10s));
  const auto asked = std::chrono::steady_clock::now();
  e.session->Queue(nullptr);
  ASSERT_TRUE(Eventually([&] { return idled.load(); }, 3s));
  // Below the 500 ms idle wait, so the close must come from the null command and not from the
  // timeout.
  EXPECT_LT(closed - asked, 400ms);
}

TEST(SessionEngine, AStreamingCommandHearsThatCommunicationsWorkBeforeItRuns)
{
  Engine<IMsgStreamModeCommand> e;
  CScriptedCommand<IMsgStreamModeCommand> read;
  read.log = e.log;
  e.session->Queue(&read);
  ASSERT_TRUE(read.WaitDoneFor(10s));
  e.session.reset();
  // The first reset and decide come between connect and execute: an empty pass that tells the
  // handler the connection works. The second pair follows the command itself.
  const std::vector<std::string> expected{"connect", "reset", "decide", "execute", "reset", "decide"};
  EXPECT_EQ(std::vector<std::string>(e.log->begin(), e.log->begin() + 6), expected);
}

TEST(SessionEngine, WhileNoLocationIsKnownEachAttemptSearchesAndPauses)
{
  // Three retries and a give-up make four passes, hence the four errors expected below.
  Engine<ITarnModeCommand> e({true, true, true, false});
  // A default location stands for a gateway that is not known yet.
  e.session->Impl()->locate = [] { return CLocation(); };
  CScriptedCommand<ITarnModeCommand> command;
  e.session->Queue(&command);
  ASSERT_TRUE(command.WaitDoneFor(10s));
  // Neither the connect step nor the command may run without a location.
  EXPECT_EQ(e.connects.load(), 0);
  EXPECT_EQ(command.executes.load(), 0);
  EXPECT_TRUE(command.IsFailed());
  std::lock_guard<std::mutex> guard(e.handler->lock);
  ASSERT_EQ(e.handler->texts.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e.handler->texts[i], L"Searching for Bench");
    EXPECT_EQ(e.handler->codes[i], 10738);
    EXPECT_EQ(e.handler->severities[i], 0);
    if (i > 0) {
      // Three gaps of at least 245 ms put the four searches about three quarters of a second apart
      // from first to last, well within the 10 s wait.
      EXPECT_GE(e.handler->times[i] - e.handler->times[i - 1], 245ms);
    }
  }
}

TEST(SessionEngine, ACommandCancelledBeforeItIsReachedOnlyGetsDone)
{
  Engine<ITarnModeCommand> e;
  // Keeps the worker busy for 200 ms, so that the next command is cancelled while it is still
  // queued.
  aur::cdf::CDelayT<ITarnModeCommand> hold(200ms);
  CScriptedCommand<ITarnModeCommand> skipped;
  std::atomic<bool> called{false};
  e.session->Queue(&hold);
  e.session->Queue(&skipped, [&](bool) { called = true; });
  skipped.SetCancelled(true);
  ASSERT_TRUE(skipped.WaitDoneFor(10s));
  ASSERT_TRUE(hold.WaitDoneFor(10s));
  // Once the worker has ended, no late run or callback can slip in after the checks.
  e.session.reset();
  EXPECT_EQ(skipped.executes.load(), 0);
  // Cancelled by its owner, it does not count as failed, unlike a command dropped when the session
  // is destroyed.
  EXPECT_FALSE(skipped.IsFailed());
  EXPECT_FALSE(called.load());
}

TEST(SessionEngine, ARefusedConnectStepFailsWithoutRetry)
{
  // The script would allow a retry; the answer must stay unused, as the handler sees no error.
  Engine<ITarnModeCommand> e({true});
  std::atomic<int> asked{0};
  e.session->Impl()->mayConnect = [&](ITarnModeCommand *) {
    ++asked;
    return false;
  };
  CScriptedCommand<ITarnModeCommand> command;
  std::atomic<bool> reported{false};
  e.session->Queue(&command, [&](bool failed) { reported = failed; });
  ASSERT_TRUE(command.WaitDoneFor(10s));
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(command.executes.load(), 0);
  EXPECT_TRUE(command.IsFailed());
  // Failed but not cancelled, which sets a refusal apart from a give-up by the handler.
  EXPECT_FALSE(command.IsCancelled());
  EXPECT_EQ(e.handler->errorPasses.load(), 0);
  EXPECT_TRUE(Eventually([&] { return reported.load(); }));
}

TEST(SessionEngine, WorkQueuedByCommandsAndCallbacksRunsInTheSameDrain)
{
  Engine<ITarnModeCommand> e;
  CScriptedCommand<ITarnModeCommand> first, fromCommand, fromCallback;
  first.log = fromCommand.log = fromCallback.log = e.log;
  // Queues from inside Execute, so Queue must not wait for the command that is running.
  first.onExecute = [&] { e.session->Queue(&fromCommand); };
  e.session->Queue(&first, [&](bool) { e.session->Queue(&fromCallback); });
  ASSERT_TRUE(fromCallback.WaitDoneFor(10s));
  // Queued during Execute and so ahead of the callback's command; it must be done by the time that
  // one is.
  ASSERT_TRUE(fromCommand.IsDone());
  e.session.reset();
  EXPECT_EQ(e.connects.load(), 1);
  std::vector<std::string> steps;
  // Leaves out the handler's passes, so that only connecting, running and closing remain to be
  // compared.
  for (const std::string &step : *e.log)
    if (step != "reset" && step != "decide")
      steps.push_back(step);
  // A single idle step after all three executes shows that the connection was not closed between
  // them.
  const std::vector<std::string> expected{"connect", "execute", "execute", "execute", "idle open"};
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 5), expected);
}

TEST(SessionEngine, ManyThreadsQueueingKeepTheirOrderAndTheQueueOrder)
{
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  Engine<ITarnModeCommand> e;
  struct Numbered : ITarnModeCommand
  {
    Numbered() : ITarnModeCommand(aur::cstring("numbered")) {}
    // Appends without a lock, as only the session's worker executes these; the test reads the
    // order after every command is done.
    void Execute(IErrorMgr *, Session *, Connection *) override { order->push_back(ticket); }
    int thread = 0, index = 0, ticket = 0;
    std::vector<int> *order = nullptr;
  };
  std::vector<int> order;
  std::vector<std::unique_ptr<Numbered[]>> commands;
  for (int t = 0; t < kThreads; ++t)
    commands.emplace_back(new Numbered[kEach]);
  // Holds the worker for 300 ms so that a backlog can build up while the threads queue.
  aur::cdf::CDelayT<ITarnModeCommand> drain(300ms);
  e.session->Queue(&drain);
  std::mutex queueing;
  int tickets = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Numbered &c = commands[t][i];
        c.thread = t;
        c.index = i;
        c.order = &order;
        // One queueing at a time, so that the tickets give the queue's order.
        std::lock_guard<std::mutex> guard(queueing);
        c.ticket = tickets++;
        e.session->Queue(&c);
      }
    });
  for (auto &thread : threads)
    thread.join();
  for (auto &each : commands)
    for (int i = 0; i < kEach; ++i)
      ASSERT_TRUE(each[i].WaitDoneFor(30s));
  ASSERT_EQ(order.size(), size_t(kThreads * kEach));
  // Tickets were given out in queueing order, so the entry at position 2500 must be ticket 2500.
  for (size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(order[i], static_cast<int>(i)) << "execution order is queue order";
  // The order holds bare tickets; this leads from a ticket back to its thread and index.
  std::vector<const Numbered *> byTicket(order.size());
  for (auto &each : commands)
    for (int i = 0; i < kEach; ++i)
      byTicket[each[i].ticket] = &each[i];
  // Starts at -1 so that a thread's first command, index 0, passes the greater-than check.
  std::vector<int> last(kThreads, -1);
  for (int ticket : order) {
    const Numbered &c = *byTicket[ticket];
    ASSERT_GT(c.index, last[c.thread]) << "each thread's order is kept";
    last[c.thread] = c.index;
  }
}

TEST(SessionEngine, DestroyingDropsWhatWasNotRunAndReleasesItsWaiters)
{
  Engine<ITarnModeCommand> e;
  aur::cdf::CDelayT<ITarnModeCommand> running(300ms);
  std::vector<std::unique_ptr<CScriptedCommand<ITarnModeCommand>>> waiting;
  std::atomic<int> callbacks{0};
  e.session->Queue(&running);
  for (int i = 0; i < 5; ++i) {
    waiting.push_back(std::make_unique<CScriptedCommand<ITarnModeCommand>>());
    e.session->Queue(waiting.back().get(), [&](bool) { ++callbacks; });
  }
  // Lets the worker pick up the delay first; otherwise it could be dropped along with the rest.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  e.session.reset();
  // What remains of the 300 ms delay fits easily; the five waiting commands must add no real time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(running.IsDone());
  EXPECT_FALSE(running.IsFailed()) << "the running command finishes its attempt";
  for (auto &command : waiting) {
    EXPECT_TRUE(command->IsDone());
    // Dropped commands carry both flags, so a released waiter can tell that the work was not done.
    EXPECT_TRUE(command->IsCancelled());
    EXPECT_TRUE(command->IsFailed());
    EXPECT_EQ(command->executes.load(), 0);
  }
  EXPECT_EQ(callbacks.load(), 0);
}

TEST(SessionEngine, AStoppingSessionRetriesNothing)
{
  // Eight failures with eight retries allowed: left alone, the command would succeed on its ninth
  // attempt.
  Engine<ITarnModeCommand> e({true, true, true, true, true, true, true, true});
  CScriptedCommand<ITarnModeCommand> failing({1, 1, 1, 1, 1, 1, 1, 1});
  // Slows each attempt, so that the stop arrives with several retries still unused.
  failing.onExecute = [] { std::this_thread::sleep_for(50ms); };
  e.session->Queue(&failing);
  ASSERT_TRUE(Eventually([&] { return failing.executes.load() >= 2; }));
  e.session.reset();
  EXPECT_TRUE(failing.IsDone());
  EXPECT_TRUE(failing.IsCancelled());
  EXPECT_TRUE(failing.IsFailed());
  // Ending before the eighth attempt shows that the stop overrides the handler's true.
  EXPECT_LT(failing.executes.load(), 8);
}

TEST(SessionEngine, QueueAfterTheStopBeganDropsTheCommand)
{
  Engine<ITarnModeCommand> e;
  CScriptedCommand<ITarnModeCommand> late;
  CScriptedCommand<ITarnModeCommand> first;
  first.onExecute = [&] { std::this_thread::sleep_for(100ms); };
  // Goes through raw because session.reset() empties the unique_ptr before the destructor runs, so
  // e.session is already null when this callback comes.
  e.session->Queue(&first, [&](bool) { e.raw->Queue(&late); });
  // The stop has to begin during the 100 ms of the first command, so that its callback queues into
  // a stopping session.
  ASSERT_TRUE(Eventually([&] { return first.executes.load() == 1; }));
  e.session.reset();
  // Dropped, yet marked done, so nobody waiting on it is left hanging.
  EXPECT_TRUE(late.IsDone());
  EXPECT_TRUE(late.IsFailed());
  EXPECT_EQ(late.executes.load(), 0);
}

TEST(SessionEngine, DescribeNamesTheGatewayOnlyWhenThereIsOne)
{
  EXPECT_EQ(aur::cdf::Describe(L"Bench", L""), L"Bench");
  EXPECT_EQ(aur::cdf::Describe(L"VRD", L"G"), L"VRD via gateway G");
}

} // namespace
