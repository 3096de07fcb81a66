// The gateway simulator (tools/gateway-sim) as a process of its own, for tests and benchmarks
// that want a gateway the way a user's programs meet one: over UDP, in another process, one
// that can be killed. Its commands go to its standard input, one a line, and each answer line
// is read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace aur::test {

class CSimulatorProcess
{
public:
  CSimulatorProcess() = default;
  // Ends it by closing its input, or kills it when it does not go.
  ~CSimulatorProcess();
  CSimulatorProcess(const CSimulatorProcess &) = delete;
  CSimulatorProcess &operator=(const CSimulatorProcess &) = delete;

  // Starts the program with the arguments (options, then address and port) and waits for its
  // "ready <port>" line; false with the reason otherwise.
  bool Start(const std::string &program, const std::vector<std::string> &arguments, std::string &problem);
  // Sends one command and returns its answer line (empty when none came within 10 s).
  std::string Command(const std::string &line);
  // SIGKILL, as a crash or a pulled plug would end it.
  void Kill();
  uint16_t Port() const { return m_port; }

private:
  std::string ReadLine(std::chrono::milliseconds limit);

  pid_t m_pid = -1;
  int m_commands = -1;
  int m_answers = -1;
  uint16_t m_port = 0;
};

} // namespace aur::test
