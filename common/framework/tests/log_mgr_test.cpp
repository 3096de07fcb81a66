/*
 * Drives the log manager with sinks that copy each record into a journal, then compares levels,
 * depths, counts and reference counts. In the fixture's tests SetUp creates the manager, MakeSink
 * makes the sinks, and records logged through the manager land in the journal in the order of
 * delivery. The journal has no lock of its own and relies on the manager to hand out records one
 * at a time. The test keeps one reference to each sink beside those the manager takes, so it
 * removes a sink from the manager first and releases it afterwards. Two tests without the fixture
 * look at the manager's own lifetime.
 */
#include "framework/log_mgr.h"

#include <array>
#include <atomic>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// One delivery as a sink saw it. The strings are copies, so they can be read after Log has
// returned.
struct Seen
{
  std::wstring sink;
  int32_t level;
  int64_t time;
  int32_t depth;
  std::wstring text;
  bool messageIsText;
  uint32_t tag;
};

// A sink that writes what it is given into a shared journal; the test keeps one reference.
class CJournalSink : public CComObjectRootEx<CComSingleThreadModel>, public ILogger
{
public:
  BEGIN_COM_MAP(CJournalSink)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  const wchar_t *GetName() override { return name.c_str(); }
  bool IsEnabled() override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
  // Does not look at enabled itself. An empty journal for a disabled sink therefore shows that the
  // manager held the record back.
  void Log(const LogRecord &record) override
  {
    journal->push_back({name, record.level, record.time, record.depth, record.text,
                        record.message == record.text, record.tag});
    // Called after the journal entry is made, so a record logged from inside the hook stands
    // behind the one that caused it.
    if (onLog)
      onLog(record);
  }

  std::wstring name;
  bool enabled = true;
  // Not owned: the vector must outlive the sink, and it must be set before the first record
  // arrives, as Log uses it unchecked.
  std::vector<Seen> *journal = nullptr;
  std::function<void(const LogRecord &)> onLog;
};

using Sink = CComObject<CJournalSink>;

// CreateInstance hands out an object with a count of 0, and the AddRef makes it the test's own
// reference. With one registration the count is then 2, which is what the tests on m_dwRef start
// from.
Sink *MakeSink(const wchar_t *name, std::vector<Seen> &journal)
{
  Sink *sink = nullptr;
  EXPECT_EQ(Sink::CreateInstance(&sink), S_OK);
  sink->AddRef();
  sink->name = name;
  sink->journal = &journal;
  return sink;
}

class LogMgrTest : public testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(CLogMgr::Create(&log)); }
  void TearDown() override
  {
    // A test that ends the manager itself sets log to null, which keeps this from releasing it
    // twice.
    if (log)
      log->Release();
  }

  std::array<int32_t, 3> Counts()
  {
    // Starts at -1, a value no count can have, so a call that filled in nothing would show.
    std::array<int32_t, 3> counts{-1, -1, -1};
    log->GetCounts(&counts[0], &counts[1], &counts[2]);
    return counts;
  }

  ILogMgr *log = nullptr;
  std::vector<Seen> journal;
};

TEST_F(LogMgrTest, CreateHandsOutTheOnlyReferenceToTheManagerInterface)
{
  // A count of 2 after one AddRef means that Create handed over exactly one reference.
  EXPECT_EQ(log->AddRef(), 2u);
  EXPECT_EQ(log->Release(), 1u);
  IUnknown *unknown = nullptr;
  ASSERT_EQ(log->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  unknown->Release();
  ILogger *notASink = nullptr;
  // The manager takes sinks but is not one itself, so asking it for ILogger must fail.
  EXPECT_EQ(log->QueryInterface(__uuidof(ILogger), reinterpret_cast<void **>(&notASink)), E_NOINTERFACE);
  EXPECT_FALSE(CLogMgr::Create(nullptr));
}

TEST_F(LogMgrTest, RecordsCarryLevelTimeAndTextAndAreCountedByLevel)
{
  Sink *sink = MakeSink(L"a", journal);
  log->AddLogger(sink);
  // Brackets the call, because the time stamped on a record without a given time can only be known
  // to lie between the two readings.
  const int64_t before = std::time(nullptr);
  log->Log(1, L"warning now");
  const int64_t after = std::time(nullptr);
  // A time passed in is kept as it is, here far from the present so that it cannot be mistaken for
  // the current one.
  log->Log(0, L"error then", 1234567890);
  log->Log(7, L"level seven");
  log->Log(2, L"info");
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[0].level, 1);
  EXPECT_GE(journal[0].time, before);
  EXPECT_LE(journal[0].time, after);
  EXPECT_EQ(journal[0].text, L"warning now");
  EXPECT_TRUE(journal[0].messageIsText);
  EXPECT_EQ(journal[0].tag, 0u);
  EXPECT_EQ(journal[1].time, 1234567890);
  EXPECT_EQ(journal[2].level, 7);
  // The third count takes every level here other than 0 and 1: one record of level 0, one of level
  // 1, and levels 7 and 2 together make {1, 1, 2}.
  EXPECT_EQ(Counts(), (std::array<int32_t, 3>{1, 1, 2}));

  log->ResetCounts();
  EXPECT_EQ(Counts(), (std::array<int32_t, 3>{0, 0, 0}));
  log->RemoveLogger(sink);
  sink->Release();
}

TEST_F(LogMgrTest, RecordsAreCountedWithoutSinksAndWithDisabledOnes)
{
  log->Log(0, L"nobody listens");
  Sink *sink = MakeSink(L"off", journal);
  sink->SetEnabled(false);
  log->AddLogger(sink);
  log->Log(0, L"disabled");
  log->LogA(1, "disabled too");
  EXPECT_TRUE(journal.empty());
  // Counting does not depend on delivery: one record without a sink and one for a disabled sink
  // make 2 at level 0, and the narrow one makes 1 at level 1.
  EXPECT_EQ(Counts(), (std::array<int32_t, 3>{2, 1, 0}));
  log->RemoveLogger(sink);
  sink->Release();
}

TEST_F(LogMgrTest, GroupsIndentWhatLiesBetweenThem)
{
  Sink *sink = MakeSink(L"a", journal);
  log->AddLogger(sink);
  // A null title is neither delivered nor counted, and the null pair leaves the depth unchanged,
  // since A below still comes out at 0.
  log->BeginGroup(static_cast<const wchar_t *>(nullptr), 2);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Counts(), (std::array<int32_t, 3>{0, 0, 0}));
  log->EndGroup(static_cast<const wchar_t *>(nullptr), 2);

  log->BeginGroup(L"A", 2);
  log->Log(2, L"B");
  log->BeginGroup(tstring(L"inner"), 1);
  log->Log(0, L"deep");
  log->EndGroup(tstring(L"/inner"), 1);
  // The closing text need not match the opening one: C closes the group that A opened.
  log->EndGroup(L"C", 2);
  // Closing more groups than were opened stays at depth 0 and still logs.
  log->EndGroup(L"extra", 2);
  // A group's title is logged before the depth goes up and its closing text after it goes down, so
  // both stand at the same depth: A at 0, inner at 1, deep at 2, /inner at 1, C at 0.
  const std::vector<std::pair<std::wstring, int32_t>> expected = {
      {L"A", 0}, {L"B", 1}, {L"inner", 1}, {L"deep", 2}, {L"/inner", 1}, {L"C", 0}, {L"extra", 0}};
  ASSERT_EQ(journal.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(journal[i].text, expected[i].first);
    EXPECT_EQ(journal[i].depth, expected[i].second) << i;
  }
  log->Log(2, L"after");
  EXPECT_EQ(journal.back().depth, 0);
  log->RemoveLogger(sink);
  sink->Release();
}

TEST_F(LogMgrTest, EachRegistrationHoldsAReferenceAndReceivesEveryRecord)
{
  Sink *sink = MakeSink(L"twice", journal);
  log->AddLogger(sink);
  log->AddLogger(sink);
  log->AddLogger(nullptr);
  // The test's reference and two registrations make 3. The null sink is ignored.
  EXPECT_EQ(sink->m_dwRef, 3);
  log->Log(2, L"one");
  EXPECT_EQ(journal.size(), 2u);
  // Takes away one registration of the two, so the next record arrives once and the journal grows
  // from 2 to 3.
  log->RemoveLogger(sink);
  EXPECT_EQ(sink->m_dwRef, 2);
  log->Log(2, L"two");
  EXPECT_EQ(journal.size(), 3u);

  // Sinks still registered are released once per registration when the manager ends.
  log->AddLogger(sink);
  EXPECT_EQ(sink->m_dwRef, 3);
  log->Release();
  // The manager is gone, and TearDown must not release it again.
  log = nullptr;
  EXPECT_EQ(sink->m_dwRef, 1);
  sink->Release();
}

TEST_F(LogMgrTest, OtherThreadsLogAndReadCountsButCannotChangeSinksOrReset)
{
  Sink *sink = MakeSink(L"main", journal);
  log->AddLogger(sink);
  log->Log(0, L"first");
  std::vector<Seen> otherJournal;
  Sink *other = MakeSink(L"worker", otherJournal);
  std::array<int32_t, 3> seenByWorker{};
  // Joined at once, so nothing here runs side by side, and the journal may be read without a lock
  // afterwards.
  std::thread([&] {
    log->AddLogger(other);
    log->RemoveLogger(sink);
    log->ResetCounts();
    log->BeginGroup(L"worker group", 2);
    log->Log(1, L"from worker");
    log->GetCounts(&seenByWorker[0], &seenByWorker[1], &seenByWorker[2]);
  }).join();
  // The worker's AddLogger took no reference and its RemoveLogger dropped none: 1 is the test's
  // own, and 2 is the test's plus the registration.
  EXPECT_EQ(other->m_dwRef, 1);
  EXPECT_EQ(sink->m_dwRef, 2);
  EXPECT_TRUE(otherJournal.empty());
  // Had the worker's reset worked, the first error would be missing and the counts would read {0,
  // 1, 1}.
  EXPECT_EQ(seenByWorker, (std::array<int32_t, 3>{1, 1, 1}));
  // The worker's group indents this thread's lines too.
  log->Log(2, L"main after");
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[2].depth, 1);
  EXPECT_EQ(journal[3].depth, 1);
  log->RemoveLogger(sink);
  sink->Release();
  other->Release();
}

TEST_F(LogMgrTest, ASinkMayLogFromInsideItsLog)
{
  Sink *first = MakeSink(L"first", journal);
  Sink *second = MakeSink(L"second", journal);
  first->onLog = [this](const LogRecord &record) {
    // Answers only the outer record. Without the condition the nested one would trigger another,
    // and so on without end.
    if (std::wstring(record.text) == L"outer")
      log->Log(0, L"nested");
  };
  log->AddLogger(first);
  log->AddLogger(second);
  log->Log(2, L"outer");
  // The nested record reaches every sink before the outer one goes on to the second sink.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"first", L"outer"}, {L"first", L"nested"}, {L"second", L"nested"}, {L"second", L"outer"}};
  ASSERT_EQ(journal.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(journal[i].sink, expected[i].first) << i;
    EXPECT_EQ(journal[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(Counts(), (std::array<int32_t, 3>{1, 0, 1}));
  log->RemoveLogger(first);
  log->RemoveLogger(second);
  first->Release();
  second->Release();
}

TEST_F(LogMgrTest, RecordsFromManyThreadsReachTheSinksOneAtATime)
{
  Sink *sink = MakeSink(L"a", journal);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  sink->onLog = [&](const LogRecord &) {
    // More than one thread between the two steps means that two deliveries overlap. The yield
    // invites the others in, so missing serialisation is likelier to show.
    if (++inside > 1)
      overlapped = true;
    std::this_thread::yield();
    --inside;
  };
  // Registered before the workers start and on the thread that made the manager, since other
  // threads cannot change the sinks.
  log->AddLogger(sink);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 500; ++i)
        log->Log(i % 3, L"line");
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_FALSE(overlapped);
  // 8 threads with 500 records each. A lost or doubled delivery would change the number.
  EXPECT_EQ(journal.size(), 4000u);
  const auto counts = Counts();
  EXPECT_EQ(counts[0] + counts[1] + counts[2], 4000);
  log->RemoveLogger(sink);
  sink->Release();
}

TEST_F(LogMgrTest, NarrowTextIsUtf8)
{
  Sink *sink = MakeSink(L"a", journal);
  log->AddLogger(sink);
  // The literal is split because a hex escape takes in all hex digits that follow: \x9F directly
  // before the e would be read as \x9Fe.
  log->LogA(2, "Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x82\xAC");
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].text, L"Gr\u00fc\u00dfe \u20ac");
  log->RemoveLogger(sink);
  sink->Release();
}

TEST(LogMgr, HoldsTheModuleLockWhileItLives)
{
  // Other objects may hold the module too, so only the change against this value is checked.
  const LONG before = _pAtlModule->GetLockCount();
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  EXPECT_EQ(_pAtlModule->GetLockCount(), before + 1);
  log->Release();
  EXPECT_EQ(_pAtlModule->GetLockCount(), before);
}

TEST(LogMgr, ALastReleaseOnAnotherThreadLeavesTheSinksAlone)
{
  std::vector<Seen> journal;
  Sink *sink = MakeSink(L"a", journal);
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  log->AddLogger(sink);
  EXPECT_EQ(sink->m_dwRef, 2);
  // The lambda copies the pointer, and join makes sure the manager's last release is over before
  // the sink's count is looked at.
  std::thread([log] { log->Release(); }).join();
  // The registration's reference is the test's to drop now.
  const ULONG left = sink->Release();
  EXPECT_EQ(left, 1u);
  // Drops the registration's reference only if it is really there. Otherwise the sink would
  // already be deleted.
  if (left == 1)
    sink->Release();
}

} // namespace
