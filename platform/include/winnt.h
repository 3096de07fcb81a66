// Character types, HRESULT, large integers and language identifiers.
#pragma once

#include "minwindef.h"

// Wide text holds UTF-16 code units, one per wchar_t.
typedef wchar_t WCHAR;
typedef WCHAR *PWCHAR, *LPWCH, *PWCH;
typedef WCHAR *LPWSTR, *PWSTR, *NWPSTR;
typedef const WCHAR *LPCWSTR, *PCWSTR, *LPCWCH, *PCWCH;
typedef CHAR *LPSTR, *PSTR, *NPSTR, *LPCH, *PCH;
typedef const CHAR *LPCSTR, *PCSTR, *LPCCH, *PCCH;

// TCHAR is wide whether or not UNICODE is defined, so the generic text types below match the W
// functions in either case.
typedef WCHAR TCHAR, *PTCHAR;
typedef WCHAR TBYTE, *PTBYTE;
typedef LPWSTR LPTSTR, PTSTR;
typedef LPCWSTR LPCTSTR, PCTSTR;
typedef LPWSTR LPTCH, PTCH;
// The second macro level lets an argument that is itself a macro expand before L is pasted on.
// With NAME defined as "abc", TEXT(NAME) gives L"abc", while __TEXT(NAME) or _T(NAME) gives the
// identifier LNAME.
#define __TEXT(quote) L##quote
#define TEXT(quote) __TEXT(quote)
#ifndef _T
#define _T(x) L##x
#define _TEXT(x) L##x
#endif

// The sign carries the outcome: negative values are failures, zero and positive ones successes.
typedef LONG HRESULT;
typedef DWORD LCID;
typedef PDWORD PLCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG NTSTATUS;

// The halves and QuadPart share storage, with LowPart first to suit a little-endian machine. A
// QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2; HighPart is signed because it holds
// the sign of the whole.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// The primary language takes the low 10 bits and the sublanguage the bits above: LANG_GERMAN with
// SUBLANG_DEFAULT is (1 << 10) | 7, or 0x0407. A primary value above 0x3ff would spill into the
// sublanguage.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// The sort order sits in the high 16 bits, so LANGIDFROMLCID gets the language back by truncating
// to a WORD.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORT_DEFAULT 0x0

#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define LANG_SPANISH 0x0a
#define LANG_ITALIAN 0x10
#define LANG_SWEDISH 0x1d
#define LANG_JAPANESE 0x11
#define LANG_CHINESE 0x04
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_NEUTRAL MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT)
#define LOCALE_INVARIANT MAKELCID(MAKELANGID(LANG_INVARIANT, SUBLANG_NEUTRAL), SORT_DEFAULT)

// Access rights.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
// STANDARD_RIGHTS_ALL below is this mask plus SYNCHRONIZE.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define MAXIMUM_ALLOWED 0x02000000L

#define MAXDWORD 0xffffffff
#define MAXLONG 0x7fffffff
#define MAXWORD 0xffff
#define MAXBYTE 0xff
// The cast makes the value signed; the bare literal is unsigned and would turn comparisons with a
// LONG into unsigned ones.
#define MINLONG ((LONG)0x80000000)
#define MAXLONGLONG (0x7fffffffffffffffLL)

#define C_ASSERT(e) static_assert(e, #e)
// Works on true arrays only: given a pointer, it divides the pointer's size by the element's.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#define FIELD_OFFSET(type, field) offsetof(type, field)
// sizeof does not evaluate its operand, so the null pointer is never dereferenced.
#define RTL_FIELD_SIZE(type, field) (sizeof(((type *)0)->field))
#define UNREFERENCED_LOCAL_VARIABLE(v) ((void)(v))
#define DUMMYUNIONNAME
#define DUMMYSTRUCTNAME
