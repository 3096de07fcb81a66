// An X server of the test's own: Xvfb on a free display number, reachable only with a cookie
// in an authority file of its own, and stopped again when the test ends however it ends. The
// process's DISPLAY and XAUTHORITY point to it while it runs, so child processes (xdotool)
// reach it too.
#pragma once

#include <string>
#include <sys/types.h>

namespace aur::test {

class CXvfbServer
{
public:
  enum class Outcome
  {
    Started,
    Missing, // Xvfb or xauth is not installed
    Failed,
  };

  CXvfbServer() = default;
  ~CXvfbServer();
  CXvfbServer(const CXvfbServer &) = delete;
  CXvfbServer &operator=(const CXvfbServer &) = delete;

  // Starts the server with one screen (e.g. "1280x1024x24") and waits until it takes clients.
  Outcome Start(const std::string &screen, std::string &error);
  void Stop();
  // Kills the server at once, as a crash would.
  void Kill();

  const std::string &DisplayName() const { return m_display; }

private:
  pid_t m_pid{-1};
  std::string m_display;
  std::string m_authFile;
};

// The path of a program found on PATH, empty when there is none.
std::string FindProgram(const std::string &name);

} // namespace aur::test
