// Automation's BSTR functions. A BSTR is preceded by its length in bytes (characters times
// sizeof(OLECHAR)) and followed by a NUL that the length does not count; it may hold NULs of
// its own. A null BSTR stands for the empty text.
#pragma once

#include "wtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Null for a null text or when memory runs out.
BSTR WINAPI SysAllocString(const OLECHAR *psz);
// ui characters copied from strIn, or zeroed when strIn is null; null when memory runs out.
BSTR WINAPI SysAllocStringLen(const OLECHAR *strIn, UINT ui);
void WINAPI SysFreeString(BSTR bstrString);
// 0 for a null BSTR.
UINT WINAPI SysStringLen(BSTR pbstr);
UINT WINAPI SysStringByteLen(BSTR bstr);
// Replace *pbstr with a new copy of psz (which may lie inside *pbstr); FALSE, and *pbstr
// unchanged, when memory runs out.
INT WINAPI SysReAllocString(BSTR *pbstr, const OLECHAR *psz);
INT WINAPI SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, unsigned int len);

#ifdef __cplusplus
}
#endif
