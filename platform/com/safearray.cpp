// One-dimensional SAFEARRAYs, as VARIANT values and in the wire form.
#include "channel.h"
#include "value_size.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <oleauto.h>
#include <winerror.h>

namespace {

// The size of an element and the feature flag of what it owns; 0 for a type not supported.
ULONG ElementSize(VARTYPE vt, USHORT &features)
{
  // The flag is set for every type because each array records its VARTYPE. Plain types get no
  // other flag, and ClearElement and CopyElement then treat them as raw bytes.
  features = FADF_HAVEVARTYPE;
  if (const ULONG size = aur::com::PlainValueSize(vt))
    return size;
  switch (vt) {
  case VT_BSTR:
    features |= FADF_BSTR;
    return sizeof(BSTR);
  case VT_UNKNOWN:
    features |= FADF_UNKNOWN;
    return sizeof(IUnknown *);
  case VT_DISPATCH:
    features |= FADF_DISPATCH;
    return sizeof(IDispatch *);
  case VT_VARIANT:
    features |= FADF_VARIANT;
    return sizeof(VARIANT);
  default:
    return 0;
  }
}

// Releases what the element owns, chosen by the array's feature flags, and leaves the slot zeroed.
void ClearElement(SAFEARRAY *psa, void *at)
{
  if (psa->fFeatures & FADF_BSTR) {
    SysFreeString(*static_cast<BSTR *>(at));
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // IDispatch derives from IUnknown, so one branch can release both kinds of pointer.
    if (auto *itf = *static_cast<IUnknown **>(at))
      itf->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    VariantClear(static_cast<VARIANT *>(at));
  }
  // Zero bytes are a valid empty element of each supported type: a null BSTR, a null interface or
  // a VT_EMPTY VARIANT. Clearing the same slot twice is therefore harmless.
  std::memset(at, 0, psa->cbElements);
}

// A copy of one element into zeroed storage.
HRESULT CopyElement(SAFEARRAY *psa, void *to, const void *from)
{
  if (psa->fFeatures & FADF_BSTR) {
    BSTR text = *static_cast<const BSTR *>(from);
    // Copying by length keeps embedded null characters, and a null BSTR stays null.
    BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    if (text && !copy)
      return E_OUTOFMEMORY;
    *static_cast<BSTR *>(to) = copy;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown *itf = *static_cast<IUnknown *const *>(from);
    if (itf)
      itf->AddRef();
    *static_cast<IUnknown **>(to) = itf;
  } else if (psa->fFeatures & FADF_VARIANT) {
    // VariantCopy clears its destination first, so the destination must already be a valid
    // VARIANT.
    VariantInit(static_cast<VARIANT *>(to));
    return VariantCopy(static_cast<VARIANT *>(to), static_cast<const VARIANT *>(from));
  } else {
    std::memcpy(to, from, psa->cbElements);
  }
  return S_OK;
}

// Finds the address of the element at indices[0], or returns null with the reason in hr. With
// lower bound 5 and three elements, indices 5 to 7 are valid; index 7 gives offset 2, which is
// byte 8 for 4-byte elements.
void *ElementAt(SAFEARRAY *psa, LONG *indices, HRESULT &hr)
{
  hr = S_OK;
  if (!psa || !indices) {
    hr = E_INVALIDARG;
    return nullptr;
  }
  // The subtraction is done in 64 bits because a large index less a negative lower bound can
  // exceed a LONG.
  const long long offset = static_cast<long long>(indices[0]) - psa->rgsabound[0].lLbound;
  if (offset < 0 || offset >= static_cast<long long>(psa->rgsabound[0].cElements)) {
    hr = DISP_E_BADINDEX;
    return nullptr;
  }
  return static_cast<char *>(psa->pvData) + offset * psa->cbElements;
}

} // namespace

extern "C" {

SAFEARRAY *WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
  USHORT features = 0;
  const ULONG size = ElementSize(vt, features);
  // The data is limited to 1 << 28 bytes. Dividing the limit avoids an overflow in count times
  // size, and the test for size 0 must come first. For 8-byte elements the most is 33554432.
  if (!size || cElements > (1u << 28) / size)
    return nullptr;
  auto *psa = static_cast<SAFEARRAY *>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!psa)
    return nullptr;
  // Zeroed storage makes each element a valid empty one, so an array can be destroyed before it is
  // filled. An empty array still gets room for one element, which keeps pvData non-null.
  psa->pvData = std::calloc(cElements ? cElements : 1, size);
  if (!psa->pvData) {
    std::free(psa);
    return nullptr;
  }
  psa->cDims = 1;
  psa->fFeatures = features;
  psa->cbElements = size;
  psa->rgsabound[0] = {cElements, lLbound};
  psa->vt = vt;
  return psa;
}

SAFEARRAY *WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound)
{
  if (cDims != 1 || !rgsabound)
    return nullptr;
  return SafeArrayCreateVector(vt, rgsabound[0].lLbound, rgsabound[0].cElements);
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY *psa)
{
  if (!psa)
    return S_OK;
  // A locked array is left whole, since someone may still hold the pointer from
  // SafeArrayAccessData.
  if (psa->cLocks)
    return DISP_E_ARRAYISLOCKED;
  char *at = static_cast<char *>(psa->pvData);
  // Elements are cleared before their storage is freed, because the strings and interfaces they
  // own are reachable only through it.
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
    ClearElement(psa, at + static_cast<size_t>(i) * psa->cbElements);
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY *psa)
{
  return psa ? psa->cDims : 0;
}

UINT WINAPI SafeArrayGetElemsize(SAFEARRAY *psa)
{
  return psa ? psa->cbElements : 0;
}

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound)
{
  if (!psa || !plLbound)
    return E_INVALIDARG;
  // Dimensions are numbered from 1, and these arrays have just one.
  if (nDim != 1)
    return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

// The upper bound is inclusive: lower bound 5 with three elements gives 7. An empty array gives
// one less than its lower bound, so -1 when that is 0.
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound)
{
  if (!psa || !plUbound)
    return E_INVALIDARG;
  if (nDim != 1)
    return DISP_E_BADINDEX;
  *plUbound =
      static_cast<LONG>(psa->rgsabound[0].lLbound + static_cast<long long>(psa->rgsabound[0].cElements) - 1);
  return S_OK;
}

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt)
{
  if (!psa || !pvt)
    return E_INVALIDARG;
  *pvt = psa->vt;
  return S_OK;
}

HRESULT WINAPI SafeArrayLock(SAFEARRAY *psa)
{
  if (!psa)
    return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnlock(SAFEARRAY *psa)
{
  if (!psa)
    return E_INVALIDARG;
  // Without this check an unmatched unlock would wrap the counter, and SafeArrayDestroy would then
  // see the array as locked.
  if (!psa->cLocks)
    return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Each successful call takes a lock and needs a matching SafeArrayUnaccessData, or the array
// cannot be destroyed.
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY *psa, void **ppvData)
{
  if (!psa || !ppvData)
    return E_INVALIDARG;
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY *psa)
{
  return SafeArrayUnlock(psa);
}

HRESULT WINAPI SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
  HRESULT hr = S_OK;
  void *at = ElementAt(psa, rgIndices, hr);
  if (!at)
    return hr;
  if (!pv)
    return E_INVALIDARG;
  // A BSTR and an interface are passed as themselves, everything else by address.
  const void *from = pv;
  BSTR text = nullptr;
  IUnknown *itf = nullptr;
  if (psa->fFeatures & FADF_BSTR) {
    text = static_cast<BSTR>(pv);
    from = &text;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    itf = static_cast<IUnknown *>(pv);
    from = &itf;
  }
  // The new value is copied before the old one is cleared. This keeps the element intact if the
  // copy fails, and makes it possible to put an element's own BSTR back into its slot.
  auto *fresh = static_cast<char *>(std::calloc(1, psa->cbElements));
  if (!fresh)
    return E_OUTOFMEMORY;
  hr = CopyElement(psa, fresh, from);
  if (SUCCEEDED(hr)) {
    ClearElement(psa, at);
    // Ownership moves with the bytes, so fresh is then freed as bare memory and not cleared as an
    // element.
    std::memcpy(at, fresh, psa->cbElements);
  }
  std::free(fresh);
  return hr;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv)
{
  HRESULT hr = S_OK;
  void *at = ElementAt(psa, rgIndices, hr);
  if (!at)
    return hr;
  if (!pv)
    return E_INVALIDARG;
  // Whatever pv held is overwritten without being released, so the buffer must own nothing on
  // entry and have room for cbElements bytes. The caller owns the copy it receives.
  std::memset(pv, 0, psa->cbElements);
  return CopyElement(psa, pv, at);
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut)
{
  if (!ppsaOut)
    return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa)
    return S_OK;
  SAFEARRAY *copy = SafeArrayCreateVector(psa->vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
  if (!copy)
    return E_OUTOFMEMORY;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    const size_t offset = static_cast<size_t>(i) * psa->cbElements;
    if (const HRESULT hr = CopyElement(copy, static_cast<char *>(copy->pvData) + offset,
                                       static_cast<char *>(psa->pvData) + offset);
        FAILED(hr)) {
      // Elements not yet copied are still zero, so a partly filled copy can be destroyed in the
      // normal way. The output stays null until the whole copy has succeeded.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

} // extern "C"

namespace aur::com {

// The element type, the lower bound, the count, then each element (a VARIANT element in full).
void PutSafeArray(CWireWriter &out, const VARIANT &value)
{
  SAFEARRAY *psa = value.parray;
  const VARTYPE element = value.vt & ~VT_ARRAY;
  if (!psa) {
    // The leading byte tells a null array from an empty one: null is a single 0, while an empty
    // array is 1, its lower bound and a count of 0. GetSafeArray reads the same order.
    out.PutU8(0);
    return;
  }
  out.PutU8(1);
  out.PutLong(psa->rgsabound[0].lLbound);
  out.PutU32(psa->rgsabound[0].cElements);
  const char *at = static_cast<const char *>(psa->pvData);
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i, at += psa->cbElements) {
    switch (element) {
    case VT_VARIANT:
      out.PutVariant(*reinterpret_cast<const VARIANT *>(at));
      break;
    case VT_BSTR:
      out.PutBstr(*reinterpret_cast<const BSTR *>(at));
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // The interface id is not written here; GetSafeArray derives the same one from the element
      // type.
      out.PutInterface(*reinterpret_cast<IUnknown *const *>(at),
                       element == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
      break;
    default:
      out.PutBytes(at, psa->cbElements);
      break;
    }
  }
}

// value.vt must already hold VT_ARRAY and the element type, as only the contents are read here.
// The depth is passed on for VARIANT elements, which may themselves hold arrays.
bool GetSafeArray(CWireReader &in, VARIANT &value, int depth)
{
  const VARTYPE element = value.vt & ~VT_ARRAY;
  USHORT features = 0;
  // Removing VT_ARRAY alone leaves VT_BYREF in place, so it is refused separately. Both checks
  // come before any byte is read.
  if ((value.vt & VT_BYREF) || !ElementSize(element, features)) {
    in.Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  uint8_t present = 0;
  if (!in.GetU8(present))
    return false;
  // The pointer stays null until all elements are read, so a later failure does not leave value
  // pointing to a destroyed array.
  value.parray = nullptr;
  if (present == 0)
    return true;
  LONG lower = 0;
  uint32_t count = 0;
  if (present != 1 || !in.GetLong(lower) || !in.GetU32(count)) {
    in.Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  // Every element takes at least one byte: a count beyond what is left is malformed.
  if (count > in.Remaining()) {
    in.Fail(RPC_E_INVALID_DATAPACKET);
    return false;
  }
  // The check above also bounds this allocation: with 100 bytes left, at most 100 elements are
  // created. The element type is already known to be supported, so null means the size limit was
  // passed or memory ran out.
  SAFEARRAY *psa = SafeArrayCreateVector(element, lower, count);
  if (!psa) {
    in.Fail(E_OUTOFMEMORY);
    return false;
  }
  char *at = static_cast<char *>(psa->pvData);
  for (uint32_t i = 0; i < count; ++i, at += psa->cbElements) {
    bool ok = false;
    switch (element) {
    case VT_VARIANT:
      ok = in.GetVariantDepth(reinterpret_cast<VARIANT *>(at), depth);
      break;
    case VT_BSTR:
      ok = in.GetBstr(reinterpret_cast<BSTR *>(at));
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      ok = in.GetInterface(element == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                           reinterpret_cast<void **>(at));
      break;
    default:
      ok = in.GetBytes(at, psa->cbElements);
      break;
    }
    if (!ok) {
      // This releases the elements read so far; the rest are still zero and need no special care.
      SafeArrayDestroy(psa);
      return false;
    }
  }
  value.parray = psa;
  return true;
}

} // namespace aur::com
