// A sequence on a real Tarn session against the fake gateway: an error queued by its second
// child is retried by the session's handler, which runs the whole sequence again from the first.
#include "../../cdf/tests/cdf_fixture.h"
#include "cdf/mode_sessions.h"
#include "tasks/sequence.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

using aur::cdf::CSequence;
using aur::cdf::ITarnModeCommand;

struct Journal
{
  std::mutex lock;
  std::vector<std::string> names;
  void Add(const std::string &name)
  {
    std::lock_guard guard(lock);
    names.push_back(name);
  }
  std::vector<std::string> Get()
  {
    std::lock_guard guard(lock);
    return names;
  }
};

// Queues a passing error (severity 0) on its first runs only.
class CFlaky : public ITarnModeCommand
{
public:
  CFlaky(const char *name, int failures, Journal &journal)
      : ITarnModeCommand(aur::cstring(name)), m_failures(failures), m_journal(journal)
  {
  }
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override
  {
    m_journal.Add(GetName() + (connection ? "" : " without connection") +
                  (session ? "" : " without session"));
    if (m_failures > 0) {
      --m_failures;
      errors->AddError(0, 10715, L"not this time");
    }
  }

private:
  int m_failures;
  Journal &m_journal;
};

TEST(SequenceOnSession, ARetriedErrorRunsTheSequenceAgainFromTheFirstChild)
{
  cdftest::GatewayUnderTest gateway;
  ASSERT_TRUE(gateway.Ok());
  CDF_REQUIRE_FAKE(gateway);
  aur::cdf::CTarnModeSession session(aur::cstring("_aurik-0F._udp"), aur::cstring("0F:1234"), 0, false,
                                     false);
  const cdftest::CLocation location = cdftest::MakeLocation(gateway.Target());
  session.Impl()->locate = [location] { return location; };

  Journal journal;
  CSequence<ITarnModeCommand> sequence(aur::cstring("sequence"));
  sequence.Add(std::make_unique<CFlaky>("first", 0, journal));
  sequence.Add(std::make_unique<CFlaky>("second", 1, journal));
  sequence.Add(std::make_unique<CFlaky>("third", 0, journal));
  session.Queue(&sequence);
  ASSERT_TRUE(sequence.WaitDoneFor(std::chrono::seconds(20)));
  EXPECT_EQ((std::vector<std::string>{"first", "second", "first", "second", "third"}), journal.Get());
  EXPECT_FALSE(sequence.IsCancelled());
  EXPECT_FALSE(sequence.IsFailed());
}

} // namespace
