// The Windows run time's string extensions and number conversions.
#include "corecrt_wstring.h"
#include "utf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

// The character size picks the call at compile time and the other branch is discarded, so strlen
// is not compiled against wchar_t text.
template <class CharT> size_t Length(const CharT *s)
{
  if constexpr (sizeof(CharT) == 1)
    return std::strlen(s);
  else
    return std::wcslen(s);
}

// Shared by the _s copies of both widths. destSize counts characters and includes the terminator.
// Once dest has passed the first check, each way out leaves a terminated string there, empty on an
// error other than truncation.
template <class CharT> errno_t CopyS(CharT *dest, rsize_t destSize, const CharT *src, rsize_t count)
{
  if (!dest || destSize == 0)
    return EINVAL;
  if (!src) {
    dest[0] = CharT(0);
    return EINVAL;
  }
  // n is the length to copy: count or the text's own length, whichever is less. src is not read
  // past count characters, so it needs a terminator only when it is shorter than count.
  size_t n = 0;
  while (n < count && src[n])
    ++n;
  // Equality already fails because the terminator needs a place: "abcd" into 4 characters gives
  // ERANGE and an empty string, or with _TRUNCATE "abc" and STRUNCATE.
  if (n >= destSize) {
    if (count == _TRUNCATE) {
      std::copy_n(src, destSize - 1, dest);
      dest[destSize - 1] = CharT(0);
      return STRUNCATE;
    }
    dest[0] = CharT(0);
    return ERANGE;
  }
  std::copy_n(src, n, dest);
  dest[n] = CharT(0);
  return 0;
}

// Finds the end of the string in dest and lets CopyS write from there, with destSize less the
// characters used as the room left. The subtraction cannot reach 0, since a dest without a
// terminator is refused first.
template <class CharT> errno_t CatS(CharT *dest, rsize_t destSize, const CharT *src, rsize_t count)
{
  if (!dest || destSize == 0)
    return EINVAL;
  size_t used = 0;
  while (used < destSize && dest[used])
    ++used;
  if (used == destSize) {
    // No terminator within the buffer: not a string.
    dest[0] = CharT(0);
    return EINVAL;
  }
  if (!src) {
    dest[0] = CharT(0);
    return EINVAL;
  }
  // On failure CopyS clears only the character at dest + used, which would leave the old text
  // standing, so the whole string is emptied here. STRUNCATE is passed on with the joined text
  // kept.
  const errno_t result = CopyS(dest + used, destSize - used, src, count);
  if (result == ERANGE || result == EINVAL)
    dest[0] = CharT(0);
  return result;
}

// Folds as the run time's _wcsicmp does in the "C" locale for ASCII (to lower case), and as the
// layer's name folding beyond it.
uint32_t FoldKey(wchar_t c)
{
  // Folding ASCII to lower case decides the order and not just equality: '_' (0x5F) sorts before
  // 'a' (0x61), but would sort after 'A' (0x41).
  const uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80)
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
  return static_cast<uint32_t>(aur::platform::UpcaseChar(c));
}

uint32_t FoldKey(char c)
{
  // Through unsigned char, bytes from 0x80 up compare as larger than ASCII instead of as negative
  // numbers. They are not folded.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? u + 32u : u;
}

// Gives -1, 0 or 1 by the first pair of folded characters that differ. A null argument gives
// INT_MAX with errno set, even when count is 0. Callers with no limit pass SIZE_MAX and rely on
// the terminators.
template <class CharT> int CompareNoCase(const CharT *a, const CharT *b, size_t count)
{
  if (!a || !b) {
    errno = EINVAL;
    return INT_MAX;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t x = FoldKey(a[i]);
    const uint32_t y = FoldKey(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
    // Both keys are equal here, so one test finds the end of both strings. A shorter string has
    // already differed, its 0 being less than the other's character.
    if (x == 0)
      return 0;
  }
  return 0;
}

// Digits of value in radix, most significant first; negative only shown in radix 10.
template <class CharT>
errno_t ToText(uint64_t magnitude, bool negative, CharT *buffer, size_t size, int radix)
{
  if (!buffer || size == 0)
    return EINVAL;
  if (radix < 2 || radix > 36) {
    buffer[0] = CharT(0);
    return EINVAL;
  }
  // The longest result is 64 binary digits, and a sign would make 65.
  char digits[66];
  size_t n = 0;
  // Digits come out lowest first: 26 in radix 16 gives 'a', then '1', and the copy below turns
  // them round to "1a". The test stands at the end so that 0 still yields one digit.
  do {
    digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude);
  if (negative)
    digits[n++] = '-';
  // The size must cover the terminator too: "-12" needs 4. Nothing but an empty string is written
  // when it does not fit.
  if (n + 1 > size) {
    buffer[0] = CharT(0);
    return ERANGE;
  }
  for (size_t i = 0; i < n; ++i)
    buffer[i] = CharT(digits[n - 1 - i]);
  buffer[n] = CharT(0);
  return 0;
}

// 32-bit values (int and Windows' long): the sign only in radix 10, else two's complement.
template <class CharT> errno_t FromInt32(int32_t value, CharT *buffer, size_t size, int radix)
{
  // Widening to 64 bits before the negation gives INT32_MIN its magnitude, 2147483648, which an
  // int32_t cannot hold.
  if (radix == 10 && value < 0)
    return ToText(0 - static_cast<uint64_t>(static_cast<int64_t>(value)), true, buffer, size, radix);
  // The cast to uint32_t keeps the pattern at 32 bits: -1 in radix 16 is "ffffffff", where a
  // direct widening would extend the sign to sixteen digits.
  return ToText(static_cast<uint32_t>(value), false, buffer, size, radix);
}

template <class CharT> errno_t FromInt64(int64_t value, CharT *buffer, size_t size, int radix)
{
  // The negation is done in unsigned arithmetic, which is defined for INT64_MIN as well and gives
  // 9223372036854775808.
  if (radix == 10 && value < 0)
    return ToText(0 - static_cast<uint64_t>(value), true, buffer, size, radix);
  return ToText(static_cast<uint64_t>(value), false, buffer, size, radix);
}

// The unsafe forms have no size; 66 characters hold any 64-bit value in radix 2 with a sign.
constexpr size_t kUnboundedDigits = 66;

// Narrows a parsed value to T's range and reports the clamping through errno: "3000000000" read as
// an int becomes 2147483647 with ERANGE. errno is left alone when the value fits, so a caller who
// tests it must clear it first.
template <class T> T Saturate(long long v)
{
  if (v > std::numeric_limits<T>::max()) {
    errno = ERANGE;
    return std::numeric_limits<T>::max();
  }
  if (v < std::numeric_limits<T>::min()) {
    errno = ERANGE;
    return std::numeric_limits<T>::min();
  }
  return static_cast<T>(v);
}

// One buffer for each thread, so that _ecvt can return a pointer without one thread overwriting
// another's digits.
thread_local char t_ecvtBuffer[_CVTBUFSIZE + 1];

// Writes count significant digits without a point. *dec places the point relative to the first
// digit, and *sign is 1 for a negative value, including -0.0. On an error *dec and *sign are not
// written.
errno_t Ecvt(char *buffer, size_t size, double value, int count, int *dec, int *sign)
{
  if (!buffer || size == 0 || !dec || !sign)
    return EINVAL;
  buffer[0] = 0;
  // The clamp comes before the size test, so a huge count is judged by the clamped number, and a
  // negative one counts as 0. It also bounds what the text buffer below must hold.
  count = std::clamp(count, 0, _CVTBUFSIZE - 1);
  if (static_cast<size_t>(count) + 1 > size)
    return ERANGE;
  *sign = std::signbit(value) ? 1 : 0;
  if (std::isinf(value) || std::isnan(value)) {
    snprintf(buffer, size, "%s", std::isinf(value) ? "inf" : "nan");
    *dec = 1;
    return 0;
  }
  const double magnitude = std::fabs(value);
  // Zero has its own case because "%e" prints it with exponent 0, which would make *dec 1 rather
  // than 0.
  if (magnitude == 0.0) {
    std::fill_n(buffer, count, '0');
    buffer[count] = 0;
    *dec = 0;
    return 0;
  }
  // "%.*e" rounds to the digits asked for and gives the exponent of the rounded value.
  char text[_CVTBUFSIZE + 16];
  // "%e" puts one digit before the point, hence the precision of count - 1. For 1234.5 and count 3
  // the text is "1.23e+03": digits "123", *dec 4. For 9.99 and count 2 rounding carries to
  // "1.0e+01": digits "10", *dec 2.
  snprintf(text, sizeof text, "%.*e", count > 0 ? count - 1 : 0, magnitude);
  const char *e = std::strchr(text, 'e');
  const int exponent = e ? std::atoi(e + 1) : 0;
  size_t n = 0;
  // Stops at the 'e' so that the exponent's digits are not taken, and passes over the decimal
  // separator. With count 0 no digit is copied, though text holds one.
  for (const char *p = text; *p && p != e && n < static_cast<size_t>(count); ++p)
    if (*p >= '0' && *p <= '9')
      buffer[n++] = *p;
  buffer[n] = 0;
  *dec = exponent + 1;
  return 0;
}

} // namespace

extern "C" {

// The limit of -2 is larger than real text can be, yet differs from _TRUNCATE, so a source that is
// too long gives ERANGE and not a cut copy. The other forms without a count do the same.
errno_t __cdecl wcscpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src)
{
  return CopyS(dest, destSize, src, static_cast<rsize_t>(-2));
}

errno_t __cdecl wcsncpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count)
{
  return CopyS(dest, destSize, src, count);
}

errno_t __cdecl wcscat_s(wchar_t *dest, rsize_t destSize, const wchar_t *src)
{
  return CatS(dest, destSize, src, static_cast<rsize_t>(-2));
}

errno_t __cdecl wcsncat_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count)
{
  return CatS(dest, destSize, src, count);
}

errno_t __cdecl strcpy_s(char *dest, rsize_t destSize, const char *src)
{
  return CopyS(dest, destSize, src, static_cast<rsize_t>(-2));
}

errno_t __cdecl strncpy_s(char *dest, rsize_t destSize, const char *src, rsize_t count)
{
  return CopyS(dest, destSize, src, count);
}

errno_t __cdecl strcat_s(char *dest, rsize_t destSize, const char *src)
{
  return CatS(dest, destSize, src, static_cast<rsize_t>(-2));
}

errno_t __cdecl strncat_s(char *dest, rsize_t destSize, const char *src, rsize_t count)
{
  return CatS(dest, destSize, src, count);
}

// Sizes are in bytes. A count of 0 succeeds before the pointers are looked at, so they may be
// null. On an error dest keeps its contents, unlike in memcpy_s.
errno_t __cdecl memmove_s(void *dest, rsize_t destSize, const void *src, rsize_t count)
{
  if (count == 0)
    return 0;
  if (!dest || !src)
    return EINVAL;
  if (count > destSize)
    return ERANGE;
  std::memmove(dest, src, count);
  return 0;
}

errno_t __cdecl memcpy_s(void *dest, rsize_t destSize, const void *src, rsize_t count)
{
  if (count == 0)
    return 0;
  if (!dest)
    return EINVAL;
  // A failed copy zeroes all destSize bytes, so destSize must be the true size of dest even on
  // this path.
  if (!src || count > destSize) {
    std::memset(dest, 0, destSize);
    return src ? ERANGE : EINVAL;
  }
  // memmove, so overlapping ranges are copied correctly here too.
  std::memmove(dest, src, count);
  return 0;
}

errno_t __cdecl wmemcpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count)
{
  // The sizes are about to be multiplied into bytes. Without this test a huge count could wrap to
  // a small one and pass the check in memcpy_s.
  if (count > SIZE_MAX / sizeof(wchar_t) || destSize > SIZE_MAX / sizeof(wchar_t))
    return ERANGE;
  return memcpy_s(dest, destSize * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

errno_t __cdecl wmemmove_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count)
{
  if (count > SIZE_MAX / sizeof(wchar_t) || destSize > SIZE_MAX / sizeof(wchar_t))
    return ERANGE;
  return memmove_s(dest, destSize * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

// A null string has length 0. When no terminator is found the result is numberOfElements.
size_t __cdecl wcsnlen_s(const wchar_t *str, size_t numberOfElements)
{
  return str ? wcsnlen(str, numberOfElements) : 0;
}

size_t __cdecl strnlen_s(const char *str, size_t numberOfElements)
{
  return str ? strnlen(str, numberOfElements) : 0;
}

int __cdecl _wcsicmp(const wchar_t *string1, const wchar_t *string2)
{
  return CompareNoCase(string1, string2, SIZE_MAX);
}

int __cdecl _wcsnicmp(const wchar_t *string1, const wchar_t *string2, size_t count)
{
  return CompareNoCase(string1, string2, count);
}

int __cdecl _stricmp(const char *string1, const char *string2)
{
  return CompareNoCase(string1, string2, SIZE_MAX);
}

int __cdecl _strnicmp(const char *string1, const char *string2, size_t count)
{
  return CompareNoCase(string1, string2, count);
}

// The copy comes from malloc and belongs to the caller, who releases it with free. Null gives null
// without touching errno; a failed allocation sets ENOMEM.
wchar_t *__cdecl _wcsdup(const wchar_t *strSource)
{
  if (!strSource)
    return nullptr;
  const size_t n = Length(strSource) + 1;
  auto *copy = static_cast<wchar_t *>(std::malloc(n * sizeof(wchar_t)));
  if (copy)
    std::copy_n(strSource, n, copy);
  else
    errno = ENOMEM;
  return copy;
}

char *__cdecl _strdup(const char *strSource)
{
  return strSource ? strdup(strSource) : nullptr;
}

// The size passed on is an assumption, not a measurement: the caller must provide room for the
// digits, a sign and the terminator, up to 33 characters for a 32-bit value in radix 2. The error
// code is dropped, so a bad radix shows only as an empty string.
wchar_t *__cdecl _itow(int value, wchar_t *buffer, int radix)
{
  FromInt32(value, buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _itow_s(int value, wchar_t *buffer, size_t size, int radix)
{
  return FromInt32(value, buffer, size, radix);
}

// Windows' long has 32 bits. Where long has 64, the cast keeps the low half: 0x100000005 is
// written as 5.
wchar_t *__cdecl _ltow(long value, wchar_t *buffer, int radix)
{
  FromInt32(static_cast<int32_t>(value), buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _ltow_s(long value, wchar_t *buffer, size_t size, int radix)
{
  return FromInt32(static_cast<int32_t>(value), buffer, size, radix);
}

wchar_t *__cdecl _ultow(unsigned long value, wchar_t *buffer, int radix)
{
  ToText(static_cast<uint32_t>(value), false, buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _ultow_s(unsigned long value, wchar_t *buffer, size_t size, int radix)
{
  return ToText(static_cast<uint32_t>(value), false, buffer, size, radix);
}

wchar_t *__cdecl _i64tow(long long value, wchar_t *buffer, int radix)
{
  FromInt64(value, buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _i64tow_s(long long value, wchar_t *buffer, size_t size, int radix)
{
  return FromInt64(value, buffer, size, radix);
}

wchar_t *__cdecl _ui64tow(unsigned long long value, wchar_t *buffer, int radix)
{
  ToText(value, false, buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _ui64tow_s(unsigned long long value, wchar_t *buffer, size_t size, int radix)
{
  return ToText(value, false, buffer, size, radix);
}

char *__cdecl _itoa(int value, char *buffer, int radix)
{
  FromInt32(value, buffer, kUnboundedDigits, radix);
  return buffer;
}

errno_t __cdecl _itoa_s(int value, char *buffer, size_t size, int radix)
{
  return FromInt32(value, buffer, size, radix);
}

char *__cdecl _ltoa(long value, char *buffer, int radix)
{
  FromInt32(static_cast<int32_t>(value), buffer, kUnboundedDigits, radix);
  return buffer;
}

char *__cdecl _ultoa(unsigned long value, char *buffer, int radix)
{
  ToText(static_cast<uint32_t>(value), false, buffer, kUnboundedDigits, radix);
  return buffer;
}

char *__cdecl _i64toa(long long value, char *buffer, int radix)
{
  FromInt64(value, buffer, kUnboundedDigits, radix);
  return buffer;
}

char *__cdecl _ui64toa(unsigned long long value, char *buffer, int radix)
{
  ToText(value, false, buffer, kUnboundedDigits, radix);
  return buffer;
}

// wcstoll must not be given null, so that case is answered here. Text without a leading number
// gives 0.
int __cdecl _wtoi(const wchar_t *str)
{
  if (!str) {
    errno = EINVAL;
    return 0;
  }
  return Saturate<int>(std::wcstoll(str, nullptr, 10));
}

// Clamps to 32 bits, the range of Windows' long, even where long is wider.
long __cdecl _wtol(const wchar_t *str)
{
  if (!str) {
    errno = EINVAL;
    return 0;
  }
  return Saturate<int32_t>(std::wcstoll(str, nullptr, 10));
}

// No Saturate here: wcstoll already clamps to the range of long long and sets ERANGE.
long long __cdecl _wtoi64(const wchar_t *str)
{
  if (!str) {
    errno = EINVAL;
    return 0;
  }
  return std::wcstoll(str, nullptr, 10);
}

double __cdecl _wtof(const wchar_t *str)
{
  if (!str) {
    errno = EINVAL;
    return 0;
  }
  return std::wcstod(str, nullptr);
}

long long __cdecl _atoi64(const char *str)
{
  if (!str) {
    errno = EINVAL;
    return 0;
  }
  return std::strtoll(str, nullptr, 10);
}

long long __cdecl _wcstoi64(const wchar_t *str, wchar_t **endptr, int base)
{
  return std::wcstoll(str, endptr, base);
}

unsigned long long __cdecl _wcstoui64(const wchar_t *str, wchar_t **endptr, int base)
{
  return std::wcstoull(str, endptr, base);
}

long long __cdecl _strtoi64(const char *str, char **endptr, int base)
{
  return std::strtoll(str, endptr, base);
}

unsigned long long __cdecl _strtoui64(const char *str, char **endptr, int base)
{
  return std::strtoull(str, endptr, base);
}

// The result lies in the thread's buffer: it must not be freed, and the next call on the same
// thread overwrites it. Ecvt refuses null for dec and sign, so locals stand in and either may be
// null here.
char *__cdecl _ecvt(double value, int count, int *dec, int *sign)
{
  int decimal = 0;
  int negative = 0;
  if (Ecvt(t_ecvtBuffer, sizeof t_ecvtBuffer, value, count, &decimal, &negative) != 0)
    return nullptr;
  if (dec)
    *dec = decimal;
  if (sign)
    *sign = negative;
  return t_ecvtBuffer;
}

errno_t __cdecl _ecvt_s(char *buffer, size_t sizeInBytes, double value, int count, int *dec, int *sign)
{
  return Ecvt(buffer, sizeInBytes, value, count, dec, sign);
}

} // extern "C"
