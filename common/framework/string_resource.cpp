/*
 * Looks up user-visible texts, formats messages and manages the language library and the registry
 * value that selects it. InitLanguage tries the stored code, then the user's own language, and
 * hands the library to SetLanguageModule; from then on LoadString asks that library first and the
 * resource instance second. The two module handles are plain globals without a lock, so changing
 * them while another thread loads texts needs outside coordination.
 */
#include "framework/string_resource.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <windows.h>

namespace aur {
namespace {

constexpr const wchar_t *kLanguageValue = L"Language";
// Capacities in characters of the registry reads: the stored choice when loading, the value
// compared before a write, and the user's ISO 639 name.
constexpr DWORD kStoredChars = 130;
constexpr DWORD kCompareChars = 16;
constexpr int kIsoChars = 8;
// The longest locale name the system knows.
constexpr size_t kMaxCodeChars = 85;

HMODULE g_language = nullptr;
HINSTANCE g_resource = nullptr;

// The code becomes part of a library's file name: letters, digits, '-' and '_' only, so that
// no stored value can point the load at another folder or file.
bool IsLanguageCode(const wchar_t *code)
{
  const size_t length = std::wcslen(code);
  if (length == 0 || length > kMaxCodeChars)
    return false;
  return std::all_of(code, code + length, [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_';
  });
}

// GetModuleFileNameW returns the full buffer size when the path was cut, so only a smaller length
// counts as complete; otherwise the buffer doubles, from 260 to 520 characters and so on. Empty on
// failure.
std::wstring ProgramPath()
{
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The program's file name without folder and extension.
std::wstring ProgramBaseName()
{
  std::wstring name = ProgramPath();
  const size_t slash = name.find_last_of(L'/');
  if (slash != std::wstring::npos)
    name.erase(0, slash + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0)
    name.erase(dot);
  return name;
}

std::wstring ProgramKey(const wchar_t *name)
{
  return std::wstring(L"Software\\Aurik\\") + name;
}

// The stored "Language" value of the program, or empty.
std::wstring StoredLanguage(const wchar_t *name)
{
  if (!name)
    return {};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ProgramKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  // One character more than the read may fill, so the text is always terminated.
  wchar_t value[kStoredChars + 1] = {};
  DWORD size = kStoredChars * sizeof(wchar_t);
  const LONG result =
      RegQueryValueExW(key, kLanguageValue, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

std::wstring UserLanguage()
{
  // The array is one character longer than the size passed and starts zeroed, so the text is
  // terminated.
  wchar_t iso[kIsoChars + 1] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, iso, kIsoChars) <= 0)
    return {};
  return iso;
}

} // namespace

// With a buffer size of 0, LoadStringW returns a pointer into the module's resource instead of
// copying. That text is not terminated, so its length is needed, and the copy made at the end
// keeps the result valid after the module is freed.
tstring LoadString(UINT id)
{
  if (id == 0)
    return {};
  const wchar_t *text = nullptr;
  int length = 0;
  if (g_language)
    length = ::LoadStringW(g_language, id, reinterpret_cast<LPWSTR>(&text), 0);
  // An entry missing from the language library falls back one by one, so a partly translated
  // library still works.
  if (length <= 0 || !text) {
    text = nullptr;
    length = ::LoadStringW(GetResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
  }
  if (length <= 0 || !text)
    return {};
  return tstring(text, static_cast<size_t>(length));
}

tstring FormatString(std::wstring_view format, const tstring &argument)
{
  // fmt::runtime is needed because the format is not known at compile time; errors in it show only
  // when the call runs.
  return fmt::format(fmt::runtime(format), std::wstring_view(argument));
}

tstring FormatString2(std::wstring_view format, const tstring &first, const tstring &second)
{
  return fmt::format(fmt::runtime(format), std::wstring_view(first), std::wstring_view(second));
}

tstring FormatMessageText(DWORD fromFlags, DWORD code, DWORD language)
{
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | fromFlags, nullptr,
                     code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  tstring text;
  if (length > 0 && buffer)
    text.assign(buffer, length);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which the caller has to
  // release with LocalFree.
  if (buffer)
    LocalFree(buffer);
  return text;
}

tstring WithoutLineEnd(tstring text)
{
  size_t end = text.size();
  // "Denied.\r\n" loses its last two characters; a text of white space alone becomes empty.
  while (end > 0 && std::iswspace(text[end - 1]))
    --end;
  text.erase(end);
  return text;
}

tstring FormatWin32Error(DWORD code)
{
  return FormatMessageText(FORMAT_MESSAGE_FROM_SYSTEM, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
}

const wchar_t *TrimText(const wchar_t *text, size_t count)
{
  constexpr size_t kChars = 512;
  // Per thread: the result stays valid until the same thread's next call.
  thread_local wchar_t buffer[kChars];
  // One place is kept for the terminator, so at most 511 characters are taken, also when count
  // asks for more.
  const size_t limit = count ? std::min(count, kChars - 1) : kChars - 1;
  const size_t length = text ? wcsnlen(text, limit) : 0;
  std::wmemcpy(buffer, text ? text : L"", length);
  buffer[length] = L'\0';
  wchar_t *start = buffer;
  while (*start && std::iswspace(*start))
    ++start;
  // Stopping at index 1 is enough: if the first character is white space too, start has already
  // moved past it.
  for (size_t i = length; i > 1 && std::iswspace(buffer[i - 1]); --i)
    buffer[i - 1] = L'\0';
  return start;
}

HMODULE GetLanguageModule()
{
  return g_language;
}

// Takes over the caller's reference to the module. Passing the module already held frees nothing,
// so it keeps its one reference.
void SetLanguageModule(HMODULE module)
{
  if (g_language && g_language != module)
    FreeLibrary(g_language);
  g_language = module;
}

void FreeLanguageModule()
{
  SetLanguageModule(nullptr);
}

bool LoadLanguageModule(const wchar_t *code)
{
  if (!code || !*code || !IsLanguageCode(code))
    return false;
  const std::wstring program = ProgramBaseName();
  if (program.empty())
    return false;
  const std::wstring name = program + L".lang-" + code + L".dll";
  // Resources only: nothing of the satellite runs.
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module)
    return false;
  // Loading the library held again gave one more reference to the same module.
  if (module == g_language)
    FreeLibrary(module);
  SetLanguageModule(module);
  return true;
}

void InitLanguage(const wchar_t *name)
{
  const std::wstring stored = StoredLanguage(name);
  // A stored code whose library cannot be loaded does not end the search; the user's language is
  // tried next.
  if (!stored.empty() && LoadLanguageModule(stored.c_str()))
    return;
  const std::wstring user = UserLanguage();
  if (!user.empty())
    LoadLanguageModule(user.c_str());
}

bool GetLanguage(const wchar_t *name, size_t capacity, wchar_t *buffer)
{
  std::wstring code = StoredLanguage(name);
  size_t sourceChars = kStoredChars;
  if (code.empty()) {
    code = UserLanguage();
    sourceChars = kIsoChars;
  }
  if (!buffer || capacity == 0)
    return false;
  // A code that does not fit with its terminator is refused rather than cut.
  if (code.empty() || code.size() + 1 > capacity) {
    buffer[0] = L'\0';
    return false;
  }
  const size_t count = std::min(capacity, sourceChars);
  std::wmemcpy(buffer, code.c_str(), code.size());
  // Fills the rest with zeros up to the smaller of capacity and source size, and writes at least
  // the terminator: "de" from the registry in a buffer of 10 is followed by 8 zeros.
  std::wmemset(buffer + code.size(), L'\0', std::max(count, code.size() + 1) - code.size());
  return true;
}

bool SetLanguage(const wchar_t *name, const wchar_t *code)
{
  if (!name)
    return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ProgramKey(name).c_str(), 0, KEY_READ | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return false;
  // A stored value longer than this buffer makes the read fail, which counts as different, so the
  // new code is written.
  wchar_t current[kCompareChars + 1] = {};
  DWORD size = kCompareChars * sizeof(wchar_t);
  const LONG read =
      RegQueryValueExW(key, kLanguageValue, nullptr, nullptr, reinterpret_cast<LPBYTE>(current), &size);
  bool changed = false;
  // Removing a choice that was not stored fails and so reports no change.
  if (!code)
    changed = RegDeleteValueW(key, kLanguageValue) == ERROR_SUCCESS;
  else if (read != ERROR_SUCCESS || std::wcscmp(current, code) != 0)
    changed = RegSetValueExW(key, kLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(code),
                             static_cast<DWORD>((std::wcslen(code) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return changed;
}

HINSTANCE GetResourceInstance()
{
  // Without a replacement this is the running program's module, also when the code sits in a
  // library.
  return g_resource ? g_resource : GetModuleHandleW(nullptr);
}

void SetResourceInstance(HINSTANCE instance)
{
  g_resource = instance;
}

} // namespace aur
