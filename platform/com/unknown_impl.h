// IUnknown for the layer's own COM objects and for test objects: QueryInterface answering for
// IUnknown and a list of interfaces, and a thread-safe reference count.
#pragma once

#include <atomic>
#include <tuple>
#include <unknwn.h>

namespace aur::com {

// Derives from Base and answers for IUnknown and each of Faces, handing out the first of them
// (Base itself when Faces is empty): the object's main interface, which the others precede.
template <class Base, class... Faces> class CQueryInterface : public Base
{
  using Main = std::tuple_element_t<0, std::tuple<Faces..., Base>>;

public:
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(Main) || ((riid == __uuidof(Faces)) || ...)) {
      this->AddRef();
      *ppv = static_cast<Main *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
};

// As CQueryInterface, with a count that starts at 1 and deletes the object (a Derived) at 0.
template <class Derived, class Base, class... Faces>
class CUnknownImpl : public CQueryInterface<Base, Faces...>
{
public:
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override
  {
    const ULONG left = --m_refs;
    if (!left)
      delete static_cast<Derived *>(this);
    return left;
  }

protected:
  std::atomic<ULONG> m_refs{1};
};

} // namespace aur::com
