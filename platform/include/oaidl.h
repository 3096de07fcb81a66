// Automation's interfaces and records: IDispatch, VARIANT and the argument records of Invoke.
#pragma once

#include "unknwn.h"
#include "wtypes.h"

#ifdef __cplusplus

typedef unsigned short VARTYPE;
typedef LONG DISPID;
typedef DISPID MEMBERID;

// The small numbers are base types; VT_ARRAY and VT_BYREF are flag bits added to one of them. A
// by-reference string is VT_BYREF | VT_BSTR, 0x4008, so mask off the flags before comparing base
// types.
enum VARENUM
{
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct IDispatch;
struct ITypeInfo;
struct IRecordInfo;

// Valid indexes run from lLbound to lLbound + cElements - 1: three elements with lower bound 1 are
// indexed 1 to 3, and the element at index i lies at position i - lLbound in the data.
typedef struct tagSAFEARRAYBOUND
{
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// One-dimensional arrays only; fFeatures records the element type (FADF_BSTR ...), and the
// element type itself is kept in the otherwise unused padding as VT_... (SafeArrayGetVartype).
typedef struct tagSAFEARRAY
{
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  // Counts the users of pvData; while it is not zero the data must not be moved or freed.
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt;
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_HAVEVARTYPE 0x0080

// A tagged value: vt says which union member is valid, and reading another one reinterprets its
// bytes. It has no destructor, so whoever owns it must clear it to release a string, interface,
// array or record. The two pointers of the record form make the union 16 bytes and the whole value
// 24.
typedef struct tagVARIANT
{
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    // True is VARIANT_TRUE, which is -1 with all 16 bits set, not 1; convert a BOOL rather than
    // assigning it directly.
    VARIANT_BOOL boolVal;
    HRESULT scode;
    DATE date;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // A pointer, because the structure cannot contain itself; it goes with VT_BYREF | VT_VARIANT.
    struct tagVARIANT *pvarVal;
    // By reference (VT_BYREF | the type): the caller's storage that a call fills in.
    BYTE *pbVal;
    SHORT *piVal;
    USHORT *puiVal;
    LONG *plVal;
    ULONG *pulVal;
    UINT *puintVal;
    VARIANT_BOOL *pboolVal;
    BSTR *pbstrVal;
    IUnknown **ppunkVal;
    IDispatch **ppdispVal;
    // Valid when VT_ARRAY is set in vt; the remaining bits give the element type, so an array of
    // strings is 0x2008.
    SAFEARRAY *parray;
    PVOID byref;
    // VT_RECORD: the record's data, owned by the value, and the description that sizes, copies
    // and frees it.
    struct
    {
      PVOID pvRecord;
      IRecordInfo *pRecInfo;
    };
  };
} VARIANT, *LPVARIANT, VARIANTARG, *LPVARIANTARG;

// Arguments are stored last to first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a. Named
// arguments come before the positional ones, and rgdispidNamedArgs[i] names rgvarg[i]; cArgs
// counts both kinds.
typedef struct tagDISPPARAMS
{
  VARIANTARG *rgvarg;
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// Error details that Invoke fills in when it returns DISP_E_EXCEPTION. The strings then belong to
// the caller, who must free them. The error is given by either wCode or scode, with the other one
// zero.
typedef struct tagEXCEPINFO
{
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When not null, the caller runs this before reading the strings, which may not have been filled
  // in yet.
  HRESULT(STDMETHODCALLTYPE *pfnDeferredFillIn)(struct tagEXCEPINFO *);
  HRESULT scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// The name of the new value in a property assignment: it goes into rgdispidNamedArgs[0], with the
// value in rgvarg[0].
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
// Bits, so a caller that cannot tell a method from a property read passes DISPATCH_METHOD |
// DISPATCH_PROPERTYGET, which is 3.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Late binding in two steps: GetIDsOfNames turns a name into a DISPID, and Invoke runs the member
// with that number. The order of the methods fixes their vtable slots, which binary callers rely
// on, so neither reorder them nor insert one.
struct IDispatch : IUnknown
{
  STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) = 0;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) = 0;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) = 0;
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
   EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
};
// QueryInterface compares identifiers by value, so this must stay the published one for the
// interface to be found.
AUR_DEFINE_IID(IDispatch, "00020400-0000-0000-C000-000000000046");
inline constexpr IID IID_IDispatch = __uuidof(IDispatch);

// A collection's items handed out in turn, as _NewEnum returns them.
struct IEnumVARIANT : IUnknown
{
  // Returns S_OK when all celt items were delivered and S_FALSE when fewer were left, with the
  // number in pCeltFetched. The caller owns the returned values and clears each of them.
  STDMETHOD(Next)(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumVARIANT **ppEnum) = 0;
};
AUR_DEFINE_IID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046");
inline constexpr IID IID_IEnumVARIANT = __uuidof(IEnumVARIANT);

// Type information: a type library's type infos, their functions, variables and parameters.
struct ITypeLib;
struct ITypeComp;

// A reference that has meaning only to the type info that gave it out; GetRefTypeInfo of that same
// object turns it into an ITypeInfo.
typedef DWORD HREFTYPE;
typedef LONG SCODE;
#define MEMBERID_NIL DISPID_UNKNOWN

typedef enum tagTYPEKIND
{
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
} TYPEKIND;

typedef enum tagSYSKIND
{
  SYS_WIN16 = 0,
  SYS_WIN32 = 1,
  SYS_MAC = 2,
  SYS_WIN64 = 3,
} SYSKIND;

typedef enum tagFUNCKIND
{
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4,
} FUNCKIND;

// The values equal those of the DISPATCH_ flags, so an invkind can be tested directly against
// Invoke's wFlags.
typedef enum tagINVOKEKIND
{
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
} INVOKEKIND;

typedef enum tagCALLCONV
{
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_STDCALL = 4,
} CALLCONV;

typedef enum tagVARKIND
{
  VAR_PERINSTANCE = 0,
  VAR_STATIC = 1,
  VAR_CONST = 2,
  VAR_DISPATCH = 3,
} VARKIND;

typedef enum tagDESCKIND
{
  DESCKIND_NONE = 0,
  DESCKIND_FUNCDESC = 1,
  DESCKIND_VARDESC = 2,
  DESCKIND_TYPECOMP = 3,
  DESCKIND_IMPLICITAPPOBJ = 4,
} DESCKIND;

#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FLICENSED 0x4
#define TYPEFLAG_FPREDECLID 0x8
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FRESTRICTED 0x200
#define TYPEFLAG_FAGGREGATABLE 0x400
#define TYPEFLAG_FREPLACEABLE 0x800
#define TYPEFLAG_FDISPATCHABLE 0x1000

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

// Bits that combine: a result returned through a pointer is PARAMFLAG_FOUT | PARAMFLAG_FRETVAL,
// 0xA. PARAMFLAG_NONE is the absence of bits and cannot be tested with &.
#define PARAMFLAG_NONE 0x0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define PARAMFLAG_FLCID 0x4
#define PARAMFLAG_FRETVAL 0x8
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4
#define LIBFLAG_FHASDISKIMAGE 0x8

struct tagTYPEDESC;
struct tagARRAYDESC;

// Describes a type recursively, with vt choosing the union member. A pointer to a string has vt
// VT_PTR, and its lptdesc leads to a second description with vt VT_BSTR. For simple types such as
// VT_I4 the union carries nothing.
typedef struct tagTYPEDESC
{
  union {
    struct tagTYPEDESC *lptdesc;  // VT_PTR, VT_SAFEARRAY
    struct tagARRAYDESC *lpadesc; // VT_CARRAY
    HREFTYPE hreftype;            // VT_USERDEFINED
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagARRAYDESC
{
  TYPEDESC tdescElem;
  USHORT cDims;
  // The first of cDims bounds. An array of more dimensions needs memory allocated beyond the
  // structure, so sizeof(ARRAYDESC) covers one dimension only.
  SAFEARRAYBOUND rgbounds[1];
} ARRAYDESC;

typedef struct tagPARAMDESCEX
{
  ULONG cBytes;
  VARIANTARG varDefaultValue;
} PARAMDESCEX, *LPPARAMDESCEX;

typedef struct tagPARAMDESC
{
  LPPARAMDESCEX pparamdescex; // with PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
} PARAMDESC;

typedef struct tagIDLDESC
{
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagELEMDESC
{
  TYPEDESC tdesc;
  // Both members hold a pointer-sized field followed by a USHORT, so wIDLFlags and wParamFlags
  // occupy the same bytes.
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC, *LPELEMDESC;

// The starting point for walking a type: cFuncs, cVars and cImplTypes bound the indexes of
// GetFuncDesc, GetVarDesc and GetRefTypeOfImplType, each counted from 0. It belongs to the
// ITypeInfo that returned it and goes back through ReleaseTypeAttr.
typedef struct tagTYPEATTR
{
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Meaningful for TKIND_ALIAS, where it describes the type that the alias stands for.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

typedef struct tagFUNCDESC
{
  MEMBERID memid;
  SCODE *lprgscode;
  // An array of cParams entries; the return type is kept apart in elemdescFunc.
  ELEMDESC *lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // A byte offset, not a slot number: with 8-byte pointers, the first method after the seven of
  // IDispatch is at 56.
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC, *LPFUNCDESC;

typedef struct tagVARDESC
{
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  // varkind chooses the member; reading lpvarValue for a VAR_PERINSTANCE field would treat its
  // offset as a pointer.
  union {
    ULONG oInst;         // VAR_PERINSTANCE: the field's offset
    VARIANT *lpvarValue; // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
} VARDESC, *LPVARDESC;

typedef struct tagTLIBATTR
{
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

// Descriptions obtained here are lent out: each successful GetTypeAttr, GetFuncDesc or GetVarDesc
// needs the matching Release call on the same object. The order of the methods is part of the
// binary interface.
struct ITypeInfo : IUnknown
{
  STDMETHOD(GetTypeAttr)(TYPEATTR **ppTypeAttr) = 0;
  STDMETHOD(GetTypeComp)(ITypeComp **ppTComp) = 0;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC **ppFuncDesc) = 0;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC **ppVarDesc) = 0;
  // The member's own name comes first, then those of its parameters. pcNames receives the number
  // stored, and the caller frees that many strings.
  STDMETHOD(GetNames)(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames, UINT *pcNames) = 0;
  // The first of two steps to a base or implemented interface: pass the reference obtained here to
  // GetRefTypeInfo.
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE *pRefType) = 0;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT *pImplTypeFlags) = 0;
  STDMETHOD(GetIDsOfNames)(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId) = 0;
  STDMETHOD(Invoke)
  (PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
   EXCEPINFO *pExcepInfo, UINT *puArgErr) = 0;
  // MEMBERID_NIL asks about the type itself instead of one of its members.
  STDMETHOD(GetDocumentation)
  (MEMBERID memid, BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile) = 0;
  STDMETHOD(GetDllEntry)
  (MEMBERID memid, INVOKEKIND invKind, BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal) = 0;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo **ppTInfo) = 0;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID *ppv) = 0;
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj) = 0;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR *pBstrMops) = 0;
  STDMETHOD(GetContainingTypeLib)(ITypeLib **ppTLib, UINT *pIndex) = 0;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR *pTypeAttr) = 0;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC *pFuncDesc) = 0;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC *pVarDesc) = 0;
};
AUR_DEFINE_IID(ITypeInfo, "00020401-0000-0000-C000-000000000046");
inline constexpr IID IID_ITypeInfo = __uuidof(ITypeInfo);

struct ITypeLib : IUnknown
{
  // Returns the count directly, unlike the IDispatch method of the same name, which returns an
  // HRESULT and stores the count through a pointer.
  STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo **ppTInfo) = 0;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND *pTKind) = 0;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo **ppTinfo) = 0;
  STDMETHOD(GetLibAttr)(TLIBATTR **ppTLibAttr) = 0;
  STDMETHOD(GetTypeComp)(ITypeComp **ppTComp) = 0;
  // An index of -1 asks about the library itself, which is why this index is signed while those of
  // the other methods are not.
  STDMETHOD(GetDocumentation)
  (INT index, BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile) = 0;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL *pfName) = 0;
  STDMETHOD(FindName)
  (LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo **ppTInfo, MEMBERID *rgMemId, USHORT *pcFound) = 0;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR *pTLibAttr) = 0;
};
AUR_DEFINE_IID(ITypeLib, "00020402-0000-0000-C000-000000000046");
inline constexpr IID IID_ITypeLib = __uuidof(ITypeLib);

// A record type of a type library: creates, copies, clears and frees its data and reads or
// writes its fields by name. Records hold scalar fields and fixed arrays of them only.
struct IRecordInfo : IUnknown
{
  STDMETHOD(RecordInit)(PVOID pvNew) = 0;
  STDMETHOD(RecordClear)(PVOID pvExisting) = 0;
  // The source comes first and the destination second, the reverse of memcpy.
  STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) = 0;
  STDMETHOD(GetGuid)(GUID *pguid) = 0;
  STDMETHOD(GetName)(BSTR *pbstrName) = 0;
  STDMETHOD(GetSize)(ULONG *pcbSize) = 0;
  STDMETHOD(GetTypeInfo)(ITypeInfo **ppTypeInfo) = 0;
  // Gives the caller a copy of the field that must be cleared, whereas GetFieldNoCopy refers to
  // storage inside the record and is valid only as long as the record is.
  STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) = 0;
  STDMETHOD(GetFieldNoCopy)
  (PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField, PVOID *ppvDataCArray) = 0;
  STDMETHOD(PutField)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) = 0;
  STDMETHOD(PutFieldNoCopy)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) = 0;
  // Takes two calls: with rgBstrNames null it reports the number of fields, then it fills an array
  // of that size with strings the caller frees.
  STDMETHOD(GetFieldNames)(ULONG *pcNames, BSTR *rgBstrNames) = 0;
  STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo *pRecordInfo) = 0;
  // Returns the record itself rather than an HRESULT, so failure shows as null. Free the data with
  // RecordDestroy; RecordClear releases what the fields hold but keeps the memory.
  STDMETHOD_(PVOID, RecordCreate)() = 0;
  STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID *ppvDest) = 0;
  STDMETHOD(RecordDestroy)(PVOID pvRecord) = 0;
};
AUR_DEFINE_IID(IRecordInfo, "0000002F-0000-0000-C000-000000000046");
inline constexpr IID IID_IRecordInfo = __uuidof(IRecordInfo);

#endif
