// The objects behind findery's COM face: the creatable discovery service, what it hands out
// (devices, addresses, interfaces, the announcer and its announcements), its two connection
// points and the adapter that turns the engine's events into COM events. Every object is a
// thin face over the process's discovery core: requests are queued on it and return at once.
#pragma once

#include "com_text.h"
#include "properties.h"
#include "service/findery/engine/discovery.h"

#include <atlcom.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace findery {

// How the objects a service handed out reach its core: cleared when the engine ends or the
// service goes, so that they fail with E_FAIL from then on and never touch either.
class CCoreLink
{
public:
  explicit CCoreLink(CAurDiscovery *core) : m_core(core) {}
  // The core with a reference for the caller, or null.
  CAurDiscovery *Take();
  void Clear();

private:
  std::mutex m_lock;
  CAurDiscovery *m_core;
};

// The sinks advised on one outgoing interface, with cookies never reused. Shared with the
// events still queued for them, so that a service may go while one of its events is being
// delivered.
class CSinkList
{
public:
  DWORD Add(IDispatch *sink);
  // The sink let go, or false when the cookie names none.
  bool Remove(DWORD cookie);
  // Lets every sink go: the service has gone, its queued events reach nobody.
  void ReleaseAll();
  // Invokes dispid on every sink with the texts as BSTR arguments; sinks whose Invoke fails
  // are unadvised afterwards. Never holds the lock across a call.
  void Fire(DISPID dispid, const std::vector<std::string> &args);
  size_t Count();
  // The sinks advised now with their cookies, each with a reference of its own.
  std::vector<CONNECTDATA> Snapshot();

private:
  struct Sink
  {
    DWORD cookie;
    IDispatch *sink;
  };
  std::mutex m_lock;
  std::vector<Sink> m_sinks;
  DWORD m_nextCookie = 1;
};

// One outgoing interface of the service.
class CConnectionPoint final : public IConnectionPoint
{
public:
  CConnectionPoint(IConnectionPointContainer *container, const IID &iid) : m_container(container), m_iid(iid)
  {
  }
  ~CConnectionPoint();

  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return m_container->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return m_container->Release(); }
  STDMETHOD(GetConnectionInterface)(IID *pIID) override;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **ppCPC) override;
  STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) override;
  STDMETHOD(Unadvise)(DWORD dwCookie) override;
  STDMETHOD(EnumConnections)(IEnumConnections **ppEnum) override;

  const IID &GetIid() const { return m_iid; }
  // Queues the event for the process's one event thread, which delivers every service's
  // events in the order they were queued. The engine raises events under its sink-list lock,
  // and a client may create or release a service (which takes that lock) while it handles
  // one: delivered on the engine's thread, the client and the engine would wait for each
  // other until the client's connection timed out.
  void Post(DISPID dispid, std::vector<std::string> args);
  size_t GetSinkCount() { return m_sinks->Count(); }

private:
  IConnectionPointContainer *const m_container;
  const IID m_iid;
  const std::shared_ptr<CSinkList> m_sinks = std::make_shared<CSinkList>();
};

class CComDiscoveryService;

class CDiscoveryEventsAdapter final : public IDiscoveryEvents
{
public:
  explicit CDiscoveryEventsAdapter(CComDiscoveryService *service) : m_service(service) {}
  void OnDiscoveryClosing() override;
  void OnDeviceAdded(const char *serviceType, const char *name) override;
  void OnDeviceRemoved(const char *serviceType, const char *name) override;
  void OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationResolved(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationRemoved(const char *serviceType, const char *name, const char *location) override;

private:
  CComDiscoveryService *const m_service;
};

class CComDiscoveryService : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                             public CDualDispatch<IAurDiscoveryService4, 1, 5>,
                             public IConnectionPointContainer
{
public:
  BEGIN_COM_MAP(CComDiscoveryService)
  COM_INTERFACE_ENTRY(IAurDiscoveryService4)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IAurDiscoveryService)
  COM_INTERFACE_ENTRY(IAurDiscoveryService2)
  COM_INTERFACE_ENTRY(IAurDiscoveryService3)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  // Dispatch-only events of the two outgoing interfaces.
  enum : DISPID
  {
    kOnDevicesChanged = 1,
    kOnDeviceChanged = 2,
    kOnDeviceAdded = 1,
    kOnDeviceRemoved = 2,
    kOnDeviceLocationAdded = 3,
    kOnDeviceLocationResolved = 4,
    kOnDeviceLocationRemoved = 5,
  };

  CComDiscoveryService();
  HRESULT FinalConstruct();
  void FinalRelease();

  // The engine has ended: from now on every member fails.
  void OnCoreClosing();
  CConnectionPoint &Events() { return m_events; }
  CConnectionPoint &Events2() { return m_events2; }

  STDMETHOD(get_Devices)(IAurDiscoveryServiceDevices **ppDevices) override;
  STDMETHOD(get_Device)(BSTR ServiceType, BSTR Name, IAurDiscoveryServiceDevice **pDevice) override;
  STDMETHOD(AddServiceType)(BSTR service_type) override;
  STDMETHOD(RemoveServiceType)(BSTR service_type) override;
  STDMETHOD(Resolve)(BSTR service_type, BSTR device_name) override;
  STDMETHOD(Ping)(BSTR service_type, BSTR device_name, UINT timeout) override;
  STDMETHOD(EnableHeskDiscovery)(LONG enabled) override;
  STDMETHOD(get_HeskBitrate)(BYTE *pBitrate) override;
  STDMETHOD(put_HeskBitrate)(BYTE bitrate) override;
  STDMETHOD(get_AutoResolveDevices)(BSTR ServiceType, VARIANT_BOOL *pAutoResolveDevices) override;
  STDMETHOD(put_AutoResolveDevices)(BSTR ServiceType, VARIANT_BOOL autoResolve) override;
  STDMETHOD(ResolveDeviceLocation)(BSTR ServiceType, BSTR DeviceName, BSTR Location) override;
  STDMETHOD(get_Announcer)(IAurDiscoveryServiceAnnouncer **ppAnnouncer) override;
  STDMETHOD(get_QorvDiscovery)(VARIANT_BOOL *pQorvDiscovery) override;
  STDMETHOD(put_QorvDiscovery)(VARIANT_BOOL enable) override;

  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) override;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) override;

  // IUnknown of the object, for the connection points.
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override = 0;
  STDMETHOD_(ULONG, AddRef)() override = 0;
  STDMETHOD_(ULONG, Release)() override = 0;

private:
  CAurDiscovery *m_core = nullptr;
  std::shared_ptr<CCoreLink> m_link;
  CDiscoveryEventsAdapter m_adapter{this};
  CConnectionPoint m_events{this, __uuidof(_IAurDiscoveryServiceEvents)};
  CConnectionPoint m_events2{this, __uuidof(_IAurDiscoveryServiceEvents2)};
};

// Drops the events not yet delivered and ends their thread (once the engine has gone, before
// COM is uninitialised); later events are dropped.
void StopEventDelivery();

// The class object of AurDiscoveryService.
class CDiscoveryServiceFactory : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IClassFactory
{
public:
  BEGIN_COM_MAP(CDiscoveryServiceFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) override;
  STDMETHOD(LockServer)(BOOL fLock) override;
};

// A new class object with one reference for the caller, not keeping the module alive itself.
IClassFactory *CreateDiscoveryServiceFactory();

} // namespace findery
