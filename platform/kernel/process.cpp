// Child processes. A child is started with posix_spawn from an argument vector, never through
// a shell. One reaper thread waits on a pidfd per child and reaps exactly those pids, so
// children that other code starts are left to it; a child's exit signals its process object.
#include "command_line.h"
#include "environment.h"
#include "process_object.h"
#include "processthreadsapi.h"
#include "utf.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace aur::platform {

namespace {

// A child killed by a signal reports 128 + the signal, as shells do.
constexpr DWORD kSignalExitBase = 128;
// Poll interval for a child whose pidfd could not be opened.
constexpr int kFallbackPollMs = 100;

// Reaps the child when it has ended (wait lock held); true once it has.
bool TryReap(ProcessObject &process)
{
  if (process.exited)
    return true;
  int status = 0;
  pid_t result = waitpid(process.pid, &status, WNOHANG);
  if (result == 0 || (result < 0 && errno == EINTR))
    return false;
  DWORD exitCode;
  if (result < 0)
    exitCode = static_cast<DWORD>(-1); // reaped by someone else: the code is lost
  else if (WIFEXITED(status))
    exitCode = static_cast<DWORD>(WEXITSTATUS(status));
  else if (process.terminated)
    exitCode = process.terminateCode;
  else
    exitCode = kSignalExitBase + static_cast<DWORD>(WTERMSIG(status));
  process.End(exitCode);
  if (std::shared_ptr<ThreadObject> thread = process.mainThread.lock())
    if (!thread->ended)
      thread->End(exitCode);
  return true;
}

class ChildReaper
{
public:
  void Add(std::shared_ptr<ProcessObject> process)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_started) {
      m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      std::thread([this] { Run(); }).detach();
      m_started = true;
    }
    m_added.push_back(std::move(process));
    Wake();
  }

private:
  void Wake()
  {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
  }

  void Run()
  {
    std::vector<std::shared_ptr<ProcessObject>> children;
    std::vector<pollfd> descriptors;
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto &process : m_added)
          children.push_back(std::move(process));
        m_added.clear();
      }
      descriptors.assign(1, pollfd{m_wakeFd, POLLIN, 0});
      bool fallback = m_wakeFd < 0;
      for (const auto &child : children) {
        // Only this thread closes a child's pidfd, so it stays valid while it polls.
        descriptors.push_back(pollfd{child->pidFd, POLLIN, 0});
        fallback = fallback || child->pidFd < 0;
      }
      poll(descriptors.data(), descriptors.size(), fallback ? kFallbackPollMs : -1);
      if (descriptors[0].revents) {
        uint64_t count = 0;
        while (read(m_wakeFd, &count, sizeof(count)) > 0) {
        }
      }
      std::erase_if(children, [&](const std::shared_ptr<ProcessObject> &child) {
        std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
        if (!TryReap(*child))
          return false;
        if (child->pidFd >= 0)
          close(child->pidFd);
        child->pidFd = -1;
        return true;
      });
    }
  }

  std::mutex m_lock;
  std::vector<std::shared_ptr<ProcessObject>> m_added;
  int m_wakeFd{-1};
  bool m_started{false};
};

ChildReaper &TheReaper()
{
  // Never destroyed: its thread runs until the process ends.
  static ChildReaper *reaper = new ChildReaper;
  return *reaper;
}

DWORD ErrorFromErrno(int error)
{
  switch (error) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case ENOEXEC:
    return ERROR_BAD_EXE_FORMAT;
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  case ENOMEM:
  case EAGAIN:
    return ERROR_NOT_ENOUGH_MEMORY;
  case E2BIG:
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  default:
    return ERROR_GEN_FAILURE;
  }
}

// A search takes only files it may run; a path given as such is tried whatever it is, so that
// the error tells what is wrong with it.
bool IsCandidate(const std::string &path, bool searching)
{
  struct stat info
  {
  };
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (!searching || access(path.c_str(), X_OK) == 0);
}

bool EndsWithExe(const std::string &name)
{
  if (name.size() < 4)
    return false;
  std::string tail = name.substr(name.size() - 4);
  for (char &c : tail)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".exe";
}

// The name as given, then without a Windows ".exe", which programs here do not carry.
bool TryCandidate(const std::string &path, bool searching, std::string &found)
{
  if (IsCandidate(path, searching)) {
    found = path;
    return true;
  }
  if (EndsWithExe(path) && IsCandidate(path.substr(0, path.size() - 4), searching)) {
    found = path.substr(0, path.size() - 4);
    return true;
  }
  return false;
}

std::string ProgramFolder()
{
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0)
    return {};
  std::string program(path, static_cast<size_t>(length));
  size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// A name without a folder is looked for beside the running program, then along PATH; the
// current folder is not searched.
bool FindProgram(const std::string &name, bool search, std::string &found)
{
  if (name.empty())
    return false;
  if (!search || name.find('/') != std::string::npos)
    return TryCandidate(name, false, found);
  std::string folder = ProgramFolder();
  if (!folder.empty() && TryCandidate(folder + "/" + name, true, found))
    return true;
  const char *path = getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!entry.empty() && entry[0] == '/' && TryCandidate(std::string(entry) + "/" + name, true, found))
      return true;
  }
  return false;
}

// An environment block: NUL-terminated strings, ended by an empty one.
template <class Char> std::vector<std::string> ParseEnvironment(const Char *block)
{
  std::vector<std::string> variables;
  while (*block) {
    std::basic_string_view<Char> entry(block);
    if constexpr (sizeof(Char) == 1)
      variables.emplace_back(entry);
    else
      variables.push_back(Utf16ToUtf8(std::wstring_view(entry)));
    block += entry.size() + 1;
  }
  return variables;
}

std::vector<char *> Pointers(std::vector<std::string> &strings)
{
  std::vector<char *> pointers;
  for (std::string &s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

} // namespace

std::shared_ptr<ProcessObject> CurrentProcessObject()
{
  static std::shared_ptr<ProcessObject> *self =
      new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>(getpid()));
  return *self;
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation)
{
  if (!lpStartupInfo || !lpProcessInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A child cannot be held before its first instruction here, nor debugged.
  if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }

  std::vector<std::wstring> arguments;
  if (lpCommandLine && *lpCommandLine)
    arguments = SplitCommandLine(lpCommandLine);
  const bool named = lpApplicationName && *lpApplicationName;
  if (named && arguments.empty())
    arguments.emplace_back(lpApplicationName);
  if (arguments.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The application name is taken as it stands, the command line's program is searched for.
  std::string program;
  if (!FindProgram(Utf16ToUtf8(named ? std::wstring(lpApplicationName) : arguments[0]), !named, program)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  std::string folder;
  if (lpCurrentDirectory && *lpCurrentDirectory) {
    folder = Utf16ToUtf8(lpCurrentDirectory);
    struct stat info
    {
    };
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }

  std::vector<std::string> argumentTexts;
  for (const std::wstring &argument : arguments)
    argumentTexts.push_back(Utf16ToUtf8(argument));
  std::vector<char *> argv = Pointers(argumentTexts);
  // The child gets a copy taken under the environment's lock, never environ itself, which
  // another thread may be changing.
  std::vector<std::string> environment;
  if (!lpEnvironment)
    environment = EnvironmentSnapshot();
  else if (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT)
    environment = ParseEnvironment(static_cast<const WCHAR *>(lpEnvironment));
  else
    environment = ParseEnvironment(static_cast<const char *>(lpEnvironment));
  std::vector<char *> environmentPointers = Pointers(environment);
  char **envp = environmentPointers.data();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES) {
    const HANDLE standard[3] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput,
                                lpStartupInfo->hStdError};
    for (int target = 0; target < 3; ++target) {
      if (!standard[target])
        continue;
      std::shared_ptr<KernelObject> object = ReferenceHandle(standard[target]);
      int fd = object ? object->FileDescriptor() : -1;
      if (fd < 0) {
        posix_spawn_file_actions_destroy(&actions);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      posix_spawn_file_actions_adddup2(&actions, fd, target);
    }
  }
  if (!bInheritHandles)
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // The child starts with default signal handling and nothing blocked, whatever this process set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error) {
    SetLastError(ErrorFromErrno(error));
    return FALSE;
  }

  auto process = std::make_shared<ProcessObject>(pid);
  // Opened close-on-exec.
  process->pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto thread = std::make_shared<ThreadObject>(static_cast<DWORD>(pid));
  process->mainThread = thread;
  TheReaper().Add(process);

  HANDLE processHandle = InsertHandle(process);
  HANDLE threadHandle = processHandle ? InsertHandle(thread) : nullptr;
  if (!threadHandle) {
    DWORD lastError = GetLastError();
    if (processHandle)
      RemoveHandle(processHandle);
    kill(pid, SIGKILL);
    SetLastError(lastError);
    return FALSE;
  }
  lpProcessInformation->hProcess = processHandle;
  lpProcessInformation->hThread = threadHandle;
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
  std::shared_ptr<ProcessObject> process = ReferenceHandle<ProcessObject>(hProcess);
  if (!process)
    return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == CurrentProcessObject()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  // The reaper may not have seen the end yet.
  TryReap(*process);
  *lpExitCode = process->exitCode;
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode)
{
  std::shared_ptr<ProcessObject> process = ReferenceHandle<ProcessObject>(hProcess);
  if (!process)
    return FALSE;
  if (process == CurrentProcessObject())
    _exit(static_cast<int>(uExitCode));
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  if (process->exited) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The pid cannot have been reused: only the reaper reaps it, under this lock.
  process->terminated = true;
  process->terminateCode = uExitCode;
  kill(process->pid, SIGKILL);
  return TRUE;
}

VOID WINAPI ExitProcess(UINT uExitCode)
{
  // As on Windows, the process ends at once: no static destructors run in threads that may
  // still be busy, but what the program wrote through stdio reaches its files.
  fflush(nullptr);
  _exit(static_cast<int>(uExitCode));
}

DWORD WINAPI GetCurrentProcessId(void)
{
  return static_cast<DWORD>(getpid());
}

} // extern "C"
