/*
 * Holds one reference to the discovery COM service while the switch is on, and that pointer is the
 * whole state: set means on, null means off. Switching on creates the service, registers the
 * service types, sets the bit rate and enables adapter discovery last; a refusal on the way undoes
 * what was done and drops the reference. Switching off walks the same steps backwards, and the
 * destructor does it too. COM must be initialised on the calling thread before the object is
 * constructed switched on.
 */
#include "discovery/hesk_support.h"

#include "discovery/discovery_service.h"
#include "framework/app_context.h"
#include "framework/msg_box.h"
#include "framework/string_resource.h"
#include "framework/text.h"

#include <atlbase.h>
#include <combaseapi.h>

namespace aur {
namespace {

constexpr UINT kServiceMissing = 10728;
constexpr UINT kServiceMissingDetail = 10729;
constexpr UINT kServiceRefused = 10730;
constexpr UINT kServiceRefusedDetail = 10731;
const tstring kAdapterName = L"Hesk";

// A service type as the service takes it, freed when the call is over.
ATL::CComBSTR ServiceTypeText(const std::string &type)
{
  return ATL::CComBSTR(Utf8ToWideString(type.c_str()).c_str());
}

} // namespace

struct CHeskSupport::Impl
{
  CHeskSupport *owner;
  tstring displayName;
  std::vector<std::string> serviceTypes;
  IAurDiscoveryService2 *service{nullptr};

  HWND BoxOwner() const
  {
    HWND main = GetAppContext()->GetMainWindow();
    // The desktop stands in as owner while there is no main window yet, as can happen when the
    // constructor reports a failure early.
    return main ? main : GetDesktopWindow();
  }

  void Show(const tstring &text, const tstring &detail)
  {
    MsgBoxDetailStr(BoxOwner(), text, detail, displayName, MB_ICONINFORMATION, 0);
  }

  void Release()
  {
    // Needs a service. Clearing the pointer makes IsEnabled false and lets a later SwitchOn create
    // a new one.
    service->Release();
    service = nullptr;
  }

  bool SwitchOn(uint8_t bitRate, bool quiet)
  {
    // While the switch is on, a different bitRate is not passed on; a new rate takes effect after
    // switching off and on again.
    if (service)
      return true;
    void *created = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                                __uuidof(IAurDiscoveryService2), &created)) ||
        !created) {
      if (!quiet)
        Show(LoadString(kServiceMissing),
             FormatString2(LoadString(kServiceMissingDetail), displayName, kAdapterName));
      return false;
    }
    service = static_cast<IAurDiscoveryService2 *>(created);
    // Counts the types the service has accepted, which are the ones to take back on failure. If
    // the third of three is refused, it stays at 2 and the types at 0 and 1 are removed.
    size_t added = 0;
    bool accepted = true;
    for (const std::string &type : serviceTypes) {
      if (FAILED(service->AddServiceType(ServiceTypeText(type)))) {
        accepted = false;
        break;
      }
      ++added;
    }
    if (accepted)
      accepted = SUCCEEDED(service->put_HeskBitrate(bitRate));
    // Adapter discovery is switched on only once everything was accepted, so that every enable
    // the service counts is matched by the disable of switching off.
    if (accepted)
      accepted = SUCCEEDED(service->EnableHeskDiscovery(1));
    if (accepted)
      return true;
    // If the bit rate or the enabling was refused, every type had been added and all are removed.
    // The service must still be held here, so the reference is dropped afterwards.
    for (size_t i = 0; i < added; ++i)
      service->RemoveServiceType(ServiceTypeText(serviceTypes[i]));
    Release();
    if (!quiet)
      Show(FormatString(LoadString(kServiceRefused), kAdapterName),
           FormatString(LoadString(kServiceRefusedDetail), kAdapterName));
    return false;
  }

  void SwitchOff()
  {
    // Makes a second switching off, or one after a failed switching on, do nothing. The results of
    // the calls below are not looked at, so the reference is dropped even when the service refuses
    // one.
    if (!service)
      return;
    service->EnableHeskDiscovery(0);
    for (const std::string &type : serviceTypes)
      service->RemoveServiceType(ServiceTypeText(type));
    Release();
  }
};

CHeskSupport::CHeskSupport(const tstring &displayName, std::vector<std::string> serviceTypes, bool enable,
                           uint8_t bitRate)
    : impl(std::make_unique<Impl>())
{
  impl->owner = this;
  impl->displayName = displayName;
  impl->serviceTypes = std::move(serviceTypes);
  // A constructor returns no result, so the caller learns from IsEnabled whether this worked. A
  // failure shows its message box from within construction.
  Enable(enable, bitRate, false);
}

CHeskSupport::~CHeskSupport()
{
  impl->SwitchOff();
}

bool CHeskSupport::IsEnabled() const
{
  return impl->service != nullptr;
}

bool CHeskSupport::Enable(bool enable, uint8_t bitRate, bool quiet)
{
  if (enable)
    return impl->SwitchOn(bitRate, quiet);
  impl->SwitchOff();
  return true;
}

} // namespace aur
