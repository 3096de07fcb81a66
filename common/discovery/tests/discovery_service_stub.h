// The discovery service's interface with every member answering E_NOTIMPL, for the tests'
// stand-ins of the service: each overrides only what its test calls, and the reference count.
#pragma once

#include "discovery/discovery_service.h"

namespace aur::test {

class CDiscoveryServiceStub : public IAurDiscoveryService2
{
public:
  // Every face of the service is the same object; each answer adds a reference.
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
  {
    if (!ppv)
      return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAurDiscoveryService) ||
        riid == __uuidof(IAurDiscoveryService2)) {
      *ppv = static_cast<IAurDiscoveryService2 *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
  {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Devices(IAurDiscoveryServiceDevices **) override { return E_NOTIMPL; }
  STDMETHODIMP get_Device(BSTR, BSTR, IAurDiscoveryServiceDevice **) override { return E_NOTIMPL; }
  STDMETHODIMP AddServiceType(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveServiceType(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Resolve(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Ping(BSTR, BSTR, UINT) override { return E_NOTIMPL; }
  STDMETHODIMP EnableHeskDiscovery(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_HeskBitrate(BYTE *) override { return E_NOTIMPL; }
  STDMETHODIMP put_HeskBitrate(BYTE) override { return E_NOTIMPL; }
  STDMETHODIMP get_AutoResolveDevices(BSTR, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP put_AutoResolveDevices(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP ResolveDeviceLocation(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
};

} // namespace aur::test
