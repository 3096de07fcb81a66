/*
 * Gives the process's own environment, kept as UTF-8 in environ, the behaviour of the Windows
 * calls: names match whatever their case, and some Windows folder variables get a value even when
 * they are not set. The exported functions check their arguments, convert text and report errors;
 * the work goes through ReadEnvironmentVariable and WriteEnvironmentVariable. Those two and
 * EnvironmentSnapshot take one lock, while the helpers under them expect it to be held already.
 */
#include "environment.h"

#include "errhandlingapi.h"
#include "processenv.h"
#include "user_folders.h"
#include "utf.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

// setenv and unsetenv may move this array, so it is read afresh for each walk and only under the
// lock.
extern char **environ;

namespace aur::platform {

namespace {

// A local static is built on first use, so the lock also works for calls made during static
// initialisation. It is not recursive: code that holds it must not call ReadEnvironmentVariable or
// WriteEnvironmentVariable.
std::mutex &EnvironmentLock()
{
  static std::mutex lock;
  return lock;
}

// Caller holds the lock. The exact name first, then one that differs only in case.
const char *FindEntry(const std::string &name, std::string *actualName)
{
  const std::wstring wideName = Utf8ToUtf16(name);
  const char *caseMatch = nullptr;
  for (char **entry = environ; entry && *entry; ++entry) {
    const char *eq = std::strchr(*entry, '=');
    // Entries without a name before the '=' cannot be looked up and are passed over.
    if (!eq || eq == *entry)
      continue;
    const std::string_view entryName(*entry, static_cast<size_t>(eq - *entry));
    if (entryName == name) {
      if (actualName)
        *actualName = name;
      return eq + 1;
    }
    // Only the first match by case is kept, and the walk goes on because an exact name may still
    // follow. With "Path" before "PATH", a search for "PATH" returns the second and overwrites
    // actualName.
    if (!caseMatch && CompareNoCase(Utf8ToUtf16(entryName), wideName) == 0) {
      caseMatch = *entry;
      if (actualName)
        actualName->assign(entryName);
    }
  }
  // The result points into the environment itself, so it must be copied before the lock is
  // released.
  return caseMatch ? std::strchr(caseMatch, '=') + 1 : nullptr;
}

// Caller holds the lock.
std::optional<std::string> StandInFolder(const std::wstring &name)
{
  const std::wstring upper = Upcase(name);
  if (upper == L"APPDATA")
    return ConfigHomeFolder();
  if (upper == L"LOCALAPPDATA")
    return DataHomeFolder();
  if (upper == L"PROGRAMDATA" || upper == L"ALLUSERSPROFILE")
    return std::string("/var/lib");
  if (upper == L"TEMP" || upper == L"TMP") {
    // Uses FindEntry directly since the lock is already held. An empty TMPDIR counts as unset.
    const char *tmp = FindEntry("TMPDIR", nullptr);
    return std::string(tmp && *tmp ? tmp : "/tmp");
  }
  if (upper == L"USERPROFILE")
    return HomeFolder();
  return std::nullopt;
}

// A '=' in a name would move the point where an entry splits into name and value.
bool ValidName(std::wstring_view name)
{
  return !name.empty() && name.find(L'=') == std::wstring_view::npos;
}

} // namespace

std::optional<std::wstring> ReadEnvironmentVariable(std::wstring_view name)
{
  if (!ValidName(name))
    return std::nullopt;
  const std::string narrowName = Utf16ToUtf8(name);
  std::lock_guard guard(EnvironmentLock());
  if (const char *value = FindEntry(narrowName, nullptr))
    return Utf8ToUtf16(value);
  if (auto folder = StandInFolder(std::wstring(name)))
    return Utf8ToUtf16(*folder);
  return std::nullopt;
}

bool WriteEnvironmentVariable(std::wstring_view name, const std::wstring *value)
{
  if (!ValidName(name))
    return false;
  std::string narrowName = Utf16ToUtf8(name);
  std::lock_guard guard(EnvironmentLock());
  std::string existing;
  // Writing "PATH" while only "Path" exists removes "Path" first, and the new spelling takes its
  // place.
  if (FindEntry(narrowName, &existing) && existing != narrowName) {
    // Windows keeps one variable per name whatever its case.
    unsetenv(existing.c_str());
  }
  if (!value)
    return unsetenv(narrowName.c_str()) == 0;
  return setenv(narrowName.c_str(), Utf16ToUtf8(*value).c_str(), 1) == 0;
}

std::vector<std::string> EnvironmentSnapshot()
{
  std::lock_guard guard(EnvironmentLock());
  std::vector<std::string> entries;
  for (char **entry = environ; entry && *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

namespace {

// Replaces each %name% in one pass. Inserted values are not scanned again, so a value containing
// percent signs cannot cause endless expansion. The lock is taken for each name separately, not
// for the whole text.
std::wstring Expand(std::wstring_view source)
{
  std::wstring out;
  size_t i = 0;
  while (i < source.size()) {
    const size_t open = source.find(L'%', i);
    if (open == std::wstring_view::npos) {
      out.append(source.substr(i));
      break;
    }
    out.append(source.substr(i, open - i));
    const size_t close = source.find(L'%', open + 1);
    // A lone percent sign is ordinary text, so the remainder is copied with it.
    if (close == std::wstring_view::npos) {
      out.append(source.substr(open));
      break;
    }
    const std::wstring_view name = source.substr(open + 1, close - open - 1);
    // "%%" gives an empty name, which is refused as invalid, so both signs stay in the output.
    const auto value = ReadEnvironmentVariable(name);
    if (value)
      out.append(*value);
    else
      out.append(source.substr(open, close - open + 1)); // unknown: left as it stands
    i = close + 1;
  }
  return out;
}

// The result has two meanings: the length without the terminator when the text was copied, or the
// size needed with it when it was not. For "abc" a size of 4 returns 3, and a size of 3 returns 4
// and leaves the buffer alone.
template <class CharT> DWORD CopyOut(const std::basic_string<CharT> &text, CharT *buffer, DWORD size)
{
  if (text.size() >= size || !buffer)
    return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = CharT(0);
  return static_cast<DWORD>(text.size());
}

} // namespace

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize)
{
  const auto value = lpName ? ReadEnvironmentVariable(lpName) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value can return 0 just as a missing one does, so the last error is cleared to let
  // the caller tell them apart.
  if (value->empty())
    SetLastError(ERROR_SUCCESS);
  return CopyOut(*value, lpBuffer, nSize);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
  const auto value = lpName ? ReadEnvironmentVariable(Utf8ToUtf16(lpName)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  if (value->empty())
    SetLastError(ERROR_SUCCESS);
  // The length is taken after the conversion, so it counts UTF-8 bytes and not characters.
  return CopyOut(Utf16ToUtf8(*value), lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue)
{
  // A wstring cannot be built from null, so an empty one stands in, and the null pointer passed
  // below is what asks for removal.
  const std::wstring value = lpValue ? lpValue : L"";
  if (!lpName || !WriteEnvironmentVariable(lpName, lpValue ? &value : nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue)
{
  const std::wstring value = lpValue ? Utf8ToUtf16(lpValue) : L"";
  if (!lpName || !WriteEnvironmentVariable(Utf8ToUtf16(lpName), lpValue ? &value : nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Both give the size the result needs with its terminator, whether or not it fitted.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize)
{
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring expanded = Expand(lpSrc);
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  // The terminator is counted in needed, so equality fits. Otherwise lpDst is not written at all.
  if (lpDst && nSize >= needed) {
    std::copy(expanded.begin(), expanded.end(), lpDst);
    lpDst[expanded.size()] = 0;
  }
  return needed;
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize)
{
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string expanded = Utf16ToUtf8(Expand(Utf8ToUtf16(lpSrc)));
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (lpDst && nSize >= needed) {
    std::copy(expanded.begin(), expanded.end(), lpDst);
    lpDst[expanded.size()] = 0;
  }
  return needed;
}

// Splits at the first '=', so "A=b=c" sets A to "b=c". An empty value, as in "A=", removes the
// variable, unlike in SetEnvironmentVariableW.
int __cdecl _wputenv(const wchar_t *envstring)
{
  if (!envstring) {
    errno = EINVAL;
    return -1;
  }
  const std::wstring_view text(envstring);
  const size_t eq = text.find(L'=');
  if (eq == std::wstring_view::npos || eq == 0) {
    errno = EINVAL;
    return -1;
  }
  const std::wstring value(text.substr(eq + 1));
  return WriteEnvironmentVariable(text.substr(0, eq), value.empty() ? nullptr : &value) ? 0 : -1;
}

// Reports failure through its result alone and does not set errno itself. An empty value removes
// the variable here too.
int __cdecl _wputenv_s(const wchar_t *varname, const wchar_t *value_string)
{
  if (!varname || !value_string) {
    return EINVAL;
  }
  const std::wstring value(value_string);
  return WriteEnvironmentVariable(varname, value.empty() ? nullptr : &value) ? 0 : EINVAL;
}

} // extern "C"
