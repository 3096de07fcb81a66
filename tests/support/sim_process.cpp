/*
 * Runs a simulator as a child process and talks to it in lines of text. Start must come first: it
 * waits for the ready line and takes the port from it, after which Command trades one line for one
 * answer. Finish and Kill drop the process, and from then on Command gives an empty string and
 * Finish gives -1.
 */
#include "tests/support/sim_process.h"

#include <csignal>
#include <cstdlib>

namespace aur::test {

std::string GatewaySimPath()
{
  // An unset or empty variable means the current folder.
  const char *root = std::getenv("AUR_BINARY_DIR");
  return std::string(root && *root ? root : ".") + "/tools/gateway-sim/gateway-sim";
}

bool CSimulatorProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                              std::string &problem, const std::string &ns)
{
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_process = std::make_unique<CPeerProcess>(ns, argv);
  if (!m_process->Started()) {
    problem = "cannot start " + program;
    return false;
  }
  std::string ready;
  if (!m_process->ReadLine(ready, 10) || ready.rfind("ready ", 0) != 0) {
    problem = program + " said '" + ready + "'";
    return false;
  }
  // The number starts after the six characters of the prefix: "ready 5000" gives 5000.
  m_port = static_cast<uint16_t>(std::stoul(ready.substr(6)));
  return true;
}

std::string CSimulatorProcess::Command(const std::string &line, std::chrono::seconds limit)
{
  std::string answer;
  if (!m_process || !m_process->WriteLine(line) ||
      !m_process->ReadLine(answer, static_cast<int>(limit.count())))
    return "";
  return answer;
}

int CSimulatorProcess::Finish(int seconds)
{
  if (!m_process)
    return -1;
  const int status = m_process->Finish(seconds);
  m_process.reset();
  return status;
}

void CSimulatorProcess::Kill()
{
  // Started is asked first because kill with a pid of 0 or -1 would signal other processes as
  // well.
  if (m_process && m_process->Started())
    kill(m_process->Pid(), SIGKILL);
  Finish(10);
}

CSimulatorProcess::~CSimulatorProcess()
{
  Finish(2);
}

} // namespace aur::test
