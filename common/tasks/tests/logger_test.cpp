/*
 * Tests the file and console log sinks by comparing the exact bytes they write. The file tests
 * send records through a log manager or straight to the sink, then read the file back while the
 * sink is usually still open, so a record must have reached the file when Log returns. Reference
 * counts, the module lock count and the number of open descriptors show when objects and files are
 * let go. Console output is captured from a child process.
 */
#include "tasks/console_logger.h"
#include "tasks/file_logger.h"
#include "tests/support/child_process.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::filesystem::path ScratchFolder()
{
  const char *root = std::getenv("AUR_TEST_SCRATCH");
  std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp") / "logs";
  std::filesystem::create_directories(folder);
  return folder;
}

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened reads
// as an empty string.
std::string ReadAll(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

size_t OpenDescriptors()
{
  // The iterator's own descriptor is counted too, so only differences between two calls are
  // meaningful.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// A file sink registered with a log manager of its own.
struct FileSink : testing::Test
{
  void SetUp() override
  {
    ASSERT_TRUE(CLogMgr::Create(&manager));
    ASSERT_TRUE(CreateFileLogger(&sink));
    // Each test gets a file named after itself. It is removed first because Open appends, and text
    // from an earlier run would break the comparisons.
    path = ScratchFolder() /
           (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    std::filesystem::remove(path);
  }
  void TearDown() override
  {
    // TearDown also runs after a failed assertion in SetUp, hence the null checks. The sink is
    // unregistered before the manager and the fixture give up their references.
    if (manager) {
      manager->RemoveLogger(sink);
      manager->Release();
    }
    if (sink)
      sink->Release();
  }
  bool Open() { return sink->Open(tstring(path.wstring())); }
  // Builds a record for calling the sink directly, without the manager, which allows a chosen
  // depth or time.
  LogRecord Record(const wchar_t *text, int64_t time = 0, int32_t depth = 0)
  {
    LogRecord record;
    record.level = 2;
    record.time = time;
    record.depth = depth;
    record.text = text;
    record.message = text;
    return record;
  }

  ILogMgr *manager = nullptr;
  CFileLogger *sink = nullptr;
  std::filesystem::path path;
};

TEST_F(FileSink, WritesExactUtf8Bytes)
{
  ASSERT_TRUE(Open());
  manager->AddLogger(sink);
  manager->Log(2, L"abc");
  // The last two units are a surrogate pair that must be joined into one four-byte UTF-8 sequence,
  // F0 9F 98 80, not encoded separately.
  const wchar_t text[] = {L' ', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
  manager->Log(1, text);
  // A depth of 3 adds no indentation, and without the time prefix nothing separates the records.
  sink->Log(Record(L"|deep", 0, 3));
  EXPECT_EQ(ReadAll(path), "abc \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80|deep");
}

TEST_F(FileSink, TimePrefixEndsTheLineOnce)
{
  ASSERT_TRUE(Open());
  sink->SetTimePrefix(true);
  EXPECT_TRUE(sink->GetTimePrefix());
  EXPECT_EQ(sink->GetTimeFormat(), L"%c");
  sink->SetTimeFormat(L"%Y-%m-%d %H:%M:%S");
  // One time value serves both the expected stamp and the records, so a second passing during the
  // test cannot make them differ.
  const int64_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  manager->AddLogger(sink);
  manager->Log(2, L"first\n", now);
  manager->Log(2, L"second", now);
  manager->Log(2, L"", now);
  const std::string p = std::string(stamp) + ":    ";
  // A line feed is added only where the text lacks one: "first\n" keeps its single one, "second"
  // gains one, and the empty text becomes a prefix and a line feed.
  EXPECT_EQ(ReadAll(path), p + "first\n" + p + "second\n" + p + "\n");
}

TEST_F(FileSink, TimesThatCannotBeShownLeaveTheTextEmpty)
{
  ASSERT_TRUE(Open());
  sink->SetTimePrefix(true);
  // Only the time is left out; the separator, the message and the line feed are still written.
  sink->Log(Record(L"negative", -5));
  // More than 128 characters of formatted time.
  sink->SetTimeFormat(tstring(200, L'x'));
  sink->Log(Record(L"long", 1000));
  sink->SetTimeFormat(L"%Y");
  sink->Log(Record(L"epoch", 0));
  // Zero is a valid time. The expected year is computed because local time at the epoch may still
  // fall in 1969.
  const time_t epoch = 0;
  std::tm local{};
  localtime_r(&epoch, &local);
  EXPECT_EQ(ReadAll(path),
            ":    negative\n:    long\n" + std::to_string(1900 + local.tm_year) + ":    epoch\n");
}

TEST_F(FileSink, DisabledSinkGetsNothingFromTheManager)
{
  ASSERT_TRUE(Open());
  manager->AddLogger(sink);
  sink->SetEnabled(false);
  EXPECT_FALSE(sink->IsEnabled());
  manager->Log(0, L"dropped");
  // The enabled flag is honoured by the manager, not by the sink's own Log, so a direct call still
  // writes while disabled.
  sink->Log(Record(L"direct"));
  sink->SetEnabled(true);
  manager->Log(0, L"+kept");
  EXPECT_EQ(ReadAll(path), "direct+kept");
}

TEST_F(FileSink, OpenAppendsToAnExistingFileAndClosesTheFirst)
{
  // The temporary stream closes at the end of this statement, so the old line is on disk before
  // the sink opens the file.
  std::ofstream(path, std::ios::binary) << "old line that is longer\n";
  ASSERT_TRUE(Open());
  sink->Log(Record(L"new"));
  const std::filesystem::path second = path.string() + ".second";
  std::filesystem::remove(second);
  const size_t before = OpenDescriptors();
  ASSERT_TRUE(sink->Open(tstring(second.wstring())));
  // One file was closed and one opened, so the count is unchanged; a leaked first file would raise
  // it by one.
  EXPECT_EQ(OpenDescriptors(), before);
  sink->Log(Record(L"other"));
  EXPECT_EQ(ReadAll(path), "old line that is longer\nnew");
  EXPECT_EQ(ReadAll(second), "other");
  sink->Close();
  EXPECT_EQ(OpenDescriptors(), before - 1);
  sink->Log(Record(L"after close"));
  EXPECT_EQ(ReadAll(second), "other");
}

TEST_F(FileSink, FailedOpenIgnoresRecords)
{
  EXPECT_FALSE(sink->Open(L"/nonexistent-folder/x.log"));
  sink->Log(Record(L"nowhere"));
  // A null path is reported as a failed open as well.
  EXPECT_FALSE(sink->Open(static_cast<const wchar_t *>(nullptr)));
}

TEST(LogSinks, ComObjectsWithModuleLock)
{
  const LONG locks = _pAtlModule->GetLockCount();
  CFileLogger *file = nullptr;
  CConsoleLogger *console = nullptr;
  ASSERT_TRUE(CreateFileLogger(&file));
  ASSERT_TRUE(CreateConsoleLogger(&console));
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 2);
  EXPECT_STREQ(file->GetName(), L"Aurik.FileLogger");
  EXPECT_STREQ(console->GetName(), L"Aurik.ConsoleLogger");
  EXPECT_TRUE(file->IsEnabled());
  EXPECT_FALSE(console->GetTimePrefix());

  ILogger *logger = nullptr;
  ASSERT_EQ(file->QueryInterface(__uuidof(ILogger), reinterpret_cast<void **>(&logger)), S_OK);
  EXPECT_EQ(logger, static_cast<ILogger *>(file));
  IUnknown *unknown = nullptr;
  ASSERT_EQ(console->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void **>(&unknown)), S_OK);
  ILogMgr *wrong = nullptr;
  EXPECT_EQ(file->QueryInterface(__uuidof(ILogMgr), reinterpret_cast<void **>(&wrong)), E_NOINTERFACE);
  EXPECT_EQ(wrong, nullptr);

  // The manager's registration holds a reference of its own.
  ILogMgr *manager = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&manager));
  manager->AddLogger(logger);
  // The four references are creation, QueryInterface, the manager's registration and this AddRef.
  // Releasing it leaves 3, RemoveLogger brings that to 2, and releasing the queried interface
  // leaves the 1 from creation.
  EXPECT_EQ(file->AddRef(), 4u);
  EXPECT_EQ(file->Release(), 3u);
  manager->RemoveLogger(logger);
  EXPECT_EQ(logger->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 1u);
  manager->Release();

  // The last release closes the file.
  const std::filesystem::path path = ScratchFolder() / "released.log";
  ASSERT_TRUE(file->Open(tstring(path.wstring())));
  // Counted while the log is open, so the final release must lower it by exactly one.
  const size_t open = OpenDescriptors();
  EXPECT_EQ(file->Release(), 0u);
  EXPECT_EQ(OpenDescriptors(), open - 1);
  // Never opened: nothing allocated to free.
  EXPECT_TRUE(console->Close());
  EXPECT_EQ(console->Release(), 0u);
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
}

TEST(ConsoleSink, WritesEachRecordAndALineFeedToRedirectedOutput)
{
  // Running the sink in a child process lets its standard output be captured as bytes; the child's
  // error text is shown if it fails.
  const aur::test::ChildResult plain = aur::test::RunChild({TASKS_CONSOLE_CHILD, "plain"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "abc\n\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\nline\n\n");

  // With the prefix each line already ends, so an empty line follows it.
  const aur::test::ChildResult prefixed = aur::test::RunChild({TASKS_CONSOLE_CHILD, "prefixed"});
  ASSERT_EQ(prefixed.exitCode, 0) << prefixed.err;
  EXPECT_EQ(prefixed.out, "[time]:    abc\n\n[time]:    \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n\n");
}

} // namespace
