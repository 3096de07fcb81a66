// The Windows run time's printf and scanf families with Windows conventions: in a wide format
// %s and %c take wide arguments and %S, %hs, %C, %hc narrow ones (narrow text is UTF-8); in a
// narrow format %s is narrow and %S, %ls wide. %ld, %lu, %lx are 32-bit, %I64d and %lld 64-bit,
// %Id and %zu pointer-sized; %p prints 16 upper-case hexadecimal digits; %n is refused.
// Floating point follows the C library's current numeric locale, as the Windows run time does.
#pragma once

#include "winnt.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>
#ifdef __cplusplus
#include <cstdio>
#include <cwchar>
#include <string>
#endif

#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Unbounded by a terminator: a text of exactly count characters is stored without one, a longer
// one is cut to count characters and -1 returned.
int __cdecl _snwprintf(wchar_t *buffer, size_t count, const wchar_t *format, ...);
int __cdecl _vsnwprintf(wchar_t *buffer, size_t count, const wchar_t *format, va_list argptr);
int __cdecl _snprintf(char *buffer, size_t count, const char *format, ...);
int __cdecl _vsnprintf(char *buffer, size_t count, const char *format, va_list argptr);

// Always terminated. With count _TRUNCATE (or a count below the buffer size) a text that does
// not fit is cut and -1 returned; otherwise it is an error: the buffer is emptied, -1 returned.
int __cdecl _snwprintf_s(wchar_t *buffer, size_t sizeOfBuffer, size_t count, const wchar_t *format, ...);
int __cdecl _vsnwprintf_s(wchar_t *buffer, size_t sizeOfBuffer, size_t count, const wchar_t *format,
                          va_list argptr);
int __cdecl _snprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, ...);
int __cdecl _vsnprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, va_list argptr);
int __cdecl vsnprintf_s(char *buffer, size_t sizeOfBuffer, size_t count, const char *format, va_list argptr);

// A text that does not fit with its terminator is an error: the buffer is emptied, -1 returned.
int __cdecl swprintf_s(wchar_t *buffer, size_t sizeOfBuffer, const wchar_t *format, ...);
int __cdecl vswprintf_s(wchar_t *buffer, size_t numberOfElements, const wchar_t *format, va_list argptr);
int __cdecl sprintf_s(char *buffer, size_t sizeOfBuffer, const char *format, ...);
int __cdecl vsprintf_s(char *buffer, size_t numberOfElements, const char *format, va_list argptr);

// The length the text would have, without its terminator.
int __cdecl _scwprintf(const wchar_t *format, ...);
int __cdecl _vscwprintf(const wchar_t *format, va_list argptr);
int __cdecl _scprintf(const char *format, ...);
int __cdecl _vscprintf(const char *format, va_list argptr);

// USER's formatter: at most 1024 characters with the terminator; longer texts are cut.
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list arglist);
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arglist);

// Scanning with the same conventions. The _s forms take the size of every %s, %c and %[ target
// (an unsigned count of its characters) after its pointer.
int __cdecl swscanf_s(const wchar_t *buffer, const wchar_t *format, ...);
int __cdecl vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list argptr);
int __cdecl sscanf_s(const char *buffer, const char *format, ...);
int __cdecl vsscanf_s(const char *buffer, const char *format, va_list argptr);
int __cdecl aur_swscanf(const wchar_t *buffer, const wchar_t *format, ...);
int __cdecl aur_vswscanf(const wchar_t *buffer, const wchar_t *format, va_list argptr);

#ifdef __cplusplus
}
namespace std {
using ::aur_swscanf;
using ::aur_vswscanf;
} // namespace std
#endif

// The C library's swscanf reads %ld as 64 bits and %s as narrow; Windows code means otherwise.
#define swscanf aur_swscanf
#define vswscanf aur_vswscanf

#ifdef UNICODE
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#endif
