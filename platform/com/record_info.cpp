// Record descriptions for VT_RECORD values, read once from a record's type info. The records of
// this system's libraries hold scalars and fixed arrays of scalars only, so creating, clearing
// and copying their data is plain memory work.
#include "same_name.h"
#include "unknown_impl.h"
#include "value_size.h"

#include <cstdlib>
#include <cstring>
#include <oleauto.h>
#include <string>
#include <vector>
#include <winerror.h>

namespace {

// ReadFields fills one Field per record variable and, before keeping it, compares its end with the
// record size; GetField and PutField do no range check of their own. An array of four 4-byte
// elements at offset 8 has count 4 and itemSize 4 and ends at byte 24.
struct Field
{
  std::wstring name;
  ULONG offset;
  VARTYPE vt;     // of the field or, for a fixed array, of its elements
  ULONG count;    // elements of a fixed array; 0 for a scalar
  ULONG itemSize; // of one element
};

// The description is fixed at construction and holds no record data: the methods work on memory
// the caller passes in. GetField and PutField find a field by name and then copy raw bytes at its
// offset.
class CRecordInfo final : public aur::com::CUnknownImpl<CRecordInfo, IRecordInfo>
{
public:
  CRecordInfo(ITypeInfo *info, const GUID &guid, ULONG size, std::wstring name, std::vector<Field> fields)
      : m_info(info), m_guid(guid), m_size(size), m_name(std::move(name)), m_fields(std::move(fields))
  {
    // GetRecordInfoFromGuids releases its own reference as soon as this object exists, so the
    // object must hold one for its lifetime; the destructor gives it back.
    m_info->AddRef();
  }
  ~CRecordInfo() { m_info->Release(); }

  STDMETHOD(RecordInit)(PVOID pvNew) override
  {
    if (!pvNew)
      return E_INVALIDARG;
    std::memset(pvNew, 0, m_size);
    return S_OK;
  }
  // Zeroing is enough because no admitted field owns anything. A field type with owned data, such
  // as a BSTR, would have to be freed here first.
  STDMETHOD(RecordClear)(PVOID pvExisting) override { return RecordInit(pvExisting); }
  STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) override
  {
    if (!pvExisting || !pvNew)
      return E_INVALIDARG;
    // memmove allows the two records to overlap or be the same one. The old contents of pvNew are
    // overwritten without being cleared.
    std::memmove(pvNew, pvExisting, m_size);
    return S_OK;
  }
  STDMETHOD(GetGuid)(GUID *pguid) override
  {
    if (!pguid)
      return E_INVALIDARG;
    *pguid = m_guid;
    return S_OK;
  }
  STDMETHOD(GetName)(BSTR *pbstrName) override
  {
    if (!pbstrName)
      return E_INVALIDARG;
    *pbstrName = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    // An empty name still yields a non-null BSTR, so null here can only mean that the allocation
    // failed.
    return *pbstrName ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHOD(GetSize)(ULONG *pcbSize) override
  {
    if (!pcbSize)
      return E_INVALIDARG;
    *pcbSize = m_size;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(ITypeInfo **ppTypeInfo) override
  {
    if (!ppTypeInfo)
      return E_INVALIDARG;
    // The caller receives a reference of its own and must release it.
    m_info->AddRef();
    *ppTypeInfo = m_info;
    return S_OK;
  }
  // A scalar field as its own type; a fixed array as a SAFEARRAY of its elements.
  STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) override
  {
    if (!pvData || !szFieldName || !pvarField)
      return E_INVALIDARG;
    const Field *field = Find(szFieldName);
    if (!field)
      return DISP_E_UNKNOWNNAME;
    const BYTE *at = static_cast<const BYTE *>(pvData) + field->offset;
    VARIANT value;
    VariantInit(&value);
    if (field->count) {
      // The SAFEARRAY starts at index 0 whatever lower bound the type info declares, since Field
      // does not keep that bound.
      SAFEARRAY *array = SafeArrayCreateVector(field->vt, 0, field->count);
      void *data = nullptr;
      if (!array || FAILED(SafeArrayAccessData(array, &data))) {
        // SafeArrayAccessData may have failed on an array that was created, so the array is
        // destroyed here if there is one.
        if (array)
          SafeArrayDestroy(array);
        return E_OUTOFMEMORY;
      }
      std::memcpy(data, at, field->count * field->itemSize);
      // The lock taken by SafeArrayAccessData must go before the array is handed out, as
      // SafeArrayDestroy refuses a locked array.
      SafeArrayUnaccessData(array);
      value.vt = VT_ARRAY | field->vt;
      value.parray = array;
    } else {
      value.vt = field->vt;
      // The value members of a VARIANT share one address, so copying itemSize bytes to llVal sets
      // the member that vt selects: four bytes for a VT_I4 field land in lVal.
      std::memcpy(&value.llVal, at, field->itemSize);
    }
    // The caller's VARIANT is cleared only once the new value is complete, so a failed call leaves
    // it as it was. It must be initialised on entry. The assignment below hands over ownership of
    // the array.
    VariantClear(pvarField);
    *pvarField = value;
    return S_OK;
  }
  STDMETHOD(GetFieldNoCopy)(PVOID, LPCOLESTR, VARIANT *, PVOID *) override { return E_NOTIMPL; }
  // A scalar field takes the value converted to its type; arrays are not written.
  STDMETHOD(PutField)(ULONG, PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) override
  {
    if (!pvData || !szFieldName || !pvarField)
      return E_INVALIDARG;
    const Field *field = Find(szFieldName);
    if (!field)
      return DISP_E_UNKNOWNNAME;
    if (field->count)
      return DISP_E_BADVARTYPE;
    VARIANT typed;
    VariantInit(&typed);
    // Converting into a temporary keeps the record unchanged when the conversion fails. The string
    // "12" put into a VT_I4 field becomes the number 12, and its four bytes are then stored.
    if (const HRESULT hr = VariantChangeType(&typed, pvarField, 0, field->vt); FAILED(hr))
      return hr;
    std::memcpy(static_cast<BYTE *>(pvData) + field->offset, &typed.llVal, field->itemSize);
    return S_OK;
  }
  // The record still gets a converted copy, and the caller keeps ownership of its VARIANT.
  STDMETHOD(PutFieldNoCopy)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT *pvarField) override
  {
    return PutField(wFlags, pvData, szFieldName, pvarField);
  }
  STDMETHOD(GetFieldNames)(ULONG *pcNames, BSTR *rgBstrNames) override
  {
    if (!pcNames)
      return E_INVALIDARG;
    // A null name array asks only for the number of fields. Otherwise *pcNames is the capacity on
    // entry and the number written on return: with five fields and room for three, three names are
    // returned with S_OK.
    if (!rgBstrNames) {
      *pcNames = static_cast<ULONG>(m_fields.size());
      return S_OK;
    }
    ULONG n = 0;
    for (; n < *pcNames && n < m_fields.size(); ++n) {
      rgBstrNames[n] = SysAllocString(m_fields[n].name.c_str());
      if (!rgBstrNames[n]) {
        // Walks back over the names already allocated, so the caller owns none of them after a
        // failure.
        while (n)
          SysFreeString(rgBstrNames[--n]);
        return E_OUTOFMEMORY;
      }
    }
    *pcNames = n;
    return S_OK;
  }
  STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo *pRecordInfo) override
  {
    // Two descriptions match when their GUIDs are equal; names, sizes and fields are not compared.
    // A null argument or a failing GetGuid gives FALSE.
    GUID other{};
    return pRecordInfo && SUCCEEDED(pRecordInfo->GetGuid(&other)) && other == m_guid;
  }
  // calloc gives the same zeroed state as RecordInit. A size of 0 is raised to 1 because calloc
  // may return null for an empty request, which RecordCreateCopy would report as out of memory.
  STDMETHOD_(PVOID, RecordCreate)() override { return std::calloc(1, m_size ? m_size : 1); }
  STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID *ppvDest) override
  {
    if (!pvSource || !ppvDest)
      return E_INVALIDARG;
    *ppvDest = RecordCreate();
    if (!*ppvDest)
      return E_OUTOFMEMORY;
    // Both pointers are known to be non-null here, so RecordCopy cannot fail and leave the new
    // record without an owner.
    return RecordCopy(pvSource, *ppvDest);
  }
  STDMETHOD(RecordDestroy)(PVOID pvRecord) override
  {
    // The pointer must come from RecordCreate or RecordCreateCopy, which allocate with calloc;
    // null is accepted.
    std::free(pvRecord);
    return S_OK;
  }

private:
  // Returns the first match in declaration order, or null. The pointer stays valid as long as this
  // object, because m_fields never changes.
  const Field *Find(LPCOLESTR name) const
  {
    for (const Field &field : m_fields)
      if (aur::com::SameName(field.name.c_str(), name))
        return &field;
    return nullptr;
  }

  ITypeInfo *const m_info;
  const GUID m_guid;
  const ULONG m_size;
  const std::wstring m_name;
  const std::vector<Field> m_fields;
};

// The fields of a record type info; TYPE_E_UNSUPFORMAT for a field this description cannot carry.
HRESULT ReadFields(ITypeInfo *info, const TYPEATTR &attr, std::vector<Field> &fields)
{
  for (WORD i = 0; i < attr.cVars; ++i) {
    VARDESC *var = nullptr;
    if (const HRESULT hr = info->GetVarDesc(i, &var); FAILED(hr))
      return hr;
    Field field{};
    // oInst is a union member that has meaning only for VAR_PERINSTANCE; the varkind test below
    // rejects other variables before the offset is used.
    field.offset = var->oInst;
    const TYPEDESC &type = var->elemdescVar.tdesc;
    if (type.vt == VT_CARRAY && type.lpadesc && type.lpadesc->cDims == 1) {
      field.vt = type.lpadesc->tdescElem.vt;
      field.count = type.lpadesc->rgbounds[0].cElements;
    } else {
      field.vt = type.vt;
    }
    field.itemSize = aur::com::PlainValueSize(field.vt);
    // A size of 0 marks a type that is not plain. In a 24-byte record, four 4-byte elements at
    // offset 8 end at 24 and pass, while five would end at 28 and be refused.
    const bool ok = var->varkind == VAR_PERINSTANCE && field.itemSize &&
                    field.offset + field.itemSize * (field.count ? field.count : 1) <= attr.cbSizeInstance;
    // The member id is copied out because var is not valid after ReleaseVarDesc. Releasing before
    // the check below serves both outcomes.
    const MEMBERID memid = var->memid;
    info->ReleaseVarDesc(var);
    if (!ok)
      return TYPE_E_UNSUPFORMAT;
    BSTR name = nullptr;
    UINT names = 0;
    if (FAILED(info->GetNames(memid, &name, 1, &names)) || !names)
      return TYPE_E_UNSUPFORMAT;
    field.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    fields.push_back(std::move(field));
  }
  return S_OK;
}

} // namespace

extern "C" HRESULT WINAPI GetRecordInfoFromTypeInfo(ITypeInfo *pTypeInfo, IRecordInfo **ppRecInfo)
{
  if (!ppRecInfo)
    return E_INVALIDARG;
  *ppRecInfo = nullptr;
  if (!pTypeInfo)
    return E_INVALIDARG;
  TYPEATTR *attr = nullptr;
  if (const HRESULT hr = pTypeInfo->GetTypeAttr(&attr); FAILED(hr))
    return hr;
  // Copying the attributes lets them be released at once, so none of the later returns has to do
  // it. Only plain members of the copy are read afterwards.
  const TYPEATTR copy = *attr;
  pTypeInfo->ReleaseTypeAttr(attr);
  if (copy.typekind != TKIND_RECORD)
    return E_INVALIDARG;
  // IsMatchingType compares nothing but GUIDs, so records without one would all match each other.
  if (copy.guid == GUID_NULL)
    return TYPE_E_UNSUPFORMAT;
  std::vector<Field> fields;
  if (const HRESULT hr = ReadFields(pTypeInfo, copy, fields); FAILED(hr))
    return hr;
  BSTR name = nullptr;
  if (const HRESULT hr = pTypeInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
      FAILED(hr))
    return hr;
  // SysStringLen returns 0 for a null BSTR, so a missing name is kept as an empty one.
  std::wstring text(name ? name : L"", SysStringLen(name));
  SysFreeString(name);
  *ppRecInfo = new CRecordInfo(pTypeInfo, copy.guid, copy.cbSizeInstance, std::move(text), std::move(fields));
  return S_OK;
}

extern "C" HRESULT WINAPI GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor,
                                                 LCID lcid, REFGUID rGuidTypeInfo, IRecordInfo **ppRecInfo)
{
  if (!ppRecInfo)
    return E_INVALIDARG;
  *ppRecInfo = nullptr;
  ITypeLib *lib = nullptr;
  HRESULT hr =
      LoadRegTypeLib(rGuidTypeLib, static_cast<WORD>(uVerMajor), static_cast<WORD>(uVerMinor), lcid, &lib);
  if (FAILED(hr))
    return hr;
  ITypeInfo *info = nullptr;
  hr = lib->GetTypeInfoOfGuid(rGuidTypeInfo, &info);
  // The library is released before the result is checked, so the failure return below does not
  // leak it.
  lib->Release();
  if (FAILED(hr))
    return hr;
  hr = GetRecordInfoFromTypeInfo(info, ppRecInfo);
  // On success the record info holds its own reference to the type info, so this one is released
  // either way.
  info->Release();
  return hr;
}
