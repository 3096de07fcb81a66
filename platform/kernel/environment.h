// The process environment as the layer reads and changes it: one lock guards every access, so
// that a variable set on one thread never tears a read, or a child's copy, on another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aur::platform {

// The value of a variable, its name matched without regard to case when no exact match
// exists. The Windows folder variables (APPDATA, LOCALAPPDATA, PROGRAMDATA, ALLUSERSPROFILE,
// TEMP, TMP, USERPROFILE) are answered from their freedesktop counterparts when not set.
std::optional<std::wstring> ReadEnvironmentVariable(std::wstring_view name);

// Sets (or, with no value, removes) a variable; a differently cased existing one is replaced.
// False for a name that is empty or holds '='.
bool WriteEnvironmentVariable(std::wstring_view name, const std::wstring *value);

// "name=value" entries of the whole environment, for a child process.
std::vector<std::string> EnvironmentSnapshot();

} // namespace aur::platform
