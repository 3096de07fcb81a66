// Look-up of texts in a module's message tables (RT_MESSAGETABLE), the source of
// FormatMessageW with FORMAT_MESSAGE_FROM_HMODULE.
#pragma once

#include "minwindef.h"
#include "winnt.h"

#include <string>

namespace aur::platform {

// Finds entry id in the module's message tables (resource 1 first, then any others) and
// returns ERROR_SUCCESS with the entry's text as stored, line ends and inserts untouched.
// languageId 0 takes the usual fallback order (thread UI language, neutral, user default,
// English US, any); any other value asks for exactly that language.
// Failures: ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no message table,
// ERROR_RESOURCE_LANG_NOT_FOUND when none is in the language asked for,
// ERROR_MR_MID_NOT_FOUND when the table lacks the id, ERROR_INVALID_HANDLE for a bad module.
// A null module means the program itself.
DWORD FindMessageText(HMODULE module, DWORD id, DWORD languageId, std::wstring &text);

} // namespace aur::platform
