/*
 * Puts the discovery engine behind COM objects: the service forwards calls to it, hands out
 * devices, addresses and announcements, and delivers its events to client sinks. Service, devices
 * and announcers share one CCoreLink, through which a call borrows the engine with a reference;
 * after Clear, such calls fail instead of reaching an ended engine. Events go from the adapter
 * through CConnectionPoint::Post into a queue, and one thread runs CSinkList::Fire for them. The
 * ledger counts what client processes asked for and undoes it when they go.
 */
#include "service_objects.h"

#include "framework/text.h"
#include "platform/com/marshal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <thread>
#include <type_traits>
#include <winnls.h>

namespace findery {
namespace {

using Hold = ATL::CComCritSecLock<ATL::CComAutoCriticalSection>;

// The engine's tables that a Devices snapshot reads into.
constexpr unsigned kMaxBrowsers = 128;
// get_Devices asks each browser for at most this many devices.
constexpr unsigned kMaxDevices = 128;

// A new object of class T with one reference for the caller, or null.
template <class T> T *Make()
{
  // CreateInstance gives an object with a count of zero, so the AddRef below makes the caller's
  // reference the first one.
  ATL::CComObject<T> *made = nullptr;
  if (FAILED(ATL::CComObject<T>::CreateInstance(&made)))
    return nullptr;
  made->AddRef();
  return made;
}

// A reference held for the scope.
template <class T> class CRef
{
public:
  explicit CRef(T *object = nullptr) : m_object(object) {}
  ~CRef()
  {
    if (m_object)
      m_object->Release();
  }
  CRef(const CRef &) = delete;
  CRef &operator=(const CRef &) = delete;
  T *operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  T *Get() const { return m_object; }
  // For calls that return a reference through a pointer. The holder must be empty then, as a
  // reference already held would be overwritten without a Release.
  T **Out() { return &m_object; }
  // Hands the reference to the caller.
  T *Detach()
  {
    T *object = m_object;
    m_object = nullptr;
    return object;
  }

private:
  T *m_object;
};

template <class Face, class T> HRESULT Return(T *object, Face **out)
{
  *out = static_cast<Face *>(object);
  return S_OK;
}

// Flattens an engine address into the record that goes to clients. The record's array size sets
// how many address bytes are copied, so the engine's array must be at least that long.
void FillRecord(const CAurDiscoveryDeviceAddress &from, CAurDiscoveryDeviceAddressRecord *to)
{
  to->m_family = static_cast<SHORT>(from.family);
  to->m_port = from.port;
  std::memcpy(to->m_addr, from.address, sizeof to->m_addr);
  to->m_interface = static_cast<LONG>(from.scopeId);
}

// The interface part of one device address: a snapshot of name, location key, metric and named
// properties. Init must succeed before the object is handed out, because get_Properties uses the
// collection without testing it for null.
class CComDiscoveryServiceDeviceInterface : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                            public CDualDispatch<IAurDiscoveryServiceDeviceInterface, 1, 2>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceDeviceInterface)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDeviceInterface)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease()
  {
    if (m_properties)
      m_properties->Release();
  }

  bool Init(const std::string &deviceName, const CAurDiscoveryDeviceAddress &entry)
  {
    m_name = deviceName;
    m_location = entry.GetKey();
    m_metric = static_cast<UINT>(entry.metric);
    m_properties = CComProperties::Create();
    if (!m_properties)
      return false;
    // Each pair goes through Add, which stores copies. A name that is already there, compared
    // without case, is refused, so the first value stays; a string that cannot be allocated skips
    // just that entry.
    for (const auto &[name, value] : entry.properties.Items()) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
      BSTR key = Utf8ToBstr(name);
      IAurProperty *added = nullptr;
      if (key && v.bstrVal && SUCCEEDED(m_properties->Add(key, v, &added)))
        added->Release();
      SysFreeString(key);
      VariantClear(&v);
    }
    return true;
  }

  STDMETHOD(get_Name)(BSTR *pName) override { return ReturnBstr(m_name, pName); }
  STDMETHOD(get_Location)(BSTR *pLocation) override { return ReturnBstr(m_location, pLocation); }
  STDMETHOD(get_Metric)(UINT *pMetric) override
  {
    if (!pMetric)
      return E_POINTER;
    *pMetric = m_metric;
    return S_OK;
  }
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) override
  {
    if (!ppProperties)
      return E_POINTER;
    // Each caller gets the same collection, so a change by one client is seen by the others. Init
    // sets no change notification, so such a change is not reported to the engine.
    m_properties->AddRef();
    *ppProperties = m_properties;
    return S_OK;
  }

private:
  std::string m_name;
  std::string m_location;
  UINT m_metric = 0;
  CComProperties *m_properties = nullptr;
};

// One address of a device as it was when the list was made. A later resolve shows up only in a
// list fetched anew, because m_valid and the record are set in Init alone.
class CComDiscoveryServiceDeviceAddress : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                          public CDualDispatch<IAurDiscoveryServiceDeviceAddress, 1, 2>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceDeviceAddress)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDeviceAddress)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease()
  {
    if (m_interface)
      m_interface->Release();
  }

  bool Init(const std::string &deviceName, const CAurDiscoveryDeviceAddress &entry)
  {
    m_valid = entry.resolved;
    FillRecord(entry, &m_record);
    m_properties = entry.txt;
    m_key = entry.GetKey();
    m_interface = Make<CComDiscoveryServiceDeviceInterface>();
    return m_interface && m_interface->Init(deviceName, entry);
  }
  const std::string &GetKey() const { return m_key; }

  STDMETHOD(get_Valid)(VARIANT_BOOL *pValid) override
  {
    if (!pValid)
      return E_POINTER;
    *pValid = m_valid ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(get_Address)(CAurDiscoveryDeviceAddressRecord *pAddress) override
  {
    if (!pAddress)
      return E_POINTER;
    // An unresolved location has no address to give, though its properties and interface can still
    // be read.
    if (!m_valid)
      return E_FAIL;
    *pAddress = m_record;
    return S_OK;
  }
  STDMETHOD(get_Interface)(IAurDiscoveryServiceDeviceInterface **ppInterface) override
  {
    if (!ppInterface)
      return E_POINTER;
    m_interface->AddRef();
    *ppInterface = m_interface;
    return S_OK;
  }
  STDMETHOD(get_Properties)(BSTR *pProperties) override { return ReturnBstr(m_properties, pProperties); }

private:
  bool m_valid = false;
  CAurDiscoveryDeviceAddressRecord m_record{};
  std::string m_properties;
  std::string m_key;
  CComDiscoveryServiceDeviceInterface *m_interface = nullptr;
};

// Index(n) of a list of objects: null first, E_FAIL out of range.
template <class Face, class T> HRESULT IndexOf(const std::vector<T *> &items, LONG index, Face **out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return E_FAIL;
  T *item = items[static_cast<size_t>(index)];
  item->AddRef();
  *out = item;
  return S_OK;
}

template <class T> HRESULT EnumeratorOf(const std::vector<T *> &items, IUnknown **ppEnum)
{
  // No references are added for this temporary list: the items keep theirs, and MakeEnumerator
  // gets its own through QueryInterface.
  std::vector<IUnknown *> objects(items.begin(), items.end());
  return MakeEnumerator(objects, ppEnum);
}

template <class T> void ReleaseAll(std::vector<T *> &items)
{
  for (T *item : items)
    item->Release();
  items.clear();
}

class CComDiscoveryServiceDeviceAddresses : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                            public CDualDispatch<IAurDiscoveryServiceDeviceAddresses, 1, 2>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceDeviceAddresses)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDeviceAddresses)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease() { ReleaseAll(m_items); }

  bool Init(const std::string &deviceName, const std::vector<CAurDiscoveryDeviceAddress> &entries)
  {
    for (const CAurDiscoveryDeviceAddress &entry : entries) {
      CComDiscoveryServiceDeviceAddress *address = Make<CComDiscoveryServiceDeviceAddress>();
      if (!address)
        return false;
      // Stored before Init, so that a failing Init leaves the item to FinalRelease, which releases
      // it with the others.
      m_items.push_back(address);
      if (!address->Init(deviceName, entry))
        return false;
    }
    return true;
  }

  STDMETHOD(get_Count)(LONG *pCount) override
  {
    if (!pCount)
      return E_POINTER;
    *pCount = static_cast<LONG>(m_items.size());
    return S_OK;
  }
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) override { return EnumeratorOf(m_items, ppEnum); }
  STDMETHOD(get_Item)(BSTR Location, IAurDiscoveryServiceDeviceAddress **ppAddress) override
  {
    if (!ppAddress)
      return E_POINTER;
    *ppAddress = nullptr;
    const std::string key = BstrToUtf8(Location);
    // Keys must match exactly, case included, unlike the names in CComProperties.
    for (CComDiscoveryServiceDeviceAddress *item : m_items)
      if (item->GetKey() == key) {
        item->AddRef();
        *ppAddress = item;
        return S_OK;
      }
    return E_FAIL;
  }
  STDMETHOD(get_Index)(LONG nIndex, IAurDiscoveryServiceDeviceAddress **ppAddress) override
  {
    return IndexOf(m_items, nIndex, ppAddress);
  }

private:
  // Filled once before the object is handed out; read-only afterwards.
  std::vector<CComDiscoveryServiceDeviceAddress *> m_items;
};

// A device known by type, name and domain alone. Its addresses are not stored: each query looks
// the device up in the engine again, so the answers follow the engine and fail once the device or
// the service is gone. It holds the shared link and no reference to the engine, so a client may
// keep a device longer than the service.
class CComDiscoveryServiceDevice : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                   public CDualDispatch<IAurDiscoveryServiceDevice2, 1, 2>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceDevice)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDevice2)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDevice)
  END_COM_MAP()

  void Init(std::shared_ptr<CCoreLink> link, CAurDiscoveryDevice *device)
  {
    m_link = std::move(link);
    m_name = device->GetName();
    m_serviceType = device->GetServiceType();
    m_domain = device->GetDomain();
  }

  STDMETHOD(get_Name)(BSTR *pName) override { return ReturnBstr(m_name, pName); }
  STDMETHOD(get_ServiceType)(BSTR *pServiceType) override { return ReturnBstr(m_serviceType, pServiceType); }
  STDMETHOD(get_Domain)(BSTR *pDomain) override { return ReturnBstr(m_domain, pDomain); }
  STDMETHOD(get_Properties)(BSTR *pProperties) override
  {
    if (!pProperties)
      return E_POINTER;
    *pProperties = nullptr;
    std::vector<CAurDiscoveryDeviceAddress> entries;
    // Speaks for the first location only; an empty TXT there gives E_FAIL.
    if (!Locations(entries) || entries.empty() || entries.front().txt.empty())
      return E_FAIL;
    return ReturnBstr(entries.front().txt, pProperties);
  }
  STDMETHOD(get_Address)(CAurDiscoveryDeviceAddressRecord *pAddress) override
  {
    if (!pAddress)
      return E_POINTER;
    std::vector<CAurDiscoveryDeviceAddress> entries;
    if (!Locations(entries) || entries.empty())
      return E_FAIL;
    FillRecord(entries.front(), pAddress);
    return S_OK;
  }
  STDMETHOD(get_Addresses)(IAurDiscoveryServiceDeviceAddresses **pAddresses) override
  {
    if (!pAddresses)
      return E_POINTER;
    *pAddresses = nullptr;
    std::vector<CAurDiscoveryDeviceAddress> entries;
    if (!Locations(entries))
      return E_FAIL;
    // The holder releases a half-filled list on the failing path; Detach passes its one reference
    // to the caller.
    CRef<CComDiscoveryServiceDeviceAddresses> made(Make<CComDiscoveryServiceDeviceAddresses>());
    if (!made)
      return E_OUTOFMEMORY;
    if (!made->Init(m_name, entries))
      return E_OUTOFMEMORY;
    *pAddresses = made.Detach();
    return S_OK;
  }

private:
  // The device's locations as the engine has them now; false when the service, its core or
  // the device is gone.
  bool Locations(std::vector<CAurDiscoveryDeviceAddress> &entries)
  {
    // The reference taken here keeps the engine alive until this call has finished, even if the
    // service goes meanwhile.
    CRef<CAurDiscovery> core(m_link ? m_link->Take() : nullptr);
    if (!core)
      return false;
    CAurDiscoveryDevice *found = nullptr;
    if (!core->FindDevice(m_serviceType.c_str(), m_name.c_str(), &found) || !found)
      return false;
    // FindDevice returned a reference, which this holder gives back.
    CRef<CAurDiscoveryDevice> device(found);
    device->GetLocations(entries);
    return true;
  }

  std::shared_ptr<CCoreLink> m_link;
  std::string m_name;
  std::string m_serviceType;
  std::string m_domain;
};

class CComDiscoveryServiceDevices : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                    public CDualDispatch<IAurDiscoveryServiceDevices, 1, 1>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceDevices)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceDevices)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IAurCollection)
  END_COM_MAP()

  void FinalRelease() { ReleaseAll(m_items); }

  // To be called only while the collection is being filled, since the readers use m_items without
  // a lock.
  bool Add(const std::shared_ptr<CCoreLink> &link, CAurDiscoveryDevice *device)
  {
    CComDiscoveryServiceDevice *made = Make<CComDiscoveryServiceDevice>();
    if (!made)
      return false;
    made->Init(link, device);
    m_items.push_back(made);
    return true;
  }

  STDMETHOD(get_Count)(LONG *pCount) override
  {
    if (!pCount)
      return E_POINTER;
    *pCount = static_cast<LONG>(m_items.size());
    return S_OK;
  }
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) override
  {
    if (ppEnum)
      *ppEnum = nullptr;
    // Clients walk the devices with get_Count and get_Index instead.
    return E_NOTIMPL;
  }
  STDMETHOD(get_Index)(LONG nIndex, IAurDiscoveryServiceDevice **ppDevice) override
  {
    return IndexOf(m_items, nIndex, ppDevice);
  }

private:
  // Filled once before the collection is handed out; read-only afterwards.
  std::vector<CComDiscoveryServiceDevice *> m_items;
};

// A client's hold on one announcement. It keeps a counted reference to the engine and finds the
// record anew by handle on each call, so after a Revoke the record is simply not found. Releasing
// this object does not withdraw the announcement.
class CComDiscoveryServiceAnnounce : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                     public CDualDispatch<IAurDiscoveryServiceAnnounce, 1, 4>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceAnnounce)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceAnnounce)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void FinalRelease()
  {
    if (m_core)
      m_core->Release();
  }

  void Init(CAurDiscovery *core, uint32_t handle)
  {
    core->AddRef();
    m_core = core;
    m_handle = handle;
  }
  uint32_t GetHandle() const { return m_handle; }

  STDMETHOD(Update)(IAurProperties *pProperties) override
  {
    // A null argument keeps the stored texts and only asks the announcer to update. Otherwise the
    // whole list is replaced first, so that the update sees the new texts.
    if (pProperties) {
      std::shared_ptr<CAurAnnounce> record = m_core->GetAnnouncer()->Find(m_handle);
      if (record)
        record->ReplaceTxt(TxtList(pProperties));
    }
    m_core->GetAnnouncer()->Update(m_handle);
    return S_OK;
  }
  STDMETHOD(put_Properties)(IAurProperties *pProperties) override { return Update(pProperties); }
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) override
  {
    if (!ppProperties)
      return E_POINTER;
    *ppProperties = nullptr;
    // A fresh collection built from the record's texts, empty for a withdrawn announcement.
    // Changing it does not touch the announcement until it is passed back to Update or
    // put_Properties.
    CComProperties *made = CComProperties::Create();
    if (!made)
      return E_OUTOFMEMORY;
    if (std::shared_ptr<CAurAnnounce> record = m_core->GetAnnouncer()->Find(m_handle))
      record->ForEachTxt([made](const std::string &text) { made->AddTxt(text); });
    *ppProperties = made;
    return S_OK;
  }
  // A withdrawn announcement reads as not made, under no name.
  STDMETHOD(get_Established)(VARIANT_BOOL *pEstablished) override
  {
    if (!pEstablished)
      return E_POINTER;
    std::shared_ptr<CAurAnnounce> record = m_core->GetAnnouncer()->Find(m_handle);
    *pEstablished = record && record->IsEstablished() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(get_Name)(BSTR *pName) override
  {
    std::shared_ptr<CAurAnnounce> record = m_core->GetAnnouncer()->Find(m_handle);
    return ReturnBstr(record ? record->GetName() : std::string(), pName);
  }

private:
  // "name=value" of each property by index, the value as text.
  static std::vector<std::string> TxtList(IAurProperties *properties)
  {
    std::vector<std::string> list;
    LONG count = 0;
    if (FAILED(properties->get_Count(&count)))
      return list;
    for (LONG i = 0; i < count; ++i) {
      CRef<IAurProperty> property;
      // The list may be a client's own object, so it is read through its interface alone. An entry
      // that cannot be read or turned into text is left out while the others go on. A property
      // "port" with the number 80 gives "port=80".
      if (FAILED(properties->get_Index(i, property.Out())) || !property)
        continue;
      BSTR name = nullptr;
      VARIANT value, text;
      VariantInit(&value);
      VariantInit(&text);
      if (SUCCEEDED(property->get_Name(&name)) && SUCCEEDED(property->get_Value(&value)) &&
          SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        list.push_back(BstrToUtf8(name) + "=" + BstrToUtf8(text.bstrVal));
      SysFreeString(name);
      VariantClear(&value);
      VariantClear(&text);
    }
    return list;
  }

  CAurDiscovery *m_core = nullptr;
  uint32_t m_handle = 0;
};

// Makes and withdraws announcements. m_core is a counted reference, so the pointer stays valid for
// the object's life, while m_link tells whether the engine has ended; the methods ask Alive before
// they use the announcer for that reason.
class CComDiscoveryServiceAnnouncer : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                      public CDualDispatch<IAurDiscoveryServiceAnnouncer2, 1, 4>
{
public:
  BEGIN_COM_MAP(CComDiscoveryServiceAnnouncer)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceAnnouncer2)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IAurDiscoveryServiceAnnouncer)
  END_COM_MAP()

  void FinalRelease()
  {
    if (m_core)
      m_core->Release();
  }
  void Init(std::shared_ptr<CCoreLink> link, CAurDiscovery *core)
  {
    core->AddRef();
    m_core = core;
    m_link = std::move(link);
  }

  // This form gives the caller just the announcement's number and fixes the option
  // AllowAlternateNames. The other one takes the options from the caller and wraps the number in
  // an object.
  STDMETHOD(Announce)(BSTR ServiceType, BSTR Name, USHORT Port, LONG InterfaceIndex, ULONG *Id) override
  {
    if (!Id)
      return E_POINTER;
    if (!Alive())
      return E_FAIL;
    *Id = m_core->GetAnnouncer()->Announce(BstrToUtf8(ServiceType), BstrToUtf8(Name), Port, InterfaceIndex,
                                           AllowAlternateNames);
    return S_OK;
  }
  STDMETHOD(Revoke)(ULONG Id) override
  {
    if (!Alive())
      return E_FAIL;
    m_core->GetAnnouncer()->Revoke(Id);
    return S_OK;
  }
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) override
  {
    if (ppProperties)
      *ppProperties = nullptr;
    return Alive() ? E_NOTIMPL : E_FAIL;
  }
  STDMETHOD(put_Properties)(IAurProperties *) override { return Alive() ? E_NOTIMPL : E_FAIL; }
  STDMETHOD(Announce)
  (BSTR ServiceType, BSTR Name, USHORT Port, LONG InterfaceIndex, LONG Options,
   IAurDiscoveryServiceAnnounce **ppAnnounce) override
  {
    if (!ppAnnounce)
      return E_POINTER;
    *ppAnnounce = nullptr;
    if (!Alive())
      return E_FAIL;
    const uint32_t handle = m_core->GetAnnouncer()->Announce(BstrToUtf8(ServiceType), BstrToUtf8(Name), Port,
                                                             InterfaceIndex, static_cast<uint32_t>(Options));
    CComDiscoveryServiceAnnounce *made = Make<CComDiscoveryServiceAnnounce>();
    if (!made)
      return E_FAIL;
    made->Init(m_core, handle);
    *ppAnnounce = made;
    return S_OK;
  }
  STDMETHOD(Revoke)(IAurDiscoveryServiceAnnounce *pAnnounce) override
  {
    if (!Alive())
      return E_FAIL;
    // Only findery's own announcement objects name an announcement; a stranger is ignored.
    if (auto *own = dynamic_cast<CComDiscoveryServiceAnnounce *>(pAnnounce))
      m_core->GetAnnouncer()->Revoke(own->GetHandle());
    return S_OK;
  }

private:
  // The engine has not ended.
  bool Alive()
  {
    // The borrowed reference is given back at once; only whether there was one counts.
    CRef<CAurDiscovery> core(m_link->Take());
    return static_cast<bool>(core);
  }

  std::shared_ptr<CCoreLink> m_link;
  CAurDiscovery *m_core = nullptr;
};

} // namespace

CAurDiscovery *CCoreLink::Take()
{
  // The reference is added under the same lock that Clear takes, so the pointer cannot be dropped
  // between the test and the AddRef.
  std::lock_guard hold(m_lock);
  if (m_core)
    m_core->AddRef();
  return m_core;
}

void CCoreLink::Clear()
{
  std::lock_guard hold(m_lock);
  // Nothing is released here; the service clears the link before it gives up its own reference.
  m_core = nullptr;
}

namespace {

// The one thread that delivers COM events, in the order they were queued.
class CEventThread
{
public:
  static CEventThread &Get()
  {
    static CEventThread thread;
    return thread;
  }
  // A client slower than the engine's events would let the queue grow without end: past its
  // bound the engine waits for the client, as it would without the queue.
  void Post(std::function<void()> work)
  {
    std::unique_lock hold(m_lock);
    // Counts waiting events only, as Run takes an event off before delivering it. Stop has to wake
    // this wait too, or an engine thread would hang here at shutdown.
    m_room.wait(hold, [&] { return m_stop || m_work.size() < kMostQueued; });
    // After Stop, events are dropped and no thread is started.
    if (m_stop)
      return;
    // Started with the first event and under the lock, so two posts cannot both start it.
    if (!m_thread.joinable())
      m_thread = std::thread([this] { Run(); });
    m_work.push_back(std::move(work));
    m_ready.notify_one();
  }
  ~CEventThread() { Stop(); }
  void Stop()
  {
    std::deque<std::function<void()>> left;
    {
      std::lock_guard hold(m_lock);
      m_stop = true;
      // Events not yet delivered are discarded. They are moved out, so that they are destroyed
      // after the lock is released.
      left.swap(m_work);
    }
    m_ready.notify_one();
    m_room.notify_all();
    // Once m_stop is set no thread can start any more, so this test is final. The join waits for
    // the event being delivered; a second Stop, as from the destructor after StopEventDelivery,
    // finds nothing to join.
    if (m_thread.joinable())
      m_thread.join();
  }

private:
  void Run()
  {
    std::unique_lock hold(m_lock);
    for (;;) {
      m_ready.wait(hold, [&] { return m_stop || !m_work.empty(); });
      if (m_stop)
        return;
      std::function<void()> next = std::move(m_work.front());
      m_work.pop_front();
      m_room.notify_one();
      // Delivery runs without the lock: a client may be slow, and the engine must be able to queue
      // events meanwhile.
      hold.unlock();
      next();
      // Destroys the captured sink list and arguments here, still outside the lock.
      next = nullptr;
      hold.lock();
    }
  }

  static constexpr size_t kMostQueued = 10000;
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::condition_variable m_room;
  std::deque<std::function<void()>> m_work;
  bool m_stop = false;
  std::thread m_thread;
};

// A snapshot enumerator: the connection points of a service, or the connections of a point,
// as they were when it was made; each item it hands out carries a reference of its own.
template <class Enum, class Item> class CSnapshotEnum final : public Enum
{
public:
  // Takes over the references the items hold.
  explicit CSnapshotEnum(std::vector<Item> items, size_t at = 0) : m_items(std::move(items)), m_at(at) {}
  ~CSnapshotEnum()
  {
    for (Item &item : m_items)
      Unknown(item)->Release();
  }

  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != __uuidof(Enum))
      return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<Enum *>(this);
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override
  {
    const ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }
  STDMETHOD(Next)(ULONG count, Item *items, ULONG *fetched) override
  {
    if (fetched)
      *fetched = 0;
    // With no place to report the count, only a request for at most one item is allowed, as its
    // result alone tells whether the item was given.
    if (!items || (count > 1 && !fetched))
      return E_POINTER;
    std::lock_guard hold(m_lock);
    ULONG given = 0;
    for (; given < count && m_at < m_items.size(); ++given, ++m_at) {
      items[given] = m_items[m_at];
      Unknown(items[given])->AddRef();
    }
    if (fetched)
      *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG count) override
  {
    std::lock_guard hold(m_lock);
    // m_at never passes the end, so this cannot wrap. With 2 items left, Skip(5) moves by 2 and
    // returns S_FALSE.
    const size_t left = m_items.size() - m_at;
    m_at += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override
  {
    std::lock_guard hold(m_lock);
    m_at = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(Enum **ppEnum) override
  {
    if (!ppEnum)
      return E_POINTER;
    std::lock_guard hold(m_lock);
    // References are added before the copy is made, since the new enumerator takes them over; a
    // failed allocation has to give them back.
    for (Item &item : m_items)
      Unknown(item)->AddRef();
    *ppEnum = new (std::nothrow) CSnapshotEnum(m_items, m_at);
    if (!*ppEnum) {
      for (Item &item : m_items)
        Unknown(item)->Release();
      return E_OUTOFMEMORY;
    }
    (*ppEnum)->AddRef();
    return S_OK;
  }

private:
  // A connection point is itself the counted object, while CONNECTDATA carries it in pUnk; these
  // overloads let the template treat both alike.
  static IUnknown *Unknown(IConnectionPoint *point) { return point; }
  static IUnknown *Unknown(const CONNECTDATA &data) { return data.pUnk; }

  // Starts at zero; whoever makes the enumerator adds the first reference.
  std::atomic<ULONG> m_refs{0};
  std::mutex m_lock;
  std::vector<Item> m_items;
  size_t m_at;
};

template <class Enum, class Item> HRESULT MakeSnapshotEnum(std::vector<Item> items, Enum **ppEnum)
{
  auto *made = new (std::nothrow) CSnapshotEnum<Enum, Item>(std::move(items));
  // When the allocation gives null, the constructor does not run and nothing is moved out, so
  // items still holds the references and they are released here.
  if (!made) {
    for (Item &item : items)
      if constexpr (std::is_same_v<Item, CONNECTDATA>)
        item.pUnk->Release();
      else
        item->Release();
    return E_OUTOFMEMORY;
  }
  made->AddRef();
  *ppEnum = made;
  return S_OK;
}

} // namespace

// Takes over the caller's reference to sink. Remove finds the sink again by the cookie returned.
DWORD CSinkList::Add(IDispatch *sink)
{
  std::lock_guard hold(m_lock);
  const DWORD cookie = m_nextCookie++;
  m_sinks.push_back({cookie, sink});
  return cookie;
}

bool CSinkList::Remove(DWORD cookie)
{
  IDispatch *sink = nullptr;
  {
    std::lock_guard hold(m_lock);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
      if (it->cookie == cookie) {
        sink = it->sink;
        m_sinks.erase(it);
        break;
      }
  }
  if (!sink)
    return false;
  // Released outside the lock, because the last Release may run client code that calls back into
  // this list.
  sink->Release();
  return true;
}

void CSinkList::ReleaseAll()
{
  std::vector<Sink> sinks;
  {
    std::lock_guard hold(m_lock);
    sinks.swap(m_sinks);
  }
  for (const Sink &sink : sinks)
    sink.sink->Release();
}

// Each entry carries an added reference, which the snapshot enumerator takes over.
std::vector<CONNECTDATA> CSinkList::Snapshot()
{
  std::lock_guard hold(m_lock);
  std::vector<CONNECTDATA> all;
  for (const Sink &sink : m_sinks) {
    sink.sink->AddRef();
    all.push_back({sink.sink, sink.cookie});
  }
  return all;
}

size_t CSinkList::Count()
{
  std::lock_guard hold(m_lock);
  return m_sinks.size();
}

void CSinkList::Fire(DISPID dispid, const std::vector<std::string> &args)
{
  std::vector<Sink> sinks;
  {
    std::lock_guard hold(m_lock);
    // The list is copied with references and the clients are called without the lock, so a handler
    // may connect or disconnect during the event. A sink removed meanwhile can still get this one
    // event.
    sinks = m_sinks;
    for (const Sink &sink : sinks)
      sink.sink->AddRef();
  }
  if (sinks.empty())
    return;
  // Dispatch takes the arguments last first.
  std::vector<VARIANT> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // For the arguments {type, name, location}, location goes to slot 0, name to 1 and type to 2.
    VARIANT &v = values[args.size() - 1 - i];
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = Utf8ToBstr(args[i]);
  }
  std::vector<DWORD> failed;
  for (const Sink &sink : sinks) {
    DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = sink.sink->Invoke(dispid, GUID{}, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                         &result, nullptr, nullptr);
    VariantClear(&result);
    // One failed Invoke ends the connection: the cookie is noted and the sink removed after the
    // loop, when the other sinks have been served. A cookie that the client has removed itself
    // meanwhile is simply not found.
    if (FAILED(hr))
      failed.push_back(sink.cookie);
    sink.sink->Release();
  }
  for (VARIANT &v : values)
    VariantClear(&v);
  for (DWORD cookie : failed)
    Remove(cookie);
}

CConnectionPoint::~CConnectionPoint()
{
  // Queued events share the list, so it may outlive the point; emptied here, it delivers them to
  // nobody.
  m_sinks->ReleaseAll();
}

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID riid, void **ppv)
{
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (riid != __uuidof(IUnknown) && riid != __uuidof(IConnectionPoint))
    return E_NOINTERFACE;
  AddRef();
  *ppv = static_cast<IConnectionPoint *>(this);
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID *pIID)
{
  if (!pIID)
    return E_POINTER;
  *pIID = m_iid;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **ppCPC)
{
  if (!ppCPC)
    return E_POINTER;
  m_container->AddRef();
  *ppCPC = m_container;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown *pUnkSink, DWORD *pdwCookie)
{
  if (!pdwCookie)
    return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink)
    return E_POINTER;
  IDispatch *sink = nullptr;
  // A sink may offer the event interface itself or plain IDispatch. Either pointer is then used as
  // an IDispatch, so m_iid must name an interface derived from it.
  if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void **>(&sink))) &&
      FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&sink))))
    return CONNECT_E_CANNOTCONNECT;
  *pdwCookie = m_sinks->Add(sink);
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD dwCookie)
{
  return m_sinks->Remove(dwCookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections **ppEnum)
{
  if (!ppEnum)
    return E_POINTER;
  *ppEnum = nullptr;
  return MakeSnapshotEnum(m_sinks->Snapshot(), ppEnum);
}

// Drops the waiting events and returns once the one being delivered is done. It must not be called
// on the delivery thread, since it waits for that thread to end.
void StopEventDelivery()
{
  CEventThread::Get().Stop();
}

void CConnectionPoint::Post(DISPID dispid, std::vector<std::string> args)
{
  // Without a sink nothing is queued, and the delivery thread is not started for it. Otherwise the
  // sinks are looked up at delivery, so one that connects while the event waits still gets it.
  if (m_sinks->Count() == 0)
    return;
  CEventThread::Get().Post([sinks = m_sinks, dispid, args = std::move(args)] { sinks->Fire(dispid, args); });
}

void CDiscoveryEventsAdapter::OnDiscoveryClosing()
{
  m_service->OnCoreClosing();
}

void CDiscoveryEventsAdapter::OnDeviceAdded(const char *serviceType, const char *name)
{
  // Each device event goes to two interfaces: Events hears only that the devices changed, Events2
  // which one and how. The texts are copied into strings for the queue, so the engine's pointers
  // need to last only for this call.
  m_service->Events().Post(CComDiscoveryService::kOnDevicesChanged, {});
  m_service->Events2().Post(CComDiscoveryService::kOnDeviceAdded, {serviceType, name});
}

void CDiscoveryEventsAdapter::OnDeviceRemoved(const char *serviceType, const char *name)
{
  m_service->Events().Post(CComDiscoveryService::kOnDevicesChanged, {});
  m_service->Events2().Post(CComDiscoveryService::kOnDeviceRemoved, {serviceType, name});
}

void CDiscoveryEventsAdapter::OnDeviceLocationAdded(const char *serviceType, const char *name,
                                                    const char *location)
{
  // All three location events reach Events as the same kOnDeviceChanged with type and name; only
  // Events2 learns the location and what happened to it.
  m_service->Events().Post(CComDiscoveryService::kOnDeviceChanged, {serviceType, name});
  m_service->Events2().Post(CComDiscoveryService::kOnDeviceLocationAdded, {serviceType, name, location});
}

void CDiscoveryEventsAdapter::OnDeviceLocationResolved(const char *serviceType, const char *name,
                                                       const char *location)
{
  m_service->Events().Post(CComDiscoveryService::kOnDeviceChanged, {serviceType, name});
  m_service->Events2().Post(CComDiscoveryService::kOnDeviceLocationResolved, {serviceType, name, location});
}

void CDiscoveryEventsAdapter::OnDeviceLocationRemoved(const char *serviceType, const char *name,
                                                      const char *location)
{
  m_service->Events().Post(CComDiscoveryService::kOnDeviceChanged, {serviceType, name});
  m_service->Events2().Post(CComDiscoveryService::kOnDeviceLocationRemoved, {serviceType, name, location});
}

CComDiscoveryService::CComDiscoveryService() = default;

HRESULT CComDiscoveryService::FinalConstruct()
{
  // Running out of memory is caught here, so that it reaches COM as a failed creation and not as
  // an exception.
  try {
    m_core = CAurDiscovery::GetInstance();
  } catch (const std::bad_alloc &) {
    m_core = nullptr;
  }
  if (!m_core)
    return E_FAIL;
  // Made before the adapter is added, because an engine event may arrive from then on and
  // OnCoreClosing uses the link.
  m_link = std::make_shared<CCoreLink>(m_core);
  m_core->AddEventSink(&m_adapter);
  return S_OK;
}

void CComDiscoveryService::FinalRelease()
{
  if (!m_core)
    return;
  // The order matters: clearing the link stops new borrowing, removing the sink stops events into
  // an adapter that is about to vanish, and only then is the engine's reference given up.
  m_link->Clear();
  m_core->RemoveEventSink(&m_adapter);
  m_core->Release();
  m_core = nullptr;
}

void CComDiscoveryService::OnCoreClosing()
{
  // From now on calls through the link fail, also those from devices and announcers that clients
  // still hold. m_core itself stays until FinalRelease gives it back.
  m_link->Clear();
}

namespace {

// What each client process asked of the engine and has not undone: taken back when its
// connection ends (it exited or was killed), so that a dead client cannot keep adapters
// enabled or browsers running. Releasing the service alone keeps them, as callers expect.
class CCallerLedger
{
public:
  // Books one change for a client process. An empty type stands for the adapter switch, any other
  // text for a browser of that type. The first booking for a caller also arranges the clean-up.
  void Note(CAurDiscovery *core, uint64_t caller, const std::string &type, int change)
  {
    bool first = false;
    {
      std::lock_guard hold(m_lock);
      auto [it, made] = m_accounts.try_emplace(caller);
      first = made;
      int &count = type.empty() ? it->second.enables : it->second.types[type];
      // Undoing more than was asked for stops at zero: two enables and one disable leave 1, and a
      // disable that comes first leaves 0, not -1.
      count = std::max(0, count + change);
    }
    if (!first)
      return;
    // Keeps the engine alive until the callback has run, which gives the reference back.
    core->AddRef();
    // Arranged outside the lock, since the callback takes it as well.
    aur::com::WhenCallerGone(caller, [this, core, caller] {
      Account account;
      {
        std::lock_guard hold(m_lock);
        const auto it = m_accounts.find(caller);
        if (it != m_accounts.end()) {
          // The account is moved out and erased, so the engine is called without the lock, and a
          // later request from the same caller number opens a new account with a new clean-up.
          account = std::move(it->second);
          m_accounts.erase(it);
        }
      }
      // One undo for each request still open: with 2 enables and a type asked for 3 times, 2
      // disables and 3 removals are made.
      for (int i = 0; i < account.enables; ++i)
        core->EnableHeskDiscovery(false);
      for (const auto &[type, count] : account.types)
        for (int i = 0; i < count; ++i)
          core->QueueRemoveBrowser(type.c_str());
      core->Release();
    });
  }

private:
  struct Account
  {
    int enables = 0;
    std::map<std::string, int> types;
  };
  std::mutex m_lock;
  std::map<uint64_t, Account> m_accounts;
};

CCallerLedger &Ledger()
{
  // Left undestroyed, so callbacks that hold its address find it valid even while the process
  // exits.
  static CCallerLedger *ledger = new CCallerLedger;
  return *ledger;
}

// Calls made within the process (the dialog, tests) are not counted.
void NoteForCaller(CAurDiscovery *core, const std::string &type, int change)
{
  if (const uint64_t caller = aur::com::CurrentCaller())
    Ledger().Note(core, caller, type, change);
}

} // namespace

// Borrows the engine for the rest of the calling method and makes it return E_FAIL when the engine
// is gone. m_link is null if FinalConstruct failed before making it.
#define TAKE_CORE(name)                                                                                      \
  CRef<CAurDiscovery> name(m_link ? m_link->Take() : nullptr);                                               \
  if (!name)                                                                                                 \
  return E_FAIL

STDMETHODIMP CComDiscoveryService::get_Devices(IAurDiscoveryServiceDevices **ppDevices)
{
  if (!ppDevices)
    return E_POINTER;
  *ppDevices = nullptr;
  TAKE_CORE(core);
  CRef<CComDiscoveryServiceDevices> made(Make<CComDiscoveryServiceDevices>());
  if (!made)
    return E_FAIL;
  CAurDiscoveryBrowser *browsers[kMaxBrowsers];
  // Each browser, like each device below, comes with a reference that the loops release.
  const unsigned browserCount = core->GetBrowsers(browsers, kMaxBrowsers);
  bool complete = true;
  for (unsigned b = 0; b < browserCount; ++b) {
    CAurDiscoveryDevice *devices[kMaxDevices];
    const unsigned deviceCount = browsers[b]->GetDevices(devices, kMaxDevices);
    for (unsigned d = 0; d < deviceCount; ++d) {
      // After a failed Add the loops go on without adding, so that the remaining references are
      // still released; the incomplete list is then discarded.
      complete = complete && made->Add(m_link, devices[d]);
      devices[d]->Release();
    }
    browsers[b]->Release();
  }
  if (!complete)
    return E_FAIL;
  *ppDevices = made.Detach();
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::get_Device(BSTR ServiceType, BSTR Name,
                                              IAurDiscoveryServiceDevice **pDevice)
{
  if (!pDevice)
    return E_POINTER;
  *pDevice = nullptr;
  TAKE_CORE(core);
  CAurDiscoveryDevice *found = nullptr;
  if (!core->FindDevice(BstrToUtf8(ServiceType).c_str(), BstrToUtf8(Name).c_str(), &found) || !found)
    return E_FAIL;
  CRef<CAurDiscoveryDevice> device(found);
  CComDiscoveryServiceDevice *made = Make<CComDiscoveryServiceDevice>();
  if (!made)
    return E_OUTOFMEMORY;
  made->Init(m_link, device.Get());
  *pDevice = made;
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::AddServiceType(BSTR service_type)
{
  TAKE_CORE(core);
  const std::string type = BstrToUtf8(service_type);
  // S_OK says that the request was passed to the engine, not that a browser is running. The
  // booking after it lets the clean-up take the request back if the client goes.
  core->QueueAddBrowser(type.c_str());
  NoteForCaller(core.Get(), type, +1);
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::RemoveServiceType(BSTR service_type)
{
  TAKE_CORE(core);
  const std::string type = BstrToUtf8(service_type);
  core->QueueRemoveBrowser(type.c_str());
  // Lowers the caller's count, so that the clean-up does not remove the same browser a second
  // time.
  NoteForCaller(core.Get(), type, -1);
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::Resolve(BSTR service_type, BSTR device_name)
{
  TAKE_CORE(core);
  // No location is named here. ResolveDeviceLocation passes one, and there even a null BSTR
  // arrives as an empty text rather than as a null pointer.
  core->QueueResolve(BstrToUtf8(service_type).c_str(), BstrToUtf8(device_name).c_str(), nullptr);
  return S_OK;
}

// A time-out of 3000000000 becomes 2147483647, while 5000 stays 5000.
STDMETHODIMP CComDiscoveryService::Ping(BSTR service_type, BSTR device_name, UINT timeout)
{
  TAKE_CORE(core);
  // A time-out beyond the signed range is the longest one.
  const int32_t ms = timeout > static_cast<UINT>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(timeout);
  core->QueuePing(BstrToUtf8(service_type).c_str(), BstrToUtf8(device_name).c_str(), ms);
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::EnableHeskDiscovery(LONG enabled)
{
  TAKE_CORE(core);
  // Just the value 1 enables; any other number disables and takes one off the caller's count.
  core->EnableHeskDiscovery(enabled == 1);
  NoteForCaller(core.Get(), std::string(), enabled == 1 ? +1 : -1);
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::get_HeskBitrate(BYTE *pBitrate)
{
  if (!pBitrate)
    return E_POINTER;
  TAKE_CORE(core);
  *pBitrate = core->GetHeskBitrate();
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::put_HeskBitrate(BYTE bitrate)
{
  TAKE_CORE(core);
  return core->SetHeskBitrate(bitrate) ? S_OK : E_FAIL;
}

STDMETHODIMP CComDiscoveryService::get_AutoResolveDevices(BSTR ServiceType, VARIANT_BOOL *pAutoResolveDevices)
{
  if (!pAutoResolveDevices)
    return E_POINTER;
  TAKE_CORE(core);
  *pAutoResolveDevices = core->GetAutoResolve(BstrToUtf8(ServiceType).c_str()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::put_AutoResolveDevices(BSTR ServiceType, VARIANT_BOOL autoResolve)
{
  TAKE_CORE(core);
  // Any non-zero value turns it on, so 1 works as well as VARIANT_TRUE, which is -1.
  return core->SetAutoResolve(BstrToUtf8(ServiceType).c_str(), autoResolve != 0) ? S_OK : E_FAIL;
}

STDMETHODIMP CComDiscoveryService::ResolveDeviceLocation(BSTR ServiceType, BSTR DeviceName, BSTR Location)
{
  TAKE_CORE(core);
  const std::string location = BstrToUtf8(Location);
  core->QueueResolve(BstrToUtf8(ServiceType).c_str(), BstrToUtf8(DeviceName).c_str(), location.c_str());
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::get_Announcer(IAurDiscoveryServiceAnnouncer **ppAnnouncer)
{
  if (!ppAnnouncer)
    return E_POINTER;
  *ppAnnouncer = nullptr;
  TAKE_CORE(core);
  CComDiscoveryServiceAnnouncer *made = Make<CComDiscoveryServiceAnnouncer>();
  if (!made)
    return E_OUTOFMEMORY;
  made->Init(m_link, core.Get());
  *ppAnnouncer = made;
  return S_OK;
}

STDMETHODIMP CComDiscoveryService::get_QorvDiscovery(VARIANT_BOOL *)
{
  return E_NOTIMPL;
}

STDMETHODIMP CComDiscoveryService::put_QorvDiscovery(VARIANT_BOOL)
{
  return E_NOTIMPL;
}

#undef TAKE_CORE

STDMETHODIMP CComDiscoveryService::EnumConnectionPoints(IEnumConnectionPoints **ppEnum)
{
  if (!ppEnum)
    return E_POINTER;
  *ppEnum = nullptr;
  std::vector<IConnectionPoint *> points;
  for (CConnectionPoint *point : {&m_events, &m_events2}) {
    // These references pass to the enumerator along with the list.
    point->AddRef();
    points.push_back(point);
  }
  return MakeSnapshotEnum(std::move(points), ppEnum);
}

STDMETHODIMP CComDiscoveryService::FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP)
{
  if (!ppCP)
    return E_POINTER;
  *ppCP = nullptr;
  for (CConnectionPoint *point : {&m_events, &m_events2})
    if (point->GetIid() == riid) {
      point->AddRef();
      *ppCP = point;
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CDiscoveryServiceFactory::CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject)
{
  if (!ppvObject)
    return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) {
    // As part of an outer object, which may ask only for the inner IUnknown.
    if (riid != IID_IUnknown)
      return CLASS_E_NOAGGREGATION;
    // The outer object has to get the inner object's own IUnknown, not one that forwards to the
    // outer object, so that it can hold and release the inner one.
    ATL::CComAggObject<CComDiscoveryService> *inner = nullptr;
    if (const HRESULT hr = ATL::CComAggObject<CComDiscoveryService>::CreateInstance(pUnkOuter, &inner);
        FAILED(hr))
      return hr;
    inner->AddRef();
    *ppvObject = static_cast<IUnknown *>(inner);
    return S_OK;
  }
  ATL::CComObject<CComDiscoveryService> *made = nullptr;
  if (const HRESULT hr = ATL::CComObject<CComDiscoveryService>::CreateInstance(&made); FAILED(hr))
    return hr;
  // This reference spans the query: afterwards the caller's own remains, or the object is
  // destroyed if it does not offer riid.
  made->AddRef();
  const HRESULT hr = made->QueryInterface(riid, ppvObject);
  made->Release();
  return hr;
}

STDMETHODIMP CDiscoveryServiceFactory::LockServer(BOOL fLock)
{
  // Each lock adds to the module's count, which keeps the server running while a client holds no
  // object yet, and needs one matching unlock.
  if (fLock)
    ATL::_pAtlModule->Lock();
  else
    ATL::_pAtlModule->Unlock();
  return S_OK;
}

IClassFactory *CreateDiscoveryServiceFactory()
{
  // The NoLock form leaves the factory out of the module's lock count, so its mere existence does
  // not keep the server running.
  auto *made = new (std::nothrow) ATL::CComObjectNoLock<CDiscoveryServiceFactory>();
  if (made)
    made->AddRef();
  return made;
}

} // namespace findery
