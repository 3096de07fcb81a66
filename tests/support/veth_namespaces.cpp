/*
 * Builds a small two-sided network with the ip tool and runs peer programs in it. The
 * CVethNamespaces constructor stops at the first failing command and keeps its text in m_why, so
 * check Made before using the names. Scope moves just the calling thread, while CPeerProcess
 * starts a child through ip netns exec and talks to it over two pipes, until Finish closes them
 * and reaps it.
 */
#include "tests/support/veth_namespaces.h"

#include "tests/support/child_process.h"
#include "tests/support/network_namespace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace aur::test {

CVethNamespaces::CVethNamespaces()
{
  if (geteuid() != 0) {
    m_why = "network namespaces need root";
    return;
  }
  // The process id and a clock remainder make name clashes between runs unlikely. Both names are
  // set before the first add, so the destructor also clears up a half-done setup.
  const std::string tag =
      std::to_string(getpid()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
  m_near = "aurdisc-a-" + tag;
  m_far = "aurdisc-b-" + tag;
  if (!Ip({"netns", "add", m_near}) || !Ip({"netns", "add", m_far}))
    return;
  // Address generation is switched off before the links come up, so that the kernel adds no
  // link-local address beside the fixed ones. With nodad the addresses skip duplicate address
  // detection and are usable at once.
  const std::vector<std::vector<std::string>> setup = {
      {"-n", m_near, "link", "add", kNearLink, "type", "veth", "peer", "name", kFarLink, "netns", m_far},
      {"-n", m_near, "link", "set", "lo", "up"},
      {"-n", m_far, "link", "set", "lo", "up"},
      {"-n", m_near, "link", "set", kNearLink, "addrgenmode", "none"},
      {"-n", m_far, "link", "set", kFarLink, "addrgenmode", "none"},
      {"-n", m_near, "addr", "add", "fe80::1/64", "dev", kNearLink, "nodad"},
      {"-n", m_far, "addr", "add", "fe80::2/64", "dev", kFarLink, "nodad"},
      {"-n", m_near, "link", "set", kNearLink, "up"},
      {"-n", m_far, "link", "set", kFarLink, "up"},
  };
  for (const auto &args : setup)
    if (!Ip(args))
      return;
  m_made = true;
}

CVethNamespaces::~CVethNamespaces()
{
  if (!m_near.empty())
    RunChild({IpTool(), "netns", "del", m_near}, {}, std::chrono::seconds(30));
  if (!m_far.empty())
    RunChild({IpTool(), "netns", "del", m_far}, {}, std::chrono::seconds(30));
}

bool CVethNamespaces::Ip(const std::vector<std::string> &args)
{
  std::vector<std::string> argv{IpTool()};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildResult result = RunChild(argv, {}, std::chrono::seconds(30));
  if (result.exitCode == 0)
    return true;
  m_why = "ip";
  for (const auto &a : args)
    m_why += " " + a;
  m_why += ": " + result.err;
  return false;
}

CVethNamespaces::Scope::Scope(const std::string &ns)
{
  // A network namespace belongs to a thread, and /proc/self would give the main thread's. Without
  // this descriptor there is no way back, so the switch is then not tried.
  m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (m_home >= 0 && target >= 0)
    m_entered = setns(target, CLONE_NEWNET) == 0;
  if (target >= 0)
    close(target);
}

CVethNamespaces::Scope::~Scope()
{
  if (m_entered)
    setns(m_home, CLONE_NEWNET);
  if (m_home >= 0)
    close(m_home);
}

CPeerProcess::CPeerProcess(const std::string &ns, const std::vector<std::string> &argv)
{
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; the copies dup2 makes on 0 and 1
  // stay open. A child holding in[1] itself would never see its input end.
  if (pipe2(in, O_CLOEXEC) != 0)
    return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> full;
  if (!ns.empty())
    full = {IpTool(), "netns", "exec", ns};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char *> args;
  for (std::string &a : full)
    args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While the parent held this end, read could never report the end of the output.
  close(out[1]);
  m_in = in[1];
  m_out = out[0];
}

CPeerProcess::~CPeerProcess()
{
  Finish(10);
}

bool CPeerProcess::WaitForLine(const std::string &line, int seconds)
{
  std::string got;
  return ReadLineWhere([&](const std::string &candidate) { return candidate == line; }, got, seconds);
}

bool CPeerProcess::ReadLine(std::string &line, int seconds)
{
  return ReadLineWhere([](const std::string &) { return true; }, line, seconds);
}

bool CPeerProcess::ReadLineWhere(const std::function<bool(const std::string &)> &wanted, std::string &line,
                                 int seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (m_out >= 0) {
    // Buffered lines are tried before the deadline, so one already here is returned even with zero
    // seconds. Lines that wanted turns down are dropped; those after the match stay for the next
    // call.
    for (size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
      std::string got = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      if (wanted(got)) {
        line = std::move(got);
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd item{m_out, POLLIN, 0};
    if (poll(&item, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char chunk[256];
    const ssize_t n = read(m_out, chunk, sizeof chunk);
    if (n <= 0)
      return false;
    m_buffer.append(chunk, static_cast<size_t>(n));
  }
  return false;
}

int CPeerProcess::Finish(int seconds)
{
  // Closed before the wait, so a peer that reads until end of file can end by itself.
  if (m_in >= 0) {
    close(m_in);
    m_in = -1;
  }
  int status = -1;
  if (m_pid > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t done = 0;
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      status = -1;
    }
    m_pid = -1;
  }
  if (m_out >= 0) {
    close(m_out);
    m_out = -1;
  }
  // A killed peer, one ended by a signal and a repeated call all give -1; the exit status comes
  // only once, as m_pid is cleared.
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CPeerProcess::WriteLine(const std::string &line)
{
  const std::string text = line + "\n";
  return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace aur::test
