// Automation's BSTR functions. A BSTR is preceded by its length in bytes (characters times
// sizeof(OLECHAR)) and followed by a NUL that the length does not count; it may hold NULs of
// its own. A null BSTR stands for the empty text.
#pragma once

#include "oaidl.h"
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

// VARIANTs: empty after VariantInit; VariantClear frees what the value owns (a BSTR, a reference,
// an array) and leaves it empty; VariantCopy makes a deep copy into a cleared destination.
// A VT_RECORD value owns its data and a reference on its IRecordInfo. By-reference values are
// not supported (DISP_E_BADVARTYPE).
void WINAPI VariantInit(VARIANTARG *pvarg);
HRESULT WINAPI VariantClear(VARIANTARG *pvarg);
HRESULT WINAPI VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
// Conversion to VT_BSTR (numbers, booleans as "True"/"False", texts) and between the integer
// types; any other pair gives DISP_E_TYPEMISMATCH. pvargDest may be pvarSrc.
HRESULT WINAPI VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags, VARTYPE vt);

// One-dimensional SAFEARRAYs of the scalar types, BSTR, VARIANT, IUnknown and IDispatch.
// Elements start zeroed (empty VARIANTs, null texts and pointers); Destroy frees what they own
// and refuses a locked array (DISP_E_ARRAYISLOCKED).
SAFEARRAY *WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
SAFEARRAY *WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound);
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY *psa);
UINT WINAPI SafeArrayGetDim(SAFEARRAY *psa);
UINT WINAPI SafeArrayGetElemsize(SAFEARRAY *psa);
HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);
HRESULT WINAPI SafeArrayLock(SAFEARRAY *psa);
HRESULT WINAPI SafeArrayUnlock(SAFEARRAY *psa);
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY *psa);
// Copies in and out as VariantCopy does: a BSTR element is copied, a reference added.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
HRESULT WINAPI SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
HRESULT WINAPI SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);

// Type libraries in this system's binary form (tools/typelib): a file of that form, or a
// module carrying it as resource TYPELIB 1. Registration writes, below the machine's or the
// user's Software\Classes, TypeLib\{LIBID}\<major>.<minor> (the help string) with
// 0\linux64 (the path), FLAGS and HELPDIR, and Interface\{IID} (the name, ProxyStubClsid32,
// ProxyStubClsid, TypeLib with Version) for each automation interface. The type infos and their
// descriptions live as long as the library; Release...() of a description frees nothing.
typedef enum tagREGKIND
{
  REGKIND_DEFAULT = 0, // as REGKIND_NONE
  REGKIND_REGISTER = 1,
  REGKIND_NONE = 2,
} REGKIND;

HRESULT WINAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib **pptlib);
HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib **pptlib);
// The registered library of this major version whose minor version is wVerMinor or later
// (the latest of them), read from its registered path; TYPE_E_LIBNOTREGISTERED when none.
HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib **pptlib);
HRESULT WINAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR *lpbstrPathName);
// Machine registration; E_ACCESSDENIED-like registry errors come back as TYPE_E_REGISTRYACCESS.
HRESULT WINAPI RegisterTypeLib(ITypeLib *ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib *ptlib, OLECHAR *szFullPath, OLECHAR *szHelpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid,
                                        SYSKIND syskind);

// The description of a record type (TKIND_RECORD with a GUID) for VT_RECORD values: from its
// type info, or from the registered library (as LoadRegTypeLib finds it) and the record's GUID.
// A type info of another kind gives E_INVALIDARG, a record without a GUID TYPE_E_UNSUPFORMAT.
HRESULT WINAPI GetRecordInfoFromTypeInfo(ITypeInfo *pTypeInfo, IRecordInfo **ppRecInfo);
HRESULT WINAPI GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                                      REFGUID rGuidTypeInfo, IRecordInfo **ppRecInfo);

#ifdef __cplusplus
}
#endif
