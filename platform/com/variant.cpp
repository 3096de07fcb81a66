// VARIANT values: initialisation, release, deep copy and the conversions callers need.
#include "oleauto.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Gives VARIANT values their life cycle: an empty start, a release that depends on the type, a
// deep copy, and conversion to text or between integer types. Copy and conversion build their
// outcome in a local value, then clear the destination, and move the bytes in last, so a failure
// on the way leaves the destination unreplaced. Integers pass through a signed 64-bit value, are
// checked against the range of the target and go into its union member. VariantClear is the
// release step they share, so a destination has to be initialised before it is handed in.
bool IsInteger(VARTYPE vt)
{
  switch (vt) {
  case VT_I1:
  case VT_I2:
  case VT_I4:
  case VT_I8:
  case VT_INT:
  case VT_UI1:
  case VT_UI2:
  case VT_UI4:
  case VT_UI8:
  case VT_UINT:
    return true;
  default:
    return false;
  }
}

bool IsSigned(VARTYPE vt)
{
  return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_INT;
}

// The value as a wide integer; unsigned 64-bit values above the signed range wrap, which the
// range check of the target then refuses.
long long SignedValue(const VARIANT &v)
{
  switch (v.vt) {
  case VT_I1:
    return v.cVal;
  case VT_I2:
    return v.iVal;
  case VT_I4:
    return v.lVal;
  case VT_I8:
    return v.llVal;
  case VT_INT:
    return v.intVal;
  case VT_UI1:
    return v.bVal;
  case VT_UI2:
    return v.uiVal;
  case VT_UI4:
    return v.ulVal;
  case VT_UINT:
    return v.uintVal;
  default:
    return static_cast<long long>(v.ullVal);
  }
}

// raw matters for a VT_UI8 source, whose values from 2^63 up look negative in value; of the
// integer types VT_UI8 alone can hold those. Otherwise value is held against the limits of the
// target: 300 fits VT_I2 but not VT_UI1, and -1 fits no unsigned type.
bool Fits(long long value, bool fromUnsigned64, unsigned long long raw, VARTYPE vt)
{
  if (fromUnsigned64 && raw > static_cast<unsigned long long>(INT64_MAX))
    return vt == VT_UI8;
  switch (vt) {
  case VT_I1:
    return value >= INT8_MIN && value <= INT8_MAX;
  case VT_I2:
    return value >= INT16_MIN && value <= INT16_MAX;
  case VT_I4:
  case VT_INT:
    return value >= INT32_MIN && value <= INT32_MAX;
  case VT_I8:
    return true;
  case VT_UI1:
    return value >= 0 && value <= UINT8_MAX;
  case VT_UI2:
    return value >= 0 && value <= UINT16_MAX;
  case VT_UI4:
  case VT_UINT:
    return value >= 0 && value <= UINT32_MAX;
  default:
    return value >= 0;
  }
}

void StoreInteger(VARIANT &v, VARTYPE vt, long long value)
{
  v.vt = vt;
  // Zeroing all eight bytes first keeps old data out of the part that a narrower member leaves
  // unwritten.
  v.ullVal = 0;
  switch (vt) {
  case VT_I1:
    v.cVal = static_cast<CHAR>(value);
    break;
  case VT_I2:
    v.iVal = static_cast<SHORT>(value);
    break;
  case VT_I4:
    v.lVal = static_cast<LONG>(value);
    break;
  case VT_INT:
    v.intVal = static_cast<INT>(value);
    break;
  case VT_UI1:
    v.bVal = static_cast<BYTE>(value);
    break;
  case VT_UI2:
    v.uiVal = static_cast<USHORT>(value);
    break;
  case VT_UI4:
    v.ulVal = static_cast<ULONG>(value);
    break;
  case VT_UINT:
    v.uintVal = static_cast<UINT>(value);
    break;
  // VT_I8 and VT_UI8 fill the same eight bytes, so one store serves both.
  default:
    v.llVal = value;
    break;
  }
}

HRESULT Text(const VARIANT &v, std::wstring &text)
{
  if (IsInteger(v.vt)) {
    text = v.vt == VT_UI8 ? std::to_wstring(v.ullVal) : std::to_wstring(SignedValue(v));
    return S_OK;
  }
  switch (v.vt) {
  case VT_EMPTY:
    text.clear();
    return S_OK;
  case VT_BOOL:
    text = v.boolVal ? L"True" : L"False";
    return S_OK;
  case VT_R4:
  case VT_R8: {
    wchar_t buffer[64];
    // Up to 15 significant digits with no trailing zeros: 0.5 gives 0.5 and 1e20 gives 1E+20.
    std::swprintf(buffer, 64, L"%.15G", v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.dblVal);
    text = buffer;
    return S_OK;
  }
  default:
    return DISP_E_TYPEMISMATCH;
  }
}

} // namespace

extern "C" void WINAPI VariantInit(VARIANTARG *pvarg)
{
  if (!pvarg)
    return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->ullVal = 0;
}

extern "C" HRESULT WINAPI VariantClear(VARIANTARG *pvarg)
{
  if (!pvarg)
    return E_INVALIDARG;
  // A by-reference value points at storage that belongs to someone else, so it is refused rather
  // than released.
  if (pvarg->vt & VT_BYREF)
    return DISP_E_BADVARTYPE;
  if (pvarg->vt & VT_ARRAY) {
    // When the array cannot be destroyed the variant keeps it, and the caller gets the error.
    if (const HRESULT hr = SafeArrayDestroy(pvarg->parray); FAILED(hr))
      return hr;
    VariantInit(pvarg);
    return S_OK;
  }
  switch (pvarg->vt) {
  case VT_BSTR:
    SysFreeString(pvarg->bstrVal);
    break;
  case VT_DISPATCH:
  case VT_UNKNOWN:
    // Both interface types can be released through punkVal, since IDispatch derives from IUnknown
    // and the union members share their storage.
    if (pvarg->punkVal)
      pvarg->punkVal->Release();
    break;
  case VT_RECORD:
    if (pvarg->pRecInfo) {
      if (pvarg->pvRecord) {
        // The record goes before its description, because clearing and destroying it are calls on
        // pRecInfo.
        pvarg->pRecInfo->RecordClear(pvarg->pvRecord);
        pvarg->pRecInfo->RecordDestroy(pvarg->pvRecord);
      }
      pvarg->pRecInfo->Release();
    }
    break;
  default:
    break;
  }
  VariantInit(pvarg);
  return S_OK;
}

extern "C" HRESULT WINAPI VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc)
{
  if (!pvargDest || !pvargSrc)
    return E_INVALIDARG;
  if (pvargSrc->vt & VT_BYREF)
    return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc)
    return S_OK;
  // The byte copy still shares its pointers with the source. The branches below give it a string,
  // array, record or reference of its own; plain values need nothing more.
  VARIANT copy = *pvargSrc;
  if (copy.vt & VT_ARRAY) {
    if (const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray); FAILED(hr))
      return hr;
  } else if (copy.vt == VT_BSTR && copy.bstrVal) {
    copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
    if (!copy.bstrVal)
      return E_OUTOFMEMORY;
  } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
    copy.punkVal->AddRef();
  } else if (copy.vt == VT_RECORD) {
    if (!copy.pRecInfo)
      return E_INVALIDARG;
    copy.pvRecord = nullptr;
    if (pvargSrc->pvRecord) {
      if (const HRESULT hr = copy.pRecInfo->RecordCreateCopy(pvargSrc->pvRecord, &copy.pvRecord); FAILED(hr))
        return hr;
    }
    copy.pRecInfo->AddRef();
  }
  // Cleared after the copy is complete, since the source may live inside something the destination
  // owns.
  const HRESULT cleared = VariantClear(pvargDest);
  if (FAILED(cleared)) {
    VariantClear(&copy);
    return cleared;
  }
  *pvargDest = copy;
  return S_OK;
}

extern "C" HRESULT WINAPI VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT,
                                            VARTYPE vt)
{
  if (!pvargDest || !pvarSrc)
    return E_INVALIDARG;
  // With no change of type this is a plain deep copy, which also covers types that the conversions
  // below do not handle.
  if (pvarSrc->vt == vt)
    return VariantCopy(pvargDest, pvarSrc);
  VARIANT result;
  VariantInit(&result);
  if (vt == VT_BSTR) {
    std::wstring text;
    if (const HRESULT hr = Text(*pvarSrc, text); FAILED(hr))
      return hr;
    result.vt = VT_BSTR;
    result.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!result.bstrVal)
      return E_OUTOFMEMORY;
  } else if (IsInteger(vt) && IsInteger(pvarSrc->vt)) {
    const long long value = SignedValue(*pvarSrc);
    if (!Fits(value, pvarSrc->vt == VT_UI8, pvarSrc->ullVal, vt) ||
        (vt == VT_UI8 && IsSigned(pvarSrc->vt) && value < 0))
      return DISP_E_OVERFLOW;
    StoreInteger(result, vt, value);
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  // The source has been read in full by now, so source and destination may be the same variant.
  if (const HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}
