#include "apps/vrd/ui/startup.h"

#include "apps/vrd/core/vrd_prefs_mgr.h"
#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/main_dialog.h"
#include "cdf/dlg/comms_warning_dialog.h"
#include "framework/app_context.h"
#include "ui/app/program_startup.h"
#include "ui/bars/command_bar.h"
#include "ui/core/control_factory.h"

#include <memory>
#include <winsock2.h>

namespace VRD {

bool IsDebugCommandLine(const aur::tstring &commandLine)
{
  return commandLine.find(L"-debug") != aur::tstring::npos;
}

bool CheckSingleInstance()
{
  return aur::app::CheckSingleInstance(kInstanceMutexName, 13040, 13039);
}

void RegisterControls()
{
  aur::RegisterCreator<ctrl::CCANAddress>(*GetCtrlFactory(), "VRD::ctrl::CCANAddress");
}

CAurCommandBar *InitialiseServices()
{
  aur::app::ServiceOptions options;
  options.errorMgr = true;
  options.hiddenCommandBar = true;
  CAurCommandBar *bar = aur::app::InitialiseServices<CVRDPrefsMgr>("Aurik.VRD", options);
  RegisterControls();
  // An update's device session asks the user through this warning whether to go on trying;
  // without it a device that refuses to be written would be retried for ever.
  aur::cdf::dlg::InstallCommsWarning();
  return bar;
}

int Run(const aur::tstring &commandLine)
{
  if (!CheckSingleInstance())
    return 0;
  WSADATA data{};
  ::WSAStartup(0x0202, &data);
  std::unique_ptr<CAurCommandBar> bar(InitialiseServices());
  {
    auto dialog = std::make_unique<CMainDialog>(commandLine);
    dialog->DoModal(::GetDesktopWindow());
  }
  bar.reset();
  ReleaseAppContext();
  ::WSACleanup();
  return 0;
}

} // namespace VRD
