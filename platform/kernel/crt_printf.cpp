// The printf family of the Windows run time over the one formatter, with each member's own
// rules for truncation, terminators and results.
#include "corecrt_wstdio.h"
#include "crt_format.h"

#include <cerrno>
#include <climits>

using aur::platform::CBufferSink;
using aur::platform::CVaListArgs;

namespace {

// Formats into buffer (room for capacity characters, no terminator written) and gives the
// length of the whole text, or -1 when formatting failed.
template <class CharT> long long FormatInto(CharT *buffer, size_t capacity, const CharT *format, va_list ap)
{
  // CVaListArgs works on its own va_copy of ap, so the arguments are consumed from the copy and
  // the caller's list keeps its position.
  CVaListArgs args(ap);
  CBufferSink<CharT> sink(buffer, capacity);
  // The sink goes on counting after the buffer is full, so success says nothing about fit. Each
  // caller has to compare the returned length with its own capacity and place the terminator
  // itself.
  if (!aur::platform::FormatPrintf(format, args, sink))
    return -1;
  return static_cast<long long>(sink.Total());
}

// The result depends on how the text length compares with count. With count 5, "hell" is stored
// with a terminator and gives 4, "hello" fills the buffer with no terminator and gives 5, and
// "hello!" stores its first five characters, again unterminated, and gives -1.
template <class CharT> int VsnPrintf(CharT *buffer, size_t count, const CharT *format, va_list ap)
{
  // A null buffer is accepted when count is 0. The call then stores nothing and gives 0 for an
  // empty text and -1 for a longer one.
  if (!format || (!buffer && count > 0)) {
    errno = EINVAL;
    return -1;
  }
  const long long length = FormatInto(buffer, count, format, ap);
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  const size_t n = static_cast<size_t>(length);
  // The strict comparison keeps the terminator inside the buffer, since index n exists only when n
  // is below count.
  if (n < count) {
    buffer[n] = CharT(0);
    return static_cast<int>(n);
  }
  return n == count ? static_cast<int>(n) : -1;
}

// Two limits apply: sizeOfBuffer is the real room, terminator included, while count is the most
// characters the caller wants. Whether a text that is too long gets cut or rejected depends on
// which of the two is smaller.
template <class CharT>
int VsnPrintfS(CharT *buffer, size_t sizeOfBuffer, size_t count, const CharT *format, va_list ap)
{
  if (!buffer || sizeOfBuffer == 0 || !format) {
    // The buffer is emptied even for a missing format, provided there is room for one character,
    // so the caller doesn't read stale text.
    if (buffer && sizeOfBuffer > 0)
      buffer[0] = CharT(0);
    errno = EINVAL;
    return -1;
  }
  // Cutting is what the caller asked for when count is _TRUNCATE or below the buffer size. With
  // size 10 and count 4, "abcdef" leaves "abcd" and gives -1 with errno untouched. With count 20,
  // a text of 12 characters empties the buffer and sets ERANGE.
  const bool truncating = count == _TRUNCATE || count < sizeOfBuffer;
  // One place is held back for the terminator, so buffer[limit] stays in range in the branches
  // below. The subtraction can't wrap because a size of 0 was refused above.
  const size_t limit = count == _TRUNCATE ? sizeOfBuffer - 1 : std::min(count, sizeOfBuffer - 1);
  const long long length = FormatInto(buffer, limit, format, ap);
  if (length < 0) {
    buffer[0] = CharT(0);
    errno = EINVAL;
    return -1;
  }
  const size_t n = static_cast<size_t>(length);
  if (n <= limit) {
    buffer[n] = CharT(0);
    return static_cast<int>(n);
  }
  if (truncating) {
    buffer[limit] = CharT(0);
    return -1;
  }
  buffer[0] = CharT(0);
  errno = ERANGE;
  return -1;
}

// Nothing is ever cut here: the whole text and its terminator fit, or the buffer ends up empty and
// the result is -1.
template <class CharT> int VsPrintfS(CharT *buffer, size_t sizeOfBuffer, const CharT *format, va_list ap)
{
  if (!buffer || sizeOfBuffer == 0) {
    errno = EINVAL;
    return -1;
  }
  if (!format) {
    buffer[0] = CharT(0);
    errno = EINVAL;
    return -1;
  }
  const long long length = FormatInto(buffer, sizeOfBuffer - 1, format, ap);
  // The sign is tested first because -1 cast to size_t would pass for a huge length. A text of
  // exactly sizeOfBuffer characters also fails, as it leaves no place for the terminator.
  if (length < 0 || static_cast<size_t>(length) >= sizeOfBuffer) {
    buffer[0] = CharT(0);
    // The negative length is still needed here to tell a failed format (EINVAL) from a text that
    // is too long (ERANGE).
    errno = length < 0 ? EINVAL : ERANGE;
    return -1;
  }
  buffer[length] = CharT(0);
  return static_cast<int>(length);
}

// Measures without storing: a capacity of 0 makes the sink count only. The result excludes the
// terminator, so a caller allocates one character more.
template <class CharT> int VscPrintf(const CharT *format, va_list ap)
{
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  // The character type is spelled out because it can't be deduced from nullptr.
  const long long length = FormatInto<CharT>(nullptr, 0, format, ap);
  if (length < 0)
    errno = EINVAL;
  return static_cast<int>(length);
}

// wsprintf writes at most 1024 characters, its terminator included.
template <class CharT> int WvsPrintf(CharT *buffer, const CharT *format, va_list ap)
{
  constexpr size_t kLimit = 1024;
  if (!buffer)
    return 0;
  // The buffer's real size is unknown here, so the caller must provide room for up to 1024
  // characters. A null format takes the same path as a failed one.
  const long long length = format ? FormatInto(buffer, kLimit - 1, format, ap) : -1;
  if (length < 0) {
    buffer[0] = CharT(0);
    return 0;
  }
  // The length counts the whole text, so it is brought back to what was stored: a text of 2000
  // characters gives 1023, with the terminator at index 1023.
  const size_t n = std::min(static_cast<size_t>(length), kLimit - 1);
  buffer[n] = CharT(0);
  return static_cast<int>(n);
}

} // namespace

extern "C" {

int __cdecl _vsnwprintf(wchar_t *buffer, size_t count, const wchar_t *format, va_list argptr)
{
  return VsnPrintf(buffer, count, format, argptr);
}

// The variadic forms open and close their own list around the shared template, since va_start and
// va_end must be paired within one function.
int __cdecl _snwprintf(wchar_t *buffer, size_t count, const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsnPrintf(buffer, count, format, ap);
  va_end(ap);
  return result;
}

int __cdecl _vsnprintf(char *buffer, size_t count, const char *format, va_list argptr)
{
  return VsnPrintf(buffer, count, format, argptr);
}

int __cdecl _snprintf(char *buffer, size_t count, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsnPrintf(buffer, count, format, ap);
  va_end(ap);
  return result;
}

int __cdecl _vsnwprintf_s(wchar_t *buffer, size_t sizeOfBuffer, size_t count, const wchar_t *format,
                          va_list argptr)
{
  return VsnPrintfS(buffer, sizeOfBuffer, count, format, argptr);
}

int __cdecl _snwprintf_s(wchar_t *buffer, size_t sizeOfBuffer, size_t count, const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsnPrintfS(buffer, sizeOfBuffer, count, format, ap);
  va_end(ap);
  return result;
}

int __cdecl _vsnprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, va_list argptr)
{
  return VsnPrintfS(buffer, sizeOfBuffer, count, format, argptr);
}

int __cdecl vsnprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, va_list argptr)
{
  return VsnPrintfS(buffer, sizeOfBuffer, count, format, argptr);
}

int __cdecl _snprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsnPrintfS(buffer, sizeOfBuffer, count, format, ap);
  va_end(ap);
  return result;
}

int __cdecl vswprintf_s(wchar_t *buffer, size_t numberOfElements, const wchar_t *format, va_list argptr)
{
  return VsPrintfS(buffer, numberOfElements, format, argptr);
}

int __cdecl swprintf_s(wchar_t *buffer, size_t sizeOfBuffer, const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsPrintfS(buffer, sizeOfBuffer, format, ap);
  va_end(ap);
  return result;
}

int __cdecl vsprintf_s(char *buffer, size_t numberOfElements, const char *format, va_list argptr)
{
  return VsPrintfS(buffer, numberOfElements, format, argptr);
}

int __cdecl sprintf_s(char *buffer, size_t sizeOfBuffer, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VsPrintfS(buffer, sizeOfBuffer, format, ap);
  va_end(ap);
  return result;
}

// The result fits an int because the formatter refuses texts of more than INT_MAX characters.
int __cdecl _vscwprintf(const wchar_t *format, va_list argptr)
{
  return VscPrintf(format, argptr);
}

int __cdecl _scwprintf(const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VscPrintf(format, ap);
  va_end(ap);
  return result;
}

int __cdecl _vscprintf(const char *format, va_list argptr)
{
  return VscPrintf(format, argptr);
}

int __cdecl _scprintf(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = VscPrintf(format, ap);
  va_end(ap);
  return result;
}

int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list arglist)
{
  return WvsPrintf(buffer, format, arglist);
}

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arglist)
{
  return WvsPrintf(buffer, format, arglist);
}

// WINAPIV is the caller-cleans-up convention, which variable arguments need: the callee can't know
// how many bytes were pushed.
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = WvsPrintf(buffer, format, ap);
  va_end(ap);
  return result;
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = WvsPrintf(buffer, format, ap);
  va_end(ap);
  return result;
}

} // extern "C"
