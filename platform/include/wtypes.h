// Automation's base types: OLE characters and BSTR.
#pragma once

#include "winnt.h"

typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
#define OLESTR(str) L##str

// Length-prefixed, NUL-terminated wide text; the pointer is to the first character. Made and
// freed only by the Sys... functions of oleauto.h.
typedef OLECHAR *BSTR;
typedef BSTR *LPBSTR;

typedef short VARIANT_BOOL;
// Days since 1899-12-30; the fraction is the time of day, counted away from that day.
typedef double DATE;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
