#include "tests/support/sim_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace aur::test {

using Clock = std::chrono::steady_clock;

bool CSimulatorProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                              std::string &problem)
{
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    problem = "no pipe";
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    problem = "no pipe";
    return false;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  m_commands = in[1];
  m_answers = out[0];
  if (m_pid < 0) {
    problem = "fork failed";
    return false;
  }
  const std::string ready = ReadLine(std::chrono::seconds(10));
  if (ready.rfind("ready ", 0) != 0) {
    problem = program + " said '" + ready + "'";
    return false;
  }
  m_port = static_cast<uint16_t>(std::stoul(ready.substr(6)));
  return true;
}

std::string CSimulatorProcess::Command(const std::string &line)
{
  const std::string text = line + "\n";
  if (m_commands < 0 || write(m_commands, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return "";
  return ReadLine(std::chrono::seconds(10));
}

void CSimulatorProcess::Kill()
{
  if (m_pid <= 0)
    return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

CSimulatorProcess::~CSimulatorProcess()
{
  if (m_commands >= 0)
    close(m_commands);
  if (m_pid > 0) {
    for (int i = 0; i < 100 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(m_pid, nullptr, WNOHANG) == 0)
      Kill();
  }
  if (m_answers >= 0)
    close(m_answers);
}

std::string CSimulatorProcess::ReadLine(std::chrono::milliseconds limit)
{
  std::string line;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd p{m_answers, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0)
      continue;
    char c = 0;
    if (read(m_answers, &c, 1) != 1)
      break;
    if (c == '\n')
      return line;
    line += c;
  }
  return line;
}

} // namespace aur::test
