// A child program for the console tests; its exit code says what went wrong (0: nothing).
//   write          writes text with WriteConsoleW to its standard output
//   broken-pipe    writes to a pipe whose reader is gone, and must live on
//   no-console     runs with its standard output and error closed
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <windows.h>

namespace {

bool Write(HANDLE handle, const wchar_t *text, DWORD count)
{
  DWORD written = 99;
  return WriteConsoleW(handle, text, count, &written, nullptr) && written == count;
}

int WriteText()
{
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!out || out == INVALID_HANDLE_VALUE || GetStdHandle(STD_OUTPUT_HANDLE) != out)
    return 1;
  // "abc", e acute and a character outside the BMP as its two UTF-16 units.
  const wchar_t text[] = {L'a', L'b', L'c', 0xE9, 0xD83D, 0xDE00, L'\n'};
  if (!Write(out, text, 7) || !Write(out, L"", 0))
    return 2;
  SetLastError(0);
  if (AllocConsole() || GetLastError() != ERROR_ACCESS_DENIED)
    return 3;
  // The console the process was started with stays usable.
  if (!FreeConsole() || !Write(out, L"after\n", 6))
    return 4;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (!Write(err, L"to stderr", 9))
    return 5;
  // A closed handle is made again; the stream itself stays open.
  CloseHandle(out);
  const HANDLE again = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!again || !Write(again, L"again\n", 6))
    return 6;
  if (GetStdHandle(42) != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_HANDLE)
    return 7;
  return 0;
}

int WriteToBrokenPipe()
{
  int fds[2];
  if (pipe(fds) != 0)
    return 10;
  close(fds[0]);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  if (Write(GetStdHandle(STD_OUTPUT_HANDLE), L"lost", 4) || GetLastError() != ERROR_NO_DATA)
    return 11;
  return 0;
}

int WithoutConsole()
{
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
  if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr || GetStdHandle(STD_ERROR_HANDLE) != nullptr)
    return 20;
  SetLastError(0);
  if (FreeConsole() || GetLastError() != ERROR_INVALID_PARAMETER)
    return 21;
  // Whether a terminal can be had depends on how the test runs; either way the answer agrees
  // with the standard handles.
  const bool allocated = AllocConsole();
  if (allocated != (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr))
    return 22;
  if (allocated && (!FreeConsole() || GetStdHandle(STD_OUTPUT_HANDLE) != nullptr))
    return 23;
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write")
    return WriteText();
  if (mode == "broken-pipe")
    return WriteToBrokenPipe();
  if (mode == "no-console")
    return WithoutConsole();
  return 100;
}
