// User-visible texts: string-table entries (from the satellite language library when one is
// loaded, else from the program), the satellite library itself and the chosen language, and
// the small formatting helpers every message path uses.
#pragma once

#include "framework/tstring.h"

#include <fmt/xchar.h>
#include <string_view>
#include <windows.h>

namespace aur {

// The entry's text; empty for id 0, an unknown id or an empty entry.
tstring LoadString(UINT id);

// Formats with fmt's wide "{}"/"{0}" syntax; a malformed format raises fmt::format_error.
tstring FormatString(std::wstring_view format, const tstring &argument);
tstring FormatString2(std::wstring_view format, const tstring &first, const tstring &second);

// The string-table text of id with its "{0}", "{1}" ... replaced by the arguments (texts as
// they are, integers in decimal).
template <class Result = tstring, class... Args> Result FormatResource(UINT id, const Args &...args)
{
  const tstring format = LoadString(id);
  return Result(fmt::format(fmt::runtime(std::wstring_view(format)), args...));
}

// The text FormatMessageW gives for code from the source the FORMAT_MESSAGE_FROM_* flags name
// (inserts ignored), as the table holds it: an entry ends in a line break. Empty when the
// table has none.
tstring FormatMessageText(DWORD fromFlags, DWORD code, DWORD language);
// A message-table text as it stands in a sentence or on one line: without the line break (and
// any white space) that ends the entry; line breaks inside it stay.
tstring WithoutLineEnd(tstring text);

// The system's message text for a Win32 code, with its closing line break; empty when the
// system has none.
tstring FormatWin32Error(DWORD code);

// The text (count characters, or all of it for 0) without leading and trailing white space.
// The result lives in a buffer of the calling thread until its next call; longer texts are cut
// to the buffer's 511 characters.
const wchar_t *TrimText(const wchar_t *text, size_t count);

HMODULE GetLanguageModule();
// Frees the module held and holds the new one (which may be null).
void SetLanguageModule(HMODULE module);
void FreeLanguageModule();
// Loads "<program>.lang-<code>.dll" beside the program; false (and the module held stays)
// when the code is empty or not a language code, or there is no such library.
bool LoadLanguageModule(const wchar_t *code);
// Loads the language stored under HKCU\Software\Aurik\<name>, value "Language", else the
// user's own language; without a library for it the program keeps its own texts.
void InitLanguage(const wchar_t *name);
// The stored choice, else the user's language, NUL-terminated in buffer; false when neither
// is available or the code does not fit.
bool GetLanguage(const wchar_t *name, size_t capacity, wchar_t *buffer);
// Stores the code as the program's choice, or removes the choice for null; true when the
// registry was changed. The program's key must exist already.
bool SetLanguage(const wchar_t *name, const wchar_t *code);

// The module that images, icons and UI files come from: the program unless replaced.
HINSTANCE GetResourceInstance();
void SetResourceInstance(HINSTANCE instance);

} // namespace aur
