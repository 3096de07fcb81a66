// Commands on their own: the done event and flags, names and modes, the delay, the read on a
// connection that cannot read, and the program-side command base.
#include "cdf/command.h"
#include "cdf/connections.h"
#include "cdf/mode_sessions.h"
#include "framework/err_mgr.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using aur::cstring;
using namespace aur::cdf;

TEST(Commands, DoneStartsFalseIsSetForEveryWaiterAndResetClearsAll)
{
  // Never executed here; the command only lends its done event and flags.
  CDelayT<ITarnModeCommand> command(0ms);
  EXPECT_FALSE(command.WaitDoneFor(20ms)) << "a command never queued is not done";
  std::atomic<int> released{0};
  std::thread a([&] {
    command.WaitDone();
    ++released;
  });
  std::thread b([&] {
    command.WaitDone();
    ++released;
  });
  // Time for both threads to reach WaitDone. The count must still be 0, since nothing has
  // signalled.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(released.load(), 0);
  command.SignalDone();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  // The event stays set after releasing both waiters, so even a zero wait succeeds.
  EXPECT_TRUE(command.WaitDoneFor(0ms));
  // Both flags are raised first, so that Reset has something to clear besides the done event.
  command.SetCancelled(true);
  command.SetFailed(true);
  command.Reset();
  EXPECT_FALSE(command.IsDone());
  EXPECT_FALSE(command.IsCancelled());
  EXPECT_FALSE(command.IsFailed());
}

TEST(Commands, AWaiterMayDestroyTheCommandAsSoonAsItIsDone)
{
  // The owner's usual pattern: wait, then let the command go while SignalDone may still be
  // running on the worker (the ThreadSanitizer and sanitizer passes watch this one).
  for (int i = 0; i < 200; ++i) {
    auto command = std::make_unique<CDelayT<ITarnModeCommand>>(0ms);
    // The thread takes the plain pointer, because the unique_ptr is emptied while SignalDone may
    // still be running.
    std::thread worker([raw = command.get()] { raw->SignalDone(); });
    command->WaitDone();
    // Destroyed before the join on purpose: joining first would mean SignalDone had returned, and
    // the two could never overlap.
    command.reset();
    worker.join();
  }
}

TEST(Commands, NamesAndStreaming)
{
  // Null targets will do, since this read is asked for its name and mode and is never executed.
  CRead read(nullptr, nullptr, 100);
  CDelayT<ITarnModeCommand> tarn(1ms);
  CDelayT<IMsgModeCommand> msg(1ms);
  CDelayT<IMsgStreamModeCommand> stream(1ms);
  CDelayT<ISmallDeviceModeCommand> small(1ms);
  // The mode interface decides about streaming, not the command: the same delay is streaming only
  // under IMsgStreamModeCommand.
  const struct
  {
    ICommand *command;
    const char *name;
    bool streaming;
  } rows[] = {{&read, "read", true},
              {&tarn, "delay", false},
              {&msg, "delay", false},
              {&stream, "delay", true},
              {&small, "delay", false}};
  for (const auto &row : rows) {
    EXPECT_EQ(row.command->GetName(), row.name);
    EXPECT_EQ(row.command->IsStreaming(), row.streaming) << row.name;
  }
}

TEST(Commands, ADelayIsNotShortenedByCancelling)
{
  CDelayT<ITarnModeCommand> none(0ms);
  auto start = std::chrono::steady_clock::now();
  none.Execute(nullptr, nullptr, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
  CDelayT<ITarnModeCommand> delay(120ms);
  start = std::chrono::steady_clock::now();
  std::thread cancel([&] {
    std::this_thread::sleep_for(10ms);
    // The cancel lands about 10 ms into the 120 ms delay, which must still run its full length.
    delay.SetCancelled(true);
  });
  delay.Execute(nullptr, nullptr, nullptr);
  cancel.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
}

TEST(Commands, AReadDoesNothingWithErrorsQueuedOrWithoutAConnection)
{
  CRead read(nullptr, nullptr, 100);
  CErrMgr errors;
  // Never opened. The read must return without queuing an error of its own.
  CConnectionImpl<CMsgStreamComms> closed;
  read.Execute(&errors, nullptr, &closed);
  EXPECT_FALSE(errors.HasErrors());
  errors.AddError(0, 1, L"first");
  read.Execute(&errors, nullptr, &closed);
  // Still only the error added above, so the second read left the queue as it found it.
  EXPECT_EQ(errors.GetErrorCount(), 1u);
}

// A program's own session and its command of that session.
class CProgramSession final : public CTarnModeSessionBase
{
public:
  // No handler and an empty name are enough, as nothing is queued on this session; the test needs
  // only its address.
  CProgramSession() : CTarnModeSessionBase(nullptr, cstring(), 0, 0) {}
};

class CProgramCommand final : public ICmdImpl<ITarnModeCommand, CProgramSession>
{
public:
  CProgramCommand() : ICmdImpl(cstring("program")) {}
  void Execute(IErrorMgr *, CProgramSession *session, CTarnModeConnection *connection) override
  {
    seenSession = session;
    seenConnection = connection;
  }
  CProgramSession *seenSession = nullptr;
  CTarnModeConnection *seenConnection = nullptr;
};

TEST(Commands, AProgramsCommandGetsItsOwnSessionClass)
{
  CProgramSession session;
  CTarnModeConnection connection;
  CProgramCommand command;
  // Called through the interface, where the session is not yet known as a CProgramSession; the
  // base has to hand it on as one.
  ITarnModeCommand &asQueued = command;
  asQueued.Execute(nullptr, &session, &connection);
  EXPECT_EQ(command.seenSession, &session);
  EXPECT_EQ(command.seenConnection, &connection);
}

} // namespace
