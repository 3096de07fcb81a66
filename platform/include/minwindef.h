// Base types of the Win32 API for an LP64 system: LONG and DWORD stay 32 bits wide.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifndef WINAPI
#define WINAPI
#define WINAPIV
#define APIENTRY
#define CALLBACK
#define PASCAL
#define __stdcall
#define __cdecl
#define _cdecl
#define __fastcall
#define WINBASEAPI
#define WINUSERAPI
#define WINADVAPI
#define DECLSPEC_IMPORT
#define DECLSPEC_NOVTABLE
// A weak definition lets several translation units that include the same header each define the
// object; the linker keeps one of them instead of reporting a duplicate symbol.
#define DECLSPEC_SELECTANY __attribute__((weak))
#define FAR
#define NEAR
#define CONST const
#endif

#ifndef VOID
#define VOID void
#endif

// Annotations the callers carry; they mean nothing to this compiler.
#define _In_
#define _In_opt_
#define _Out_
#define _Out_opt_
#define _Inout_
#define _Inout_opt_
#define _In_z_
#define _Out_writes_(n)
#define _In_reads_(n)
#define _Out_writes_bytes_(n)
#define _In_reads_bytes_(n)
#define _Reserved_
#define _Check_return_
#define _Success_(x)
#define _Ret_maybenull_
#define _Printf_format_string_
// Evaluates p and discards the result, which counts as a use and so silences the unused-parameter
// warning.
#define UNREFERENCED_PARAMETER(p) ((void)(p))

// An int, not a bool: it takes four bytes in structures and may hold a nonzero value other than
// TRUE, so test it against FALSE or by itself.
typedef int BOOL;
typedef BOOL *PBOOL, *LPBOOL;
typedef unsigned char BYTE;
typedef BYTE *PBYTE, *LPBYTE;
typedef unsigned char UCHAR, *PUCHAR;
typedef char CHAR;
typedef CHAR *PCHAR;
typedef unsigned char BOOLEAN;
typedef uint16_t WORD, USHORT;
typedef WORD *PWORD, *LPWORD;
typedef USHORT *PUSHORT;
typedef int16_t SHORT;
typedef SHORT *PSHORT;
// Built on uint32_t because unsigned long is 64 bits on LP64. All three names are one type, so
// overloads cannot tell them apart.
typedef uint32_t DWORD, ULONG, UINT;
typedef DWORD *PDWORD, *LPDWORD;
typedef ULONG *PULONG;
typedef UINT *PUINT, *LPUINT;
typedef int32_t LONG, INT;
typedef LONG *PLONG, *LPLONG;
typedef INT *PINT, *LPINT;
typedef float FLOAT;
typedef FLOAT *PFLOAT;
typedef void *PVOID, *LPVOID;
typedef const void *LPCVOID, *PCVOID;

typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32, LONG32;
typedef uint32_t UINT32, ULONG32, DWORD32;
typedef int64_t INT64, LONG64, LONGLONG;
typedef uint64_t UINT64, ULONG64, DWORD64, ULONGLONG, DWORDLONG;
typedef LONGLONG *PLONGLONG;
typedef ULONGLONG *PULONGLONG;

typedef intptr_t INT_PTR, LONG_PTR, SSIZE_T;
// As wide as a pointer, 64 bits here, so a pointer survives a round trip through these; through
// DWORD it would lose its upper half.
typedef uintptr_t UINT_PTR, ULONG_PTR, DWORD_PTR, SIZE_T;
typedef INT_PTR *PINT_PTR;
typedef UINT_PTR *PUINT_PTR;
typedef LONG_PTR *PLONG_PTR;
typedef ULONG_PTR *PULONG_PTR;
typedef DWORD_PTR *PDWORD_PTR;
typedef SIZE_T *PSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD *LPCOLORREF;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define MAX_PATH 260

#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The high word is widened to DWORD before the shift, so its top bit does not land in the sign bit
// of an int. MAKELONG(0x5678, 0x1234) gives 0x12345678.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// Takes bits 16 to 31 and ignores the upper half of a 64-bit value. The result is unsigned: a
// coordinate of -1 comes out as 0xFFFF and must be cast to SHORT to be negative again.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// MAKELONG is signed, so the DWORD cast prevents sign extension on widening: l = 0, h = 0x8000
// gives 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))

// Handles are distinct pointer types so that one kind cannot be passed for another.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__ *name

typedef void *HANDLE;
typedef HANDLE *PHANDLE, *LPHANDLE;
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HKEY);
typedef HKEY *PHKEY;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
// A plain void pointer, so bitmaps, brushes, pens and fonts all convert to it implicitly; in C++
// the way back needs a cast.
typedef void *HGDIOBJ;
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HHOOK);
DECLARE_HANDLE(HRSRC);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HDESK);
DECLARE_HANDLE(HWINSTA);
typedef int HFILE;

// A placeholder signature: cast the pointer to the function's real type before calling it.
typedef INT_PTR(WINAPI *FARPROC)();
typedef INT_PTR(WINAPI *NEARPROC)();
typedef INT_PTR(WINAPI *PROC)();

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS, *PPOINTS;

// One 64-bit count split in two. The structure is aligned to four bytes only, so join the halves
// by shifting rather than by casting its address to ULONGLONG *.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
