// Shared by the registry tests: a fresh store folder per test, byte views of wide text, and
// child processes run from an argument vector.
#pragma once

#include "windows.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Gives registry tests an isolated store and a way to run helper programs against it. The fixture
// points AUR_REGISTRY_DIR at a new folder for the length of a test and then restores the previous
// setting. ChildProcess copies the environment when it is constructed, so a child started inside
// such a test inherits that folder. RunProcess puts the child's steps in the order that avoids a
// deadlock: start, close input, read everything, wait.
extern char **environ;

namespace registry_test {

// The bytes a caller hands over for wide text of n units (the terminator included if it is
// part of text).
inline std::vector<BYTE> WideBytes(const std::wstring &text)
{
  std::vector<BYTE> out(text.size() * sizeof(WCHAR));
  // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
  if (!text.empty())
    std::memcpy(out.data(), text.data(), out.size());
  return out;
}

inline std::wstring WithTerminator(std::wstring text)
{
  // The zero becomes part of size(), so WideBytes counts it: "ab" gives three units instead of
  // two.
  text.push_back(0);
  return text;
}

class RegistryFolder : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/aur-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    if (const char *old = getenv("AUR_REGISTRY_DIR")) {
      // A separate flag, because a variable set to an empty string must be restored as empty, not
      // removed.
      m_hadOld = true;
      m_old = old;
    }
    setenv("AUR_REGISTRY_DIR", m_folder.c_str(), 1);
  }

  void TearDown() override
  {
    if (m_hadOld)
      setenv("AUR_REGISTRY_DIR", m_old.c_str(), 1);
    else
      unsetenv("AUR_REGISTRY_DIR");
    std::error_code ec;
    // A test may have taken write permission off the folder; without giving it back, remove_all
    // could not delete the contents. The error_code forms keep a failure from throwing.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_folder, ec);
  }

  const std::string &Folder() const { return m_folder; }
  std::string UserStore() const { return m_folder + "/user.db"; }
  std::string MachineStore() const { return m_folder + "/machine.db"; }

private:
  std::string m_folder;
  std::string m_old;
  bool m_hadOld = false;
};

struct ProcessResult
{
  int status = -1; // the exit code, or 128 + the signal that ended it
  std::string output;
};

// A started child with pipes to its standard input and output.
class ChildProcess
{
public:
  ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
  {
    int in[2], out[2];
    // Close-on-exec, so that a second child does not hold the first one's pipes open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies at 0 and 1 do not inherit close-on-exec, so they survive the exec while the
    // original pipe ends do not.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
      env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These hold pointers into argv and env, so both must be complete before the first c_str() is
    // taken and stay unchanged until the spawn.
    std::vector<char *> args, envp;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const auto &e : env)
      envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; if it kept out[1], reading m_out would never reach the
    // end of the output.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~ChildProcess()
  {
    CloseInput();
    if (m_out >= 0)
      close(m_out);
    // After Wait the pid may belong to another process, so only an unreaped child is killed. The
    // waitpid then leaves no zombie.
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

  void Write(const std::string &text)
  {
    for (size_t done = 0; done < text.size();) {
      // A pipe may accept fewer bytes than offered, so the loop resumes after those already taken.
      const ssize_t n = write(m_in, text.data() + done, text.size() - done);
      if (n <= 0)
        return;
      done += static_cast<size_t>(n);
    }
  }
  void CloseInput()
  {
    if (m_in >= 0)
      close(m_in);
    m_in = -1;
  }

  // One line of output without its line end; false at the end of the output.
  bool ReadLine(std::string &line)
  {
    line.clear();
    for (;;) {
      // One read can bring several lines, so the buffer is searched before reading again. "a\nb"
      // gives "a", then "b" at the end of output, then false.
      const size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return true;
      }
      char chunk[4096];
      const ssize_t n = read(m_out, chunk, sizeof chunk);
      if (n <= 0) {
        line = std::move(m_buffer);
        m_buffer.clear();
        return !line.empty();
      }
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  std::string ReadAll()
  {
    std::string all, line;
    while (ReadLine(line))
      all += line + "\n";
    return all;
  }

  // Blocks until the child ends. A child killed by SIGKILL gives 128 + 9 = 137; a second call
  // gives -1.
  int Wait()
  {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
      return -1;
    m_reaped = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  bool m_reaped = false;
  std::string m_buffer;
};

inline ProcessResult RunProcess(const std::vector<std::string> &argv,
                                const std::vector<std::string> &extraEnv = {})
{
  ChildProcess child(argv, extraEnv);
  ProcessResult result;
  if (!child.Started())
    return result;
  child.CloseInput();
  // Reading comes before waiting: a child that fills the pipe would block and never exit.
  result.output = child.ReadAll();
  result.status = child.Wait();
  return result;
}

} // namespace registry_test
