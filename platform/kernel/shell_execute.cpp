// ShellExecuteW: "open" hands a document, folder or URL to the desktop's opener (xdg-open) and
// starts a program with its parameters; "explore" opens a folder. Always with an argument
// vector, never through a shell, so nothing in a name or URL is taken as a command.
#include "command_line.h"
#include "errhandlingapi.h"
#include "handleapi.h"
#include "processthreadsapi.h"
#include "shellapi.h"
#include "utf.h"
#include "winerror.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace aur::platform;

namespace {

HINSTANCE Result(UINT_PTR code)
{
  return reinterpret_cast<HINSTANCE>(code);
}

// "scheme:..." as a URL has it; a path here starts with '/' or a name.
bool IsUrl(std::wstring_view text)
{
  const size_t colon = text.find(L':');
  if (colon == std::wstring_view::npos || colon < 2)
    return false;
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = text[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!letter && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'.' || c == L'-')))
      return false;
  }
  return true;
}

HINSTANCE Start(const std::wstring &commandLine, LPCWSTR directory)
{
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                      &process)) {
    const DWORD error = GetLastError();
    return Result(error == ERROR_FILE_NOT_FOUND  ? SE_ERR_FNF
                  : error == ERROR_DIRECTORY     ? SE_ERR_PNF
                  : error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED
                                                 : SE_ERR_NOASSOC);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Result(33);
}

} // namespace

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT)
{
  if (!lpFile || !*lpFile) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result(SE_ERR_FNF);
  }
  const std::wstring verb = lpOperation ? lpOperation : L"open";
  const std::wstring file = lpFile;
  // A name starting with '-' would reach the opener as an option.
  if (file[0] == L'-') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result(SE_ERR_FNF);
  }
  if (verb != L"open" && verb != L"explore" && !verb.empty()) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return Result(SE_ERR_NOASSOC);
  }
  if (IsUrl(file)) {
    if (verb == L"explore") {
      SetLastError(ERROR_NO_ASSOCIATION);
      return Result(SE_ERR_NOASSOC);
    }
    return Start(L"xdg-open " + QuoteArgument(file), lpDirectory);
  }
  // A relative name is taken from the given folder, as it would be on Windows.
  std::wstring path = file;
  if (path[0] != L'/' && lpDirectory && *lpDirectory)
    path = std::wstring(lpDirectory) + L"/" + path;
  struct stat info
  {
  };
  const std::string native = Utf16ToUtf8(path);
  if (stat(native.c_str(), &info) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result(SE_ERR_FNF);
  }
  if (verb == L"explore" && !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return Result(SE_ERR_PNF);
  }
  // A program is started with its parameters; anything else goes to the opener.
  if (verb != L"explore" && S_ISREG(info.st_mode) && access(native.c_str(), X_OK) == 0) {
    std::wstring line = QuoteArgument(path[0] == L'/' ? path : L"./" + path);
    if (lpParameters && *lpParameters)
      line += L" " + std::wstring(lpParameters);
    return Start(line, lpDirectory);
  }
  return Start(L"xdg-open " + QuoteArgument(path[0] == L'/' ? path : L"./" + path), lpDirectory);
}
