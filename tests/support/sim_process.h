// The gateway simulator (tools/gateway-sim) as a process of its own, for tests and benchmarks
// that want a gateway the way a user's programs meet one: over UDP, in another process, one
// that can be killed. It runs in the caller's network or in a named network namespace. Its
// commands go to its standard input, one a line, and each answer line is read back.
#pragma once

#include "tests/support/veth_namespaces.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace aur::test {

// The simulator of the build under test: <AUR_BINARY_DIR>/tools/gateway-sim/gateway-sim.
std::string GatewaySimPath();

class CSimulatorProcess
{
public:
  CSimulatorProcess() = default;
  // Ends it by closing its input, or kills it when it does not go.
  ~CSimulatorProcess();
  CSimulatorProcess(const CSimulatorProcess &) = delete;
  CSimulatorProcess &operator=(const CSimulatorProcess &) = delete;

  // Starts the program with the arguments (options, then address and port), in the network
  // namespace when one is named, and waits for its "ready <port>" line; false with the reason
  // otherwise.
  bool Start(const std::string &program, const std::vector<std::string> &arguments, std::string &problem,
             const std::string &ns = {});
  // Sends one command and returns its answer line (empty when none came within the limit).
  std::string Command(const std::string &line, std::chrono::seconds limit = std::chrono::seconds(10));
  // Closes its input and waits for it to end (killed after seconds): its exit status, or -1.
  int Finish(int seconds);
  // SIGKILL, as a crash or a pulled plug would end it.
  void Kill();
  bool Running() const { return m_process && m_process->Started(); }
  uint16_t Port() const { return m_port; }

private:
  std::unique_ptr<CPeerProcess> m_process;
  uint16_t m_port = 0;
};

} // namespace aur::test
