/*
 * Formats into a string of fixed size and then trims it to the length written, with the variadic
 * forms passing their arguments to the va_list forms, where a null format gives an empty text.
 */
#include "framework/printf_text.h"

#include <corecrt_wstdio.h>

namespace aur {

namespace {

constexpr size_t kBufferSize = 4096;

} // namespace

tstring VSPrintf(const wchar_t *format, va_list arguments)
{
  if (format == nullptr)
    return {};
  tstring text(kBufferSize, L'\0');
  // _TRUNCATE reserves the terminator's place, so up to 4095 characters fit; a longer text returns
  // -1 and takes the fallback below.
  const int count = _vsnwprintf_s(text.data(), text.size(), _TRUNCATE, format, arguments);
  if (count < 0)
    return format;
  text.resize(static_cast<size_t>(count));
  return text;
}

cstring VSPrintf(const char *format, va_list arguments)
{
  if (format == nullptr)
    return {};
  cstring text(kBufferSize, '\0');
  const int count = _vsnprintf_s(text.data(), text.size(), _TRUNCATE, format, arguments);
  if (count < 0)
    return format;
  text.resize(static_cast<size_t>(count));
  return text;
}

tstring SPrintf(const wchar_t *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  tstring text = VSPrintf(format, arguments);
  va_end(arguments);
  return text;
}

cstring SPrintf(const char *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  cstring text = VSPrintf(format, arguments);
  va_end(arguments);
  return text;
}

} // namespace aur
