// Standard handles and the console over the process's descriptors 0 to 2.
#include "consoleapi.h"
#include "errhandlingapi.h"
#include "file_errors.h"
#include "handleapi.h"
#include "kernel_object.h"
#include "utf.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace aur::platform;

namespace {

// A standard stream: the descriptor belongs to the process, not to the handle.
class StandardStream : public KernelObject
{
public:
  explicit StandardStream(int fd) : m_fd(fd) {}
  int FileDescriptor() const override { return m_fd; }

private:
  int m_fd = -1;
};

struct ConsoleState
{
  std::mutex lock;
  HANDLE handles[3] = {};
  // The descriptors AllocConsole opened, which FreeConsole closes again.
  bool allocated[3] = {};
};

ConsoleState &State()
{
  static ConsoleState *state = new ConsoleState;
  return *state;
}

bool IsOpen(int fd)
{
  return fcntl(fd, F_GETFD) != -1;
}

bool HasConsole()
{
  return IsOpen(STDOUT_FILENO) || IsOpen(STDERR_FILENO);
}

// Writes all bytes. A reader that went away is an error here, as on Windows, not a SIGPIPE
// that ends the process: the signal is held back for the write and, when the write raised it,
// taken again.
int WriteAll(int fd, const std::string &bytes)
{
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  int error = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == EPIPE && !wasPending) {
    const timespec none{};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

} // namespace

extern "C" {

HANDLE WINAPI GetStdHandle(DWORD nStdHandle)
{
  int fd = -1;
  if (nStdHandle == STD_INPUT_HANDLE)
    fd = STDIN_FILENO;
  else if (nStdHandle == STD_OUTPUT_HANDLE)
    fd = STDOUT_FILENO;
  else if (nStdHandle == STD_ERROR_HANDLE)
    fd = STDERR_FILENO;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  if (!IsOpen(fd))
    return nullptr;
  ConsoleState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  HANDLE &handle = state.handles[fd];
  // A handle someone closed is made again; the look-up must not change the caller's last error.
  const DWORD lastError = GetLastError();
  if (!handle || !ReferenceHandle(handle)) {
    handle = InsertHandle(std::make_shared<StandardStream>(fd));
    if (!handle)
      return nullptr;
  }
  SetLastError(lastError);
  return handle;
}

BOOL WINAPI AllocConsole(void)
{
  ConsoleState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (HasConsole()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0)
    return FailWithErrno(errno);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd))
      continue;
    if (dup2(terminal, fd) < 0) {
      const int error = errno;
      close(terminal);
      return FailWithErrno(error);
    }
    state.allocated[fd] = true;
  }
  close(terminal);
  return TRUE;
}

BOOL WINAPI FreeConsole(void)
{
  ConsoleState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  bool freed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!state.allocated[fd])
      continue;
    close(fd);
    state.allocated[fd] = false;
    freed = true;
  }
  if (!freed && !HasConsole()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI WriteConsoleW(HANDLE hConsoleOutput, const VOID *lpBuffer, DWORD nNumberOfCharsToWrite,
                          LPDWORD lpNumberOfCharsWritten, LPVOID lpReserved)
{
  (void)lpReserved;
  if (lpNumberOfCharsWritten)
    *lpNumberOfCharsWritten = 0;
  if (!lpBuffer && nNumberOfCharsToWrite != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> object = ReferenceHandle(hConsoleOutput);
  if (!object)
    return FALSE;
  const int fd = object->FileDescriptor();
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::string bytes =
      Utf16ToUtf8(std::wstring_view(static_cast<const wchar_t *>(lpBuffer), nNumberOfCharsToWrite));
  if (const int error = WriteAll(fd, bytes)) {
    if (error == EPIPE) {
      SetLastError(ERROR_NO_DATA);
      return FALSE;
    }
    return FailWithErrno(error);
  }
  if (lpNumberOfCharsWritten)
    *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
  return TRUE;
}

} // extern "C"
