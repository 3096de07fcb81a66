/*
 * Presents the library's quantities and units as COM objects. Initialise makes one wrapper per
 * quantity, and a quantity builds its collection of unit wrappers when first asked for it, then
 * shares it while anyone holds it. Lookups walk the wrappers in stored order and hand them out
 * through QueryInterface, so the caller gets its own reference. Wrappers hold plain pointers to
 * the library's objects, which must outlive them. References run from collection to unit to
 * quantity; the way back, from quantity to collection, is uncounted and guarded by the quantity's
 * lock.
 */
#include "unit_wrappers.h"

#include "framework/text.h"
#include "service/findery/shell/properties.h"
#include "service/findery/units/quantity.h"
#include "service/findery/units/quantity_mgr.h"

#include <new>

namespace aur::units {
namespace {

// Texts of the library: wide ones as they are, narrow ones (names, keys) as UTF-8.
HRESULT ReturnText(const std::wstring &text, BSTR *out)
{
  if (!out)
    return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // An empty text still yields an allocated BSTR, so null here can only mean that memory ran out.
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Gives a new object that already has one reference, which the caller must release or store, or
// null on failure.
template <class T> T *Make()
{
  ATL::CComObject<T> *made = nullptr;
  if (FAILED(ATL::CComObject<T>::CreateInstance(&made)) || !made)
    return nullptr;
  made->AddRef();
  return made;
}

// QueryInterface adds the caller's reference and leaves the holder's own in place. Callers check
// the out pointer first.
template <class T, class Itf> HRESULT Hand(T *item, Itf **out)
{
  return item->QueryInterface(__uuidof(Itf), reinterpret_cast<void **>(out));
}

template <class T> HRESULT Enumerate(const std::vector<T *> &items, IUnknown **ppEnum)
{
  std::vector<IUnknown *> objects;
  // Converting by way of IDispatch fixes which base supplies the IUnknown.
  for (T *item : items)
    objects.push_back(static_cast<IDispatch *>(item));
  return findery::MakeEnumerator(objects, ppEnum);
}

template <class T, class Itf> HRESULT At(const std::vector<T *> &items, LONG index, Itf **out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // With three items, 0 to 2 are found, while -1 and 3 give S_FALSE and null.
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return S_FALSE;
  return Hand(items[static_cast<size_t>(index)], out);
}

// A VT_R4 goes through double and stays VT_R4; anything but the two float types is left.
template <class Convert> HRESULT ConvertInPlace(VARIANT *value, Convert convert)
{
  if (!value)
    return E_POINTER;
  if (value->vt == VT_R8) {
    value->dblVal = convert(value->dblVal);
    return S_OK;
  }
  if (value->vt == VT_R4) {
    value->fltVal = static_cast<float>(convert(static_cast<double>(value->fltVal)));
    return S_OK;
  }
  return S_FALSE;
}

} // namespace

STDMETHODIMP CComQty::get_Name(BSTR *pName)
{
  if (!m_quantity)
    return E_FAIL;
  return ReturnText(m_quantity->GetWideName(), pName);
}

STDMETHODIMP CComQty::get_Description(BSTR *pDescription)
{
  if (!m_quantity)
    return E_FAIL;
  return ReturnText(m_quantity->GetDescription(), pDescription);
}

// Returns the live collection if there is one, otherwise builds it. Several threads may call this
// while others release the same collection.
STDMETHODIMP CComQty::get_Units(IAurUnits **ppUnits)
{
  if (!ppUnits)
    return E_POINTER;
  *ppUnits = nullptr;
  CComUnits *units = nullptr;
  HRESULT hr = S_OK;
  {
    // Held from the check until the reference is added. The last release takes the same lock, so a
    // collection found here can't reach zero before the caller has its reference.
    std::lock_guard hold(m_lock);
    if (m_units)
      return Hand(m_units, ppUnits);
    units = Make<CComUnits>();
    if (!units)
      return E_OUTOFMEMORY;
    if (units->FromQuantity(this)) {
      // Set only after a complete build. A partly filled collection has no owner, so its release
      // below doesn't try to take the lock or touch the remembered pointer.
      units->SetOwner(this);
      // Not counted: a counted pointer would close a cycle, since the units hold this quantity,
      // and none of them would ever be freed.
      m_units = units;
      // The count is now 2, the building reference and the caller's; the release below leaves 1.
      // Should this fail, that release destroys the collection and clears the remembered pointer.
      hr = Hand(units, ppUnits);
    } else {
      hr = E_OUTOFMEMORY;
    }
  }
  // Outside the lock: the collection's release takes it.
  units->Release();
  return hr;
}

// The caller must hold the units lock. The comparison means a collection can clear only its own
// entry.
void CComQty::ForgetUnitsLocked(CComUnits *units)
{
  if (m_units == units)
    m_units = nullptr;
}

// The quantity is counted and the unit is not. Earlier values are overwritten without a release,
// so this is for one call on a fresh object.
void CComUnit::Init(IUnit *unit, CComQty *quantity)
{
  m_unit = unit;
  m_quantity = quantity;
  if (m_quantity)
    m_quantity->AddRef();
}

void CComUnit::FinalRelease()
{
  if (m_quantity)
    m_quantity->Release();
  m_quantity = nullptr;
}

STDMETHODIMP CComUnit::get_Quantity(IAurQty **ppQty)
{
  if (!ppQty)
    return E_POINTER;
  *ppQty = nullptr;
  return m_quantity ? Hand(m_quantity, ppQty) : E_FAIL;
}

STDMETHODIMP CComUnit::get_Key(BSTR *pKey)
{
  if (!m_unit)
    return E_FAIL;
  // Keys are stored as UTF-8 and need widening, unlike the name and description, which are wide
  // already.
  return ReturnText(aur::Utf8ToWideString(m_unit->GetKey().c_str()), pKey);
}

STDMETHODIMP CComUnit::get_Name(BSTR *pName)
{
  if (!m_unit)
    return E_FAIL;
  return ReturnText(m_unit->GetName(), pName);
}

STDMETHODIMP CComUnit::get_Description(BSTR *pDescription)
{
  if (!m_unit)
    return E_FAIL;
  return ReturnText(m_unit->GetDescription(), pDescription);
}

STDMETHODIMP CComUnit::ToSI(VARIANT *pValue)
{
  if (!m_unit)
    return E_FAIL;
  return ConvertInPlace(pValue, [this](double v) { return m_unit->ToSI(v); });
}

STDMETHODIMP CComUnit::FromSI(VARIANT *pValue)
{
  if (!m_unit)
    return E_FAIL;
  return ConvertInPlace(pValue, [this](double v) { return m_unit->FromSI(v); });
}

// Replaces ATL's release so that reaching zero and being forgotten by the owner are one step under
// the owner's lock. Otherwise get_Units could revive a collection already at zero.
ULONG CComUnits::InternalRelease() noexcept
{
  CComQty *owner = m_owner;
  if (!owner)
    return CComObjectRootEx::InternalRelease();
  std::lock_guard hold(owner->UnitsLock());
  const ULONG count = CComObjectRootEx::InternalRelease();
  if (count == 0) {
    owner->ForgetUnitsLocked(this);
    // FinalRelease runs after this returns, so the units drop their references to the owner with
    // the lock already free.
    m_owner = nullptr;
  }
  return count;
}

void CComUnits::FinalRelease()
{
  for (CComUnit *unit : m_items)
    unit->Release();
  m_items.clear();
}

// Appends one wrapper per unit. False means only that a wrapper couldn't be made; those already
// added stay in the list for FinalRelease. A null quantity, or one that isn't a CQuantity, adds
// nothing and still succeeds.
bool CComUnits::FromQuantity(CComQty *quantity)
{
  if (!quantity)
    return true;
  auto *concrete = dynamic_cast<CQuantity *>(quantity->GetQuantity());
  if (!concrete)
    return true;
  for (const auto &[key, unit] : concrete->GetUnits()) {
    CComUnit *made = Make<CComUnit>();
    if (!made)
      return false;
    made->Init(unit.get(), quantity);
    m_items.push_back(made);
  }
  return true;
}

// Appends in the order given, which decides which unit wins when quantities share a key.
bool CComUnits::FromQuantities(const std::vector<CComQty *> &quantities)
{
  for (CComQty *quantity : quantities)
    if (!FromQuantity(quantity))
      return false;
  return true;
}

STDMETHODIMP CComUnits::get_Count(LONG *pCount)
{
  if (!pCount)
    return E_POINTER;
  *pCount = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CComUnits::_NewEnum(IUnknown **ppEnum)
{
  return Enumerate(m_items, ppEnum);
}

STDMETHODIMP CComUnits::get_Item(BSTR Key, IAurUnit **ppUnit)
{
  if (!ppUnit)
    return E_POINTER;
  *ppUnit = nullptr;
  const std::string key = findery::BstrToUtf8(Key);
  // The first match wins and the comparison is exact, case included. With "same" in two
  // quantities, the unit of the one added first is returned.
  for (CComUnit *unit : m_items)
    if (unit->GetUnit() && unit->GetUnit()->GetKey() == key)
      return Hand(unit, ppUnit);
  return S_FALSE;
}

STDMETHODIMP CComUnits::get_Index(LONG nIndex, IAurUnit **ppUnit)
{
  return At(m_items, nIndex, ppUnit);
}

// Gives up only the collection's own references; a quantity that a client or a unit still holds
// lives on.
void CComQtys::FinalRelease()
{
  for (CComQty *quantity : m_items)
    quantity->Release();
  m_items.clear();
}

// Wraps the quantities in the manager's order, which positions and enumeration then follow. It
// appends, so a second call would list them twice. A manager that isn't a CQuantityMgr leaves the
// collection empty and counts as success.
bool CComQtys::Initialise(IQuantityMgr *manager)
{
  m_manager = manager;
  auto *concrete = dynamic_cast<CQuantityMgr *>(manager);
  if (!concrete)
    return true;
  for (const auto &[name, quantity] : concrete->GetQuantities()) {
    CComQty *made = Make<CComQty>();
    if (!made)
      return false;
    made->SetQuantity(quantity.get());
    m_items.push_back(made);
  }
  return true;
}

STDMETHODIMP CComQtys::get_Count(LONG *pCount)
{
  if (!pCount)
    return E_POINTER;
  *pCount = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CComQtys::_NewEnum(IUnknown **ppEnum)
{
  return Enumerate(m_items, ppEnum);
}

STDMETHODIMP CComQtys::get_Item(BSTR Name, IAurQty **ppQty)
{
  if (!ppQty)
    return E_POINTER;
  *ppQty = nullptr;
  // The name is turned into UTF-8 once, before the loop, because the library's names are compared
  // as UTF-8 bytes.
  const std::string name = findery::BstrToUtf8(Name);
  for (CComQty *quantity : m_items)
    if (quantity->GetQuantity() && quantity->GetQuantity()->GetName() == name)
      return Hand(quantity, ppQty);
  return S_FALSE;
}

STDMETHODIMP CComQtys::get_Index(LONG nIndex, IAurQty **ppQty)
{
  return At(m_items, nIndex, ppQty);
}

} // namespace aur::units
