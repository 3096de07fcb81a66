// The crash handler in real crashing processes: each case runs the crash child, which prints
// the messages it is shown, and looks at how it ended and what it left in the report folder.
#include "framework/text.h"
#include "tests/support/child_process.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

enum class Setting
{
  None,
  DwordZero,
  DwordOne,
  Text
};

void SetEnableDump(Setting setting)
{
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik\\CrashTest", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegDeleteValueW(key, L"EnableDump");
  if (setting == Setting::DwordZero || setting == Setting::DwordOne) {
    const DWORD value = setting == Setting::DwordOne ? 1 : 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EnableDump", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE *>(&value), sizeof value));
  } else if (setting == Setting::Text) {
    const wchar_t text[] = L"0";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EnableDump", 0, REG_SZ,
                                            reinterpret_cast<const BYTE *>(text), sizeof text));
  }
  RegCloseKey(key);
}

std::string ReadAll(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CrashCase
{
  const char *name;
  const char *how;
  Setting setting;
  bool folderExists;
  int signal;           // 0: the child exits normally
  bool report;          // a report file is left
  const char *message;  // the start of the line the user is shown, or null for none
  const char *inReport; // text the report holds

  // Shown by name in the test list: the bytes gtest would print hold addresses.
  friend void PrintTo(const CrashCase &c, std::ostream *os) { *os << c.name; }
};

const CrashCase kCases[] = {
    {"NullOnWorker", "worker-null", Setting::None, true, SIGSEGV, true,
     "box Application Error 16: ", "Exception: 0xC0000005 (access violation)"},
    {"Abort", "abort", Setting::None, true, SIGABRT, true,
     "box Application Error 16: ", "Exception: 0xC0000409"},
    {"StackOverflowOnWorker", "worker-overflow", Setting::None, true, SIGSEGV, true,
     "box Application Error 16: ", "Exception: 0xC00000FD (stack overflow)"},
    {"SwitchedOff", "worker-null", Setting::DwordZero, true, SIGSEGV, false, nullptr, nullptr},
    {"SwitchedOnByOne", "worker-null", Setting::DwordOne, true, SIGSEGV, true,
     "box Application Error 16: ", "Crash worker"},
    {"TextSettingIgnored", "worker-null", Setting::Text, true, SIGSEGV, true,
     "box Application Error 16: ", "Thread: "},
    // An account that never had the folder gets it, with its parents.
    {"MissingFolder", "worker-null", Setting::None, false, SIGSEGV, true,
     "box Application Error 16: ", "Exception: 0xC0000005 (access violation)"},
    {"MaskedDivideGoesOn", "fp-divide", Setting::None, true, 0, false, "went on: inf", nullptr},
    {"InvalidOperation", "fp-invalid", Setting::None, true, SIGFPE, true,
     "box Application Error 16: ", "Exception: 0xC0000090"},
    {"NormalExit", "exit", Setting::None, true, 0, false, "normal exit", nullptr},
    {"ThroughDialogHandler", "handler-worker-null", Setting::None, true, SIGSEGV, true,
     "handler: ", "Frames:"},
};

class CrashDumpTest : public testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashDumpTest, EndsAsTheSettingsSay)
{
  const CrashCase &c = GetParam();
  SetEnableDump(c.setting);
  const fs::path base = fs::temp_directory_path() / ("aur-crash-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(base);
  const fs::path folder = base / "reports";
  if (c.folderExists)
    fs::create_directories(folder);
  const fs::path report = folder / "framework_crash_child.dmp";
  if (c.folderExists) {
    // A report of an earlier run is replaced, never appended to.
    std::ofstream(report) << "old report\n";
    fs::permissions(report, fs::perms::all);
  }

  const aur::test::ChildResult result =
      aur::test::RunChild({CRASH_CHILD, c.how, folder.string()}, {}, std::chrono::seconds(60));

  ASSERT_FALSE(result.timedOut) << result.out;
  EXPECT_EQ(c.signal, result.signal) << result.out << result.err;
  if (c.signal == 0) {
    EXPECT_EQ(0, result.exitCode) << result.err;
  }
  const bool hasReport = fs::exists(report) && ReadAll(report) != "old report\n";
  EXPECT_EQ(c.report, hasReport) << result.out;
  if (c.report) {
    const std::string text = ReadAll(report);
    EXPECT_EQ(0u, text.find("Crash report\n")) << text;
    EXPECT_NE(std::string::npos, text.find(c.inReport)) << text;
    EXPECT_NE(std::string::npos, text.find("Modules:\n")) << text;
    // Only the user reads a report, whatever the umask; the old one's permissions do not carry over.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(report).permissions() & fs::perms::all);
  }
  if (c.message) {
    EXPECT_NE(std::string::npos, result.out.find(c.message)) << result.out;
    if (c.report) {
      // The message names the report by its full path, between blank lines.
      EXPECT_NE(std::string::npos,
                result.out.find("has been created at: \n\n" + report.string() + "\n\nPlease"))
          << result.out;
    }
  } else {
    EXPECT_EQ(std::string::npos, result.out.find("Application Error")) << result.out;
  }
  fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashDumpTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CrashCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
