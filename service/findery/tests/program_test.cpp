// The findery program as a service manager and users run it: switches, the role its
// registration gives it, one instance at a time and the stop on SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

// A run of the program, its standard error in a file.
class CFindery
{
public:
  // Starts the program at once; when that fails, m_pid stays -1.
  explicit CFindery(std::vector<std::string> args)
  {
    // The counter gives each run in this process its own file, so two instances alive together do
    // not mix their messages.
    m_err = std::string(std::getenv("AUR_REGISTRY_DIR")) + "/findery-" + std::to_string(++s_runs) + ".err";
    std::vector<std::string> argv{FINDERY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> raw;
    for (std::string &a : argv)
      raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file rather than a pipe: it can be read again and again while the program runs, and the
    // program never blocks on a reader.
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The child gets the environment as it is now, which is how the runtime folder and the PATH
    // set by the helpers below reach it.
    if (posix_spawn(&m_pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends a run the test left behind, for example after a failed ASSERT. Once Wait has reaped the
  // process its number may belong to another, hence m_done; and the test for m_pid > 0 matters
  // because kill takes -1 as every process it may signal.
  ~CFindery()
  {
    if (m_pid > 0 && !m_done) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  // The exit status, or -1 after the limit or on a signal.
  int Wait(std::chrono::milliseconds limit = 30s)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      // With WNOHANG the result is 0 while the child runs and its pid once it has ended and been
      // reaped. After the limit m_done is still false, so the destructor kills the child.
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  bool Running()
  {
    int status = 0;
    return waitpid(m_pid, &status, WNOHANG) == 0;
  }
  void Stop() { kill(m_pid, SIGTERM); }
  std::string Err() const
  {
    std::ifstream in(m_err);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool WaitForErr(const std::string &part, std::chrono::milliseconds limit = 30s)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The text is looked for before the clock is, so a message already written is found whatever
    // the limit.
    while (Err().find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

private:
  static inline int s_runs = 0;
  pid_t m_pid = -1;
  bool m_done = false;
  std::string m_err;
};

// The instance mutex lives in the runtime folder: each test process gets its own, so that
// tests run side by side do not see each other's instances.
class CPrivateRuntime : public testing::Environment
{
public:
  void SetUp() override
  {
    const std::string folder = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/run";
    std::filesystem::create_directories(folder);
    // Owner only, as the XDG base directory specification asks of a runtime folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
};
// Registered during static initialization, before the tests are run. GoogleTest owns the
// environment and deletes it.
const testing::Environment *const g_runtime = testing::AddGlobalTestEnvironment(new CPrivateRuntime);

int RunFindery(std::vector<std::string> args)
{
  // The temporary lives until Wait has returned, so a program that outlasts the 30 s is killed
  // here and gives -1.
  return CFindery(std::move(args)).Wait();
}

constexpr int kNotFound = 2;                                  // ERROR_FILE_NOT_FOUND
// An exit status keeps only the low eight bits: 1063 is 0x427, of which 0x27, that is 39, is left.
constexpr int kNoServiceManager = 1063 & 0xFF;                // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
constexpr int kFailed = 1;                                    // any failure that is no Win32 error

// A systemctl that records its arguments, first on the PATH of the programs run after it.
class CRecordingSystemctl
{
public:
  // Set up before the first run that may call systemctl, and kept until the last, or the real
  // manager would be called. An older record is removed, so Calls starts out empty.
  explicit CRecordingSystemctl(int exitCode = 0)
  {
    const std::string scratch = std::getenv("AUR_TEST_SCRATCH");
    m_bin = scratch + "/bin";
    m_record = scratch + "/systemctl.calls";
    std::filesystem::create_directories(m_bin);
    std::ofstream script(m_bin + "/systemctl");
    // Each call appends one line with its arguments joined by spaces, then ends with the chosen
    // exit code.
    script << "#!/bin/sh\necho \"$*\" >> '" << m_record << "'\nexit " << exitCode << "\n";
    // Closed before anything runs it: the text must have left the buffer, and Linux refuses to
    // execute a file that is open for writing.
    script.close();
    std::filesystem::permissions(m_bin + "/systemctl", std::filesystem::perms::owner_all);
    std::filesystem::remove(m_record);
    m_path = std::getenv("PATH");
    setenv("PATH", (m_bin + ":" + m_path).c_str(), 1);
  }
  ~CRecordingSystemctl() { setenv("PATH", m_path.c_str(), 1); }
  std::string Calls() const
  {
    std::ifstream in(m_record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::string m_bin, m_record, m_path;
};

// Needs XDG_CONFIG_HOME to be set; unlike the program's own path there is no fallback to the home
// folder.
std::string UnitPath()
{
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/systemd/user/findery.service";
}

TEST(FinderyProgram, RunsOnlyRegisteredAndOnlyOnce)
{
  // Clears what an earlier test may have registered; the result does not matter.
  RunFindery({"-UnregServer"});
  EXPECT_EQ(RunFindery({}), kNotFound) << "nothing runs before registration";
  // Capitals, a slash and a further argument must not keep the switch from being recognized.
  ASSERT_EQ(RunFindery({"/REGSERVER", "more"}), 0);

  CFindery first({});
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(first.Running()) << "a local server waits for its clients";
  const auto before = std::chrono::steady_clock::now();
  CFindery second({});
  EXPECT_EQ(second.Wait(), kFailed);
  // Three waits of a second make 3 s; the bound leaves 100 ms for timer tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 2900ms) << "three tries, each followed by a second's wait";
  EXPECT_NE(second.Err().find("Findery is already running"), std::string::npos);
  EXPECT_TRUE(first.Running()) << "the first instance is not disturbed";
  first.Stop();
  EXPECT_EQ(first.Wait(), 0);
}

TEST(FinderyProgram, StartedOnDemandAndLeftUnusedItEndsAfterTheIdleTimeOut)
{
  ASSERT_EQ(RunFindery({"-RegServer"}), 0);
  // Started by hand, the local server waits for clients however long it takes.
  CFindery byHand({});
  // Longer than the 4.5 s after which the on-demand run below may already end, so a time-out
  // wrongly applied here would show.
  std::this_thread::sleep_for(6s);
  EXPECT_TRUE(byHand.Running());
  byHand.Stop();
  EXPECT_EQ(byHand.Wait(), 0);
  // Started by an activation whose client went away before creating anything, it ends.
  const auto before = std::chrono::steady_clock::now();
  CFindery onDemand({"-Embedding"});
  EXPECT_EQ(onDemand.Wait(15s), 0);
  const auto took = std::chrono::steady_clock::now() - before;
  // The lower bound shows that it waited for a client at all, the upper that it ended by itself
  // well within Wait's 15 s.
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 12s);
  EXPECT_NE(onDemand.Err().find("No client created an object"), std::string::npos);
}

TEST(FinderyProgram, TheServiceRunsOnlyUnderItsManagerAndStopsOnSigterm)
{
  CRecordingSystemctl systemctl;
  ASSERT_EQ(RunFindery({"-Service"}), 0);
  EXPECT_EQ(RunFindery({}), kNoServiceManager) << "registered as the service, not started by its manager";
  CFindery service({"--foreground"});
  // SIGTERM is sent only after this message, so that it stops a service already running rather
  // than one still starting.
  ASSERT_TRUE(service.WaitForErr("Service started/resumed"));
  service.Stop();
  EXPECT_EQ(service.Wait(), 0);
  EXPECT_NE(service.Err().find("Service stopped"), std::string::npos);
  ASSERT_EQ(RunFindery({"-UnregServerPerUser"}), 0);
  ASSERT_EQ(RunFindery({"-RegServerPerUser"}), 0);
  // The same switch as for the service above, but now the mark is gone: the program must run
  // without ever reporting a service start.
  CFindery server({"--foreground"});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(server.Running()) << "RegServer took the service mark back";
  server.Stop();
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_EQ(server.Err().find("Service started"), std::string::npos);
  EXPECT_EQ(RunFindery({"-UnregServerPerUser"}), 0);
}

TEST(FinderyProgram, TheServiceSwitchInstallsAUserUnitAndRegServerRemovesIt)
{
  CRecordingSystemctl systemctl;
  ASSERT_EQ(RunFindery({"-Service"}), 0);
  std::ifstream unit(UnitPath());
  std::stringstream text;
  text << unit.rdbuf();
  // The unit must name this very program, in quotes, which shows that the marker in the template
  // was replaced.
  EXPECT_NE(text.str().find(std::string("ExecStart=\"") + FINDERY_PATH + "\" --foreground"),
            std::string::npos)
      << text.str();
  // Compared whole, so it also shows that installing neither enables nor starts the unit.
  EXPECT_EQ(systemctl.Calls(), "--user daemon-reload\n");
  ASSERT_EQ(RunFindery({"-RegServer"}), 0);
  EXPECT_FALSE(std::filesystem::exists(UnitPath()));
  // The record accumulates: the first line is still the installation's, the other two are the
  // removal, which stops the unit before the reload.
  EXPECT_EQ(systemctl.Calls(), "--user daemon-reload\n--user stop findery.service\n--user daemon-reload\n");
  EXPECT_EQ(RunFindery({"-UnregServer"}), 0);
  EXPECT_EQ(RunFindery({"-UnregServerPerUser"}), 0);
}

TEST(FinderyProgram, AFailingServiceManagerFailsTheSwitch)
{
  // Exit code 1 makes daemon-reload fail, which InstallUserService returns as E_FAIL.
  CRecordingSystemctl systemctl(1);
  CFindery run({"-Service"});
  EXPECT_EQ(run.Wait(), kFailed);
  EXPECT_NE(run.Err().find("could not be installed"), std::string::npos);
  // The unit was already in place when the reload failed, so it is removed by hand to keep it from
  // other tests.
  std::filesystem::remove(UnitPath());
  EXPECT_EQ(RunFindery({"-UnregServerPerUser"}), 0);
}

} // namespace
