/*
 * Runs trayer as a child process and judges it by the X selection rather than by the process:
 * Start spawns it and polls Owner until there is one, Stop ends it and polls until there is none.
 * A positive m_pid marks a child that still has to be ended. The viewer connection is borrowed and
 * must stay open until Stop has run, which the destructor calls.
 */
#include "system_tray.h"

#include "platform/testing/x11/xvfb_server.h"
#include "tests/support/child_process.h"

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace aur::testing {

namespace {

template <class F> bool WaitFor(F &&condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace

unsigned long CSystemTray::Owner() const
{
  const Atom selection = XInternAtom(m_viewer, "_NET_SYSTEM_TRAY_S0", False);
  const ::Window owner = XGetSelectionOwner(m_viewer, selection);
  XSync(m_viewer, False);
  return owner;
}

bool CSystemTray::Start()
{
  if (m_pid > 0)
    return true;
  const std::string program = aur::test::FindProgram("trayer");
  if (program.empty())
    return false;
  std::vector<std::string> argv{program,         "--edge",   "top",     "--align",       "left",
                                "--widthtype",   "pixel",    "--width", "160",           "--heighttype",
                                "pixel",         "--height", "32",      "--SetDockType", "false",
                                "--transparent", "false",    "--tint",  "0xd4d0c8"};
  m_pid = aur::test::SpawnSilenced(argv);
  if (m_pid < 0)
    return false;
  return WaitFor([this] { return Owner() != 0; });
}

void CSystemTray::Stop()
{
  if (m_pid <= 0)
    return;
  kill(m_pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Zero means the child is still running. Once it has ended, the same call reaps it, so no zombie
  // is left.
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // SIGKILL can't be ignored, so the blocking wait after it comes to an end.
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_pid = -1;
  WaitFor([this] { return Owner() == 0; });
}

} // namespace aur::testing
