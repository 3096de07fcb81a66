/*
 * Runs a private Xvfb for a test. Start writes a cookie into a fresh authority file, then walks
 * display numbers and forks a server on each one that looks free until a client connection
 * succeeds. That probe runs in this process and finds the cookie through XAUTHORITY, so the
 * variable is set before any server starts. Stop and Kill both end and reap the child, but only
 * Stop removes the authority file and clears the display name. A positive m_pid marks a child
 * still to be reaped, so calling either again is harmless.
 */
#include "platform/testing/x11/xvfb_server.h"

#include "tests/support/child_process.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace aur::test {

namespace {

using Clock = std::chrono::steady_clock;

bool Exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string RandomCookie()
{
  unsigned char bytes[16] = {};
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (read(fd, bytes, sizeof(bytes)) != static_cast<ssize_t>(sizeof(bytes)))
      bytes[0] = 0;
    close(fd);
  }
  // Sixteen bytes become 32 hex digits, the form xauth takes for a key; digits holds two of them
  // and the terminating zero.
  std::string hex;
  char digits[3];
  for (unsigned char b : bytes) {
    snprintf(digits, sizeof(digits), "%02x", b);
    hex += digits;
  }
  return hex;
}

// True once the display takes a client with our cookie; another test's server on the same
// number would refuse it.
bool Accepts(const std::string &display)
{
  Display *probe = XOpenDisplay(display.c_str());
  if (!probe)
    return false;
  XCloseDisplay(probe);
  return true;
}

// Polls with WNOHANG every 20 ms, so a child that will not end cannot block the caller past the
// limit. An error other than EINTR, such as ECHILD for a child already reaped, counts as gone.
bool Reap(pid_t pid, std::chrono::milliseconds limit)
{
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR))
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace

std::string FindProgram(const std::string &name)
{
  const char *path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty PATH element, as between the colons of "/usr/bin::/bin", is skipped and not taken
    // as the current directory.
    if (end > start && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

CXvfbServer::~CXvfbServer()
{
  Stop();
}

CXvfbServer::Outcome CXvfbServer::Start(const std::string &screen, std::string &error)
{
  const std::string xvfb = FindProgram("Xvfb");
  const std::string xauth = FindProgram("xauth");
  if (xvfb.empty() || xauth.empty()) {
    error = xvfb.empty() ? "Xvfb is not installed" : "xauth is not installed";
    return Outcome::Missing;
  }
  const char *scratch = getenv("AUR_TEST_SCRATCH");
  const char *tmp = getenv("TMPDIR");
  std::string folder = scratch && *scratch ? scratch : (tmp && *tmp ? tmp : "/tmp");
  std::string pattern = folder + "/xvfb-auth-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot make the authority file in " + folder;
    return Outcome::Failed;
  }
  // mkstemp has filled in the name and made the file; only the name is needed, as xauth opens it
  // itself.
  close(fd);
  m_authFile = pattern;
  setenv("XAUTHORITY", m_authFile.c_str(), 1);
  const std::string cookie = RandomCookie();

  // Start somewhere different from concurrent test runs, then walk on.
  const int first = 100 + static_cast<int>(getpid() % 300);
  // With process id 1234, first is 100 + 34, so the numbers 134 to 193 are tried.
  for (int number = first; number < first + 60; ++number) {
    const std::string display = ":" + std::to_string(number);
    // Only a cheap first filter: another server can still take the number before ours does, which
    // shows as an early exit below.
    if (Exists("/tmp/.X" + std::to_string(number) + "-lock") ||
        Exists("/tmp/.X11-unix/X" + std::to_string(number)))
      continue;
    const ChildResult added =
        RunChild({xauth, "-q", "-f", m_authFile, "add", display, "MIT-MAGIC-COOKIE-1", cookie});
    if (added.exitCode != 0) {
      error = "xauth failed: " + added.err;
      return Outcome::Failed;
    }
    std::vector<std::string> argv = {xvfb,        display, "-screen",  "0",     screen,
                                     "-nolisten", "tcp",   "-noreset", "-auth", m_authFile};
    // The pointers lead into the strings of argv, which must stay unchanged until execv. They are
    // gathered before the fork because the child of a threaded process should not allocate memory.
    std::vector<char *> args;
    for (std::string &a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      error = "fork failed";
      return Outcome::Failed;
    }
    if (pid == 0) {
      // The server goes when the test process goes, even when it crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no death signal would come; a changed parent
      // id reveals that.
      if (getppid() != parent)
        _exit(127);
      const int devNull = open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
      }
      execv(args[0], args.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
      // from the test process.
      _exit(127);
    }
    m_pid = pid;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool exited = false;
    while (Clock::now() < deadline) {
      int status = 0;
      // A child that has exited is reaped right here, so nothing is left to kill after the loop.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (Accepts(display)) {
        m_display = display;
        setenv("DISPLAY", m_display.c_str(), 1);
        return Outcome::Started;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Forgotten on both paths, since the child is either reaped already or killed through the
    // local pid; a later Stop must not signal a number the system may have given to another
    // process.
    m_pid = -1;
    if (!exited) {
      kill(pid, SIGKILL);
      Reap(pid, std::chrono::seconds(10));
      error = "Xvfb on " + display + " did not take clients within 30 s";
      return Outcome::Failed;
    }
    // That number was taken after all: try the next.
  }
  error = "no free display number for Xvfb";
  return Outcome::Failed;
}

void CXvfbServer::Kill()
{
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    Reap(m_pid, std::chrono::seconds(10));
    m_pid = -1;
  }
}

void CXvfbServer::Stop()
{
  // SIGTERM lets Xvfb remove its lock file and socket, which SIGKILL would leave behind; the kill
  // is for a server that ignores it for 10 s.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    if (!Reap(m_pid, std::chrono::seconds(10))) {
      kill(m_pid, SIGKILL);
      Reap(m_pid, std::chrono::seconds(10));
    }
    m_pid = -1;
  }
  if (!m_authFile.empty()) {
    unlink(m_authFile.c_str());
    m_authFile.clear();
  }
  m_display.clear();
}

} // namespace aur::test
