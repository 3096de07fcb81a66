// The Windows run time's string extensions: bounded copies (the _s forms), comparisons without
// regard to case, and number conversions, with the Windows sizes (long is 32 bits there).
#pragma once

#include "winnt.h"

#include <stddef.h>
#include <string.h>
#include <wchar.h>

#ifndef _ERRNO_T_DEFINED
#define _ERRNO_T_DEFINED
typedef int errno_t;
#endif
#ifndef _RSIZE_T_DEFINED
#define _RSIZE_T_DEFINED
typedef size_t rsize_t;
#endif

#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
#ifndef _CVTBUFSIZE
#define _CVTBUFSIZE (309 + 40)
#endif

#ifdef __cplusplus
extern "C" {
#endif

errno_t __cdecl wcscpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src);
errno_t __cdecl wcsncpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count);
errno_t __cdecl wcscat_s(wchar_t *dest, rsize_t destSize, const wchar_t *src);
errno_t __cdecl wcsncat_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count);
errno_t __cdecl strcpy_s(char *dest, rsize_t destSize, const char *src);
errno_t __cdecl strncpy_s(char *dest, rsize_t destSize, const char *src, rsize_t count);
errno_t __cdecl strcat_s(char *dest, rsize_t destSize, const char *src);
errno_t __cdecl strncat_s(char *dest, rsize_t destSize, const char *src, rsize_t count);
errno_t __cdecl memcpy_s(void *dest, rsize_t destSize, const void *src, rsize_t count);
errno_t __cdecl memmove_s(void *dest, rsize_t destSize, const void *src, rsize_t count);
errno_t __cdecl wmemcpy_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count);
errno_t __cdecl wmemmove_s(wchar_t *dest, rsize_t destSize, const wchar_t *src, rsize_t count);
size_t __cdecl wcsnlen_s(const wchar_t *str, size_t numberOfElements);
size_t __cdecl strnlen_s(const char *str, size_t numberOfElements);

// Case is folded as the run time does in its "C" locale for ASCII (to lower case, which decides
// the order against '_' and the like) and as the layer's name folding beyond it.
int __cdecl _wcsicmp(const wchar_t *string1, const wchar_t *string2);
int __cdecl _wcsnicmp(const wchar_t *string1, const wchar_t *string2, size_t count);
int __cdecl _stricmp(const char *string1, const char *string2);
int __cdecl _strnicmp(const char *string1, const char *string2, size_t count);
wchar_t *__cdecl _wcsdup(const wchar_t *strSource);
char *__cdecl _strdup(const char *strSource);

// Radix 2 to 36; a negative value has a sign only in radix 10 (else its two's complement).
wchar_t *__cdecl _itow(int value, wchar_t *buffer, int radix);
errno_t __cdecl _itow_s(int value, wchar_t *buffer, size_t size, int radix);
wchar_t *__cdecl _ltow(long value, wchar_t *buffer, int radix);
errno_t __cdecl _ltow_s(long value, wchar_t *buffer, size_t size, int radix);
wchar_t *__cdecl _ultow(unsigned long value, wchar_t *buffer, int radix);
errno_t __cdecl _ultow_s(unsigned long value, wchar_t *buffer, size_t size, int radix);
wchar_t *__cdecl _i64tow(long long value, wchar_t *buffer, int radix);
errno_t __cdecl _i64tow_s(long long value, wchar_t *buffer, size_t size, int radix);
wchar_t *__cdecl _ui64tow(unsigned long long value, wchar_t *buffer, int radix);
errno_t __cdecl _ui64tow_s(unsigned long long value, wchar_t *buffer, size_t size, int radix);
char *__cdecl _itoa(int value, char *buffer, int radix);
errno_t __cdecl _itoa_s(int value, char *buffer, size_t size, int radix);
char *__cdecl _ltoa(long value, char *buffer, int radix);
char *__cdecl _ultoa(unsigned long value, char *buffer, int radix);
char *__cdecl _i64toa(long long value, char *buffer, int radix);
char *__cdecl _ui64toa(unsigned long long value, char *buffer, int radix);

// Decimal text to numbers; results beyond the type saturate (long is 32 bits).
int __cdecl _wtoi(const wchar_t *str);
long __cdecl _wtol(const wchar_t *str);
long long __cdecl _wtoi64(const wchar_t *str);
double __cdecl _wtof(const wchar_t *str);
long long __cdecl _atoi64(const char *str);
long long __cdecl _wcstoi64(const wchar_t *str, wchar_t **endptr, int base);
unsigned long long __cdecl _wcstoui64(const wchar_t *str, wchar_t **endptr, int base);
long long __cdecl _strtoi64(const char *str, char **endptr, int base);
unsigned long long __cdecl _strtoui64(const char *str, char **endptr, int base);

// The decimal digits of value rounded to count significant digits, in a buffer of the calling
// thread, with the position of the decimal point and the sign.
char *__cdecl _ecvt(double value, int count, int *dec, int *sign);
errno_t __cdecl _ecvt_s(char *buffer, size_t sizeInBytes, double value, int count, int *dec, int *sign);

#ifdef __cplusplus
}
#endif
