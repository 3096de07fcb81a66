/*
 * Splits a command line into an argv array held in a single LocalAlloc block. SplitCommandLine
 * does the parsing; a null or empty command line yields the path of the running program as the
 * only argument. The caller frees the block, and *pNumArgs is written only on success.
 */
#include "command_line.h"
#include "errhandlingapi.h"
#include "processthreadsapi.h"
#include "psapi.h"
#include "shellapi.h"
#include "winbase.h"

#include <cstring>
#include <string>
#include <vector>

using namespace aur::platform;

extern "C" {

LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs)
{
  if (pNumArgs == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> arguments;
  if (lpCmdLine == nullptr || *lpCmdLine == L'\0') {
    std::wstring program(MAX_PATH, L'\0');
    DWORD length;
    // The buffer doubles for as long as the call reports it as too small; another failure ends the
    // loop with length 0.
    while ((length = GetModuleFileNameExW(GetCurrentProcess(), nullptr, program.data(),
                                          static_cast<DWORD>(program.size()))) == 0 &&
           GetLastError() == ERROR_INSUFFICIENT_BUFFER)
      program.resize(program.size() * 2);
    if (length == 0)
      return nullptr;
    program.resize(length);
    arguments.push_back(std::move(program));
  } else {
    arguments = SplitCommandLine(lpCmdLine);
  }

  // One block, the pointers first and the texts after them, so that one LocalFree releases all.
  size_t size = (arguments.size() + 1) * sizeof(LPWSTR);
  // Each text counts its terminator: "a" and "bc" take three pointers, then 2 + 3 characters.
  for (const std::wstring &argument : arguments)
    size += (argument.size() + 1) * sizeof(WCHAR);
  auto *block = static_cast<char *>(LocalAlloc(LMEM_FIXED, size));
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *argv = reinterpret_cast<LPWSTR *>(block);
  auto *text = reinterpret_cast<WCHAR *>(block + (arguments.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < arguments.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
    text += arguments[i].size() + 1;
  }
  // The closing null pointer is not counted in *pNumArgs.
  argv[arguments.size()] = nullptr;
  *pNumArgs = static_cast<int>(arguments.size());
  return argv;
}

} // extern "C"
