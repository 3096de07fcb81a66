/*
 * Gives the full path of a module of the current process; handles of other processes are refused.
 * The program's path is read from /proc/self/exe and that of any other module comes from
 * GetModuleFileNameW, both into a buffer that doubles until the path fits. A caller's buffer that
 * is too small gets an empty string and the result 0, not a shortened path.
 */
#include "errhandlingapi.h"
#include "file_errors.h"
#include "libloaderapi.h"
#include "processthreadsapi.h"
#include "psapi.h"

#include <cerrno>
#include <string>
#include <unistd.h>

using namespace aur::platform;

extern "C" {

DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
  if (hProcess != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring name;
  if (hModule == nullptr) {
    std::string bytes(256, '\0');
    while (true) {
      const ssize_t length = ::readlink("/proc/self/exe", bytes.data(), bytes.size());
      if (length < 0) {
        FailWithErrno(errno);
        lpFilename[0] = L'\0';
        return 0;
      }
      // readlink cuts off silently and writes no terminator, so a result that fills the buffer may
      // be incomplete: 256 of 256 bytes means another try with 512.
      if (static_cast<size_t>(length) < bytes.size()) {
        bytes.resize(static_cast<size_t>(length));
        break;
      }
      bytes.resize(bytes.size() * 2);
    }
    name = WidePath(bytes);
  } else {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
      const DWORD length = GetModuleFileNameW(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        lpFilename[0] = L'\0';
        return 0;
      }
      // GetModuleFileNameW returns the buffer's size when it had to cut the path, so only a
      // smaller result is complete.
      if (length < buffer.size()) {
        buffer.resize(length);
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    name = buffer;
  }
  const DWORD result = CopyToBuffer(name, lpFilename, nSize);
  if (result >= nSize) {
    lpFilename[0] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return result;
}

} // extern "C"
