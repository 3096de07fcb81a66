/*
 * Forks a child that moves into a network namespace of its own, runs the ip commands there in
 * order and then the test body, while the parent waits for it. The outcome crosses back only as an
 * exit status. Two codes are reserved for failures before the body, and the parent turns the
 * status into made, result and why.
 */
#include "tests/support/network_namespace.h"

#include "tests/support/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace aur::test {

namespace {

// A body must not return 125 or 126, since the parent reads them as these two failures and not as
// the body's result.
constexpr int kNoNamespace = 125;
constexpr int kSetupFailed = 126;

} // namespace

const char *IpTool()
{
  for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip"})
    if (access(path, X_OK) == 0)
      return path;
  return "/usr/sbin/ip";
}

unsigned InterfaceIndex(const std::string &name)
{
  return if_nametoindex(name.c_str());
}

NamespaceRun RunInNetworkNamespace(const std::vector<std::vector<std::string>> &setup,
                                   const std::function<int()> &body)
{
  NamespaceRun run;
  // Pending stdio output must go out before the fork, or the child would inherit a copy of it and
  // print it again.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    run.why = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "unshare(CLONE_NEWNET): %s\n", std::strerror(errno));
      _exit(kNoNamespace);
    }
    for (const auto &command : setup) {
      std::vector<std::string> argv{IpTool()};
      argv.insert(argv.end(), command.begin(), command.end());
      const auto result = RunChild(argv, {}, std::chrono::seconds(30));
      if (result.exitCode != 0) {
        std::fprintf(stderr, "ip %s: %s\n", command.empty() ? "" : command[0].c_str(), result.err.c_str());
        _exit(kSetupFailed);
      }
    }
    const int result = body();
    // _exit skips atexit handlers and static destructors, which belong to the parent, but it
    // flushes nothing either, so the body's output is flushed by hand.
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    run.made = true;
    run.why = "the namespace's child died of signal " + std::to_string(WTERMSIG(status));
    return run;
  }
  const int code = WEXITSTATUS(status);
  if (code == kNoNamespace) {
    run.why = "cannot make a network namespace (needs root)";
    return run;
  }
  run.made = true;
  run.result = code == kSetupFailed ? -1 : code;
  if (code == kSetupFailed)
    run.why = "setting up the namespace failed";
  return run;
}

} // namespace aur::test
