// The template library's COM objects: the object root with its reference count, the interface
// map that QueryInterface reads, and the final classes that supply IUnknown.
//
//   class CFoo : public CComObjectRootEx<CComSingleThreadModel>, public IFoo
//   {
//   public:
//     BEGIN_COM_MAP(CFoo)
//       COM_INTERFACE_ENTRY(IFoo)
//     END_COM_MAP()
//   };
//
//   CComObject<CFoo> *foo = nullptr;
//   CComObject<CFoo>::CreateInstance(&foo); // reference count 0: the caller AddRefs
#pragma once

#include "atlbase.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace ATL {

// One interface of a map: its identifier, and conversions from the class that declares the map
// to that interface (adding a reference) and to its IUnknown.
struct _ATL_INTMAP_ENTRY
{
  const IID *piid;
  void *(*cast)(void *object);
  IUnknown *(*unknown)(void *object);
};

class CComObjectRootBase
{
public:
  LONG m_dwRef = 0;

  HRESULT FinalConstruct() noexcept { return S_OK; }
  void FinalRelease() noexcept {}

  // IUnknown answers with the first interface of the map.
  static HRESULT InternalQueryInterface(void *pThis, const _ATL_INTMAP_ENTRY *pEntries, REFIID iid,
                                        void **ppvObject) noexcept
  {
    if (!ppvObject)
      return E_POINTER;
    *ppvObject = nullptr;
    if (!pThis || !pEntries || !pEntries->piid)
      return E_NOINTERFACE;
    if (iid == __uuidof(IUnknown)) {
      IUnknown *unknown = pEntries->unknown(pThis);
      unknown->AddRef();
      *ppvObject = unknown;
      return S_OK;
    }
    for (const _ATL_INTMAP_ENTRY *entry = pEntries; entry->piid; ++entry) {
      if (*entry->piid == iid) {
        *ppvObject = entry->cast(pThis);
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase
{
public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _CritSec;

  ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() noexcept { m_critsec.Lock(); }
  void Unlock() noexcept { m_critsec.Unlock(); }

private:
  _CritSec m_critsec;
};

// IUnknown over Base's count and interface map, for the object classes below; the object is
// deleted when its count falls to 0.
template <class Base> class CComObjectUnknown : public Base
{
public:
  virtual ~CComObjectUnknown() = default;

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override
  {
    const ULONG count = this->InternalRelease();
    if (count == 0)
      delete this;
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override
  {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q> HRESULT QueryInterface(Q **pp) { return QueryInterface(__uuidof(Q), (void **)pp); }
};

// A COM object of class Base that holds a lock on the module for its life.
template <class Base> class CComObject : public CComObjectUnknown<Base>
{
public:
  typedef Base _BaseClass;

  explicit CComObject(void * = nullptr) { _pAtlModule->Lock(); }
  // A count far below 0, so that AddRef and Release pairs in FinalRelease cannot delete twice.
  virtual ~CComObject()
  {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
    _pAtlModule->Unlock();
  }

  // A new object with a reference count of 0, after its FinalConstruct; the object is deleted
  // again when that fails.
  static HRESULT WINAPI CreateInstance(CComObject<Base> **pp)
  {
    if (!pp)
      return E_POINTER;
    *pp = nullptr;
    CComObject<Base> *object = new (std::nothrow) CComObject<Base>();
    if (!object)
      return E_OUTOFMEMORY;
    // Held across FinalConstruct, so that a reference it takes and drops does not end it.
    object->InternalAddRef();
    const HRESULT hr = object->FinalConstruct();
    object->InternalRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }
};

// As CComObject, without the module lock: for objects whose life does not keep a server
// running.
template <class Base> class CComObjectNoLock : public CComObjectUnknown<Base>
{
public:
  typedef Base _BaseClass;

  explicit CComObjectNoLock(void * = nullptr) {}
  virtual ~CComObjectNoLock()
  {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
  }
};

// The inner part of an aggregate: Base's interfaces, whose IUnknown calls go to the outer
// object.
template <class Base> class CComContainedObject : public Base
{
public:
  typedef Base _BaseClass;

  explicit CComContainedObject(IUnknown *outer) : m_pOuterUnknown(outer) {}

  STDMETHOD_(ULONG, AddRef)() override { return m_pOuterUnknown->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return m_pOuterUnknown->Release(); }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override
  {
    return m_pOuterUnknown->QueryInterface(iid, ppvObject);
  }
  template <class Q> HRESULT QueryInterface(Q **pp) { return QueryInterface(__uuidof(Q), (void **)pp); }

  IUnknown *m_pOuterUnknown;
};

// An object of class Base made as part of an outer object: this is the inner, non-delegating
// IUnknown that only the outer object holds; it keeps the count and holds a lock on the module.
template <class Base> class CComAggObject : public IUnknown
{
public:
  explicit CComAggObject(IUnknown *outer) : m_contained(outer) { _pAtlModule->Lock(); }
  virtual ~CComAggObject()
  {
    m_dwRef = -(INT32_MAX / 2);
    m_contained.FinalRelease();
    _pAtlModule->Unlock();
  }

  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++m_dwRef); }
  STDMETHOD_(ULONG, Release)() override
  {
    const LONG count = --m_dwRef;
    if (count == 0)
      delete this;
    return static_cast<ULONG>(count);
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override
  {
    if (!ppvObject)
      return E_POINTER;
    *ppvObject = nullptr;
    if (iid == __uuidof(IUnknown)) {
      AddRef();
      *ppvObject = static_cast<IUnknown *>(this);
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }

  // A new aggregate part of outer with a count of 0, after its FinalConstruct.
  static HRESULT WINAPI CreateInstance(IUnknown *outer, CComAggObject<Base> **pp)
  {
    if (!pp)
      return E_POINTER;
    *pp = nullptr;
    if (!outer)
      return CLASS_E_NOAGGREGATION;
    CComAggObject<Base> *object = new (std::nothrow) CComAggObject<Base>(outer);
    if (!object)
      return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT hr = object->m_contained.FinalConstruct();
    --object->m_dwRef;
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }

  CComContainedObject<Base> m_contained;

private:
  std::atomic<LONG> m_dwRef{0};
};

} // namespace ATL

#define BEGIN_COM_MAP(x)                                                                                     \
public:                                                                                                      \
  typedef x _ComMapClass;                                                                                    \
  HRESULT _InternalQueryInterface(REFIID iid, void **ppvObject) noexcept                                     \
  {                                                                                                          \
    return this->InternalQueryInterface(static_cast<_ComMapClass *>(this), _GetEntries(), iid, ppvObject);   \
  }                                                                                                          \
  static const ::ATL::_ATL_INTMAP_ENTRY *_GetEntries() noexcept                                              \
  {                                                                                                          \
    static const ::ATL::_ATL_INTMAP_ENTRY entries[] = {

#define COM_INTERFACE_ENTRY(x)                                                                               \
  {&__uuidof(x),                                                                                             \
   [](void *object) -> void * {                                                                              \
     x *face = static_cast<x *>(static_cast<_ComMapClass *>(object));                                        \
     face->AddRef();                                                                                         \
     return face;                                                                                            \
   },                                                                                                        \
   [](void *object) -> IUnknown * { return static_cast<x *>(static_cast<_ComMapClass *>(object)); }},

#define END_COM_MAP()                                                                                        \
  {                                                                                                          \
    nullptr, nullptr, nullptr                                                                                \
  }                                                                                                          \
  }                                                                                                          \
  ;                                                                                                          \
  return entries;                                                                                            \
  }
