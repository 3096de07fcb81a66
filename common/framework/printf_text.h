// printf-style formatting into strings, with the Windows conventions: in a wide format %s takes a
// wide string and %S a narrow one. A text of 4096 characters or more, or a format the formatter
// refuses, gives the format text itself.
#pragma once

#include "framework/tstring.h"

#include <cstdarg>

namespace aur {

tstring SPrintf(const wchar_t *format, ...);
cstring SPrintf(const char *format, ...);
tstring VSPrintf(const wchar_t *format, va_list arguments);
cstring VSPrintf(const char *format, va_list arguments);

} // namespace aur
