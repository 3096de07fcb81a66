// Type libraries are read from files and from other programs' resources: outside input.
// Whatever loads must answer every question about its types without reading outside itself.
#include "platform/com/marshal.h"

#include <cstddef>
#include <cstdint>
#include <oleauto.h>

namespace {

// Asks a type what a client would: its functions with their names, parameters and help text, then
// its variables, base types and one name lookup. Answers are dropped at once, and a refusal only
// moves the walk on to the next question.
void Walk(ITypeInfo *info)
{
  TYPEATTR *attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr)))
    return;
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC *desc = nullptr;
    if (FAILED(info->GetFuncDesc(f, &desc)))
      continue;
    BSTR names[16] = {};
    UINT got = 0;
    if (SUCCEEDED(info->GetNames(desc->memid, names, 16, &got)))
      for (UINT i = 0; i < got; ++i)
        SysFreeString(names[i]);
    // Follows VT_PTR links down to the first type that is not a pointer, so a pointer to a pointer
    // to a VT_USERDEFINED type takes three steps and then has its hreftype resolved.
    for (SHORT p = 0; p < desc->cParams; ++p)
      for (const TYPEDESC *t = &desc->lprgelemdescParam[p].tdesc; t;
           t = t->vt == VT_PTR ? t->lptdesc : nullptr)
        if (t->vt == VT_USERDEFINED) {
          ITypeInfo *ref = nullptr;
          if (SUCCEEDED(info->GetRefTypeInfo(t->hreftype, &ref)))
            ref->Release();
        }
    BSTR doc = nullptr;
    if (SUCCEEDED(info->GetDocumentation(desc->memid, nullptr, &doc, nullptr, nullptr)))
      SysFreeString(doc);
  }
  for (UINT v = 0; v < attr->cVars; ++v) {
    VARDESC *var = nullptr;
    info->GetVarDesc(v, &var);
  }
  // The bound is inclusive for one extra pass with index UINT(-1), which asks for the other half
  // of a dual interface: with cImplTypes 1 the indexes are 0 and UINT(-1).
  for (UINT i = 0; i <= attr->cImplTypes; ++i) {
    HREFTYPE ref = 0;
    ITypeInfo *base = nullptr;
    if (SUCCEEDED(info->GetRefTypeOfImplType(i == attr->cImplTypes ? UINT(-1) : i, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, &base))) {
      TYPEATTR *baseAttr = nullptr;
      base->GetTypeAttr(&baseAttr);
      base->Release();
    }
  }
  LPOLESTR name = const_cast<LPOLESTR>(L"Item");
  MEMBERID id = 0;
  info->GetIDsOfNames(&name, 1, &id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ITypeLib *lib = nullptr;
  // A refused library is an ordinary outcome, not a finding.
  if (FAILED(aur::com::LoadTypeLibFromMemory(data, size, &lib)))
    return 0;
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
    ITypeInfo *info = nullptr;
    if (SUCCEEDED(lib->GetTypeInfo(i, &info))) {
      Walk(info);
      info->Release();
    }
  }
  BOOL found = FALSE;
  lib->IsName(const_cast<LPOLESTR>(L"Count"), 0, &found);
  lib->Release();
  return 0;
}
