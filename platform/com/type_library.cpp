// Type libraries: the binary form that tools/typelib writes (its description is at the top of
// typelibgen.py) read strictly into ITypeLib and ITypeInfo objects, and their registration.
// Late-bound calls through a type info take the same tables as IDispatch (DispatchInvoke).
#include "channel.h"
#include "platform/kernel/utf.h"
#include "same_name.h"
#include "unknown_impl.h"

#include <atomic>
#include <combaseapi.h>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <oleauto.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

namespace aur::com {
namespace {

// Exactly eight characters with no terminator, so it has to be compared with memcmp and a length,
// never as a string.
constexpr char kMagic[8] = {'A', 'U', 'R', 'T', 'L', 'B', '\r', '\n'};
constexpr uint16_t kFormat = 1;
// Stands in place of a text's character count and means that the text is absent, which differs
// from a count of 0.
constexpr uint16_t kNoText = 0xFFFF;
// Stands in place of a type index and means that the name of an imported type follows. The value
// matches kNoText, but the two belong to different fields.
constexpr uint16_t kExternal = 0xFFFF;
// 16 MiB. ReadLibraryFile checks a file's size against this before it allocates the buffer.
constexpr size_t kMostBytes = 16u << 20;
// Bounds the recursion of ReadTypeDesc. The outermost description has depth 0, so up to eight
// pointers or arrays may wrap the innermost type, and a ninth fails the reader.
constexpr int kMostTypeDepth = 8;
// A reference to another type: an internal one is its index times two plus its face (1: the
// vtable face of a dual interface); an imported one has the top bit and its index among them.
constexpr HREFTYPE kImported = 0x80000000u;
// The type with index 3 is referred to as 6, and its vtable face as 7.
constexpr HREFTYPE kVtableFace = 1;

// The length is passed explicitly, so embedded zeros survive and empty text gives an empty BSTR,
// not null. Null therefore means that the allocation failed, and the caller owns the result.
BSTR Copy(const std::wstring &text)
{
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The registry form, with braces and upper-case digits. It takes 38 characters and a terminator,
// which fit in the 40.
std::wstring GuidText(const GUID &g)
{
  wchar_t text[40];
  std::swprintf(text, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

// Accepts the form GuidText writes and leaves `g` untouched when it fails. The final %lc is there
// to catch trailing text: a good identifier fills 11 fields, and one more character after the
// brace makes 12, which is refused.
bool ParseGuid(const wchar_t *text, GUID &g)
{
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  wchar_t end = 0;
  if (std::swscanf(text, L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%lc", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                   &b[3], &b[4], &b[5], &b[6], &b[7], &end) != 11)
    return false;
  g.Data1 = d1;
  g.Data2 = static_cast<uint16_t>(d2);
  g.Data3 = static_cast<uint16_t>(d3);
  for (int i = 0; i < 8; ++i)
    g.Data4[i] = static_cast<uint8_t>(b[i]);
  return true;
}

// Reads the binary form; any value past the end or out of range fails the reader.
class CReader
{
public:
  CReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

  // The one place where bytes are taken. `m_at` never passes `m_size`, so the subtraction cannot
  // wrap. A failed read copies nothing and does not advance, and once the reader has failed every
  // later read fails too, so callers may read several fields and check once.
  bool Bytes(void *to, size_t n)
  {
    if (m_failed || n > m_size - m_at)
      return Fail();
    std::memcpy(to, m_data + m_at, n);
    m_at += n;
    return true;
  }
  // The number readers return 0 after a failure. As 0 is also a valid value, a caller that acts on
  // the result has to check Failed.
  uint8_t U8()
  {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  uint16_t U16()
  {
    uint8_t b[2] = {};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  // Put together byte by byte as little-endian, so neither the alignment of the data nor the byte
  // order of the machine matters.
  uint32_t U32()
  {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  GUID Guid()
  {
    GUID g{};
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    Bytes(g.Data4, 8);
    return g;
  }
  // Absent (0xFFFF) reads as empty; present tells which.
  std::wstring Text(bool *present = nullptr)
  {
    const uint16_t count = U16();
    if (present)
      *present = count != kNoText;
    std::wstring text;
    if (count == kNoText || m_failed)
      return text;
    // Two bytes per character are checked before reserving, so a large count in a short input
    // fails without the allocation.
    if (size_t(count) * 2 > m_size - m_at) {
      Fail();
      return text;
    }
    text.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
      text.push_back(U16());
    return text;
  }
  // A count of items of at least `least` bytes each, which must fit in what is left.
  uint16_t Count(size_t least)
  {
    const uint16_t n = U16();
    // With 100 bytes left, a count of 30 items of at least 4 bytes fails here, before the caller
    // sizes a container by it. A failure gives 0, so loops over the count do not run.
    if (!m_failed && size_t(n) * least > m_size - m_at)
      Fail();
    return m_failed ? 0 : n;
  }
  // Returns false so that callers can record the failure and leave in one statement.
  bool Fail()
  {
    m_failed = true;
    return false;
  }
  bool Failed() const { return m_failed; }
  size_t Offset() const { return m_at; }
  size_t Left() const { return m_size - m_at; }

private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_at = 0;
  bool m_failed = false;
};

class CTypeLib;

// `desc.lprgelemdescParam` points into `params`, so whoever copies a Function or changes the size
// of `params` has to set that pointer again.
struct Function
{
  std::wstring name, help;
  std::vector<std::wstring> paramNames;
  std::vector<ELEMDESC> params;
  FUNCDESC desc{};
};

// For a constant, `desc.lpvarValue` points at `value` in this same object. A Variable must
// therefore not move or be copied once it has been read.
struct Variable
{
  std::wstring name;
  VARIANT value{};
  VARDESC desc{};
};

// One face of a type: what ITypeInfo answers for.
class CTypeInfo final : public aur::com::CQueryInterface<ITypeInfo>
{
public:
  CTypeInfo(CTypeLib &lib, UINT index) : m_lib(lib), m_index(index) {}

  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetTypeAttr)(TYPEATTR **ppTypeAttr) override;
  STDMETHOD(GetTypeComp)(ITypeComp **ppTComp) override;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC **ppFuncDesc) override;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC **ppVarDesc) override;
  STDMETHOD(GetNames)(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames, UINT *pcNames) override;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE *pRefType) override;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT *pImplTypeFlags) override;
  STDMETHOD(GetIDsOfNames)(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId) override;
  STDMETHOD(Invoke)
  (PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult,
   EXCEPINFO *pExcepInfo, UINT *puArgErr) override;
  STDMETHOD(GetDocumentation)
  (MEMBERID memid, BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext,
   BSTR *pBstrHelpFile) override;
  STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal) override;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo **ppTInfo) override;
  STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, PVOID *ppv) override;
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj) override;
  STDMETHOD(GetMops)(MEMBERID, BSTR *pBstrMops) override;
  STDMETHOD(GetContainingTypeLib)(ITypeLib **ppTLib, UINT *pIndex) override;
  // The three release methods have nothing to do: the descriptions handed out point into this
  // object and stay valid while the caller holds a reference on it or its library.
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR *) override {}
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC *) override {}
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC *) override {}

  // A plain reference, not a counted one. The library owns this object, and a counted reference
  // back would keep both alive for ever.
  CTypeLib &m_lib;
  UINT m_index; // of the type in the library; imported types come after the library's own
  bool m_vtableFace = false;
  std::wstring m_name, m_help;
  TYPEATTR m_attr{};
  std::vector<Function> m_functions;
  std::vector<Variable> m_variables;
  // Each base or implemented interface as a reference for CTypeLib::Resolve, with its
  // implementation flags.
  std::vector<std::pair<HREFTYPE, INT>> m_impls;
  // Not owned: the face is in the library's `m_vtableFaces`. It is null for a type that is not
  // dual and on the vtable face itself.
  CTypeInfo *m_vtable = nullptr; // a dual's other face

private:
  // Returns the first function with the id. The accessors of one property usually share an id, so
  // the others are reachable by index only.
  const Function *FindFunction(MEMBERID memid) const
  {
    for (const Function &f : m_functions)
      if (f.desc.memid == memid)
        return &f;
    return nullptr;
  }
  const Variable *FindVariable(MEMBERID memid) const
  {
    for (const Variable &v : m_variables)
      if (v.desc.memid == memid)
        return &v;
    return nullptr;
  }
};

// Owns its type infos and everything their descriptions point to. There is a single reference
// count for the whole, kept here: a reference on any type info is one on the library, so the parts
// are freed together when the last of them goes.
class CTypeLib final : public aur::com::CUnknownImpl<CTypeLib, ITypeLib>
{
public:
  STDMETHOD_(UINT, GetTypeInfoCount)() override { return static_cast<UINT>(m_types.size()); }
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo **ppTInfo) override
  {
    if (!ppTInfo)
      return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= m_types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = m_types[index].get();
    // The type info shares the library's count, so this is the reference the caller gets and gives
    // back through ITypeInfo::Release.
    AddRef();
    return S_OK;
  }
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND *pTKind) override
  {
    if (!pTKind)
      return E_INVALIDARG;
    if (index >= m_types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = m_types[index]->m_attr.typekind;
    return S_OK;
  }
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo **ppTinfo) override
  {
    if (!ppTinfo)
      return E_INVALIDARG;
    *ppTinfo = nullptr;
    // Types without an identifier hold GUID_NULL, so asking for GUID_NULL finds nothing instead of
    // the first of them.
    for (const auto &type : m_types)
      if (type->m_attr.guid == guid && guid != GUID_NULL) {
        *ppTinfo = type.get();
        AddRef();
        return S_OK;
      }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHOD(GetLibAttr)(TLIBATTR **ppTLibAttr) override
  {
    if (!ppTLibAttr)
      return E_INVALIDARG;
    *ppTLibAttr = &m_attr;
    return S_OK;
  }
  STDMETHOD(GetTypeComp)(ITypeComp **ppTComp) override
  {
    if (ppTComp)
      *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetDocumentation)
  (INT index, BSTR *pBstrName, BSTR *pBstrDocString, DWORD *pdwHelpContext, BSTR *pBstrHelpFile) override
  {
    // -1 asks for the library itself; other negative numbers are refused. The cast to size_t comes
    // after the sign check.
    if (index == -1)
      return Document(m_name, m_help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    if (index < 0 || size_t(index) >= m_types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    return m_types[index]->GetDocumentation(MEMBERID_NIL, pBstrName, pBstrDocString, pdwHelpContext,
                                            pBstrHelpFile);
  }
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG, BOOL *pfName) override
  {
    if (!szNameBuf || !pfName)
      return E_INVALIDARG;
    *pfName = FALSE;
    // One match is enough, so the visitor ends the walk at the first.
    Each(szNameBuf, [&](CTypeInfo *, MEMBERID) {
      *pfName = TRUE;
      return false;
    });
    return S_OK;
  }
  STDMETHOD(FindName)
  (LPOLESTR szNameBuf, ULONG, ITypeInfo **ppTInfo, MEMBERID *rgMemId, USHORT *pcFound) override
  {
    if (!szNameBuf || !ppTInfo || !rgMemId || !pcFound)
      return E_INVALIDARG;
    // `pcFound` goes both ways: in, the room in the two arrays; out, how many entries were filled.
    // With room for 2 and three matches, the third call stops the walk and 2 is reported.
    const USHORT room = *pcFound;
    USHORT found = 0;
    Each(szNameBuf, [&](CTypeInfo *type, MEMBERID memid) {
      if (found == room)
        return false;
      ppTInfo[found] = type;
      // Each entry returned carries its own reference, even where the same type appears several
      // times, and the caller releases every one.
      type->AddRef();
      rgMemId[found++] = memid;
      return true;
    });
    *pcFound = found;
    return S_OK;
  }
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR *) override {}

  // Shared by the library, its types and their members. Any output may be null. Missing help gives
  // a null text, while the name is always allocated, so a null name means out of memory. No help
  // context or help file is kept.
  static HRESULT Document(const std::wstring &name, const std::wstring &help, BSTR *pName, BSTR *pDoc,
                          DWORD *pContext, BSTR *pFile)
  {
    if (pName && !(*pName = Copy(name)))
      return E_OUTOFMEMORY;
    if (pDoc)
      *pDoc = help.empty() ? nullptr : Copy(help);
    if (pContext)
      *pContext = 0;
    if (pFile)
      *pFile = nullptr;
    return S_OK;
  }

  // The type or member names equal to name; visit answers whether to go on.
  template <class Visit> void Each(const wchar_t *name, Visit visit)
  {
    // Types are taken in file order, each one's own name first, then its functions, then its
    // variables. A name can be visited more than once, for instance when two accessors of a
    // property share it.
    for (const auto &type : m_types) {
      if (SameName(type->m_name.c_str(), name) && !visit(type.get(), MEMBERID_NIL))
        return;
      for (const Function &f : type->m_functions)
        if (SameName(f.name.c_str(), name) && !visit(type.get(), f.desc.memid))
          return;
      for (const Variable &v : type->m_variables)
        if (SameName(v.name.c_str(), name) && !visit(type.get(), v.desc.memid))
          return;
    }
  }

  // Turns a reference into a type info without adding a reference for the caller. Null means that
  // the index is out of range, or that the vtable face was asked of a type that has none.
  CTypeInfo *Resolve(HREFTYPE ref)
  {
    // The imported bit has to be tested first, because such a reference holds a plain index:
    // 0x80000002 is the third imported type, whereas 2 is the second type of the library.
    if (ref & kImported) {
      const size_t at = ref & ~kImported;
      return at < m_imported.size() ? m_imported[at].get() : nullptr;
    }
    const size_t at = ref >> 1;
    if (at >= m_types.size())
      return nullptr;
    CTypeInfo *type = m_types[at].get();
    return (ref & kVtableFace) ? type->m_vtable : type;
  }

  std::wstring m_name, m_help;
  TLIBATTR m_attr{};
  // In file order, because the index in an internal reference and the one GetTypeInfo takes both
  // count from here.
  std::vector<std::unique_ptr<CTypeInfo>> m_types;
  // Apart from `m_types`, so that the vtable faces do not show up in the type count or in
  // searches. They are reached through a reference with the face bit.
  std::vector<std::unique_ptr<CTypeInfo>> m_vtableFaces;
  // Types known by name, one entry for each name, added as ReadRef meets them.
  std::vector<std::unique_ptr<CTypeInfo>> m_imported;
  // Deques, because descriptions keep plain pointers to the elements and adding to the end of a
  // deque does not move those already there. A vector would leave the pointers dangling when it
  // grew.
  std::deque<TYPEDESC> m_typeDescs;
  std::deque<ARRAYDESC> m_arrayDescs;
  std::deque<PARAMDESCEX> m_defaults;
};

// A type info lives as long as its library.
ULONG CTypeInfo::AddRef()
{
  return m_lib.AddRef();
}

ULONG CTypeInfo::Release()
{
  return m_lib.Release();
}

HRESULT CTypeInfo::GetTypeAttr(TYPEATTR **ppTypeAttr)
{
  if (!ppTypeAttr)
    return E_INVALIDARG;
  *ppTypeAttr = &m_attr;
  return S_OK;
}

HRESULT CTypeInfo::GetTypeComp(ITypeComp **ppTComp)
{
  if (ppTComp)
    *ppTComp = nullptr;
  return E_NOTIMPL;
}

HRESULT CTypeInfo::GetFuncDesc(UINT index, FUNCDESC **ppFuncDesc)
{
  if (!ppFuncDesc)
    return E_INVALIDARG;
  *ppFuncDesc = nullptr;
  if (index >= m_functions.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *ppFuncDesc = &m_functions[index].desc;
  return S_OK;
}

HRESULT CTypeInfo::GetVarDesc(UINT index, VARDESC **ppVarDesc)
{
  if (!ppVarDesc)
    return E_INVALIDARG;
  *ppVarDesc = nullptr;
  if (index >= m_variables.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *ppVarDesc = &m_variables[index].desc;
  return S_OK;
}

HRESULT CTypeInfo::GetNames(MEMBERID memid, BSTR *rgBstrNames, UINT cMaxNames, UINT *pcNames)
{
  if (!rgBstrNames || !pcNames)
    return E_INVALIDARG;
  *pcNames = 0;
  // The name of the member comes first, then those of its parameters in order.
  std::vector<const std::wstring *> names;
  if (const Function *f = FindFunction(memid)) {
    names.push_back(&f->name);
    // The caller matches names to parameters by position, so the list has to end at the first
    // unnamed one; skipping it would shift the rest.
    for (const std::wstring &param : f->paramNames) {
      if (param.empty())
        break;
      names.push_back(&param);
    }
  } else if (const Variable *v = FindVariable(memid)) {
    names.push_back(&v->name);
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // Fills no more than the caller has room for. If a copy fails, the ones already made are freed,
  // and the count stays at the 0 set above.
  UINT n = 0;
  for (; n < names.size() && n < cMaxNames; ++n)
    if (!(rgBstrNames[n] = Copy(*names[n]))) {
      for (UINT i = 0; i < n; ++i)
        SysFreeString(rgBstrNames[i]);
      return E_OUTOFMEMORY;
    }
  *pcNames = n;
  return S_OK;
}

HRESULT CTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE *pRefType)
{
  if (!pRefType)
    return E_INVALIDARG;
  // -1 on a dual's dispatch face is its vtable face.
  if (index == UINT(-1) && m_vtable) {
    *pRefType = (m_index << 1) | kVtableFace;
    return S_OK;
  }
  if (index >= m_impls.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = m_impls[index].first;
  return S_OK;
}

HRESULT CTypeInfo::GetImplTypeFlags(UINT index, INT *pImplTypeFlags)
{
  if (!pImplTypeFlags)
    return E_INVALIDARG;
  if (index >= m_impls.size())
    return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = m_impls[index].second;
  return S_OK;
}

// The first name is a member and the others are parameters of it. For a function `Add(a, b)`, the
// names "Add" and "b" give the member's id and 1, the position of `b`.
HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId)
{
  if (!rgszNames || !pMemId || cNames == 0)
    return E_INVALIDARG;
  // Every id is set before any lookup, so names that are not found read as MEMBERID_NIL whatever
  // the result.
  for (UINT i = 0; i < cNames; ++i)
    pMemId[i] = MEMBERID_NIL;
  if (!rgszNames[0])
    return E_INVALIDARG;
  const Function *found = nullptr;
  for (const Function &f : m_functions)
    if (SameName(f.name.c_str(), rgszNames[0])) {
      found = &f;
      break;
    }
  if (!found) {
    for (const Variable &v : m_variables)
      if (SameName(v.name.c_str(), rgszNames[0])) {
        pMemId[0] = v.desc.memid;
        // A variable has no parameters, so any further name is unknown. Its own id is filled in
        // all the same.
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    return DISP_E_UNKNOWNNAME;
  }
  pMemId[0] = found->desc.memid;
  HRESULT hr = S_OK;
  // An unknown parameter does not end the loop: the remaining names are still looked up, and the
  // caller can tell by MEMBERID_NIL which ones failed.
  for (UINT n = 1; n < cNames; ++n) {
    for (size_t p = 0; p < found->paramNames.size(); ++p)
      if (rgszNames[n] && !found->paramNames[p].empty() &&
          SameName(found->paramNames[p].c_str(), rgszNames[n]))
        pMemId[n] = static_cast<MEMBERID>(p);
    if (pMemId[n] == MEMBERID_NIL)
      hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT CTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS *pDispParams,
                          VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr)
{
  if (!pvInstance)
    return E_INVALIDARG;
  // A pure dispatch interface has no vtable functions to call, so the call goes to the object's
  // own Invoke. A dual or an ordinary interface is called through the table registered under its
  // identifier, which takes no part of the type info's own function list.
  const bool dual = (m_attr.wTypeFlags & TYPEFLAG_FDUAL) != 0;
  if (m_attr.typekind == TKIND_DISPATCH && !dual)
    return static_cast<IDispatch *>(pvInstance)
        ->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  if (m_attr.typekind != TKIND_DISPATCH && m_attr.typekind != TKIND_INTERFACE)
    return TYPE_E_WRONGTYPEKIND;
  const InterfaceDesc *desc = FindInterface(m_attr.guid);
  if (!desc)
    return TYPE_E_ELEMENTNOTFOUND;
  return DispatchInvoke(*desc, pvInstance, memid, wFlags, pDispParams, pVarResult, puArgErr);
}

HRESULT CTypeInfo::GetDocumentation(MEMBERID memid, BSTR *pBstrName, BSTR *pBstrDocString,
                                    DWORD *pdwHelpContext, BSTR *pBstrHelpFile)
{
  if (memid == MEMBERID_NIL)
    return CTypeLib::Document(m_name, m_help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  if (const Function *f = FindFunction(memid))
    return CTypeLib::Document(f->name, f->help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  if (const Variable *v = FindVariable(memid))
    return CTypeLib::Document(v->name, L"", pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  return TYPE_E_ELEMENTNOTFOUND;
}

// The loader refuses functions on module types, so no member here has a DLL entry. The outputs are
// cleared before the error is returned.
HRESULT CTypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR *pBstrDllName, BSTR *pBstrName, WORD *pwOrdinal)
{
  if (pBstrDllName)
    *pBstrDllName = nullptr;
  if (pBstrName)
    *pBstrName = nullptr;
  if (pwOrdinal)
    *pwOrdinal = 0;
  return TYPE_E_BADMODULEKIND;
}

// `Resolve` adds no reference, so the one for the caller is taken here; it lands on the library's
// count.
HRESULT CTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo **ppTInfo)
{
  if (!ppTInfo)
    return E_INVALIDARG;
  *ppTInfo = m_lib.Resolve(hRefType);
  if (!*ppTInfo)
    return TYPE_E_ELEMENTNOTFOUND;
  (*ppTInfo)->AddRef();
  return S_OK;
}

HRESULT CTypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID *ppv)
{
  if (ppv)
    *ppv = nullptr;
  return TYPE_E_BADMODULEKIND;
}

// Only a coclass can be created. Its identifier in the library is taken as the class id.
HRESULT CTypeInfo::CreateInstance(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj)
{
  if (!ppvObj)
    return E_INVALIDARG;
  *ppvObj = nullptr;
  if (m_attr.typekind != TKIND_COCLASS)
    return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(m_attr.guid, pUnkOuter, CLSCTX_ALL, riid, ppvObj);
}

HRESULT CTypeInfo::GetMops(MEMBERID, BSTR *pBstrMops)
{
  if (!pBstrMops)
    return E_INVALIDARG;
  *pBstrMops = nullptr;
  return S_OK;
}

// The two faces of a dual report the same index. An imported type reports one past the library's
// own, which GetTypeInfo does not accept.
HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib **ppTLib, UINT *pIndex)
{
  if (!ppTLib)
    return E_INVALIDARG;
  *ppTLib = &m_lib;
  m_lib.AddRef();
  if (pIndex)
    *pIndex = m_index;
  return S_OK;
}

// Builds a library from the binary form.
class CLoader
{
public:
  CLoader(const uint8_t *data, size_t size) : m_in(data, size), m_size(size) {}

  HRESULT Load(CTypeLib *&out)
  {
    out = nullptr;
    // Anything without the right mark and format number is reported as an unsupported format. From
    // there on, a fault in the data is reported as a bad read.
    char magic[8] = {};
    if (!m_in.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || m_in.U16() != kFormat)
      return TYPE_E_UNSUPFORMAT;
    // The total size is stored in the data, so a truncated or extended input is refused before any
    // of it is built.
    if (m_in.U32() != m_size)
      return TYPE_E_INVDATAREAD;
    // The new library starts with one reference, which goes to the caller on success. On failure
    // that reference is released, and with it whatever had been read so far.
    m_lib = new CTypeLib;
    // The last condition requires that reading ended exactly at the end, so bytes that no field
    // accounts for make the load fail.
    if (!ReadLibrary() || m_in.Failed() || m_in.Offset() != m_size) {
      m_lib->Release();
      return TYPE_E_INVDATAREAD;
    }
    out = m_lib;
    return S_OK;
  }

private:
  bool ReadLibrary()
  {
    TLIBATTR &attr = m_lib->m_attr;
    attr.guid = m_in.Guid();
    attr.wMajorVerNum = m_in.U16();
    attr.wMinorVerNum = m_in.U16();
    attr.lcid = m_in.U32();
    attr.wLibFlags = m_in.U16();
    attr.syskind = SYS_WIN64;
    m_lib->m_name = m_in.Text();
    m_lib->m_help = m_in.Text();
    // This list of texts is read to move past it; its contents are not kept.
    for (uint16_t n = m_in.Count(2); n > 0; --n)
      m_in.Text();
    // Needed before the first type is read, because ReadRef checks indices against it and a type
    // may refer to one that comes later.
    m_typeCount = m_in.Count(1);
    m_lib->m_types.reserve(m_typeCount);
    for (uint16_t i = 0; i < m_typeCount && !m_in.Failed(); ++i) {
      m_lib->m_types.push_back(std::make_unique<CTypeInfo>(*m_lib, i));
      if (!ReadType(*m_lib->m_types.back()))
        return false;
    }
    if (m_in.Failed())
      return false;
    // Two passes, because a dispatch face is put together from the vtable faces of its bases, and
    // a base may come later in the file. Every vtable face has to be filled before the first
    // dispatch face is built.
    for (const auto &type : m_lib->m_types)
      if (type->m_vtable)
        BuildVtableFace(*type);
    for (const auto &type : m_lib->m_types)
      if (type->m_vtable && !BuildDispatchFace(*type))
        return false;
    return true;
  }

  bool ReadRef(HREFTYPE &ref)
  {
    const uint16_t index = m_in.U16();
    if (index != kExternal) {
      // Compared with the announced count and not with `m_types.size()`, which so far includes
      // just the types already begun.
      if (index >= m_typeCount)
        return m_in.Fail();
      ref = HREFTYPE(index) << 1;
      return true;
    }
    const std::wstring name = m_in.Text();
    if (m_in.Failed() || name.empty())
      return m_in.Fail();
    // Each imported name gets one entry, so equal names give equal references and can be compared
    // as numbers.
    for (size_t i = 0; i < m_lib->m_imported.size(); ++i)
      if (m_lib->m_imported[i]->m_name == name) {
        ref = kImported | HREFTYPE(i);
        return true;
      }
    // With ten types in the library, the first import is given index 10 and the second 11.
    auto type = std::make_unique<CTypeInfo>(*m_lib, UINT(m_typeCount + m_lib->m_imported.size()));
    type->m_name = name;
    TYPEATTR &attr = type->m_attr;
    attr.memidConstructor = attr.memidDestructor = MEMBERID_NIL;
    attr.lcid = 0;
    if (name == L"GUID") {
      attr.typekind = TKIND_RECORD;
      attr.cbSizeInstance = sizeof(GUID);
      attr.cbAlignment = 4;
    } else {
      // An interface of another library, known here by its name; the run time's own two are
      // known by their identifiers too.
      attr.typekind = TKIND_INTERFACE;
      attr.cbSizeInstance = attr.cbAlignment = sizeof(void *);
      if (name == L"IUnknown") {
        attr.guid = IID_IUnknown;
        // Three slots for QueryInterface, AddRef and Release; IDispatch below adds four of its own
        // to make seven.
        attr.cbSizeVft = 3 * sizeof(void *);
      } else if (name == L"IDispatch") {
        attr.guid = IID_IDispatch;
        attr.cbSizeVft = 7 * sizeof(void *);
        attr.wTypeFlags = TYPEFLAG_FDISPATCHABLE;
      }
    }
    // Taken before the push, when the current size is the index the new entry will have.
    ref = kImported | HREFTYPE(m_lib->m_imported.size());
    m_lib->m_imported.push_back(std::move(type));
    return true;
  }

  bool ReadTypeDesc(TYPEDESC &desc, int depth = 0)
  {
    if (depth > kMostTypeDepth)
      return m_in.Fail();
    desc.vt = m_in.U16();
    switch (desc.vt) {
    case VT_PTR:
    case VT_SAFEARRAY:
      // The inner description lives in the library's deque. The recursive call may add more
      // elements there, and this pointer has to remain valid through it.
      desc.lptdesc = &m_lib->m_typeDescs.emplace_back();
      return ReadTypeDesc(*desc.lptdesc, depth + 1);
    // One dimension with lower bound 0 is all the form can express directly. An array of arrays
    // comes as nested descriptions, each counting towards the depth.
    case VT_CARRAY: {
      ARRAYDESC &array = m_lib->m_arrayDescs.emplace_back();
      array.cDims = 1;
      array.rgbounds[0].cElements = m_in.U32();
      array.rgbounds[0].lLbound = 0;
      desc.lpadesc = &array;
      return ReadTypeDesc(array.tdescElem, depth + 1);
    }
    case VT_USERDEFINED:
      return ReadRef(desc.hreftype);
    // VT_EMPTY is accepted as a type in its own right: ReadType uses it to mean that a type is no
    // alias.
    case VT_EMPTY:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_VOID:
    case VT_HRESULT:
    case VT_LPSTR:
    case VT_LPWSTR:
      // The check matters because a read past the end returns 0, which is VT_EMPTY and would
      // otherwise pass as a valid type.
      return !m_in.Failed();
    default:
      return m_in.Fail();
    }
  }

  bool ReadType(CTypeInfo &type)
  {
    TYPEATTR &attr = type.m_attr;
    const uint8_t kind = m_in.U8();
    // Has to come before the cast, so that `typekind` never holds a number outside the
    // enumeration.
    if (kind >= TKIND_MAX)
      return m_in.Fail();
    attr.typekind = static_cast<TYPEKIND>(kind);
    type.m_name = m_in.Text();
    type.m_help = m_in.Text();
    attr.guid = m_in.Guid();
    attr.wTypeFlags = m_in.U16();
    attr.cbSizeInstance = m_in.U32();
    attr.cbAlignment = m_in.U16();
    // Locale and version are not stored for each type; they are those of the library, which
    // ReadLibrary has read by then.
    attr.lcid = m_lib->m_attr.lcid;
    attr.memidConstructor = attr.memidDestructor = MEMBERID_NIL;
    attr.wMajorVerNum = m_lib->m_attr.wMajorVerNum;
    attr.wMinorVerNum = m_lib->m_attr.wMinorVerNum;
    // An entry takes at least four bytes, two for the reference and two for the flags. The name of
    // an imported type comes on top.
    for (uint16_t n = m_in.Count(4); n > 0 && !m_in.Failed(); --n) {
      HREFTYPE ref = 0;
      if (!ReadRef(ref))
        return false;
      type.m_impls.emplace_back(ref, INT(m_in.U16()));
    }
    const uint16_t functions = m_in.Count(10);
    // Sized once before reading, since the functions are filled in place. The count was checked
    // against the bytes left, which bounds the allocation.
    type.m_functions.resize(functions);
    for (Function &f : type.m_functions)
      if (!ReadFunction(f))
        return false;
    const uint16_t variables = m_in.Count(11);
    // Also sized in advance, and here it is essential: a constant's description points into its
    // own element, which must not move afterwards.
    type.m_variables.resize(variables);
    for (uint16_t i = 0; i < variables; ++i)
      if (!ReadVariable(type.m_variables[i]))
        return false;
    if (!ReadTypeDesc(attr.tdescAlias))
      return false;
    // An alias has to name its target, and no other kind may carry one. Either mismatch is
    // refused.
    if ((attr.typekind == TKIND_ALIAS) != (attr.tdescAlias.vt != VT_EMPTY))
      return m_in.Fail();
    const bool dual = attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL);
    if (attr.typekind == TKIND_INTERFACE || dual) {
      // Exactly one base. BuildVtableFace and BuildDispatchFace take the first entry without
      // checking for it again.
      if (type.m_impls.size() != 1)
        return m_in.Fail();
      for (Function &f : type.m_functions)
        if (!VtableForm(f))
          return false;
    } else if (attr.typekind == TKIND_DISPATCH) {
      for (Function &f : type.m_functions)
        DispatchForm(f, f.params.size());
    } else if (!type.m_functions.empty()) {
      // Records, enumerations, coclasses and the other remaining kinds may not carry functions.
      return m_in.Fail();
    }
    if (dual) {
      // The face is still empty at this point; BuildVtableFace fills it once all types are read.
      // Until then a non-null `m_vtable` serves as the mark of a dual.
      auto face = std::make_unique<CTypeInfo>(*m_lib, type.m_index);
      type.m_vtable = face.get();
      m_lib->m_vtableFaces.push_back(std::move(face));
    }
    // For a dual, the function and base counts are set again by BuildDispatchFace, after its lists
    // have been replaced.
    attr.cFuncs = static_cast<WORD>(type.m_functions.size());
    attr.cVars = static_cast<WORD>(type.m_variables.size());
    attr.cImplTypes = static_cast<WORD>(type.m_impls.size());
    if (attr.typekind == TKIND_INTERFACE)
      attr.cbSizeVft = static_cast<WORD>(VtableSize(type.m_functions));
    else if (attr.typekind == TKIND_DISPATCH)
      attr.cbSizeVft = 7 * sizeof(void *);
    return !m_in.Failed();
  }

  // Goes by the highest slot and not by the number of functions, because the slots of the base
  // come first. Functions in slots 7, 8 and 9 make ten slots, 80 bytes with 8-byte pointers.
  // Without functions the size is 0.
  static size_t VtableSize(const std::vector<Function> &functions)
  {
    size_t slots = 0;
    for (const Function &f : functions)
      slots = std::max<size_t>(slots, size_t(f.desc.oVft) / sizeof(void *) + 1);
    return slots * sizeof(void *);
  }

  bool ReadFunction(Function &f)
  {
    f.desc.memid = m_in.I32();
    const uint8_t invoke = m_in.U8();
    // The kinds are single bits, so a combination such as 3 is refused before the cast.
    if (invoke != INVOKE_FUNC && invoke != INVOKE_PROPERTYGET && invoke != INVOKE_PROPERTYPUT &&
        invoke != INVOKE_PROPERTYPUTREF)
      return m_in.Fail();
    f.desc.invkind = static_cast<INVOKEKIND>(invoke);
    // The data holds a slot number and the description a byte offset: slot 3 becomes 24 with
    // 8-byte pointers.
    f.desc.oVft = static_cast<SHORT>(m_in.U16() * sizeof(void *));
    f.name = m_in.Text();
    f.help = m_in.Text();
    const uint8_t count = m_in.U8();
    // A parameter takes at least its name's count, a type and its flags.
    if (m_in.Failed() || size_t(count) * 6 > m_in.Left())
      return m_in.Fail();
    // Both lists get the same length and stay parallel; names and types are matched by position.
    f.params.resize(count);
    f.paramNames.resize(count);
    for (uint8_t i = 0; i < count && !m_in.Failed(); ++i) {
      f.paramNames[i] = m_in.Text();
      ELEMDESC &param = f.params[i];
      if (!ReadTypeDesc(param.tdesc))
        return false;
      param.paramdesc.wParamFlags = m_in.U16();
      // The default is present in the data just when this flag is set, so skipping it would
      // misplace all that follows. It is kept as a 32-bit integer whatever the parameter's type.
      if (param.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) {
        // Held in a deque of the library because the parameter keeps a pointer to it, and copies
        // of the parameter in both faces of a dual share that pointer.
        PARAMDESCEX &fallback = m_lib->m_defaults.emplace_back();
        fallback.cBytes = sizeof fallback;
        VariantInit(&fallback.varDefaultValue);
        fallback.varDefaultValue.vt = VT_I4;
        fallback.varDefaultValue.lVal = m_in.I32();
        param.paramdesc.pparamdescex = &fallback;
      }
    }
    f.desc.callconv = CC_STDCALL;
    return !m_in.Failed();
  }

  bool ReadVariable(Variable &v)
  {
    v.desc.memid = m_in.I32();
    v.name = m_in.Text();
    if (!ReadTypeDesc(v.desc.elemdescVar.tdesc))
      return false;
    const uint8_t kind = m_in.U8();
    // Both values are read before the kind is looked at, since the number is stored for either
    // kind: as the offset of a record's field or as the value of a constant.
    const int32_t value = m_in.I32();
    if (kind == VAR_PERINSTANCE) {
      v.desc.oInst = static_cast<ULONG>(value);
    } else if (kind == VAR_CONST) {
      VariantInit(&v.value);
      v.value.vt = VT_I4;
      v.value.lVal = value;
      // Points into this same Variable, which is why ReadType fixes the size of the list before
      // reading.
      v.desc.lpvarValue = &v.value;
    } else {
      // Static and dispatch variables are refused; the two kinds above are the ones the form has.
      return m_in.Fail();
    }
    v.desc.varkind = static_cast<VARKIND>(kind);
    return !m_in.Failed();
  }

  // As stored: a vtable function returning HRESULT with every parameter.
  bool VtableForm(Function &f)
  {
    f.desc.funckind = FUNC_PUREVIRTUAL;
    f.desc.elemdescFunc.tdesc.vt = VT_HRESULT;
    SHORT optional = 0;
    // A return value has to be the last parameter and a pointer. BuildDispatchFace depends on
    // both: it removes the last parameter and follows its pointer to get the result type.
    for (const ELEMDESC &p : f.params) {
      if ((p.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) && (&p != &f.params.back() || p.tdesc.vt != VT_PTR))
        return m_in.Fail();
      // A parameter with a default is left out of this count even when it is marked optional.
      if ((p.paramdesc.wParamFlags & PARAMFLAG_FOPT) && !(p.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT))
        ++optional;
    }
    f.desc.cParams = static_cast<SHORT>(f.params.size());
    f.desc.cParamsOpt = optional;
    // Set after all parameters are in place, because resizing the vector could move them.
    f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
    return true;
  }

  // The dispatch face: the retval becomes the result, the rest stay parameters.
  void DispatchForm(Function &f, size_t visible)
  {
    // For interfaces that are dispatch only. Their parameters are shown as stored and the result
    // is void; the duals are handled by BuildDispatchFace.
    f.desc.funckind = FUNC_DISPATCH;
    f.desc.cParams = static_cast<SHORT>(visible);
    f.desc.lprgelemdescParam = visible ? f.params.data() : nullptr;
    f.desc.elemdescFunc.tdesc.vt = VT_VOID;
  }

  // A dual's vtable face keeps the functions as stored and derives from its base's vtable face.
  void BuildVtableFace(CTypeInfo &type)
  {
    CTypeInfo &face = *type.m_vtable;
    face.m_vtableFace = true;
    face.m_name = type.m_name;
    face.m_help = type.m_help;
    face.m_attr = type.m_attr;
    face.m_attr.typekind = TKIND_INTERFACE;
    // The copied descriptions still point at the parameters of the originals, whose list
    // BuildDispatchFace replaces later. The loop below points each one at its own copy.
    face.m_functions = type.m_functions;
    for (Function &f : face.m_functions)
      f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
    face.m_attr.cbSizeVft = static_cast<WORD>(VtableSize(face.m_functions));
    // A base inside the library is a dual too, so the reference is turned to its vtable face: 6
    // becomes 7. An imported base has a single face and keeps its reference.
    HREFTYPE base = type.m_impls[0].first;
    if (!(base & kImported))
      base |= kVtableFace;
    face.m_impls = {{base, 0}};
  }

  // Its dispatch face lists the members of its bases, then its own, the retval as the result.
  // The bases must be duals of the library down to IDispatch.
  bool BuildDispatchFace(CTypeInfo &type)
  {
    // Inserting at the front puts a base before what derives from it, so its members come first in
    // the list built below.
    std::vector<const CTypeInfo *> chain;
    for (const CTypeInfo *at = &type;;) {
      chain.insert(chain.begin(), at);
      const HREFTYPE ref = at->m_impls[0].first;
      if (ref & kImported) {
        // Among imported types only IDispatch may end the walk. The functions of any other are not
        // known here, so they could not be listed.
        if (m_lib->m_imported[ref & ~kImported]->m_name != L"IDispatch")
          return m_in.Fail();
        break;
      }
      const CTypeInfo *next = m_lib->m_types[ref >> 1].get();
      // The length test ends a circle of bases. With two types that derive from each other, the
      // chain reaches three entries, more than the type count, and the load fails.
      if (!next->m_vtable || chain.size() > m_typeCount)
        return m_in.Fail();
      at = next;
    }
    std::vector<Function> all;
    for (const CTypeInfo *at : chain)
      for (const Function &f : at->m_vtable->m_functions)
        all.push_back(f);
    for (Function &f : all) {
      size_t visible = f.params.size();
      f.desc.elemdescFunc = ELEMDESC{};
      // `HRESULT Get(long i, BSTR *result)` with the last one marked as the return value becomes a
      // function with one parameter and a BSTR result. VtableForm has made sure that `lptdesc` is
      // there to follow.
      if (visible && (f.params.back().paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) {
        --visible;
        f.desc.elemdescFunc.tdesc = *f.params.back().tdesc.lptdesc;
      } else {
        f.desc.elemdescFunc.tdesc.vt = VT_VOID;
      }
      f.paramNames.resize(visible);
      f.params.resize(visible);
      f.desc.funckind = FUNC_DISPATCH;
      f.desc.cParams = static_cast<SHORT>(visible);
    }
    type.m_functions = std::move(all);
    // Set once the list is in its final place and the parameters have their final number, so the
    // pointers match what the type now owns.
    for (Function &f : type.m_functions)
      f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
    // IDispatch is certain to be among the imported types here, because the walk above ended on
    // it.
    type.m_impls = {{kImported | ImportedIndex(L"IDispatch"), 0}};
    type.m_attr.cFuncs = static_cast<WORD>(type.m_functions.size());
    type.m_attr.cImplTypes = 1;
    return true;
  }

  // A missing name also gives 0, so the caller has to know that the type was imported.
  HREFTYPE ImportedIndex(const wchar_t *name)
  {
    for (size_t i = 0; i < m_lib->m_imported.size(); ++i)
      if (m_lib->m_imported[i]->m_name == name)
        return HREFTYPE(i);
    return 0;
  }

  CReader m_in;
  size_t m_size;
  // The announced number of types, which bounds internal references, gives imported types their
  // indices and limits the length of a chain of bases.
  uint16_t m_typeCount = 0;
  // The loader holds the first reference until Load passes it on or releases it.
  CTypeLib *m_lib = nullptr;
};

// The file's bytes when it is a library of the binary form; false for any other file (or none).
bool ReadLibraryFile(const std::string &path, std::vector<uint8_t> &bytes, bool &exists)
{
  // Kept apart from the result: true for any regular file, even one that is not in this form.
  // LoadFile then goes on to try it as a module, and gives up at once when there is no file.
  exists = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status
  {
  };
  exists = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  char magic[sizeof kMagic] = {};
  // The conditions run in this order, so the size limits are checked before anything is read and
  // the mark before the buffer is allocated.
  bool ok = exists && size_t(status.st_size) >= sizeof kMagic && size_t(status.st_size) <= kMostBytes &&
            read(fd, magic, sizeof magic) == ssize_t(sizeof magic) &&
            std::memcmp(magic, kMagic, sizeof magic) == 0;
  if (ok) {
    bytes.assign(magic, magic + sizeof magic);
    // Grows the buffer to the whole size and keeps the eight bytes already read, so reading goes
    // on behind them.
    bytes.resize(size_t(status.st_size));
    size_t got = sizeof magic;
    // A read may return less than was asked, hence the loop. A result of 0 means that the file has
    // become shorter than its reported size, which counts as a failure.
    while (ok && got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      ok = n > 0;
      if (ok)
        got += size_t(n);
    }
  }
  close(fd);
  return ok;
}

HRESULT LoadFile(const wchar_t *path, ITypeLib **out)
{
  std::vector<uint8_t> bytes;
  bool exists = false;
  if (!ReadLibraryFile(aur::platform::Utf16ToUtf8(path), bytes, exists)) {
    if (!exists)
      return TYPE_E_CANTLOADLIBRARY;
    // A module carrying the library as its resource TYPELIB 1.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
      return TYPE_E_CANTLOADLIBRARY;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto *data = static_cast<const uint8_t *>(loaded ? LockResource(loaded) : nullptr);
    // The resource lies inside the module, so its bytes are copied before FreeLibrary takes the
    // mapping away.
    if (data)
      bytes.assign(data, data + SizeofResource(module, found));
    FreeLibrary(module);
    if (!data)
      return TYPE_E_CANTLOADLIBRARY;
  }
  // Both routes end here. `bytes` may go away afterwards, because the loader copies what it keeps.
  return LoadTypeLibFromMemory(bytes.data(), bytes.size(), out);
}

// Registry.

class CKey
{
public:
  CKey() = default;
  ~CKey()
  {
    if (m_key)
      RegCloseKey(m_key);
  }
  CKey(const CKey &) = delete;
  CKey &operator=(const CKey &) = delete;
  // For passing to a function that opens a key. Use it once for each object: a second handle would
  // overwrite the first without closing it.
  HKEY *Out() { return &m_key; }
  HKEY Get() const { return m_key; }

private:
  HKEY m_key = nullptr;
};

// Creates the key if needed, with any missing parents, and writes the text. A null `name` means
// the key's default value.
LSTATUS SetText(HKEY root, const std::wstring &path, const wchar_t *name, const std::wstring &value)
{
  CKey key;
  LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  return rc;
}

bool GetText(HKEY root, const std::wstring &path, const wchar_t *name, std::wstring &value)
{
  CKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return false;
  std::vector<wchar_t> buffer(4096, L'\0');
  // One character less than the buffer has, so the last one stays zero and ends the text even when
  // the stored value has no terminator. A longer value fails the query, and the result is false.
  DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  DWORD type = 0;
  // Other value types are refused. An expandable text is returned as stored, without replacing
  // variables.
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  // Assigned on success only, so a caller's text survives a failed lookup.
  value = buffer.data();
  return true;
}

std::vector<std::wstring> SubKeys(HKEY root, const std::wstring &path)
{
  std::vector<std::wstring> names;
  CKey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Has to be set again on every turn, because the call replaces the room it is given with the
    // length of the name it found.
    DWORD length = 256;
    if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

// The registry's version key: hexadecimal numbers, as the type-library keys have them.
std::wstring VersionText(WORD major, WORD minor)
{
  wchar_t text[16];
  // Version 10.1 gives "a.1".
  std::swprintf(text, 16, L"%x.%x", major, minor);
  return text;
}

bool ParseVersion(const std::wstring &text, WORD &major, WORD &minor)
{
  unsigned a = 0, b = 0;
  wchar_t end = 0;
  // As in ParseGuid, the extra field catches trailing text, so exactly two must be filled. The
  // ranges are checked before the numbers are cut to 16 bits.
  if (std::swscanf(text.c_str(), L"%x.%x%lc", &a, &b, &end) != 2 || a > 0xFFFF || b > 0xFFFF)
    return false;
  major = static_cast<WORD>(a);
  minor = static_cast<WORD>(b);
  return true;
}

// The name of the key that holds the path, below the version and the locale. Register writes it,
// and FindRegistered and Unregister look for it.
constexpr const wchar_t *kPlatformKey = L"linux64";
// The automation marshallers' class ids, as callers of the Interface keys expect them.
constexpr const wchar_t *kDispatchProxyStub = L"{00020420-0000-0000-C000-000000000046}";
constexpr const wchar_t *kAutomationProxyStub = L"{00020424-0000-0000-C000-000000000046}";

std::wstring FolderOf(const std::wstring &path)
{
  // "/usr/lib/a.tlb" gives "/usr/lib", "/a.tlb" gives "/", and a name without a slash gives empty
  // text.
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : slash == 0 ? L"/" : path.substr(0, slash);
}

HRESULT Register(HKEY hive, ITypeLib *lib, const wchar_t *path, const wchar_t *helpDir)
{
  if (!lib || !path || !*path)
    return E_INVALIDARG;
  TLIBATTR *attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr)))
    return E_INVALIDARG;
  BSTR name = nullptr, help = nullptr;
  lib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
  // Everything needed from `attr` is copied before it is handed back, since the pointer may not be
  // used after ReleaseTLibAttr.
  const std::wstring libid = GuidText(attr->guid);
  const std::wstring base =
      L"Software\\Classes\\TypeLib\\" + libid + L"\\" + VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  // The help text is preferred as the title, then the name; with neither, the title is empty.
  const std::wstring title = help ? help : name ? name : L"";
  const std::wstring version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  const WORD flags = attr->wLibFlags;
  const LCID lcid = attr->lcid;
  lib->ReleaseTLibAttr(attr);
  SysFreeString(name);
  SysFreeString(help);

  wchar_t lcidText[16], flagText[16];
  // The locale is written in hexadecimal because it is a key name that FindRegistered forms the
  // same way; 0x409 becomes "409". The flags are a value and are written in decimal.
  std::swprintf(lcidText, 16, L"%x", lcid);
  std::swprintf(flagText, 16, L"%u", flags);
  // Each step runs only if the one before it succeeded. Keys written before a failure stay in
  // place.
  LSTATUS rc = SetText(hive, base, nullptr, title);
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, base + L"\\" + lcidText + L"\\" + kPlatformKey, nullptr, path);
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, base + L"\\FLAGS", nullptr, flagText);
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, base + L"\\HELPDIR", nullptr, helpDir ? std::wstring(helpDir) : FolderOf(path));
  // Each automation interface names its library, so that a client holding only the interface
  // finds the type information.
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n && rc == ERROR_SUCCESS; ++i) {
    ITypeInfo *info = nullptr;
    // A type that cannot be fetched is passed over without failing the registration.
    if (FAILED(lib->GetTypeInfo(i, &info)))
      continue;
    TYPEATTR *type = nullptr;
    info->GetTypeAttr(&type);
    BSTR typeName = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
    // Dispatch interfaces qualify as they are, other interfaces only when marked for automation.
    // Records, enumerations and coclasses get no interface key.
    const bool automation =
        type && (type->typekind == TKIND_DISPATCH ||
                 (type->typekind == TKIND_INTERFACE && (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION)));
    if (automation) {
      const std::wstring key = L"Software\\Classes\\Interface\\" + GuidText(type->guid);
      // An interface with a vtable is marshalled from its type description, a dispatch-only one
      // through IDispatch, so the two get different class ids.
      const bool dual = (type->wTypeFlags & TYPEFLAG_FDUAL) || type->typekind == TKIND_INTERFACE;
      const wchar_t *proxy = dual ? kAutomationProxyStub : kDispatchProxyStub;
      rc = SetText(hive, key, nullptr, typeName ? typeName : L"");
      if (rc == ERROR_SUCCESS)
        rc = SetText(hive, key + L"\\ProxyStubClsid32", nullptr, proxy);
      if (rc == ERROR_SUCCESS)
        rc = SetText(hive, key + L"\\ProxyStubClsid", nullptr, proxy);
      // LoadTypeInfoOfInterface reads these two values back to get from an interface to its
      // library.
      if (rc == ERROR_SUCCESS)
        rc = SetText(hive, key + L"\\TypeLib", nullptr, libid);
      if (rc == ERROR_SUCCESS)
        rc = SetText(hive, key + L"\\TypeLib", L"Version", version);
    }
    SysFreeString(typeName);
    info->ReleaseTypeAttr(type);
    info->Release();
  }
  return rc == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT Unregister(HKEY hive, REFGUID libid, WORD major, WORD minor, LCID lcid)
{
  const std::wstring libKey = L"Software\\Classes\\TypeLib\\" + GuidText(libid);
  const std::wstring base = libKey + L"\\" + VersionText(major, minor);
  CKey probe;
  // A version that is not registered is an error, found before anything has been changed.
  if (RegOpenKeyExW(hive, base.c_str(), 0, KEY_READ, probe.Out()) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  wchar_t lcidText[16];
  std::swprintf(lcidText, 16, L"%x", lcid);
  // The path lies below the version key, so the interfaces have to be dealt with before that key
  // is deleted. If the file can no longer be loaded, their keys stay and the library's
  // registration is still removed.
  std::wstring path;
  // The interfaces go with the library that registered them.
  if (GetText(hive, base + L"\\" + lcidText + L"\\" + kPlatformKey, nullptr, path)) {
    ITypeLib *lib = nullptr;
    if (SUCCEEDED(LoadFile(path.c_str(), &lib))) {
      for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        ITypeInfo *info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info)))
          continue;
        TYPEATTR *type = nullptr;
        info->GetTypeAttr(&type);
        const std::wstring key = L"Software\\Classes\\Interface\\" + GuidText(type->guid);
        std::wstring owner;
        // The key is deleted only if it still names this library. Another library may have
        // registered the same interface since, and its entry has to remain.
        if (type->guid != GUID_NULL && GetText(hive, key + L"\\TypeLib", nullptr, owner)) {
          GUID registered{};
          if (ParseGuid(owner.c_str(), registered) && registered == libid)
            RegDeleteTreeW(hive, key.c_str());
        }
        info->ReleaseTypeAttr(type);
        info->Release();
      }
      lib->Release();
    }
  }
  if (RegDeleteTreeW(hive, base.c_str()) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  // The library's own key goes once no version is left beneath it; other versions keep it in
  // place.
  if (SubKeys(hive, libKey).empty())
    RegDeleteTreeW(hive, libKey.c_str());
  return S_OK;
}

// The registered path of the latest minor version at or above minor, through the merged view.
HRESULT FindRegistered(REFGUID libid, WORD major, WORD minor, LCID lcid, std::wstring &path)
{
  const std::wstring libKey = L"TypeLib\\" + GuidText(libid);
  bool found = false;
  WORD best = 0;
  // The major version must match exactly. With 1.0, 1.2 and 1.a registered, a request for 1.1
  // gives 1.a, because the numbers are compared and not the texts. Subkeys that are not versions
  // are skipped.
  for (const std::wstring &name : SubKeys(HKEY_CLASSES_ROOT, libKey)) {
    WORD a = 0, b = 0;
    if (ParseVersion(name, a, b) && a == major && b >= minor && (!found || b > best)) {
      found = true;
      best = b;
    }
  }
  if (!found)
    return TYPE_E_LIBNOTREGISTERED;
  const std::wstring base = libKey + L"\\" + VersionText(major, best) + L"\\";
  // The locale asked for, its language, then the neutral one.
  wchar_t text[16];
  // For 0x409 the keys tried are "409", "9" and "0". The low ten bits of a locale are its primary
  // language.
  for (LCID at : {lcid, LCID(lcid & 0x3FF), LCID(0)}) {
    std::swprintf(text, 16, L"%x", at);
    if (GetText(HKEY_CLASSES_ROOT, base + text + L"\\" + kPlatformKey, nullptr, path))
      return S_OK;
  }
  return TYPE_E_LIBNOTREGISTERED;
}

} // namespace

// Gives the caller the first reference on the library, or null with the error. The data need not
// outlive the call.
HRESULT LoadTypeLibFromMemory(const uint8_t *data, size_t size, ITypeLib **library)
{
  if (!library || (!data && size))
    return E_INVALIDARG;
  CTypeLib *lib = nullptr;
  const HRESULT hr = CLoader(data, size).Load(lib);
  *library = lib;
  return hr;
}

HRESULT LoadRegisteredTypeInfo(const GUID &libid, WORD major, WORD minor, REFIID iid, ITypeInfo **info)
{
  if (!info)
    return E_POINTER;
  *info = nullptr;
  ITypeLib *lib = nullptr;
  HRESULT hr = LoadRegTypeLib(libid, major, minor, LOCALE_NEUTRAL, &lib);
  if (SUCCEEDED(hr)) {
    hr = lib->GetTypeInfoOfGuid(iid, info);
    // The type info holds its own reference on the library, so it stays usable after this one is
    // released.
    lib->Release();
  }
  return hr;
}

// Goes from the interface's registry key to the library's id and version, then to the description
// in that library. Any part that is missing or does not parse counts as not registered.
HRESULT LoadTypeInfoOfInterface(REFIID iid, ITypeInfo **info)
{
  if (!info)
    return E_POINTER;
  *info = nullptr;
  std::wstring libText, versionText;
  const std::wstring key = L"Interface\\" + GuidText(iid) + L"\\TypeLib";
  GUID libid{};
  WORD major = 0, minor = 0;
  if (!GetText(HKEY_CLASSES_ROOT, key, nullptr, libText) || !ParseGuid(libText.c_str(), libid) ||
      !GetText(HKEY_CLASSES_ROOT, key, L"Version", versionText) || !ParseVersion(versionText, major, minor))
    return TYPE_E_LIBNOTREGISTERED;
  return LoadRegisteredTypeInfo(libid, major, minor, iid, info);
}

} // namespace aur::com

using namespace aur::com;

extern "C" HRESULT WINAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib **pptlib)
{
  if (!pptlib)
    return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile || !*szFile)
    return E_INVALIDARG;
  const HRESULT hr = LoadFile(szFile, pptlib);
  // REGKIND_REGISTER alone leads to registration. REGKIND_DEFAULT, which LoadTypeLib passes, just
  // loads.
  if (FAILED(hr) || regkind != REGKIND_REGISTER)
    return hr;
  // If registration fails, the loaded library is released and the output cleared, so the caller
  // never gets an object together with an error.
  if (const HRESULT registered = RegisterTypeLib(*pptlib, szFile, nullptr); FAILED(registered)) {
    (*pptlib)->Release();
    *pptlib = nullptr;
    return registered;
  }
  return S_OK;
}

extern "C" HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib **pptlib)
{
  return LoadTypeLibEx(szFile, REGKIND_DEFAULT, pptlib);
}

extern "C" HRESULT WINAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                                                BSTR *lpbstrPathName)
{
  if (!lpbstrPathName)
    return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  std::wstring path;
  if (const HRESULT hr = FindRegistered(guid, wMaj, wMin, lcid, path); FAILED(hr))
    return hr;
  *lpbstrPathName = Copy(path);
  // The caller owns the text and frees it with SysFreeString.
  return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
}

extern "C" HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                         ITypeLib **pptlib)
{
  if (!pptlib)
    return E_INVALIDARG;
  *pptlib = nullptr;
  std::wstring path;
  if (const HRESULT hr = FindRegistered(rguid, wVerMajor, wVerMinor, lcid, path); FAILED(hr))
    return hr;
  ITypeLib *lib = nullptr;
  if (const HRESULT hr = LoadFile(path.c_str(), &lib); FAILED(hr))
    return hr;
  // The file must hold the library the registration names.
  TLIBATTR *attr = nullptr;
  lib->GetLibAttr(&attr);
  // The file may have been replaced since it was registered. A higher minor version is accepted,
  // as it is in the lookup; another library or major version is not.
  const bool same = attr->guid == rguid && attr->wMajorVerNum == wVerMajor && attr->wMinorVerNum >= wVerMinor;
  lib->ReleaseTLibAttr(attr);
  if (!same) {
    lib->Release();
    return TYPE_E_LIBNOTREGISTERED;
  }
  *pptlib = lib;
  return S_OK;
}

// Writes for the whole machine, the variant below for the current user. Lookups go through
// HKEY_CLASSES_ROOT, which merges the two.
extern "C" HRESULT WINAPI RegisterTypeLib(ITypeLib *ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir)
{
  return Register(HKEY_LOCAL_MACHINE, ptlib, szFullPath, szHelpDir);
}

extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib *ptlib, OLECHAR *szFullPath, OLECHAR *szHelpDir)
{
  return Register(HKEY_CURRENT_USER, ptlib, szFullPath, szHelpDir);
}

// Takes away the machine-wide registration only; one made for the current user needs the variant
// below. The system kind is ignored, because kPlatformKey is the one platform used.
extern "C" HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND)
{
  return Unregister(HKEY_LOCAL_MACHINE, libID, wVerMajor, wVerMinor, lcid);
}

extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum,
                                                   LCID lcid, SYSKIND)
{
  return Unregister(HKEY_CURRENT_USER, libID, wMajorVerNum, wMinorVerNum, lcid);
}
