// printf-style formatting for the few texts that need a run-time field width ("%s%0*d"): the
// framework's formatter under the names the tasks' texts use. The Windows conventions hold: in
// a wide format %s takes a wide string. An output of 4096 characters or more, or a format the
// formatter refuses, gives the format text unchanged.
#pragma once

#include "framework/printf_text.h"
#include "framework/tstring.h"

#include <cstdarg>

namespace aur {

inline tstring FormatPrintfV(const wchar_t *format, va_list arguments)
{
  return VSPrintf(format, arguments);
}
inline cstring FormatPrintfV(const char *format, va_list arguments)
{
  return VSPrintf(format, arguments);
}
template <class... Arguments> tstring FormatPrintf(const wchar_t *format, Arguments... arguments)
{
  return SPrintf(format, arguments...);
}
template <class... Arguments> cstring FormatPrintf(const char *format, Arguments... arguments)
{
  return SPrintf(format, arguments...);
}

} // namespace aur
