// The generic-text names. TCHAR is WCHAR in every build of the suite, so each maps to its wide
// form, with the Windows conventions of corecrt_wstdio.h and corecrt_wstring.h.
#pragma once

#include "corecrt_wstdio.h"
#include "corecrt_wstring.h"
#include "winnt.h"

#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

#ifndef _T
// Pastes the L prefix straight onto the argument, so _T("a") becomes L"a". The argument has to be
// the literal itself, since an operand of ## is not macro-expanded first.
#define _T(x) L##x
#define _TEXT(x) L##x
#endif
#ifndef __T
#define __T(x) L##x
#endif

// These character types are all the same wchar_t, so the signed and unsigned names add no
// distinction and cannot tell overloads apart.
typedef wchar_t _TCHAR;
typedef wchar_t _TSCHAR;
typedef wchar_t _TUCHAR;
typedef wchar_t _TXCHAR;
// Wide enough for every character and WEOF, so keep a read result in this type until it has been
// compared with _TEOF.
typedef wint_t _TINT;

#define _tmain wmain
#define _tWinMain wWinMain
#define _TEOF WEOF

#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
// Sizes passed to the _s forms count characters, not bytes.
#define _tcscpy_s wcscpy_s
#define _tcsncpy wcsncpy
#define _tcsncpy_s wcsncpy_s
#define _tcscat wcscat
#define _tcscat_s wcscat_s
#define _tcsncat wcsncat
#define _tcsncat_s wcsncat_s
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcspbrk wcspbrk
// The standard three-argument wcstok keeps its position in the caller's pointer, which must be
// passed unchanged to each following call.
#define _tcstok_s wcstok
#define _tcsdup _wcsdup
#define _tcsftime wcsftime

#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _tcstoi64 _wcstoi64
#define _tcstoui64 _wcstoui64
#define _ttoi _wtoi
#define _tstoi _wtoi
#define _ttol _wtol
#define _tstol _wtol
#define _ttoi64 _wtoi64
#define _tstof _wtof
#define _itot _itow
#define _itot_s _itow_s
#define _ltot _ltow
#define _ltot_s _ltow_s
#define _ultot _ultow
#define _ultot_s _ultow_s
#define _i64tot _i64tow
#define _i64tot_s _i64tow_s
#define _ui64tot _ui64tow
#define _ui64tot_s _ui64tow_s

#define _stprintf_s swprintf_s
#define _vstprintf_s vswprintf_s
#define _sntprintf _snwprintf
#define _sntprintf_s _snwprintf_s
#define _vsntprintf _vsnwprintf
#define _vsntprintf_s _vsnwprintf_s
// Gives the formatted length without the terminator: a result of 2 needs a buffer of 3 characters.
#define _sctprintf _scwprintf
#define _vsctprintf _vscwprintf
#define _stscanf swscanf
#define _stscanf_s swscanf_s

#define _totupper towupper
#define _totlower towlower
#define _istspace iswspace
#define _istdigit iswdigit
#define _istxdigit iswxdigit
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istupper iswupper
#define _istlower iswlower
#define _istprint iswprint
#define _istpunct iswpunct
#define _istcntrl iswcntrl
