/*
 * Implements the object that the remote-call tests drive, with methods that pass integers, texts,
 * variants, a record, other objects and an event callback. MakeSample and the class factory both
 * lead to CSample, whose reference counting comes from CUnknownImpl. CSample and CItems also
 * derive from CCounted, so g_live shows whether a test left any of them behind. One mutex in
 * CSample guards the child, the sink and the name, since calls may arrive on several threads.
 */
#include "remote_sample_object.h"

#include "platform/com/unknown_impl.h"

#include <mutex>
#include <oleauto.h>
#include <string>
#include <vector>

namespace sample {

std::atomic<int> g_live{0};
std::atomic<int> g_made{0};

namespace {

// Counts through its constructor and destructor, so deriving from it is all a class needs. The
// factory does not derive from it and stays out of the totals.
class CCounted
{
public:
  CCounted()
  {
    ++g_live;
    ++g_made;
  }
  ~CCounted() { --g_live; }
};

// Three items: 1, "two", 3.5.
class CItems final : public aur::com::CUnknownImpl<CItems, IEnumVARIANT>, CCounted
{
public:
  STDMETHOD(Next)(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched) override
  {
    ULONG got = 0;
    // The position carries over between calls. Next(4) from the start fills three slots, reports 3
    // and returns S_FALSE; Next(1) after Skip(2) gives only the 3.5.
    for (; got < celt && m_at < 3; ++got, ++m_at) {
      VariantInit(&rgVar[got]);
      if (m_at == 0) {
        rgVar[got].vt = VT_I4;
        rgVar[got].lVal = 1;
      } else if (m_at == 1) {
        rgVar[got].vt = VT_BSTR;
        rgVar[got].bstrVal = SysAllocString(L"two");
      } else {
        rgVar[got].vt = VT_R8;
        rgVar[got].dblVal = 3.5;
      }
    }
    if (pCeltFetched)
      *pCeltFetched = got;
    return got == celt ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG celt) override
  {
    m_at += celt;
    return m_at <= 3 ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override
  {
    m_at = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumVARIANT **ppEnum) override
  {
    auto *copy = new CItems;
    // The copy continues from the current item, not from the start, and moves on independently
    // afterwards.
    copy->m_at = m_at;
    *ppEnum = copy;
    return S_OK;
  }

private:
  ULONG m_at = 0;
};

// The IDispatch methods come from CTableDispatch, so this class writes only the interface's own
// members.
class CSample final : public aur::com::CUnknownImpl<CSample, aur::com::CTableDispatch<IRemoteSample2>,
                                                    IRemoteSample2, IRemoteSample, IDispatch>,
                      CCounted
{
public:
  ~CSample()
  {
    if (m_child)
      m_child->Release();
    if (m_sink)
      m_sink->Release();
  }
  // A negative SHORT wraps to a large unsigned number, so -4 still takes 4 off the sum. A true g
  // adds 1000.
  STDMETHOD(Sum)(LONG a, ULONG b, UINT c, SHORT d, USHORT e, BYTE f, VARIANT_BOOL g, LONG *total) override
  {
    // Wrapping as 32-bit arithmetic does, whatever a peer sends.
    const uint32_t sum =
        static_cast<uint32_t>(a) + b + c + static_cast<uint32_t>(d) + e + f + (g ? 1000u : 0u);
    *total = static_cast<LONG>(sum);
    return S_OK;
  }
  STDMETHOD(Join)(BSTR first, BSTR second, BSTR *joined) override
  {
    // One missing text counts as empty; only two missing texts are an error. The stored lengths
    // are used below, so embedded NULs survive the join.
    if (!first && !second)
      return E_INVALIDARG;
    std::wstring text(first ? first : L"", SysStringLen(first));
    text.append(second ? second : L"", SysStringLen(second));
    *joined = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
  // VariantCopy clears its destination first, so mirrored must already hold a valid variant. The
  // copy owns its string or array separately from value.
  STDMETHOD(Mirror)(VARIANT value, VARIANT *mirrored) override { return VariantCopy(mirrored, &value); }
  STDMETHOD(get_Child)(IRemoteSample **child) override
  {
    std::lock_guard hold(m_lock);
    // Made on the first request, under the lock, so that callers arriving together get the same
    // child. The reference from new belongs to m_child, and AddRef supplies the caller's.
    if (!m_child)
      m_child = new CSample;
    m_child->AddRef();
    *child = m_child;
    return S_OK;
  }
  STDMETHOD(IsMine)(IRemoteSample *other, VARIANT_BOOL *mine) override
  {
    // Compares plain pointers, so the answer is true only if a reference sent back by a client
    // arrives as the original object and not as a proxy.
    std::lock_guard hold(m_lock);
    *mine = other && (other == m_child || other == this) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(Advise)(IDispatch *sink) override
  {
    std::lock_guard hold(m_lock);
    // The new sink gains its reference before the old one loses its own, so passing the same sink
    // again cannot destroy it. A null sink just ends the subscription.
    if (sink)
      sink->AddRef();
    if (m_sink)
      m_sink->Release();
    m_sink = sink;
    return S_OK;
  }
  // Calls the sink's member 1 with the value; a sink that fails is dropped.
  STDMETHOD(Fire)(LONG value, LONG *answered) override
  {
    IDispatch *sink = nullptr;
    {
      // The lock covers only taking a reference of our own. The sink is called without it, because
      // the mutex is not recursive and the sink may call back into this object.
      std::lock_guard hold(m_lock);
      sink = m_sink;
      if (sink)
        sink->AddRef();
    }
    if (!sink)
      return E_UNEXPECTED;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    // Starts out empty, so a sink that succeeds without setting a result yields -1.
    VariantInit(&result);
    const HRESULT hr = sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    sink->Release();
    if (FAILED(hr)) {
      // Advise takes m_lock itself, which works because the lock was let go before the call.
      Advise(nullptr);
      return hr;
    }
    *answered = result.vt == VT_I4 ? result.lVal : -1;
    VariantClear(&result);
    return S_OK;
  }
  // The remainder is worked out before the value is overwritten: 7 gives "one" and becomes 3, 8
  // gives "none" and becomes 4.
  STDMETHOD(Halve)(LONG *value, BSTR *remainder) override
  {
    *remainder = SysAllocString(*value % 2 ? L"one" : L"none");
    *value /= 2;
    return S_OK;
  }
  STDMETHOD(get_Record)(SampleRecord *record) override
  {
    record->m_small = -2;
    // The bytes run from A0 to A5, each one different, so a shifted or shortened array would show.
    for (int i = 0; i < 6; ++i)
      record->m_bytes[i] = static_cast<BYTE>(0xA0 + i);
    record->m_large = 0x12345678;
    return S_OK;
  }
  // Returns its argument, so a late-bound caller that leaves it out can see which default was
  // filled in.
  STDMETHOD(Count)(LONG n, LONG *got) override
  {
    *got = n;
    return S_OK;
  }
  STDMETHOD(Items)(IUnknown **items) override
  {
    *items = static_cast<IEnumVARIANT *>(new CItems);
    return S_OK;
  }
  STDMETHOD(get_Name)(BSTR *name) override
  {
    std::lock_guard hold(m_lock);
    *name = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    return S_OK;
  }
  STDMETHOD(put_Name)(BSTR name) override
  {
    std::lock_guard hold(m_lock);
    // A null name is stored as an empty one, its length being zero.
    m_name.assign(name ? name : L"", SysStringLen(name));
    return S_OK;
  }

  // Doubles a VT_I4 in place; anything else is left as it is (S_FALSE).
  STDMETHOD(Double)(VARIANT *value) override
  {
    if (value->vt != VT_I4)
      return S_FALSE;
    value->lVal *= 2;
    return S_OK;
  }

private:
  std::mutex m_lock;
  CSample *m_child = nullptr;
  IDispatch *m_sink = nullptr;
  std::wstring m_name;
};

class CFactory final : public aur::com::CUnknownImpl<CFactory, IClassFactory>
{
public:
  STDMETHOD(CreateInstance)(IUnknown *outer, REFIID riid, void **ppv) override
  {
    *ppv = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    IRemoteSample2 *made = MakeSample();
    const HRESULT hr = made->QueryInterface(riid, ppv);
    // Drops the reference that MakeSample returned. After a successful query the caller's remains;
    // after a failed one this destroys the object.
    made->Release();
    return hr;
  }
  // Accepts the call but keeps no count, so a lock keeps nothing alive here.
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
};

} // namespace

// The caller receives the object's first reference and has to release it.
IRemoteSample2 *MakeSample()
{
  return new CSample;
}

IClassFactory *MakeSampleFactory()
{
  return new CFactory;
}

} // namespace sample
