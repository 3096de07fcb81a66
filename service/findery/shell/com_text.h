// Texts between COM and the discovery engine: BSTRs on the COM side, UTF-8 in the engine.
#pragma once

#include <oleauto.h>
#include <string>

namespace findery {

// A null BSTR is the empty text; NULs inside it are kept.
std::string BstrToUtf8(BSTR text);
// Null only when memory runs out.
BSTR Utf8ToBstr(const std::string &text);
// *out receives a new BSTR; E_POINTER for a null out, E_OUTOFMEMORY when it cannot be made.
HRESULT ReturnBstr(const std::string &text, BSTR *out);

// The base of findery's dual interfaces: vtable calls only. The type library that late-bound
// callers need is not carried, so the dispatch members answer as an object without type
// information does.
template <class Interface> class CVtableDispatch : public Interface
{
public:
  STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) override
  {
    if (!pctinfo)
      return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **ppTInfo) override
  {
    if (ppTInfo)
      *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
  {
    return DISP_E_MEMBERNOTFOUND;
  }
};

} // namespace findery
