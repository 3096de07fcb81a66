// Stubs and proxies of the interfaces the type-library tool cannot describe: IDispatch (whose
// Invoke carries argument arrays) and IEnumVARIANT (whose Next fills one).
#include "channel.h"

#include <ocidl.h>
#include <oleauto.h>
#include <winerror.h>

namespace aur::com {
namespace {

// More arguments, names or items than any caller of this system passes at once; a frame that
// claims more is malformed.
constexpr uint32_t kMostArguments = 64;
constexpr uint32_t kMostItems = 1024;

// Slots count from the start of the interface's method table, where 0 to 2 are IUnknown's.
// IDispatch and the enumerators both begin at 3, so the same numbers appear twice.
enum : unsigned
{
  kSlotGetTypeInfoCount = 3,
  kSlotGetTypeInfo = 4,
  kSlotGetIDsOfNames = 5,
  kSlotInvoke = 6,
  kSlotNext = 3,
  kSlotSkip = 4,
  kSlotReset = 5,
  kSlotClone = 6,
};

void ClearAll(std::vector<VARIANT> &values)
{
  for (VARIANT &value : values)
    VariantClear(&value);
}

} // namespace

// The arguments are read in the order the proxy wrote them, and Finish must succeed before the
// object is called, so a damaged frame does not reach it. The HRESULT goes back as the return
// value; the results go into out on success alone.
HRESULT DispatchStub(void *object, unsigned slot, CWireReader &in, CWireWriter &out)
{
  auto *itf = static_cast<IDispatch *>(object);
  switch (slot) {
  case kSlotGetTypeInfoCount: {
    if (!in.Finish())
      return in.Error();
    UINT count = 0;
    const HRESULT hr = itf->GetTypeInfoCount(&count);
    if (SUCCEEDED(hr))
      out.PutUInt(count);
    return hr;
  }
  case kSlotGetTypeInfo:
    // Type information stays in the process that has the library.
    return in.Finish() ? E_NOTIMPL : in.Error();
  case kSlotGetIDsOfNames: {
    IID riid{};
    uint32_t count = 0;
    in.GetGuid(riid);
    in.GetU32(count);
    // Checked before the vectors are sized, so the count in the frame cannot ask for more than 64
    // entries.
    if (count > kMostArguments || count == 0) {
      in.Fail(RPC_E_INVALID_DATAPACKET);
      return in.Error();
    }
    std::vector<CInBstr> names(count);
    std::vector<LPOLESTR> pointers(count);
    for (uint32_t i = 0; i < count; ++i) {
      in.GetBstr(names[i].Out());
      pointers[i] = names[i].Get();
    }
    uint32_t lcid = 0;
    in.GetU32(lcid);
    if (!in.Finish())
      return in.Error();
    for (LPOLESTR name : pointers)
      if (!name)
        return E_INVALIDARG;
    std::vector<DISPID> ids(count, DISPID_UNKNOWN);
    const HRESULT hr = itf->GetIDsOfNames(riid, pointers.data(), count, lcid, ids.data());
    // On failure no ids are sent; the proxy has already set the caller's to DISPID_UNKNOWN.
    if (SUCCEEDED(hr))
      for (DISPID id : ids)
        out.PutLong(id);
    return hr;
  }
  case kSlotInvoke: {
    int32_t dispid = 0;
    IID riid{};
    uint32_t lcid = 0;
    uint16_t flags = 0;
    uint32_t count = 0;
    in.GetU32(reinterpret_cast<uint32_t &>(dispid));
    in.GetGuid(riid);
    in.GetU32(lcid);
    in.GetU16(flags);
    in.GetU32(count);
    if (count > kMostArguments) {
      in.Fail(RPC_E_INVALID_DATAPACKET);
      return in.Error();
    }
    std::vector<VARIANT> args;
    args.reserve(count);
    // args holds just the values read so far, so ClearAll frees exactly those when the frame
    // breaks off in the middle.
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
      VARIANT value;
      if (in.GetVariant(&value))
        args.push_back(value);
    }
    uint32_t named = 0;
    in.GetU32(named);
    if (named > count)
      in.Fail(RPC_E_INVALID_DATAPACKET);
    // With 2 arguments and a claim of 3 named ones the reader has failed, and no names are
    // allocated: an unchecked number is not used as a size.
    std::vector<DISPID> names(in.Failed() ? 0 : named);
    for (DISPID &name : names)
      in.GetLong(name);
    uint8_t wantResult = 0;
    in.GetU8(wantResult);
    if (!in.Finish()) {
      ClearAll(args);
      return in.Error();
    }
    DISPPARAMS params{args.data(), names.data(), count, named};
    VARIANT result;
    VariantInit(&result);
    UINT argErr = 0;
    const HRESULT hr =
        itf->Invoke(dispid, riid, lcid, flags, &params, wantResult ? &result : nullptr, nullptr, &argErr);
    ClearAll(args);
    if (SUCCEEDED(hr) && wantResult)
      out.PutVariant(result);
    // Cleared on failure too, as the object may have filled it before failing. VariantInit above
    // makes this valid for an untouched result.
    VariantClear(&result);
    return hr;
  }
  default:
    return RPC_E_INVALIDMETHOD;
  }
}

HRESULT CInterfaceProxy::ProxyGetTypeInfoCount(UINT *pctinfo)
{
  if (!pctinfo)
    return E_POINTER;
  *pctinfo = 0;
  CProxyCall call(*this, kSlotGetTypeInfoCount);
  HRESULT hr = call.Invoke();
  // A reply counts as good only when it holds the number and nothing after it.
  if (SUCCEEDED(hr) && (!call.Out().GetUInt(*pctinfo) || !call.Out().Finish())) {
    *pctinfo = 0;
    hr = call.Out().Error();
  }
  return hr;
}

// Answered in this process from the library registered for the interface: type infos do not
// cross, and the caller's Invoke through one comes back through this proxy.
HRESULT CInterfaceProxy::ProxyGetTypeInfo(UINT iTInfo, LCID, ITypeInfo **ppTInfo)
{
  if (!ppTInfo)
    return E_POINTER;
  *ppTInfo = nullptr;
  // The one index answered is 0, the interface's own type info.
  if (iTInfo != 0)
    return DISP_E_BADINDEX;
  return LoadTypeInfoOfInterface(m_iid, ppTInfo);
}

HRESULT CInterfaceProxy::ProxyGetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                            DISPID *rgDispId)
{
  if (!rgszNames || !rgDispId || cNames == 0)
    return E_INVALIDARG;
  if (cNames > kMostArguments)
    return E_INVALIDARG;
  // Set before the call so that a failure on either side leaves no id undefined.
  for (UINT i = 0; i < cNames; ++i)
    rgDispId[i] = DISPID_UNKNOWN;
  CProxyCall call(*this, kSlotGetIDsOfNames);
  call.In().PutGuid(riid);
  call.In().PutU32(cNames);
  for (UINT i = 0; i < cNames; ++i) {
    // A null name is replaced before it is sent, because the stub refuses a frame with null names.
    BSTR name = SysAllocString(rgszNames[i] ? rgszNames[i] : L"");
    call.In().PutBstr(name);
    SysFreeString(name);
  }
  call.In().PutU32(lcid);
  HRESULT hr = call.Invoke();
  if (SUCCEEDED(hr)) {
    for (UINT i = 0; i < cNames; ++i)
      call.Out().GetLong(rgDispId[i]);
    // Some ids may have been read before the reply ran out; they are taken back so the caller does
    // not see a mix.
    if (!call.Out().Finish()) {
      for (UINT i = 0; i < cNames; ++i)
        rgDispId[i] = DISPID_UNKNOWN;
      hr = call.Out().Error();
    }
  }
  return hr;
}

HRESULT CInterfaceProxy::ProxyInvoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *,
                                     UINT *puArgErr)
{
  if (puArgErr)
    *puArgErr = 0;
  if (pVarResult)
    VariantInit(pVarResult);
  // A null pDispParams is a call without arguments.
  const UINT count = pDispParams ? pDispParams->cArgs : 0;
  const UINT named = pDispParams ? pDispParams->cNamedArgs : 0;
  // The same limits as in DispatchStub, so a call it would refuse fails here without a round trip.
  // The array pointers are tested only when their counts are not 0.
  if (count > kMostArguments || named > count || (count && !pDispParams->rgvarg) ||
      (named && !pDispParams->rgdispidNamedArgs))
    return E_INVALIDARG;
  CProxyCall call(*this, kSlotInvoke);
  CWireWriter &in = call.In();
  in.PutLong(dispIdMember);
  in.PutGuid(riid);
  in.PutU32(lcid);
  in.PutU16(wFlags);
  in.PutU32(count);
  // The array order is kept. Named arguments come first in rgvarg, so the ids written after them
  // still match by index.
  for (UINT i = 0; i < count; ++i)
    in.PutVariant(pDispParams->rgvarg[i]);
  in.PutU32(named);
  for (UINT i = 0; i < named; ++i)
    in.PutLong(pDispParams->rgdispidNamedArgs[i]);
  // Tells the stub whether to give the object a place for a result, and so whether the reply holds
  // a VARIANT.
  in.PutU8(pVarResult ? 1 : 0);
  HRESULT hr = call.Invoke();
  if (SUCCEEDED(hr) && pVarResult) {
    if (!call.Out().GetVariant(pVarResult) || !call.Out().Finish()) {
      VariantClear(pVarResult);
      hr = call.Out().Error();
    }
  }
  return hr;
}

namespace {

class CDispatchProxy final : public IDispatch, public CInterfaceProxy
{
public:
  CDispatchProxy(CProxyManager *manager, const IID &iid) : CInterfaceProxy(manager, iid) {}
  // The class has two bases, so the pointer is converted to IDispatch first; the caller turns the
  // void pointer straight back into that interface.
  void *Interface() override { return static_cast<IDispatch *>(this); }
  AUR_COM_PROXY_UNKNOWN()
  AUR_COM_PROXY_DISPATCH()
};

// The enumerators share their four slots (Next, Skip, Reset, Clone) and differ in the items
// they hand out: how one goes on the wire and is let go of.
struct VariantItems
{
  using Enum = IEnumVARIANT;
  using Item = VARIANT;
  static const IID &Iid() { return IID_IEnumVARIANT; }
  static void Put(CWireWriter &out, const Item &item) { out.PutVariant(item); }
  static bool Get(CWireReader &in, Item &item) { return in.GetVariant(&item); }
  static void Clear(Item &item) { VariantClear(&item); }
};

// Objects (and cookies) of the connection-point enumerators.
struct ConnectionPointItems
{
  using Enum = IEnumConnectionPoints;
  using Item = IConnectionPoint *;
  static const IID &Iid() { return __uuidof(IEnumConnectionPoints); }
  static void Put(CWireWriter &out, Item item) { out.PutInterface(item, __uuidof(IConnectionPoint)); }
  static bool Get(CWireReader &in, Item &item)
  {
    // Null before reading, so Clear can be called on it whatever the read did.
    item = nullptr;
    in.GetInterface(__uuidof(IConnectionPoint), reinterpret_cast<void **>(&item));
    return !in.Failed();
  }
  static void Clear(Item &item)
  {
    if (item)
      item->Release();
    item = nullptr;
  }
};

struct ConnectionItems
{
  using Enum = IEnumConnections;
  using Item = CONNECTDATA;
  static const IID &Iid() { return __uuidof(IEnumConnections); }
  static void Put(CWireWriter &out, const Item &item)
  {
    out.PutInterface(item.pUnk, IID_IUnknown);
    out.PutU32(item.dwCookie);
  }
  static bool Get(CWireReader &in, Item &item)
  {
    item = CONNECTDATA{};
    in.GetInterface(IID_IUnknown, reinterpret_cast<void **>(&item.pUnk));
    uint32_t cookie = 0;
    in.GetU32(cookie);
    item.dwCookie = cookie;
    return !in.Failed();
  }
  static void Clear(Item &item)
  {
    if (item.pUnk)
      item.pUnk->Release();
    item = CONNECTDATA{};
  }
};

// One body serves the three enumerators; Items says how an item is written and released. Next
// writes the number of items and then the items, and its HRESULT passes through, so S_FALSE tells
// the proxy that the end was reached.
template <class Items> HRESULT EnumStub(void *object, unsigned slot, CWireReader &in, CWireWriter &out)
{
  auto *itf = static_cast<typename Items::Enum *>(object);
  switch (slot) {
  case kSlotNext: {
    uint32_t wanted = 0;
    in.GetU32(wanted);
    if (!in.Finish())
      return in.Error();
    // The proxy splits larger requests into runs of this size.
    if (wanted > kMostItems)
      return E_INVALIDARG;
    // Value-initialized, so that clearing an item Next did not fill does nothing: it is an empty
    // VARIANT or a null pointer.
    std::vector<typename Items::Item> items(wanted, typename Items::Item{});
    ULONG fetched = 0;
    const HRESULT hr = itf->Next(wanted, items.data(), &fetched);
    if (SUCCEEDED(hr)) {
      // If the object claims 12 items for a request of 10, 10 are sent: the loop must stay within
      // the vector.
      fetched = fetched > wanted ? wanted : fetched;
      out.PutU32(fetched);
      for (ULONG i = 0; i < fetched; ++i)
        Items::Put(out, items[i]);
    }
    // Every slot is cleared, on failure too; the references the stub got from Next end here.
    for (auto &item : items)
      Items::Clear(item);
    return hr;
  }
  case kSlotSkip: {
    uint32_t count = 0;
    in.GetU32(count);
    return in.Finish() ? itf->Skip(count) : in.Error();
  }
  case kSlotReset:
    return in.Finish() ? itf->Reset() : in.Error();
  case kSlotClone: {
    if (!in.Finish())
      return in.Error();
    typename Items::Enum *clone = nullptr;
    const HRESULT hr = itf->Clone(&clone);
    if (SUCCEEDED(hr))
      out.PutInterface(clone, Items::Iid());
    // The reference Clone returned is given up here; the channel's export table takes its own in
    // Export.
    if (clone)
      clone->Release();
    return hr;
  }
  default:
    return RPC_E_INVALIDMETHOD;
  }
}

template <class Items> class CEnumProxy final : public Items::Enum, public CInterfaceProxy
{
public:
  using Item = typename Items::Item;
  using Enum = typename Items::Enum;
  explicit CEnumProxy(CProxyManager *manager) : CInterfaceProxy(manager, Items::Iid()) {}
  void *Interface() override { return static_cast<Enum *>(this); }
  AUR_COM_PROXY_UNKNOWN()

  STDMETHOD(Next)(ULONG celt, Item *items, ULONG *pCeltFetched) override
  {
    if (pCeltFetched)
      *pCeltFetched = 0;
    // COM lets the caller leave out pCeltFetched only when asking for one item.
    if (!items || (celt > 1 && !pCeltFetched))
      return E_POINTER;
    ULONG done = 0;
    HRESULT hr = S_OK;
    // Asked in runs the stub accepts, until a run comes back short.
    while (done < celt) {
      // A request for 2500 items goes out as 1024, 1024 and 452.
      const ULONG run = celt - done > kMostItems ? kMostItems : celt - done;
      CProxyCall call(*this, kSlotNext);
      call.In().PutU32(run);
      hr = call.Invoke();
      if (FAILED(hr))
        break;
      uint32_t fetched = 0;
      CWireReader &reply = call.Out();
      ULONG got = 0;
      // The count is tested against the run before any item is stored, as items has room for celt
      // in total. got counts the items read whole.
      if (reply.GetU32(fetched) && fetched <= run)
        for (; got < fetched && Items::Get(reply, items[done + got]); ++got) {
        }
      if (fetched > run)
        reply.Fail(RPC_E_INVALID_DATAPACKET);
      if (!reply.Finish()) {
        // A malformed reply voids the earlier runs too: all items read are released and the caller
        // gets a count of 0.
        for (ULONG i = 0; i < done + got; ++i)
          Items::Clear(items[i]);
        done = 0;
        hr = reply.Error();
        break;
      }
      done += got;
      // A run cut short means the remote enumerator is at its end, so asking again would bring
      // nothing.
      if (hr == S_FALSE || got < run)
        break;
    }
    if (pCeltFetched)
      *pCeltFetched = done;
    if (FAILED(hr))
      return hr;
    return done == celt ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG celt) override
  {
    CProxyCall call(*this, kSlotSkip);
    call.In().PutU32(celt);
    return call.Invoke();
  }
  STDMETHOD(Reset)() override
  {
    CProxyCall call(*this, kSlotReset);
    return call.Invoke();
  }
  STDMETHOD(Clone)(Enum **ppEnum) override
  {
    if (!ppEnum)
      return E_POINTER;
    *ppEnum = nullptr;
    CProxyCall call(*this, kSlotClone);
    HRESULT hr = call.Invoke();
    if (SUCCEEDED(hr)) {
      call.Out().GetInterface(Items::Iid(), reinterpret_cast<void **>(ppEnum));
      // A reference followed by stray bytes is released again, so a failure leaves *ppEnum null.
      if (!call.Out().Finish()) {
        if (*ppEnum)
          (*ppEnum)->Release();
        *ppEnum = nullptr;
        hr = call.Out().Error();
      }
    }
    return hr;
  }
};

template <class Items> CInterfaceProxy *MakeEnumProxy(CProxyManager *manager)
{
  return new CEnumProxy<Items>(manager);
}

} // namespace

CInterfaceProxy *MakeDispatchProxy(CProxyManager *manager, const IID &iid)
{
  return new CDispatchProxy(manager, iid);
}

// No stub and no proxy maker: CChannel::HandleCall sends slots 3 to 6 to DispatchStub, and
// CProxyManager::Interface falls back to MakeDispatchProxy.
const InterfaceDesc kDispatchDesc{
    L"IDispatch", &IID_IDispatch, nullptr, kInterfaceDispatchOnly, nullptr, 0, 7, nullptr, nullptr};
const InterfaceDesc kEnumVariantDesc{
    L"IEnumVARIANT",        &IID_IEnumVARIANT,          nullptr, 0, nullptr, 0, 3,
    EnumStub<VariantItems>, MakeEnumProxy<VariantItems>};
const InterfaceDesc kEnumConnectionPointsDesc{
    L"IEnumConnectionPoints",       &__uuidof(IEnumConnectionPoints),   nullptr, 0, nullptr, 0, 3,
    EnumStub<ConnectionPointItems>, MakeEnumProxy<ConnectionPointItems>};
const InterfaceDesc kEnumConnectionsDesc{
    L"IEnumConnections",       &__uuidof(IEnumConnections),   nullptr, 0, nullptr, 0, 3,
    EnumStub<ConnectionItems>, MakeEnumProxy<ConnectionItems>};

} // namespace aur::com
