// Uniform data transfer: a data object offers its data in formats (a clipboard format on a
// kind of medium) and hands it out as storage media; drag and drop carries one.
#pragma once

#include "objbase.h"
#include "unknwn.h"

#ifdef __cplusplus

typedef WORD CLIPFORMAT;

// The aspect of the data wanted; drag and drop asks for the content.
#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

// The media the data can come on; only global memory is made here.
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8

// What EnumFormatEtc enumerates: the formats GetData gives or SetData takes.
#define DATADIR_GET 1
#define DATADIR_SET 2

struct DVTARGETDEVICE;

typedef struct tagFORMATETC
{
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM
{
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    void *pstm;
    void *pstg;
  };
  // Released instead of the medium when not null.
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown
{
  STDMETHOD(Next)(ULONG celt, FORMATETC *rgelt, ULONG *pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumFORMATETC **ppenum) = 0;
};
AUR_DEFINE_IID(IEnumFORMATETC, "00000103-0000-0000-C000-000000000046");
inline constexpr IID IID_IEnumFORMATETC = __uuidof(IEnumFORMATETC);

struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown
{
  STDMETHOD(GetData)(FORMATETC *pformatetcIn, STGMEDIUM *pmedium) = 0;
  STDMETHOD(GetDataHere)(FORMATETC *pformatetc, STGMEDIUM *pmedium) = 0;
  STDMETHOD(QueryGetData)(FORMATETC *pformatetc) = 0;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC *pformatectIn, FORMATETC *pformatetcOut) = 0;
  STDMETHOD(SetData)(FORMATETC *pformatetc, STGMEDIUM *pmedium, BOOL fRelease) = 0;
  STDMETHOD(EnumFormatEtc)(DWORD dwDirection, IEnumFORMATETC **ppenumFormatEtc) = 0;
  STDMETHOD(DAdvise)(FORMATETC *pformatetc, DWORD advf, IAdviseSink *pAdvSink, DWORD *pdwConnection) = 0;
  STDMETHOD(DUnadvise)(DWORD dwConnection) = 0;
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA **ppenumAdvise) = 0;
};
AUR_DEFINE_IID(IDataObject, "0000010E-0000-0000-C000-000000000046");
inline constexpr IID IID_IDataObject = __uuidof(IDataObject);

extern "C" {
// Frees the medium (global memory is freed) or releases pUnkForRelease instead.
void WINAPI ReleaseStgMedium(LPSTGMEDIUM pmedium);
}

#endif
