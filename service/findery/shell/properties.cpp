/*
 * Keeps named values in an ordered list for COM clients and enumerates such lists from snapshots.
 * A collection owns one reference to each property, while the property points back without
 * counting, so the two do not keep each other alive; Orphan cuts the back pointer when the
 * property is removed or its collection goes. Setting a value takes the property's lock and then,
 * through OnChanged, the collection's, so collection code must not take a property's lock while
 * holding its own. GetTxtList therefore copies the list under the lock, with references added, and
 * reads the values after it.
 */
#include "properties.h"

#include "framework/text.h"

#include <new>
#include <strings.h>

namespace findery {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

CComProperty::CComProperty()
{
  VariantInit(&m_value);
}

void CComProperty::FinalRelease()
{
  VariantClear(&m_value);
}

CComProperty *CComProperty::Create(CComProperties *owner, const std::string &name, const VARIANT &value,
                                   HRESULT *result)
{
  ATL::CComObject<CComProperty> *made = nullptr;
  *result = ATL::CComObject<CComProperty>::CreateInstance(&made);
  if (FAILED(*result))
    return nullptr;
  made->AddRef();
  *result = VariantCopy(&made->m_value, &value);
  if (FAILED(*result)) {
    made->Release();
    return nullptr;
  }
  made->m_owner = owner;
  made->m_name = name;
  return made;
}

void CComProperty::Orphan()
{
  Hold hold(m_lock);
  m_owner = nullptr;
}

STDMETHODIMP CComProperty::get_Name(BSTR *pName)
{
  return ReturnBstr(m_name, pName);
}

STDMETHODIMP CComProperty::put_Name(BSTR)
{
  // The name is fixed: the collection finds its items by it, and GetName reads it without the
  // lock.
  return E_FAIL;
}

STDMETHODIMP CComProperty::get_Value(VARIANT *pValue)
{
  if (!pValue)
    return E_POINTER;
  Hold hold(m_lock);
  return VariantCopy(pValue, &m_value);
}

STDMETHODIMP CComProperty::put_Value(VARIANT value)
{
  Hold hold(m_lock);
  VARIANT copy;
  VariantInit(&copy);
  // Copied aside first, so that a value that cannot be copied leaves the old one in place and
  // notifies nobody.
  if (const HRESULT hr = VariantCopy(&copy, &value); FAILED(hr))
    return hr;
  VariantClear(&m_value);
  m_value = copy;
  // Told under this lock, which a going owner takes to clear itself (without its own lock
  // held), so the owner cannot go during the call.
  if (m_owner)
    m_owner->OnChanged(this);
  return S_OK;
}

CComProperties *CComProperties::Create()
{
  ATL::CComObject<CComProperties> *made = nullptr;
  if (FAILED(ATL::CComObject<CComProperties>::CreateInstance(&made)))
    return nullptr;
  made->AddRef();
  return made;
}

void CComProperties::FinalRelease()
{
  std::vector<CComProperty *> items;
  {
    Hold hold(m_lock);
    items.swap(m_items);
    m_notify = nullptr;
  }
  for (CComProperty *item : items) {
    // Waits for a put_Value under way in another thread, since that holds the property's lock
    // while it calls the collection. Clients may still keep the property afterwards.
    item->Orphan();
    item->Release();
  }
}

void CComProperties::SetChangeNotification(ChangeNotification notify)
{
  Hold hold(m_lock);
  m_notify = std::move(notify);
}

void CComProperties::OnChanged(CComProperty *property)
{
  ChangeNotification notify;
  {
    Hold hold(m_lock);
    notify = m_notify;
  }
  // Called without the collection's lock, so the handler may use the collection; a handler
  // replaced at this moment can still get this one call.
  if (notify)
    notify(property);
}

size_t CComProperties::FindLocked(const std::string &name) const
{
  for (size_t i = 0; i < m_items.size(); ++i)
    if (strcasecmp(m_items[i]->GetName().c_str(), name.c_str()) == 0)
      return i;
  return m_items.size();
}

void CComProperties::AddTxt(const std::string &text)
{
  const size_t sign = text.find('=');
  if (sign == std::string::npos)
    return;
  // From "a=b=c" the sign is at 1 and the next at 3, which gives the name "a" and the value "b";
  // "a=" gives an empty value.
  const size_t next = text.find('=', sign + 1);
  const std::string value =
      text.substr(sign + 1, next == std::string::npos ? std::string::npos : next - sign - 1);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = Utf8ToBstr(value);
  BSTR name = Utf8ToBstr(text.substr(0, sign));
  IAurProperty *added = nullptr;
  if (name && v.bstrVal && SUCCEEDED(Add(name, v, &added)))
    added->Release();
  // Add stored copies of its own, so both strings are freed here whether it succeeded or not.
  SysFreeString(name);
  VariantClear(&v);
}

std::vector<std::string> CComProperties::GetTxtList()
{
  std::vector<CComProperty *> items;
  {
    Hold hold(m_lock);
    items = m_items;
    // The added reference keeps an item alive if another thread removes it before its turn.
    for (CComProperty *item : items)
      item->AddRef();
  }
  std::vector<std::string> list;
  for (CComProperty *item : items) {
    VARIANT value, text;
    VariantInit(&value);
    VariantInit(&text);
    std::string valueText;
    // The number 80 becomes the text "80"; a value that cannot be turned into text leaves "name="
    // in the list.
    if (SUCCEEDED(item->get_Value(&value)) && SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
      valueText = BstrToUtf8(text.bstrVal);
    list.push_back(item->GetName() + "=" + valueText);
    VariantClear(&value);
    VariantClear(&text);
    item->Release();
  }
  return list;
}

STDMETHODIMP CComProperties::get_Count(LONG *pCount)
{
  if (!pCount)
    return E_POINTER;
  Hold hold(m_lock);
  *pCount = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CComProperties::_NewEnum(IUnknown **ppEnum)
{
  std::vector<IUnknown *> objects;
  {
    Hold hold(m_lock);
    for (CComProperty *item : m_items) {
      item->AddRef();
      objects.push_back(static_cast<IAurProperty *>(item));
    }
  }
  const HRESULT hr = MakeEnumerator(objects, ppEnum);
  for (IUnknown *object : objects)
    object->Release();
  return hr;
}

STDMETHODIMP CComProperties::get_Item(BSTR Name, IAurProperty **ppProperty)
{
  if (!ppProperty)
    return E_POINTER;
  *ppProperty = nullptr;
  const std::string name = BstrToUtf8(Name);
  Hold hold(m_lock);
  const size_t at = FindLocked(name);
  if (at == m_items.size())
    return E_FAIL;
  m_items[at]->AddRef();
  *ppProperty = m_items[at];
  return S_OK;
}

STDMETHODIMP CComProperties::get_Index(LONG nIndex, IAurProperty **ppProperty)
{
  if (!ppProperty)
    return E_POINTER;
  *ppProperty = nullptr;
  Hold hold(m_lock);
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_items.size())
    return E_FAIL;
  m_items[static_cast<size_t>(nIndex)]->AddRef();
  *ppProperty = m_items[static_cast<size_t>(nIndex)];
  return S_OK;
}

STDMETHODIMP CComProperties::Add(BSTR Name, VARIANT Value, IAurProperty **ppProperty)
{
  if (!ppProperty)
    return E_POINTER;
  *ppProperty = nullptr;
  const std::string name = BstrToUtf8(Name);
  Hold hold(m_lock);
  // Search and insertion share one hold of the lock, so two threads cannot both add the same name.
  if (FindLocked(name) != m_items.size())
    return E_FAIL;
  HRESULT hr = S_OK;
  CComProperty *made = CComProperty::Create(this, name, Value, &hr);
  if (!made)
    return hr;
  m_items.push_back(made);
  // Create's reference went to the list; this second one is the caller's.
  made->AddRef();
  *ppProperty = made;
  return S_OK;
}

STDMETHODIMP CComProperties::Remove(BSTR Name)
{
  const std::string name = BstrToUtf8(Name);
  CComProperty *removed = nullptr;
  {
    Hold hold(m_lock);
    const size_t at = FindLocked(name);
    if (at == m_items.size())
      return E_FAIL;
    removed = m_items[at];
    m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(at));
  }
  // Outside the collection's lock, because Orphan takes the property's lock, which a put_Value may
  // hold while it waits for the collection's.
  removed->Orphan();
  removed->Release();
  return S_OK;
}

CEnumVariant *CEnumVariant::Create()
{
  ATL::CComObject<CEnumVariant> *made = nullptr;
  if (FAILED(ATL::CComObject<CEnumVariant>::CreateInstance(&made)))
    return nullptr;
  made->AddRef();
  return made;
}

void CEnumVariant::FinalRelease()
{
  for (IDispatch *item : m_items)
    item->Release();
  m_items.clear();
}

void CEnumVariant::SetItems(std::vector<IDispatch *> items)
{
  std::vector<IDispatch *> old;
  {
    Hold hold(m_lock);
    old.swap(m_items);
    m_items = std::move(items);
    m_position = 0;
  }
  for (IDispatch *item : old)
    item->Release();
}

STDMETHODIMP CEnumVariant::Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched)
{
  if (!rgVar && celt > 0)
    return E_POINTER;
  Hold hold(m_lock);
  ULONG fetched = 0;
  while (fetched < celt && m_position < m_items.size()) {
    IDispatch *item = m_items[m_position++];
    item->AddRef();
    VariantInit(&rgVar[fetched]);
    rgVar[fetched].vt = VT_DISPATCH;
    rgVar[fetched].pdispVal = item;
    ++fetched;
  }
  if (pCeltFetched)
    *pCeltFetched = fetched;
  // With three items, two calls for two give 2 with S_OK and then 1 with S_FALSE.
  return fetched == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumVariant::Skip(ULONG celt)
{
  Hold hold(m_lock);
  m_position += celt;
  return S_OK;
}

STDMETHODIMP CEnumVariant::Reset()
{
  Hold hold(m_lock);
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CEnumVariant::Clone(IEnumVARIANT **ppEnum)
{
  if (!ppEnum)
    return E_POINTER;
  *ppEnum = nullptr;
  CEnumVariant *clone = Create();
  if (!clone)
    return E_OUTOFMEMORY;
  std::vector<IDispatch *> items;
  size_t position = 0;
  {
    Hold hold(m_lock);
    items = m_items;
    position = m_position;
  }
  for (IDispatch *item : items)
    item->AddRef();
  // SetItems resets the position to 0, so the copied position must be set after it.
  clone->SetItems(std::move(items));
  clone->m_position = position;
  *ppEnum = clone;
  return S_OK;
}

HRESULT MakeEnumerator(const std::vector<IUnknown *> &objects, IUnknown **ppEnum)
{
  if (!ppEnum)
    return E_POINTER;
  *ppEnum = nullptr;
  std::vector<IDispatch *> items;
  for (IUnknown *object : objects) {
    IDispatch *face = nullptr;
    // An object without an IDispatch face is left out of the enumeration. Each reference gained
    // here passes to the enumerator through SetItems.
    if (SUCCEEDED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&face))))
      items.push_back(face);
  }
  CEnumVariant *made = CEnumVariant::Create();
  if (!made) {
    for (IDispatch *item : items)
      item->Release();
    return E_OUTOFMEMORY;
  }
  made->SetItems(std::move(items));
  const HRESULT hr = made->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void **>(ppEnum));
  // Gives up Create's reference: the caller's own remains, or the enumerator goes with its items
  // if the query failed.
  made->Release();
  return hr;
}

} // namespace findery
