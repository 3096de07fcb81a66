// The kt6config program itself, started as a user starts it, on an X desktop of the test's own:
// its command line (what each option prints, shows and exits with) and the single-instance rule.
#include "apps/kt6config/ui/tests/kt6_desktop.h"
#include "apps/kt6config/ui/tests/kt6_records.h"
#include "framework/text.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop/network_desktop_test.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using namespace std::chrono_literals;
using aur::test::ChildResult;

std::string ProgramPath()
{
  const char *root = std::getenv("AUR_BINARY_DIR");
  return std::string(root ? root : ".") + "/apps/kt6config/kt6config";
}

// The program on the desktop, with or without a test network beside it.
template <class Desktop> class CKT6ProgramTest : public kt6test::CKT6DesktopTest<Desktop>
{
protected:
  void SetUp() override
  {
    kt6test::CKT6DesktopTest<Desktop>::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure())
      return;
    // The program shows its windows on this desktop, not through a headless window system.
    unsetenv("AUR_HEADLESS");
  }

  // The program with the arguments, running while the test goes on.
  std::future<ChildResult> Start(const std::vector<std::string> &arguments)
  {
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::async(std::launch::async, [argv] { return aur::test::RunChild(argv, {}, 60s); });
  }

  // The first box of every start: the discovery service is not installed here.
  void AnswerServiceBox()
  {
    const std::string box = this->WaitForXWindow("^KT6 Configuration$");
    ASSERT_FALSE(box.empty()) << "no box about the discovery service";
    ASSERT_TRUE(this->PressIn(box, "Return"));
  }
};

using KT6Program = CKT6ProgramTest<aur::testing::CX11DesktopTest>;

class KT6ProgramOnNetwork : public CKT6ProgramTest<aur::testing::CNetworkDesktopTest>
{
protected:
  // The simulator with a KT6 at 0x4E4 holding a valid record (the CAN bus, any mode, any ID),
  // so that a read ends without a box; announced, and the program's gateway preference set.
  void StartWithDevice()
  {
    StartSimulator({"--small", "kt6@0x4E4"});
    ASSERT_FALSE(HasFatalFailure());
    Sim("kt6 0x4E4 record " + kt6test::RecordHex(kt6test::RecordBody(kt6test::kAny, kt6test::kAny, 0xFF)));
    Announce();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\KT6\\1.0", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring gateway = aur::Utf8ToWide(kt6test::kGatewayName);
    RegSetValueExW(key, L"Gateway", 0, REG_SZ, reinterpret_cast<const BYTE *>(gateway.c_str()),
                   static_cast<DWORD>((gateway.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
};

struct Case
{
  std::vector<std::string> arguments;
  int exitCode;
  const char *errorPart;  // in what went to standard error, and shown in the "Error" box
  const char *outputPart; // in what went to standard output
};

TEST_F(KT6Program, EachCommandLineGivesItsOutputBoxAndExitCode)
{
  const Case cases[] = {
      {{"-p"}, 1, "-p", nullptr},
      {{"--help"}, 0, nullptr, "Base CAN Address"},
      {{"--version"}, 0, nullptr, "1.0.0.2"},
  };
  for (const Case &c : cases) {
    const std::string shown = testing::PrintToString(c.arguments);
    std::future<ChildResult> run = Start(c.arguments);
    if (c.errorPart) {
      const std::string box = WaitForXWindow("^Error$");
      EXPECT_FALSE(box.empty()) << shown << ": no \"Error\" box";
      if (!box.empty()) {
        EXPECT_TRUE(PressIn(box, "Return")) << shown;
      }
      // The program goes on to its main dialog, which Escape closes with end code 1.
      AnswerServiceBox();
      const std::string main = WaitForXWindow("^KT6 Configuration \\(1\\.0\\.0\\.2\\)$");
      EXPECT_FALSE(main.empty()) << shown << ": no main dialog after the error";
      if (!main.empty()) {
        EXPECT_TRUE(PressIn(main, "Escape")) << shown;
      }
    }
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << shown << " did not end";
    const ChildResult result = run.get();
    EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.err;
    if (c.errorPart) {
      EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << shown << ": " << result.err;
      EXPECT_TRUE(result.out.empty()) << shown << ": " << result.out;
    }
    if (c.outputPart) {
      EXPECT_NE(result.out.find(c.outputPart), std::string::npos) << shown << ": " << result.out;
    }
  }
}

TEST_F(KT6ProgramOnNetwork, TheBaseOptionReachesTheSearch)
{
  StartWithDevice();
  ASSERT_FALSE(HasFatalFailure());

  for (const std::vector<std::string> &option : {std::vector<std::string>{"-b", "2"}, {"--base", "2"}}) {
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), option.begin(), option.end());
    auto program = std::make_unique<aur::test::CPeerProcess>(m_net->Near(), argv);
    ASSERT_TRUE(program->Started());
    AnswerServiceBox();
    const std::string main = WaitForXWindow("^KT6 Configuration \\(1\\.0\\.0\\.2\\)$");
    ASSERT_FALSE(main.empty()) << "no main dialog";
    // Only the third base address is asked.
    std::string sent;
    for (int i = 0; i < 100 && sent.find("4E6") == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
      sent = Sim("transmitted", "");
      ASSERT_FALSE(sent.empty()) << "the simulator did not answer";
    }
    EXPECT_EQ(sent, "4E6 4E7") << testing::PrintToString(option);
    ASSERT_TRUE(PressIn(main, "Escape"));
    EXPECT_EQ(program->Finish(30), 1) << "the main dialog's end code";
    program.reset();
    // The next run starts from a bus with nothing sent yet.
    Sim("transmitted forget");
  }
  EXPECT_EQ(StopSimulator(), 0);
}

std::string ReadCmdline(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char &c : text)
    if (c == '\0')
      c = ' ';
  return text;
}

TEST_F(KT6ProgramOnNetwork, ABadBaseSearchesTheFirstBaseAndThePasswordIsNotLeftToBeSeen)
{
  StartWithDevice();
  ASSERT_FALSE(HasFatalFailure());

  auto program = std::make_unique<aur::test::CPeerProcess>(
      m_net->Near(), std::vector<std::string>{ProgramPath(), "-b", "4", "-p", "Secret-1"});
  ASSERT_TRUE(program->Started());
  const std::string box = WaitForXWindow("^Error$");
  ASSERT_FALSE(box.empty()) << "no \"Error\" box";
  // By now the arguments have been read: the password is no longer in what others can see.
  const std::string cmdline = ReadCmdline(program->Pid());
  EXPECT_NE(cmdline.find("kt6config -b 4 -p"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("Secret-1"), std::string::npos) << cmdline;
  ASSERT_TRUE(PressIn(box, "Return"));
  AnswerServiceBox();
  const std::string main = WaitForXWindow("^KT6 Configuration \\(1\\.0\\.0\\.2\\)$");
  ASSERT_FALSE(main.empty()) << "no main dialog after the error";
  // Only the first base address is asked, however long the search goes on.
  std::string sent;
  for (int i = 0; i < 100 && sent.find("0E6") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    sent = Sim("transmitted", "");
    ASSERT_FALSE(sent.empty()) << "the simulator did not answer";
  }
  EXPECT_NE(sent.find("0E6"), std::string::npos) << sent;
  std::this_thread::sleep_for(1500ms);
  sent = Sim("transmitted", "");
  for (const char *other : {"1E6", "4E6", "5E6"})
    EXPECT_EQ(sent.find(other), std::string::npos) << sent;
  // Nothing answers there, so the communications warning is up: it is cancelled first.
  for (const std::string &warning : XWindowsNamed("^Opening Connection$"))
    ASSERT_TRUE(PressIn(warning, "Escape"));
  for (int i = 0; i < 50 && !XWindowsNamed("^Opening Connection$").empty(); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(PressIn(main, "Escape"));
  EXPECT_EQ(program->Finish(30), 1) << "the main dialog's end code";
  program.reset();
  EXPECT_EQ(StopSimulator(), 0);
}

TEST_F(KT6Program, ASecondInstanceSaysSoAndEndsWithoutLookingAtItsOptions)
{
  std::future<ChildResult> first = Start({});
  AnswerServiceBox();
  const std::string main = WaitForXWindow("^KT6 Configuration \\(1\\.0\\.0\\.2\\)$");
  ASSERT_FALSE(main.empty()) << "no main dialog";

  std::future<ChildResult> second = Start({"--help"});
  const std::string box = WaitForXWindow("^Multiple Instances$");
  ASSERT_FALSE(box.empty()) << "the second instance showed no box";
  ASSERT_TRUE(PressIn(box, "Return"));
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  const ChildResult secondResult = second.get();
  EXPECT_EQ(secondResult.exitCode, 0);
  EXPECT_TRUE(secondResult.out.empty()) << secondResult.out;

  ASSERT_TRUE(PressIn(main, "Escape"));
  ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(first.get().exitCode, 1);
}

} // namespace
