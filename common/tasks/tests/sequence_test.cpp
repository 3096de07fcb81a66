// Command sequences and delays run outside a session: the children are scripted commands that
// queue an error or set their flags, and the error manager is the framework's own.
#include "tasks/sequence.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::cdf::CDelayT;
using aur::cdf::CSequence;
using aur::cdf::ITarnModeCommand;
using Journal = std::vector<std::string>;

// Each value is its own bit, so one child can script several outcomes at once: Cancelled | Failed
// is 6, and all three together are 7.
enum Outcome
{
  None = 0,
  Error = 1,
  Cancelled = 2,
  Failed = 4
};

// Stands in for a real command and leaves a trace of its run. It keeps only a reference to the
// journal, so the journal must outlive the sequence that owns the child.
class CScripted : public ITarnModeCommand
{
public:
  CScripted(const char *name, int outcome, Journal &journal)
      : ITarnModeCommand(cstring(name)), m_outcome(outcome), m_journal(journal)
  {
  }
  void Execute(IErrorMgr *errors, Session *, Connection *) override
  {
    // The name is written before the outcome takes effect, so the child that stops the sequence is
    // in the journal too.
    m_journal.push_back(GetName());
    // The tests are independent rather than an else chain, so a combined outcome such as 7 queues
    // the error and sets both flags in one run.
    if (m_outcome & Error)
      errors->AddError(0, 42, L"child error");
    if (m_outcome & Cancelled)
      SetCancelled(true);
    if (m_outcome & Failed)
      SetFailed(true);
  }

private:
  int m_outcome;
  Journal &m_journal;
};

// What is left of a run once its sequence and error manager are gone. The flags are those of the
// sequence, not of the child that set its own.
struct SequenceRun
{
  Journal ran;
  bool cancelled;
  bool failed;
  bool errorKept;
};

// Runs three children of which only the one at the zero-based position has the given outcome. The
// journal then shows how far the sequence got: {"a", "b"} for position 1 means that "c" was never
// started.
SequenceRun RunThree(int outcome, int position)
{
  // Declared before the sequence because the children refer to its journal, and locals are
  // destroyed in reverse order.
  SequenceRun run{};
  CSequence<ITarnModeCommand> sequence(cstring("sequence"));
  const char *names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i)
    sequence.Add(std::make_unique<CScripted>(names[i], i == position ? outcome : None, run.ran));
  // A new manager for each run, so an error from one table row cannot show up in the next.
  CErrMgr errors;
  sequence.Execute(&errors, nullptr, nullptr);
  run.cancelled = sequence.IsCancelled();
  run.failed = sequence.IsFailed();
  run.errorKept = errors.HasErrors();
  return run;
}

// Stopping at the last child looks the same in the journal as running to the end. The rows at
// position 2 therefore rely on the flags and the kept error to show that the outcome of the final
// child is still taken over.
TEST(Sequence, ChildOutcomesStopAndCopyAsTheOrderSays)
{
  const struct
  {
    int outcome;
    int position;
    Journal ran;
    bool cancelled, failed, error;
  } table[] = {
      {None, 1, {"a", "b", "c"}, false, false, false},
      {Error, 0, {"a"}, false, false, true},
      {Error, 1, {"a", "b"}, false, false, true},
      {Error, 2, {"a", "b", "c"}, false, false, true},
      {Cancelled, 0, {"a"}, true, false, false},
      {Cancelled, 2, {"a", "b", "c"}, true, false, false},
      {Failed, 1, {"a", "b"}, false, true, false},
      {Failed, 2, {"a", "b", "c"}, false, true, false},
      // Both flags: only cancelled is copied.
      {Cancelled | Failed, 1, {"a", "b"}, true, false, false},
      // An error and a flag: the error stops it and no flag is copied.
      {Error | Cancelled | Failed, 0, {"a"}, false, false, true},
  };
  for (const auto &row : table) {
    const SequenceRun run = RunThree(row.outcome, row.position);
    // Names the failing row by its bits and position: "6 at 1" is the row with both flags on the
    // middle child.
    const std::string what = std::to_string(row.outcome) + " at " + std::to_string(row.position);
    EXPECT_EQ(row.ran, run.ran) << what;
    EXPECT_EQ(row.cancelled, run.cancelled) << what;
    EXPECT_EQ(row.failed, run.failed) << what;
    EXPECT_EQ(row.error, run.errorKept) << what;
  }
}

// The cancel climbs one level at a time: "deep" sets its own flag, inner copies it and skips
// "never", then outer sees inner cancelled and skips "last".
TEST(Sequence, NestedCancelStopsEveryLevelAndNamesNest)
{
  Journal ran;
  auto inner = std::make_unique<CSequence<ITarnModeCommand>>(cstring("inner"));
  inner->Add(std::make_unique<CScripted>("deep", Cancelled, ran));
  inner->Add(std::make_unique<CScripted>("never", None, ran));
  CSequence<ITarnModeCommand> outer(cstring("outer"));
  outer.Add(std::make_unique<CScripted>("first", None, ran));
  outer.Add(std::move(inner));
  outer.Add(std::make_unique<CScripted>("last", None, ran));
  // A sequence builds its name from its children's names, so inner brings its own brackets along.
  // The name lists the children whether or not they will run.
  EXPECT_EQ("outer [ first inner [ deep never ] last ]", outer.GetName());
  CErrMgr errors;
  outer.Execute(&errors, nullptr, nullptr);
  EXPECT_EQ((Journal{"first", "deep"}), ran);
  EXPECT_TRUE(outer.IsCancelled());
  // The unique_ptr was moved into outer, so inner can only be reached as outer's second child.
  EXPECT_TRUE((*std::next(outer.begin()))->IsCancelled());
}

// Running a sequence does not use up its children: they stay until Clear, and every Execute starts
// again at the first one.
TEST(Sequence, RunsAgainFromTheFirstAndCanBeRefilled)
{
  Journal ran;
  CSequence<ITarnModeCommand> sequence(cstring("sequence"));
  EXPECT_EQ("sequence [ ]", sequence.GetName());
  EXPECT_TRUE(sequence.IsEmpty());
  CErrMgr errors;
  sequence.Execute(&errors, nullptr, nullptr);
  EXPECT_FALSE(sequence.IsCancelled() || sequence.IsFailed());

  sequence.Add(std::make_unique<CScripted>("reset", None, ran));
  // The delay writes nothing to the journal, so two runs show up as two "reset" entries only.
  sequence.Add(std::make_unique<CDelayT<ITarnModeCommand>>(std::chrono::milliseconds(0)));
  EXPECT_EQ("sequence [ reset delay ]", sequence.GetName());
  sequence.Execute(&errors, nullptr, nullptr);
  sequence.Execute(&errors, nullptr, nullptr);
  EXPECT_EQ((Journal{"reset", "reset"}), ran);

  // Clear empties the sequence but not the journal, which belongs to the test. The last run
  // therefore adds "read" behind the two older entries.
  sequence.Clear();
  sequence.Add(std::make_unique<CScripted>("read", None, ran));
  EXPECT_EQ(1u, sequence.Count());
  sequence.Execute(&errors, nullptr, nullptr);
  EXPECT_EQ((Journal{"reset", "reset", "read"}), ran);
  EXPECT_EQ("sequence [ read ]", sequence.GetName());
}

// Checks one command interface. Null is passed for all three arguments, so a delay has to work
// without an error manager, session or connection.
template <class I> void ExpectDelayWaitsItsTime()
{
  using namespace std::chrono;
  // A negative duration counts as no wait at all, just like zero.
  for (const milliseconds duration : {milliseconds(0), milliseconds(-5)}) {
    CDelayT<I> delay(duration);
    const auto start = steady_clock::now();
    delay.Execute(nullptr, nullptr, nullptr);
    // A generous bound: "at once" on a loaded machine.
    EXPECT_LT(steady_clock::now() - start, milliseconds(500)) << duration.count();
  }
  CDelayT<I> delay(milliseconds(30));
  // Cancelling does not shorten a delay.
  delay.SetCancelled(true);
  // Only the lower bound is checked here, since a busy machine may wake the thread well after the
  // 30 ms. The clock is the steady one, which a change of system time does not move.
  const auto start = steady_clock::now();
  delay.Execute(nullptr, nullptr, nullptr);
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
  EXPECT_EQ("delay", delay.GetName());
}

TEST(Delay, EveryModeWaitsItsWholeTimeAndNoMore)
{
  ExpectDelayWaitsItsTime<ITarnModeCommand>();
  ExpectDelayWaitsItsTime<aur::cdf::IMsgModeCommand>();
  ExpectDelayWaitsItsTime<aur::cdf::IMsgStreamModeCommand>();
  ExpectDelayWaitsItsTime<aur::cdf::ISmallDeviceModeCommand>();
  // Whether a delay or sequence is streaming follows from the interface it is instantiated with,
  // not from its duration or children.
  EXPECT_TRUE(CDelayT<aur::cdf::IMsgStreamModeCommand>(std::chrono::milliseconds(1)).IsStreaming());
  EXPECT_FALSE(CDelayT<ITarnModeCommand>(std::chrono::milliseconds(1)).IsStreaming());
  EXPECT_TRUE(CSequence<aur::cdf::IMsgStreamModeCommand>(cstring("s")).IsStreaming());
}

} // namespace
