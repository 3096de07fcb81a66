// The template library's client side of COM: the interface smart pointers and CComBSTR.
#pragma once

#include "../oleauto.h"
#include "../unknwn.h"
#include "atlcommodule.h"

#include <cassert>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace ATL {

// Holds one reference on the interface it points to.
template <class T> class CComPtr
{
public:
  T *p = nullptr;

  CComPtr() noexcept = default;
  CComPtr(T *lp) noexcept : p(lp)
  {
    if (p)
      p->AddRef();
  }
  CComPtr(const CComPtr &lp) noexcept : CComPtr(lp.p) {}
  CComPtr(CComPtr &&lp) noexcept : p(std::exchange(lp.p, nullptr)) {}
  ~CComPtr() noexcept { Release(); }

  T *operator=(T *lp) noexcept
  {
    if (p != lp) {
      // AddRef first: releasing the old object may end the new one otherwise.
      if (lp)
        lp->AddRef();
      T *old = std::exchange(p, lp);
      if (old)
        old->Release();
    }
    return p;
  }
  T *operator=(const CComPtr &lp) noexcept { return *this = lp.p; }
  CComPtr &operator=(CComPtr &&lp) noexcept
  {
    if (this != std::addressof(lp)) {
      T *old = std::exchange(p, std::exchange(lp.p, nullptr));
      if (old)
        old->Release();
    }
    return *this;
  }

  operator T *() const noexcept { return p; }
  T &operator*() const noexcept
  {
    assert(p);
    return *p;
  }
  T *operator->() const noexcept
  {
    assert(p);
    return p;
  }
  // For out arguments: the pointer must be empty, or its reference would leak.
  T **operator&() noexcept
  {
    assert(!p);
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T *pT) const noexcept { return p == pT; }

  void Release() noexcept
  {
    if (T *old = std::exchange(p, nullptr))
      old->Release();
  }
  // Takes over a reference the caller holds.
  void Attach(T *p2) noexcept
  {
    if (p != p2)
      Release();
    p = p2;
  }
  // Hands the reference to the caller.
  T *Detach() noexcept { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T **ppT) const noexcept
  {
    if (!ppT)
      return E_POINTER;
    *ppT = p;
    if (p)
      p->AddRef();
    return S_OK;
  }
  template <class Q> HRESULT QueryInterface(Q **pp) const noexcept
  {
    if (!pp)
      return E_POINTER;
    if (!p) {
      *pp = nullptr;
      return E_POINTER;
    }
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
};

// A CComPtr that queries for its interface when given another one.
template <class T, const IID *piid = &__uuidof(T)> class CComQIPtr : public CComPtr<T>
{
public:
  CComQIPtr() noexcept = default;
  CComQIPtr(T *lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr &lp) noexcept : CComPtr<T>(lp.p) {}
  CComQIPtr(CComQIPtr &&lp) noexcept : CComPtr<T>(std::move(lp)) {}
  CComQIPtr(IUnknown *lp) noexcept
  {
    if (lp)
      lp->QueryInterface(*piid, reinterpret_cast<void **>(&this->p));
  }
  // Any other interface pointer goes through its IUnknown.
  template <class Q, class = std::enable_if_t<std::is_base_of_v<IUnknown, Q> && !std::is_base_of_v<T, Q>>>
  CComQIPtr(Q *lp) noexcept : CComQIPtr(static_cast<IUnknown *>(lp))
  {
  }

  T *operator=(T *lp) noexcept { return CComPtr<T>::operator=(lp); }
  T *operator=(const CComQIPtr &lp) noexcept { return CComPtr<T>::operator=(lp.p); }
  CComQIPtr &operator=(CComQIPtr &&lp) noexcept
  {
    CComPtr<T>::operator=(std::move(lp));
    return *this;
  }
  T *operator=(IUnknown *lp) noexcept
  {
    T *found = nullptr;
    if (lp)
      lp->QueryInterface(*piid, reinterpret_cast<void **>(&found));
    // The query took a reference of its own, also when it found the object already held.
    if (T *old = std::exchange(this->p, found))
      old->Release();
    return this->p;
  }
};

// For IUnknown every interface converts directly; no query is needed.
template <> class CComQIPtr<IUnknown, &__uuidof(IUnknown)> : public CComPtr<IUnknown>
{
public:
  CComQIPtr() noexcept = default;
  CComQIPtr(IUnknown *lp) noexcept : CComPtr<IUnknown>(lp) {}
  CComQIPtr(const CComQIPtr &lp) noexcept : CComPtr<IUnknown>(lp.p) {}
  IUnknown *operator=(IUnknown *lp) noexcept { return CComPtr<IUnknown>::operator=(lp); }
  IUnknown *operator=(const CComQIPtr &lp) noexcept { return CComPtr<IUnknown>::operator=(lp.p); }
};

// Owns one BSTR.
class CComBSTR
{
public:
  BSTR m_str = nullptr;

  CComBSTR() noexcept = default;
  CComBSTR(LPCOLESTR pSrc) : m_str(pSrc ? Allocate(pSrc, std::char_traits<OLECHAR>::length(pSrc)) : nullptr)
  {
  }
  // nSize characters of sz, or nSize NULs when sz is null; nothing for a size of 0.
  CComBSTR(int nSize, LPCOLESTR sz)
  {
    if (nSize < 0)
      AtlThrow(E_INVALIDARG);
    if (nSize > 0)
      m_str = Allocate(sz, size_t(nSize));
  }
  CComBSTR(const CComBSTR &src) : m_str(src.m_str ? Allocate(src.m_str, src.Length()) : nullptr) {}
  CComBSTR(CComBSTR &&src) noexcept : m_str(std::exchange(src.m_str, nullptr)) {}
  ~CComBSTR() noexcept { ::SysFreeString(m_str); }

  CComBSTR &operator=(const CComBSTR &src)
  {
    if (m_str != src.m_str)
      Replace(src.m_str ? Allocate(src.m_str, src.Length()) : nullptr);
    return *this;
  }
  CComBSTR &operator=(CComBSTR &&src) noexcept
  {
    if (this != std::addressof(src))
      Replace(std::exchange(src.m_str, nullptr));
    return *this;
  }
  CComBSTR &operator=(LPCOLESTR pSrc)
  {
    if (pSrc != m_str)
      Replace(pSrc ? Allocate(pSrc, std::char_traits<OLECHAR>::length(pSrc)) : nullptr);
    return *this;
  }

  operator BSTR() const noexcept { return m_str; }
  // For out arguments: the text held must be empty, or it would leak.
  BSTR *operator&() noexcept
  {
    assert(!m_str);
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }
  // Equal texts, the empty text and a null BSTR being equal.
  bool operator==(const CComBSTR &other) const noexcept { return Equal(other.m_str, other.Length()); }
  bool operator==(LPCOLESTR text) const noexcept
  {
    return Equal(text, text ? std::char_traits<OLECHAR>::length(text) : 0);
  }

  unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
  // A new BSTR with the same text, which the caller frees.
  BSTR Copy() const { return m_str ? ::SysAllocStringLen(m_str, Length()) : nullptr; }
  HRESULT CopyTo(BSTR *pbstr) const
  {
    if (!pbstr)
      return E_POINTER;
    *pbstr = Copy();
    return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
  }
  void Attach(BSTR src) noexcept
  {
    if (m_str != src)
      Replace(src);
  }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  void Empty() noexcept { Replace(nullptr); }

  HRESULT Append(LPCOLESTR lpsz, int nLen)
  {
    if (nLen < 0)
      return E_INVALIDARG;
    if (!lpsz || nLen == 0)
      return S_OK;
    const unsigned int old = Length();
    BSTR joined = ::SysAllocStringLen(nullptr, old + unsigned(nLen));
    if (!joined)
      return E_OUTOFMEMORY;
    std::char_traits<OLECHAR>::copy(joined, m_str ? m_str : L"", old);
    std::char_traits<OLECHAR>::copy(joined + old, lpsz, size_t(nLen));
    Replace(joined);
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz)
  {
    return lpsz ? Append(lpsz, int(std::char_traits<OLECHAR>::length(lpsz))) : S_OK;
  }
  HRESULT Append(const CComBSTR &bstrSrc) { return Append(bstrSrc.m_str, int(bstrSrc.Length())); }
  CComBSTR &operator+=(LPCOLESTR pszSrc)
  {
    if (FAILED(Append(pszSrc)))
      AtlThrow(E_OUTOFMEMORY);
    return *this;
  }
  CComBSTR &operator+=(const CComBSTR &bstrSrc)
  {
    if (FAILED(Append(bstrSrc)))
      AtlThrow(E_OUTOFMEMORY);
    return *this;
  }

private:
  static BSTR Allocate(LPCOLESTR text, size_t len)
  {
    BSTR copy = ::SysAllocStringLen(text, static_cast<UINT>(len));
    if (!copy)
      AtlThrow(E_OUTOFMEMORY);
    return copy;
  }
  void Replace(BSTR text) noexcept
  {
    ::SysFreeString(m_str);
    m_str = text;
  }
  bool Equal(LPCOLESTR text, size_t len) const noexcept
  {
    return Length() == len &&
           std::char_traits<OLECHAR>::compare(m_str ? m_str : L"", text ? text : L"", len) == 0;
  }
};

} // namespace ATL
