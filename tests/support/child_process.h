// Runs a peer program (python3, can-utils ...) with an argument vector, feeds it input on stdin
// and collects what it writes, so that tests can check our output with other tools.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace aur::test {

struct ChildResult
{
  // The exit status, or -1 when the child could not be started, was killed by a signal or ran
  // past the time limit (it is then killed).
  int exitCode = -1;
  // The signal that ended the child, or 0.
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

ChildResult RunChild(const std::vector<std::string> &argv, const std::string &input = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// Starts a program that runs beside the test (a window manager, a tray) with its output
// thrown away; its process id, or -1 when it could not be started. The caller ends it.
pid_t SpawnSilenced(const std::vector<std::string> &argv);

// Debian's interpreter, with the distribution's Python packages.
inline const char *PythonPath()
{
  return "/usr/bin/python3";
}

} // namespace aur::test
