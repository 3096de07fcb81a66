// The units library's automation face: the quantities of a manager, a quantity with its
// units, and a unit that converts VARIANT values to and from SI. The service creates none of
// them; a client of the library makes them with CComObject and fills them. They point into
// the library, which must outlive them.
#pragma once

#include "common_typelib.h"
#include "service/findery/shell/com_text.h"
#include "service/findery/units/units.h"

#include <atlcom.h>
#include <mutex>
#include <vector>

namespace aur::units {

class CComUnits;

class CComQty : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                public findery::CDualDispatch<IAurQty>
{
public:
  BEGIN_COM_MAP(CComQty)
  COM_INTERFACE_ENTRY(IAurQty)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void SetQuantity(IQuantity *quantity) { m_quantity = quantity; }
  IQuantity *GetQuantity() const { return m_quantity; }
  // The units collection drops its count under this lock and, at zero, tells that it has
  // gone, so that Units never hands out a collection that is being destroyed.
  std::mutex &UnitsLock() { return m_lock; }
  void ForgetUnitsLocked(CComUnits *units);

  STDMETHOD(get_Name)(BSTR *pName) override;
  STDMETHOD(get_Description)(BSTR *pDescription) override;
  STDMETHOD(get_Units)(IAurUnits **ppUnits) override;

private:
  IQuantity *m_quantity = nullptr;
  std::mutex m_lock;
  // Not a reference: the collection's units hold this wrapper, which would make a ring.
  CComUnits *m_units = nullptr;
};

class CComUnit : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                 public findery::CDualDispatch<IAurUnit>
{
public:
  BEGIN_COM_MAP(CComUnit)
  COM_INTERFACE_ENTRY(IAurUnit)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease();
  // Keeps a reference to the quantity wrapper, so that Quantity never reaches a dead one.
  void Init(IUnit *unit, CComQty *quantity);
  IUnit *GetUnit() const { return m_unit; }

  STDMETHOD(get_Quantity)(IAurQty **ppQty) override;
  STDMETHOD(get_Key)(BSTR *pKey) override;
  STDMETHOD(get_Name)(BSTR *pName) override;
  STDMETHOD(get_Description)(BSTR *pDescription) override;
  STDMETHOD(ToSI)(VARIANT *pValue) override;
  STDMETHOD(FromSI)(VARIANT *pValue) override;

private:
  IUnit *m_unit = nullptr;
  CComQty *m_quantity = nullptr;
};

class CComUnits : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                  public findery::CDualDispatch<IAurUnits>
{
public:
  BEGIN_COM_MAP(CComUnits)
  COM_INTERFACE_ENTRY(IAurUnits)
  COM_INTERFACE_ENTRY(IAurCollection)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease();
  // A collection kept by a quantity wrapper reaches zero only under the wrapper's lock (calls
  // may come from several threads at once).
  ULONG InternalRelease() noexcept;
  // Appends a wrapper for each unit of the quantity, in key order; false when memory runs out.
  bool FromQuantity(CComQty *quantity);
  bool FromQuantities(const std::vector<CComQty *> &quantities);
  void SetOwner(CComQty *owner) { m_owner = owner; }

  STDMETHOD(get_Count)(LONG *pCount) override;
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) override;
  STDMETHOD(get_Item)(BSTR Key, IAurUnit **ppUnit) override;
  STDMETHOD(get_Index)(LONG nIndex, IAurUnit **ppUnit) override;

private:
  std::vector<CComUnit *> m_items;
  CComQty *m_owner = nullptr;
};

class CComQtys : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                 public findery::CDualDispatch<IAurQtys>
{
public:
  BEGIN_COM_MAP(CComQtys)
  COM_INTERFACE_ENTRY(IAurQtys)
  COM_INTERFACE_ENTRY(IAurCollection)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease();
  // A wrapper for each quantity of the manager, in name order; a manager of another kind
  // adds nothing. False when memory runs out.
  bool Initialise(IQuantityMgr *manager);

  STDMETHOD(get_Count)(LONG *pCount) override;
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) override;
  STDMETHOD(get_Item)(BSTR Name, IAurQty **ppQty) override;
  STDMETHOD(get_Index)(LONG nIndex, IAurQty **ppQty) override;

private:
  IQuantityMgr *m_manager = nullptr;
  std::vector<CComQty *> m_items;
};

} // namespace aur::units
