// Glue between the layer's file functions and the kernel: Win32 codes for errno values, and the
// bytes of a UTF-16 path.
#pragma once

#include "minwindef.h"

#include <string>
#include <string_view>

namespace aur::platform {

DWORD Win32ErrorFromFileErrno(int error);

// Sets the last error for errno value error and returns FALSE, for "return FailWithErrno(errno);".
BOOL FailWithErrno(int error);

// The UTF-8 bytes of a path for the kernel. Fails, setting the last error, for a null pointer
// (ERROR_INVALID_PARAMETER), an empty path (ERROR_PATH_NOT_FOUND) and an unpaired surrogate
// (ERROR_INVALID_NAME), which would otherwise name a different file.
bool NarrowPath(const wchar_t *path, std::string &out);

// A name or path the kernel gave back, for wide callers.
std::wstring WidePath(std::string_view bytes);

// Copies text and its terminator into a caller's buffer of capacity characters. Follows the
// Windows size rule: the length on success, else the size needed including the terminator.
DWORD CopyToBuffer(std::wstring_view text, wchar_t *buffer, DWORD capacity);

} // namespace aur::platform
