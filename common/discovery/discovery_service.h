// The discovery service's COM face: the class, its dual interfaces slot for slot, the objects
// it hands out, the address record and the two dispatch-only event interfaces.
#pragma once

#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

#pragma pack(push, 1)
// What the Address properties fill in (the type library's CAurDiscoveryDeviceAddress; renamed
// here, as findery's engine has its own record of that name): 24 bytes, no padding.
struct CAurDiscoveryDeviceAddressRecord
{
  SHORT m_family; // 2 (IPv4) or 23 (IPv6)
  USHORT m_port;
  BYTE m_addr[16]; // an IPv4 address in the first 4
  LONG m_interface;
};
#pragma pack(pop)
static_assert(sizeof(CAurDiscoveryDeviceAddressRecord) == 24);

struct IAurCollection : IDispatch
{
  STDMETHOD(get_Count)(LONG *pCount) = 0;
  STDMETHOD(_NewEnum)(IUnknown **ppEnum) = 0;
};
AUR_DEFINE_IID(IAurCollection, "6A668C71-E075-40C6-923F-37BE24009DA9");

struct IAurProperty : IDispatch
{
  STDMETHOD(get_Name)(BSTR *pName) = 0;
  STDMETHOD(put_Name)(BSTR name) = 0;
  STDMETHOD(get_Value)(VARIANT *pValue) = 0;
  STDMETHOD(put_Value)(VARIANT value) = 0;
};
AUR_DEFINE_IID(IAurProperty, "3ED8124E-2DDD-4398-89D4-27A38B941F64");

struct IAurProperties : IAurCollection
{
  STDMETHOD(get_Item)(BSTR Name, IAurProperty **ppProperty) = 0;
  STDMETHOD(get_Index)(LONG nIndex, IAurProperty **ppProperty) = 0;
  STDMETHOD(Add)(BSTR Name, VARIANT Value, IAurProperty **ppProperty) = 0;
  STDMETHOD(Remove)(BSTR Name) = 0;
};
AUR_DEFINE_IID(IAurProperties, "DB9D89C2-0AA3-47E3-B002-F64B73816042");

struct IAurDiscoveryServiceDeviceInterface : IDispatch
{
  STDMETHOD(get_Name)(BSTR *pName) = 0;
  STDMETHOD(get_Location)(BSTR *pLocation) = 0;
  STDMETHOD(get_Metric)(UINT *pMetric) = 0;
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDeviceInterface, "D37EA929-7A11-4652-A9CB-CCCA56D0CEB7");

struct IAurDiscoveryServiceDeviceAddress : IDispatch
{
  STDMETHOD(get_Valid)(VARIANT_BOOL *pValid) = 0;
  STDMETHOD(get_Address)(CAurDiscoveryDeviceAddressRecord *pAddress) = 0;
  STDMETHOD(get_Interface)(IAurDiscoveryServiceDeviceInterface **ppInterface) = 0;
  STDMETHOD(get_Properties)(BSTR *pProperties) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDeviceAddress, "C1F3C2BD-15C5-49C6-A5A1-7CF69EE119FF");

struct IAurDiscoveryServiceDeviceAddresses : IAurCollection
{
  STDMETHOD(get_Item)(BSTR Location, IAurDiscoveryServiceDeviceAddress **ppAddress) = 0;
  STDMETHOD(get_Index)(LONG nIndex, IAurDiscoveryServiceDeviceAddress **ppAddress) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDeviceAddresses, "A4B79FAF-E8F5-4737-BBFF-4A3B74DED800");

struct IAurDiscoveryServiceDevice : IDispatch
{
  STDMETHOD(get_Name)(BSTR *pName) = 0;
  STDMETHOD(get_ServiceType)(BSTR *pServiceType) = 0;
  STDMETHOD(get_Domain)(BSTR *pDomain) = 0;
  STDMETHOD(get_Properties)(BSTR *pProperties) = 0;
  STDMETHOD(get_Address)(CAurDiscoveryDeviceAddressRecord *pAddress) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDevice, "EB49EA3F-3462-4021-8C6A-622A758E3C55");

struct IAurDiscoveryServiceDevice2 : IAurDiscoveryServiceDevice
{
  STDMETHOD(get_Addresses)(IAurDiscoveryServiceDeviceAddresses **pAddresses) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDevice2, "3CA189EA-6A73-442C-B32B-0F3D807EF942");

struct IAurDiscoveryServiceDevices : IAurCollection
{
  STDMETHOD(get_Index)(LONG nIndex, IAurDiscoveryServiceDevice **ppDevice) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceDevices, "13B06260-CD40-4614-9B27-2F991FCF1240");

struct IAurDiscoveryServiceAnnounce : IDispatch
{
  // A null pProperties publishes the present TXT list again.
  STDMETHOD(Update)(IAurProperties *pProperties) = 0;
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) = 0;
  STDMETHOD(put_Properties)(IAurProperties *pProperties) = 0;
  STDMETHOD(get_Established)(VARIANT_BOOL *pEstablished) = 0;
  STDMETHOD(get_Name)(BSTR *pName) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceAnnounce, "163D068E-5CD0-4678-AE12-3FBD80EAF7A3");

struct IAurDiscoveryServiceAnnouncer : IDispatch
{
  STDMETHOD(Announce)(BSTR ServiceType, BSTR Name, USHORT Port, LONG InterfaceIndex, ULONG *Id) = 0;
  STDMETHOD(Revoke)(ULONG Id) = 0;
  STDMETHOD(get_Properties)(IAurProperties **ppProperties) = 0;
  STDMETHOD(put_Properties)(IAurProperties *pProperties) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceAnnouncer, "9C257468-B38A-46F8-A05B-C16F13923FF0");

struct IAurDiscoveryServiceAnnouncer2 : IAurDiscoveryServiceAnnouncer
{
  using IAurDiscoveryServiceAnnouncer::Announce;
  using IAurDiscoveryServiceAnnouncer::Revoke;
  STDMETHOD(Announce)
  (BSTR ServiceType, BSTR Name, USHORT Port, LONG InterfaceIndex, LONG Options,
   IAurDiscoveryServiceAnnounce **ppAnnounce) = 0;
  STDMETHOD(Revoke)(IAurDiscoveryServiceAnnounce *pAnnounce) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryServiceAnnouncer2, "799382A4-10D1-4D5B-BD55-6861C0EF978C");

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

struct IAurDiscoveryService3 : IAurDiscoveryService2
{
  STDMETHOD(get_Announcer)(IAurDiscoveryServiceAnnouncer **ppAnnouncer) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryService3, "400B84B1-B834-48F6-AC43-861CC7F8A7A9");

struct IAurDiscoveryService4 : IAurDiscoveryService3
{
  STDMETHOD(get_QorvDiscovery)(VARIANT_BOOL *pQorvDiscovery) = 0;
  STDMETHOD(put_QorvDiscovery)(VARIANT_BOOL enable) = 0;
};
AUR_DEFINE_IID(IAurDiscoveryService4, "BF1B818A-323B-4350-817E-CF1FF3DA5560");

// The outgoing interfaces, dispatch only: OnDevicesChanged (1) and OnDeviceChanged (2: type,
// name); OnDeviceAdded (1), OnDeviceRemoved (2: type, name), OnDeviceLocationAdded (3),
// OnDeviceLocationResolved (4) and OnDeviceLocationRemoved (5: type, name, location).
struct _IAurDiscoveryServiceEvents : IDispatch
{
};
AUR_DEFINE_IID(_IAurDiscoveryServiceEvents, "654B33FB-2410-477F-8A0A-6F0B2030D3B3");
struct _IAurDiscoveryServiceEvents2 : IDispatch
{
};
AUR_DEFINE_IID(_IAurDiscoveryServiceEvents2, "DB52AA23-5EB7-479D-A036-A9FE219F3A02");

// The creatable class.
struct AurDiscoveryService;
AUR_DEFINE_IID(AurDiscoveryService, "66847AA4-78E1-47DC-9D57-125036358C21");
