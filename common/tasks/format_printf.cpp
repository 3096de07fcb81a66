/*
 * Forwards printf-style formatting to the framework's VSPrintf: the variadic forms gather their
 * arguments into a va_list and hand it to the va_list form of the same character type, whose text
 * they return after va_end.
 */
#include "tasks/format_printf.h"

#include "framework/printf_text.h"

namespace aur {

// The framework's formatter already keeps to the 4096-character rule.
tstring FormatPrintfV(const wchar_t *format, va_list arguments)
{
  return VSPrintf(format, arguments);
}

cstring FormatPrintfV(const char *format, va_list arguments)
{
  return VSPrintf(format, arguments);
}

tstring FormatPrintf(const wchar_t *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  tstring text = FormatPrintfV(format, arguments);
  va_end(arguments);
  return text;
}

cstring FormatPrintf(const char *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  cstring text = FormatPrintfV(format, arguments);
  va_end(arguments);
  return text;
}

} // namespace aur
