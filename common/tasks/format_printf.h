// printf-style formatting for the few texts that need a run-time field width ("%s%0*d"). The
// Windows conventions hold: in a wide format %s takes a wide string. An output of 4096
// characters or more, or a format the formatter refuses, gives the format text unchanged.
#pragma once

#include "framework/tstring.h"

#include <cstdarg>

namespace aur {

tstring FormatPrintfV(const wchar_t *format, va_list arguments);
cstring FormatPrintfV(const char *format, va_list arguments);
tstring FormatPrintf(const wchar_t *format, ...);
cstring FormatPrintf(const char *format, ...);

} // namespace aur
