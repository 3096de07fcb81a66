// The system's message table: the English texts of Win32 error codes, HRESULTs and Windows
// Sockets codes, as FormatMessageW gives them with FORMAT_MESSAGE_FROM_SYSTEM.
#pragma once

#include "minwindef.h"

#include <string_view>

namespace aur::platform {

// The text of code without its closing "\r\n" (every system text ends with one); an HRESULT of
// FACILITY_WIN32 has the text of its Win32 code. False when the system has no text for it.
bool FindSystemMessage(DWORD code, std::wstring_view &text);

} // namespace aur::platform
