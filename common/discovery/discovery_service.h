// The discovery service's COM face as its clients call it: the class and the first two of its
// dual interfaces, slot for slot. The service itself extends this header with the rest.
#pragma once

#include <oaidl.h>
#include <oleauto.h>

struct IAurDiscoveryServiceDevices;
struct IAurDiscoveryServiceDevice;

struct IAurDiscoveryService : IDispatch
{
  STDMETHOD(get_Devices)(IAurDiscoveryServiceDevices **ppDevices) = 0;
  STDMETHOD(get_Device)(BSTR ServiceType, BSTR Name, IAurDiscoveryServiceDevice **pDevice) = 0;
  STDMETHOD(AddServiceType)(BSTR service_type) = 0;
  STDMETHOD(RemoveServiceType)(BSTR service_type) = 0;
  STDMETHOD(Resolve)(BSTR service_type, BSTR device_name) = 0;
  STDMETHOD(Ping)(BSTR service_type, BSTR device_name, UINT timeout) = 0;
  // 1 adds one user of adapter discovery; any other value takes one away.
  STDMETHOD(EnableHeskDiscovery)(LONG enabled) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryService, "BFD42DC8-B9C6-499A-9715-92EAD810806E");

struct IAurDiscoveryService2 : IAurDiscoveryService
{
  STDMETHOD(get_HeskBitrate)(BYTE *pBitrate) = 0;
  // Refused (E_FAIL) while adapter discovery has users and the value differs from the one set.
  STDMETHOD(put_HeskBitrate)(BYTE bitrate) = 0;
  STDMETHOD(get_AutoResolveDevices)(BSTR ServiceType, VARIANT_BOOL *pAutoResolveDevices) = 0;
  STDMETHOD(put_AutoResolveDevices)(BSTR ServiceType, VARIANT_BOOL autoResolve) = 0;
  STDMETHOD(ResolveDeviceLocation)(BSTR ServiceType, BSTR DeviceName, BSTR Location) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryService2, "96343045-6333-4D09-B0D2-7C6EB80A720E");

// The creatable class.
struct AurDiscoveryService;
AUR_DEFINE_IID(AurDiscoveryService, "66847AA4-78E1-47DC-9D57-125036358C21");
