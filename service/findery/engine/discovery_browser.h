// The data model clients read: one browser per service type asked for, per browser the devices
// (service instance names) in order of appearance, per device its locations by key. Engine
// callbacks change it on the discovery thread and raise an event for every change, with no
// browser or device lock held. Lock order: browser lock, then device lock.
#pragma once

#include "discovery_location.h"

#include <atlcom.h>
#include <atomic>
#include <avahi-core/lookup.h>
#include <map>
#include <string>
#include <vector>

class CAurDiscovery;

class CAurDiscoveryDevice : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IUnknown
{
public:
  BEGIN_COM_MAP(CAurDiscoveryDevice)
  COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()

  // Takes a snapshot of the interfaces, so that one exists before the first location is filled.
  CAurDiscoveryDevice();
  void FinalRelease();

  // A new device with one reference for the caller (the module is locked while it lives).
  static CAurDiscoveryDevice *Create();

  void Init(CAurDiscovery *core, const std::string &name, const std::string &serviceType,
            const std::string &domain);
  const char *GetName() const { return m_name.c_str(); }
  const char *GetServiceType() const { return m_serviceType.c_str(); }
  const char *GetDomain() const { return m_domain.c_str(); }
  bool IsName(const char *text) const { return text && m_name == text; }
  CAurDiscovery *GetCore() const { return m_core; }

  void AddLocation(int32_t interfaceIndex, int32_t protocol);
  bool RemoveLocation(const CAurLocationKey &key);
  void RaiseLocationRemoved(const CAurLocationKey &key);
  unsigned GetLocationCount();
  void GetLocations(std::vector<CAurDiscoveryDeviceAddress> &locations);
  bool GetLocation(const CAurLocationKey &key, CAurDiscoveryDeviceAddress &location);
  bool GetLocation(const char *text, CAurDiscoveryDeviceAddress &location);
  bool FindLocation(const char *text, CAurDiscoveryDeviceAddress &location)
  {
    return GetLocation(text, location);
  }

  // Discovery thread. A text names one location; null resolves every location.
  bool Resolve(const CAurLocationKey &key);
  bool Resolve(const char *text);
  bool ResolveLocation(int32_t interfaceIndex, int32_t protocol)
  {
    return Resolve(CAurLocationKey{interfaceIndex, protocol});
  }
  // Frees the resolvers in flight (at the core's end, after its thread has stopped).
  void CancelResolves();
  // An echo to every resolved location in key order; the result of the last one answered.
  bool Ping(int32_t timeoutMs);

private:
  static void OnResolve(AvahiSServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiResolverEvent event, const char *name, const char *type, const char *domain,
                        const char *hostName, const AvahiAddress *address, uint16_t port,
                        AvahiStringList *txt, AvahiLookupResultFlags flags, void *userdata);
  void OnResolved(const AvahiAddress *address, const CAurLocationKey &key, uint16_t port, const char *text);
  bool StartResolve(const CAurLocationKey &key);

  CAurDiscovery *m_core = nullptr;
  std::string m_name;
  std::string m_serviceType;
  std::string m_domain;
  ATL::CComAutoCriticalSection m_lock;
  std::map<CAurLocationKey, CAurDiscoveryDeviceAddress> m_locations;
  std::map<CAurLocationKey, AvahiSServiceResolver *> m_resolvers;
};

class CAurDiscoveryBrowser : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IUnknown
{
public:
  BEGIN_COM_MAP(CAurDiscoveryBrowser)
  COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()

  void FinalRelease();

  // A new browser with one reference for the caller (the module is locked while it lives).
  static CAurDiscoveryBrowser *Create();

  // Discovery thread: opens the engine's browser for the type.
  void Init(CAurDiscovery *core, const std::string &serviceType);
  // Discovery thread (or the core's end): every device leaves with OnDeviceRemoved.
  void Stop();

  const std::string &GetServiceType() const { return m_serviceType; }
  bool IsType(const char *text) const { return text && m_serviceType == text; }
  unsigned GetDeviceCount();
  unsigned GetDevices(CAurDiscoveryDevice **devices, unsigned capacity);
  bool FindDevice(const char *name, CAurDiscoveryDevice **device);
  bool Resolve(const char *name, const char *location);
  bool Ping(const char *name, int32_t timeoutMs);
  bool GetAutoResolve() const { return m_autoResolve.load(); }
  void SetAutoResolve(bool on) { m_autoResolve.store(on); }

  LONG AddUse() { return InterlockedIncrement(&m_useCount); }
  LONG DropUse() { return InterlockedDecrement(&m_useCount); }

private:
  static void OnBrowse(AvahiSServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                       AvahiLookupResultFlags flags, void *userdata);
  void OnNew(const char *name, const char *type, const char *domain, int32_t interfaceIndex,
             int32_t protocol);
  void OnRemove(const char *name, int32_t interfaceIndex, int32_t protocol);

  CAurDiscovery *m_core = nullptr;
  std::string m_serviceType;
  AvahiSServiceBrowser *m_engineBrowser = nullptr;
  std::vector<CAurDiscoveryDevice *> m_devices;
  std::atomic<bool> m_autoResolve{true};
  ATL::CComAutoCriticalSection m_lock;
  LONG m_useCount = 0;
};
