/*
 * Starts programs with posix_spawn, either talking to them through three pipes until they finish
 * or leaving them to run with their output discarded. RunChild feeds stdin and drains stdout and
 * stderr in one poll loop under a single deadline, then reaps the child and turns its wait status
 * into a ChildResult. SpawnSilenced returns once the program is started, so reaping it falls to
 * the caller.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace aur::test {

namespace {

// Owns both ends of a pipe, with -1 for an end that is not open. CloseEnd resets its slot, so the
// destructor cannot close the same descriptor number twice.
struct Pipe
{
  int fd[2] = {-1, -1};
  ~Pipe()
  {
    for (int f : fd)
      if (f >= 0)
        close(f);
  }
  void CloseEnd(int i)
  {
    if (fd[i] >= 0)
      close(fd[i]);
    fd[i] = -1;
  }
};

} // namespace

ChildResult RunChild(const std::vector<std::string> &argv, const std::string &input,
                     std::chrono::milliseconds limit)
{
  ChildResult result;
  if (argv.empty())
    return result;
  // A child that exits before reading all its input must not take the test down with it.
  signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  // Close-on-exec keeps the original descriptors out of the child, while the copies that dup2
  // makes on 0, 1 and 2 lose the flag and stay. Otherwise the child would hold the write end of
  // its own stdin and never see it end.
  if (pipe2(in.fd, O_CLOEXEC) != 0 || pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
    return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // args[0] is taken as a path; PATH is not searched.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return result;
  // The parent's copies of the child's ends must go, or the reads below would not reach end of
  // file when the child exits.
  in.CloseEnd(0);
  out.CloseEnd(1);
  err.CloseEnd(1);
  fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

  // Write and read at once so that a child with a full output pipe cannot stall us.
  size_t written = 0;
  if (input.empty())
    in.CloseEnd(1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timedOut = false;
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // poll skips negative descriptors, so an end that is already closed drops out.
    pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        (i == 0 ? out : err).CloseEnd(0);
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in.fd[1], input.data() + written, input.size() - written);
      if (n > 0)
        written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
        in.CloseEnd(1);
    }
  }
  // A child may wait for the end of its stdin before it exits, so this comes before waitpid.
  in.CloseEnd(1);
  if (timedOut)
    kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut && WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  if (!timedOut && WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.timedOut = timedOut;
  return result;
}

pid_t SpawnSilenced(const std::vector<std::string> &argv)
{
  if (argv.empty())
    return -1;
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

} // namespace aur::test
