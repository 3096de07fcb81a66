// IDispatch answered from an interface's description: the arguments are converted to the
// member's parameter types, packed as a stub reads them and passed to the interface's stub, so
// late-bound calls take the same path as calls from other processes.
#include "channel.h"
#include "same_name.h"

#include <cstring>
#include <oleauto.h>
#include <vector>
#include <winerror.h>

namespace aur::com {
namespace {

// VT_EMPTY means the kind has no single VARIANT type; callers handle Variant, Interface, Record
// and Guid themselves. UInt and ULong keep distinct types although both are 32 bits wide, which
// matters where TakesByRef compares types exactly.
VARTYPE TypeOf(ParamKind kind)
{
  switch (kind) {
  case ParamKind::Long:
    return VT_I4;
  case ParamKind::ULong:
    return VT_UI4;
  case ParamKind::UInt:
    return VT_UINT;
  case ParamKind::Short:
    return VT_I2;
  case ParamKind::UShort:
    return VT_UI2;
  case ParamKind::Byte:
    return VT_UI1;
  case ParamKind::Bool:
    return VT_BOOL;
  case ParamKind::Bstr:
    return VT_BSTR;
  default:
    return VT_EMPTY;
  }
}

// One argument converted and packed; a missing optional one takes its default.
HRESULT PackArgument(const ParamDesc &param, const VARIANT *given, CWireWriter &out)
{
  // An argument counts as missing when the caller gave none or passed the VT_ERROR marker for a
  // skipped position.
  const bool missing = !given || (given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND);
  if (missing && !(param.flags & kParamOptional))
    return DISP_E_PARAMNOTOPTIONAL;
  if (given && given->vt == (VT_VARIANT | VT_BYREF) && given->pvarVal)
    given = given->pvarVal;
  switch (param.kind) {
  case ParamKind::Variant: {
    // A shallow copy borrowed from the caller, so it is not cleared here. A missing optional
    // argument goes out as VT_EMPTY, without using param.fallback.
    VARIANT value;
    VariantInit(&value);
    if (!missing)
      value = *given;
    out.PutVariant(value);
    return out.Error();
  }
  case ParamKind::Interface: {
    if (missing || given->vt == VT_EMPTY || given->vt == VT_NULL ||
        ((given->vt == VT_DISPATCH || given->vt == VT_UNKNOWN) && !given->punkVal)) {
      out.PutInterface(static_cast<IUnknown *>(nullptr), *param.iid);
      return S_OK;
    }
    if (given->vt != VT_DISPATCH && given->vt != VT_UNKNOWN)
      return DISP_E_TYPEMISMATCH;
    // The stub takes the pointer as param.iid, so the object must supply exactly that interface.
    // The reference from QueryInterface is given back after packing.
    IUnknown *itf = nullptr;
    if (FAILED(given->punkVal->QueryInterface(*param.iid, reinterpret_cast<void **>(&itf))))
      return DISP_E_TYPEMISMATCH;
    out.PutInterface(itf, *param.iid);
    itf->Release();
    return S_OK;
  }
  case ParamKind::Record:
  case ParamKind::Guid:
    return DISP_E_BADVARTYPE;
  default:
    break;
  }
  // Two steps lead to typed: value holds the converted argument or the default as a VT_I4, then
  // the second change gives either one the exact type. A default of 5 for a Short parameter starts
  // as VT_I4 5 and ends as VT_I2 5; a given VT_I4 of 70000 for the same parameter fails with an
  // overflow error, as VT_I2 ends at 32767.
  VARIANT value;
  VariantInit(&value);
  if (missing) {
    value.vt = VT_I4;
    value.lVal = param.fallback;
  } else if (const HRESULT hr = VariantChangeType(&value, given, 0, TypeOf(param.kind)); FAILED(hr)) {
    return hr;
  }
  VARIANT typed;
  VariantInit(&typed);
  const HRESULT hr = VariantChangeType(&typed, &value, 0, TypeOf(param.kind));
  VariantClear(&value);
  if (FAILED(hr))
    return hr;
  switch (param.kind) {
  case ParamKind::Long:
    out.PutLong(typed.lVal);
    break;
  case ParamKind::ULong:
    out.PutULong(typed.ulVal);
    break;
  case ParamKind::UInt:
    out.PutUInt(typed.uintVal);
    break;
  case ParamKind::Short:
    out.PutShort(typed.iVal);
    break;
  case ParamKind::UShort:
    out.PutUShort(typed.uiVal);
    break;
  case ParamKind::Byte:
    out.PutByte(typed.bVal);
    break;
  case ParamKind::Bool:
    out.PutBool(typed.boolVal);
    break;
  default:
    out.PutBstr(typed.bstrVal);
    break;
  }
  VariantClear(&typed);
  return S_OK;
}

// A record as the stub packed it (its bytes), as a VT_RECORD value described by the record
// type of the interface's library.
bool UnpackRecord(const ParamDesc &param, const InterfaceDesc &itf, CWireReader &in, VARIANT &value)
{
  std::vector<uint8_t> bytes(param.size);
  if (!in.GetBytes(bytes.data(), bytes.size()))
    return false;
  const LibraryDesc *library = FindLibraryOf(*itf.iid);
  IRecordInfo *record = nullptr;
  HRESULT hr = library && param.iid ? GetRecordInfoFromGuids(*library->libid, library->major, library->minor,
                                                             LOCALE_NEUTRAL, *param.iid, &record)
                                    : DISP_E_BADVARTYPE;
  // The described size must equal the packed one, since the copy below moves param.size bytes into
  // memory that the record type allocated.
  ULONG size = 0;
  if (SUCCEEDED(hr) && (FAILED(record->GetSize(&size)) || size != param.size))
    hr = DISP_E_BADVARTYPE;
  void *data = SUCCEEDED(hr) ? record->RecordCreate() : nullptr;
  if (!data) {
    if (record)
      record->Release();
    in.Fail(FAILED(hr) ? hr : E_OUTOFMEMORY);
    return false;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  // The value now owns both the record memory and the reference to its type; VariantClear gives up
  // both.
  value.vt = VT_RECORD;
  value.pvRecord = data;
  value.pRecInfo = record;
  return true;
}

// The retval as the stub packed it, into a VARIANT.
bool UnpackResult(const ParamDesc &param, const InterfaceDesc &itf, CWireReader &in, VARIANT *result)
{
  VARIANT value;
  VariantInit(&value);
  value.vt = TypeOf(param.kind);
  bool ok = false;
  switch (param.kind) {
  case ParamKind::Long:
    ok = in.GetLong(value.lVal);
    break;
  case ParamKind::ULong:
    ok = in.GetULong(value.ulVal);
    break;
  case ParamKind::UInt:
    ok = in.GetUInt(value.uintVal);
    break;
  case ParamKind::Short:
    ok = in.GetShort(value.iVal);
    break;
  case ParamKind::UShort:
    ok = in.GetUShort(value.uiVal);
    break;
  case ParamKind::Byte:
    ok = in.GetByte(value.bVal);
    break;
  case ParamKind::Bool:
    ok = in.GetBool(value.boolVal);
    break;
  case ParamKind::Bstr:
    ok = in.GetBstr(&value.bstrVal);
    break;
  case ParamKind::Variant:
    ok = in.GetVariant(&value);
    break;
  case ParamKind::Interface: {
    IUnknown *itf = nullptr;
    ok = in.GetInterface(*param.iid, reinterpret_cast<void **>(&itf));
    if (ok) {
      // A late-bound caller can go on calling the object only through IDispatch, so that is
      // preferred. It comes with its own reference, so the first one is released; otherwise that
      // reference moves into a VT_UNKNOWN value, as does a null pointer.
      IDispatch *dispatch = nullptr;
      if (itf && SUCCEEDED(itf->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) {
        value.vt = VT_DISPATCH;
        value.pdispVal = dispatch;
        itf->Release();
      } else {
        value.vt = VT_UNKNOWN;
        value.punkVal = itf;
      }
    }
    break;
  }
  case ParamKind::Record:
    ok = UnpackRecord(param, itf, in, value);
    break;
  default:
    in.Fail(DISP_E_BADVARTYPE);
    break;
  }
  if (!ok) {
    value.vt = VT_EMPTY;
    return false;
  }
  if (result)
    *result = value;
  else
    VariantClear(&value);
  return true;
}

// Reads one packed argument and drops it. PackArgument's order must be followed, and the sizes
// must match the writer's, or the next read starts in the wrong place.
void SkipPacked(const ParamDesc &param, CWireReader &in)
{
  switch (param.kind) {
  case ParamKind::Interface: {
    IUnknown *itf = nullptr;
    in.GetInterface(*param.iid, reinterpret_cast<void **>(&itf));
    if (itf)
      itf->Release();
    break;
  }
  case ParamKind::Variant: {
    CInVariant value;
    in.GetVariant(value.Out());
    break;
  }
  case ParamKind::Bstr: {
    CInBstr text;
    in.GetBstr(text.Out());
    break;
  }
  // Record and Guid never get this far because PackArgument refuses them. What is left takes 1
  // byte for Byte, 4 for Long, ULong and UInt, and 2 for Short, UShort and Bool.
  default: {
    uint8_t bytes[4];
    const size_t size =
        param.kind == ParamKind::Byte ? 1
        : (param.kind == ParamKind::Long || param.kind == ParamKind::ULong || param.kind == ParamKind::UInt)
            ? 4
            : 2;
    in.GetBytes(bytes, size);
  }
  }
}

} // namespace

HRESULT DispatchGetIDsOfNames(const InterfaceDesc &itf, LPOLESTR *names, UINT count, DISPID *ids)
{
  if (!names || !ids || count == 0)
    return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i)
    ids[i] = DISPID_UNKNOWN;
  const MemberDesc *found = nullptr;
  // The interface's own members come before its base's, so a name in both resolves to the nearer
  // one.
  for (const InterfaceDesc *at = &itf; at && !found; at = at->base)
    for (uint16_t i = 0; i < at->memberCount; ++i)
      if (names[0] && SameName(at->members[i].name, names[0])) {
        found = &at->members[i];
        break;
      }
  if (!found)
    return DISP_E_UNKNOWNNAME;
  ids[0] = found->dispid;
  HRESULT hr = S_OK;
  // Later names are parameters of the member, and their ids are zero-based positions: a match with
  // the second parameter gives 1. One unknown name makes the call fail but keeps the ids found for
  // the others.
  for (UINT n = 1; n < count; ++n) {
    for (uint8_t p = 0; p < found->paramCount; ++p)
      if (names[n] && found->params[p].name && SameName(found->params[p].name, names[n]))
        ids[n] = p;
    if (ids[n] == DISPID_UNKNOWN)
      hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// An out parameter's argument: the caller's storage, by reference, of the parameter's type.
bool TakesByRef(const ParamDesc &param, const VARIANT *arg)
{
  if (!arg || !(arg->vt & VT_BYREF) || !arg->byref)
    return false;
  const VARTYPE vt = arg->vt & ~VT_BYREF;
  switch (param.kind) {
  case ParamKind::Variant:
    return vt == VT_VARIANT;
  case ParamKind::Interface:
    return vt == VT_UNKNOWN || vt == VT_DISPATCH;
  case ParamKind::Record:
  case ParamKind::Guid:
    return false;
  // The type must match exactly, without conversion: StoreByRef writes straight into the storage,
  // so a VT_I2 variable cannot stand in for a Long.
  default:
    return vt == TypeOf(param.kind);
  }
}

// The value an in/out argument brings in, borrowed from the caller's storage.
VARIANT Dereferenced(const VARIANT &arg)
{
  // No reference is added and no text copied, so the result must not be cleared; it lasts as long
  // as the caller's variable keeps its content.
  VARIANT value;
  VariantInit(&value);
  if ((arg.vt & ~VT_BYREF) == VT_VARIANT)
    return *arg.pvarVal;
  value.vt = arg.vt & ~VT_BYREF;
  switch (value.vt) {
  case VT_I4:
    value.lVal = *arg.plVal;
    break;
  case VT_UI4:
    value.ulVal = *arg.pulVal;
    break;
  case VT_UINT:
    value.uintVal = *arg.puintVal;
    break;
  case VT_I2:
    value.iVal = *arg.piVal;
    break;
  case VT_UI2:
    value.uiVal = *arg.puiVal;
    break;
  case VT_UI1:
    value.bVal = *arg.pbVal;
    break;
  case VT_BOOL:
    value.boolVal = *arg.pboolVal;
    break;
  case VT_BSTR:
    value.bstrVal = *arg.pbstrVal;
    break;
  default:
    value.punkVal = *arg.ppunkVal;
    break;
  }
  return value;
}

// An out value (owned) moved into the caller's storage; what an in/out argument held before is
// released.
void StoreByRef(const ParamDesc &param, VARIANT &value, const VARIANT &arg)
{
  // Only an in/out variable is known to hold a valid old value. A pure out one may be
  // uninitialised, so it is overwritten without being released.
  const bool inout = (param.flags & kParamInOut) != 0;
  switch (arg.vt & ~VT_BYREF) {
  case VT_VARIANT:
    if (inout)
      VariantClear(arg.pvarVal);
    *arg.pvarVal = value;
    return;
  case VT_I4:
    *arg.plVal = value.lVal;
    break;
  case VT_UI4:
    *arg.pulVal = value.ulVal;
    break;
  case VT_UINT:
    *arg.puintVal = value.uintVal;
    break;
  case VT_I2:
    *arg.piVal = value.iVal;
    break;
  case VT_UI2:
    *arg.puiVal = value.uiVal;
    break;
  case VT_UI1:
    *arg.pbVal = value.bVal;
    break;
  case VT_BOOL:
    *arg.pboolVal = value.boolVal;
    break;
  case VT_BSTR:
    if (inout)
      SysFreeString(*arg.pbstrVal);
    *arg.pbstrVal = value.bstrVal;
    return;
  case VT_UNKNOWN:
  case VT_DISPATCH: {
    IUnknown *itf = value.punkVal;
    // UnpackResult gives VT_UNKNOWN to an object without IDispatch; a plain IUnknown must not land
    // in a VT_DISPATCH variable, so the query decides and a refusal stores null.
    if (itf && (arg.vt & ~VT_BYREF) == VT_DISPATCH && value.vt != VT_DISPATCH) {
      IDispatch *dispatch = nullptr;
      itf->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
      itf->Release();
      itf = dispatch;
    }
    if (inout && *arg.ppunkVal)
      (*arg.ppunkVal)->Release();
    *arg.ppunkVal = itf;
    return;
  }
  default:
    break;
  }
  VariantClear(&value);
}

} // namespace

// Works in stages: find the member, pair arguments with parameters, check the out storage, pack
// the in values, run the stub, then unpack. The caller's variables stay untouched until the stub
// has succeeded.
HRESULT DispatchInvoke(const InterfaceDesc &itf, void *object, DISPID dispid, WORD flags, DISPPARAMS *params,
                       VARIANT *result, UINT *argErr)
{
  if (!itf.stub)
    return DISP_E_MEMBERNOTFOUND;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // FindMember separates puts from everything else, so this lookup may return a method; the test
  // below refuses it when the caller asked only to read a property.
  const MemberDesc *member = FindMember(itf, dispid, put ? MemberKind::Put : MemberKind::Get);
  if (!member)
    return DISP_E_MEMBERNOTFOUND;
  if (!put && member->kind == MemberKind::Method && !(flags & DISPATCH_METHOD))
    return DISP_E_MEMBERNOTFOUND;
  const UINT given = params ? params->cArgs : 0;
  const UINT named = params ? params->cNamedArgs : 0;
  if (given && !params->rgvarg)
    return E_INVALIDARG;
  // A put's value comes named DISPID_PROPERTYPUT; other named arguments are not taken.
  if (named > 1 || (named == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
    return DISP_E_NONAMEDARGS;
  uint8_t visible = 0;
  for (uint8_t i = 0; i < member->paramCount; ++i)
    if (!(member->params[i].flags & kParamRetval))
      ++visible;
  // Too few arguments are not refused here: PackArgument decides for each missing one.
  if (given > visible)
    return DISP_E_BADPARAMCOUNT;
  // Each visible parameter's argument; arguments arrive last first, and a put's named value
  // stands for the last parameter.
  const UINT positional = given - named;
  std::vector<const VARIANT *> args(member->paramCount, nullptr);
  std::vector<UINT> argIndex(member->paramCount, 0);
  uint8_t position = 0;
  for (uint8_t i = 0; i < member->paramCount; ++i) {
    if (member->params[i].flags & kParamRetval)
      continue;
    // With three visible parameters and two positional arguments, position 0 takes rgvarg[1],
    // position 1 takes rgvarg[0] and position 2 stays null. For a put with one index and one named
    // value, position 0 takes rgvarg[1] and position 1, the last, takes rgvarg[0].
    if (put && named == 1 && position + 1 == visible) {
      args[i] = &params->rgvarg[0];
    } else if (position < positional) {
      argIndex[i] = given - 1 - position;
      args[i] = &params->rgvarg[argIndex[i]];
    }
    const ParamDesc &param = member->params[i];
    // Checked before the stub runs, because afterwards there would be nowhere to put its output.
    // argErr receives the index in rgvarg, which counts from the last argument.
    if ((param.flags & kParamOut) && !TakesByRef(param, args[i])) {
      if (argErr)
        *argErr = argIndex[i];
      if (!args[i])
        return DISP_E_PARAMNOTOPTIONAL;
      return param.kind == ParamKind::Record || param.kind == ParamKind::Guid ? DISP_E_BADVARTYPE
                                                                              : DISP_E_TYPEMISMATCH;
    }
    ++position;
  }
  CWireWriter in;
  for (uint8_t i = 0; i < member->paramCount; ++i) {
    const ParamDesc &param = member->params[i];
    // Retvals and pure out parameters bring nothing in. The clean-up loop below repeats this test
    // and must change along with it.
    if ((param.flags & kParamRetval) || ((param.flags & kParamOut) && !(param.flags & kParamInOut)))
      continue;
    const VARIANT *arg = args[i];
    VARIANT borrowed;
    if (param.flags & kParamInOut) {
      borrowed = Dereferenced(*arg);
      arg = &borrowed;
    }
    const HRESULT hr = PackArgument(param, arg, in);
    if (FAILED(hr)) {
      if (argErr)
        *argErr = argIndex[i];
      // The stub never runs: what was packed so far is read back, releasing what it holds.
      CWireReader drop(in.Data().data(), in.Data().size());
      for (uint8_t j = 0; j < i; ++j)
        if (!(member->params[j].flags & kParamRetval) &&
            (!(member->params[j].flags & kParamOut) || (member->params[j].flags & kParamInOut)))
          SkipPacked(member->params[j], drop);
      return hr;
    }
  }
  CWireReader packed(in.Data().data(), in.Data().size());
  CWireWriter outs;
  HRESULT hr = itf.stub(object, member->slot, packed, outs);
  if (FAILED(hr))
    return hr;
  // The stub packed the out parameters in order: each goes to its caller's storage.
  CWireReader reply(outs.Data().data(), outs.Data().size());
  for (uint8_t i = 0; i < member->paramCount; ++i) {
    const ParamDesc &param = member->params[i];
    if (!(param.flags & kParamOut))
      continue;
    if (param.flags & kParamRetval) {
      if (!UnpackResult(param, itf, reply, result))
        return reply.Error();
      continue;
    }
    VARIANT value;
    VariantInit(&value);
    if (!UnpackResult(param, itf, reply, &value))
      return reply.Error();
    StoreByRef(param, value, *args[i]);
  }
  // Bytes left over mean that the stub and the description disagree, which fails the call.
  if (!reply.Finish())
    return reply.Error();
  // The stub's own code is kept, so a success other than S_OK reaches the caller.
  return hr;
}

} // namespace aur::com
