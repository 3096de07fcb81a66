// The lists findery hands to clients: named values (IAurProperty) in an ordered collection
// (IAurProperties) and the VARIANT enumerator of every collection's _NewEnum. Clients of the
// multithreaded apartment may call one object from several threads, so each keeps its state
// under a lock and counts references atomically.
#pragma once

#include "com_text.h"
#include "discovery/discovery_service.h"

#include <atlcom.h>
#include <functional>
#include <string>
#include <vector>

namespace findery {

class CComProperties;

class CComProperty : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                     public CDualDispatch<IAurProperty>
{
public:
  BEGIN_COM_MAP(CComProperty)
  COM_INTERFACE_ENTRY(IAurProperty)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  CComProperty();
  void FinalRelease();

  // A new property with one reference for the caller; null when memory runs out.
  static CComProperty *Create(CComProperties *owner, const std::string &name, const VARIANT &value,
                              HRESULT *result);
  std::string GetName() const { return m_name; }
  // The owner is being destroyed.
  void Orphan();

  STDMETHOD(get_Name)(BSTR *pName) override;
  STDMETHOD(put_Name)(BSTR name) override;
  STDMETHOD(get_Value)(VARIANT *pValue) override;
  STDMETHOD(put_Value)(VARIANT value) override;

private:
  ATL::CComAutoCriticalSection m_lock;
  CComProperties *m_owner = nullptr;
  std::string m_name;
  VARIANT m_value;
};

class CComProperties : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                       public CDualDispatch<IAurProperties>
{
public:
  BEGIN_COM_MAP(CComProperties)
  COM_INTERFACE_ENTRY(IAurProperties)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  using ChangeNotification = std::function<void(CComProperty *)>;

  void FinalRelease();

  // A new, empty collection with one reference for the caller; null when memory runs out.
  static CComProperties *Create();
  void SetChangeNotification(ChangeNotification notify);
  // Called by a property after its value was set.
  void OnChanged(CComProperty *property);

  // Adds a property from a TXT text "name=value" (further signs end the value); a text
  // without a sign, or a duplicate name, adds nothing.
  void AddTxt(const std::string &text);
  // name=value from each property, in order, the values converted to text.
  std::vector<std::string> GetTxtList();

  STDMETHOD(get_Count)(LONG *pCount) override;
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) override;
  STDMETHOD(get_Item)(BSTR Name, IAurProperty **ppProperty) override;
  STDMETHOD(get_Index)(LONG nIndex, IAurProperty **ppProperty) override;
  STDMETHOD(Add)(BSTR Name, VARIANT Value, IAurProperty **ppProperty) override;
  STDMETHOD(Remove)(BSTR Name) override;

private:
  // Under the lock; items.size() when none.
  size_t FindLocked(const std::string &name) const;

  ATL::CComAutoCriticalSection m_lock;
  std::vector<CComProperty *> m_items;
  ChangeNotification m_notify;
};

class CEnumVariant : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IEnumVARIANT
{
public:
  BEGIN_COM_MAP(CEnumVariant)
  COM_INTERFACE_ENTRY(IEnumVARIANT)
  END_COM_MAP()

  void FinalRelease();

  // A new, empty enumerator with one reference for the caller; null when memory runs out.
  static CEnumVariant *Create();
  // Takes over the references of items; the position goes back to 0.
  void SetItems(std::vector<IDispatch *> items);

  STDMETHOD(Next)(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched) override;
  STDMETHOD(Skip)(ULONG celt) override;
  STDMETHOD(Reset)() override;
  STDMETHOD(Clone)(IEnumVARIANT **ppEnum) override;

private:
  ATL::CComAutoCriticalSection m_lock;
  std::vector<IDispatch *> m_items;
  size_t m_position = 0;
};

// The _NewEnum of a collection: an enumerator over the IDispatch faces of objects (a
// snapshot), as IUnknown.
HRESULT MakeEnumerator(const std::vector<IUnknown *> &objects, IUnknown **ppEnum);

} // namespace findery
