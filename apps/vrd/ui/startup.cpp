#include "apps/vrd/ui/startup.h"

#include "apps/vrd/core/vrd_prefs_mgr.h"
#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/main_dialog.h"
#include "cdf/dlg/comms_warning_dialog.h"
#include "framework/app_context.h"
#include "framework/aur_printer.h"
#include "framework/err_mgr.h"
#include "framework/log_mgr.h"
#include "framework/msg_box.h"
#include "ui/bars/command_bar.h"
#include "ui/core/control_factory.h"
#include "ui/core/font_manager.h"

#include <atlcom.h>
#include <memory>
#include <winsock2.h>

namespace VRD {

bool IsDebugCommandLine(const aur::tstring &commandLine)
{
  return commandLine.find(L"-debug") != aur::tstring::npos;
}

bool CheckSingleInstance()
{
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  const DWORD error = ::GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS)
    return true;
  if (mutex) {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  aur::MsgBoxIds(nullptr, 13040, 13039, MB_ICONERROR);
  return false;
}

void RegisterControls()
{
  aur::RegisterCreator<ctrl::CCANAddress>(*GetCtrlFactory(), "VRD::ctrl::CCANAddress");
}

CAurCommandBar *InitialiseServices()
{
  ILogMgr *logs = nullptr;
  CLogMgr::Create(&logs);
  auto *prefs = new CComObjectNoLock<CVRDPrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey("Aurik.VRD");
  prefs->Load();
  auto *bar = new CAurCommandBar;
  bar->SetVisible(false);
  RegisterControls();
  // An update's device session asks the user through this warning whether to go on trying;
  // without it a device that refuses to be written would be retried for ever.
  aur::cdf::dlg::InstallCommsWarning();
  IAppContext *context = GetAppContext();
  context->SetLogMgr(logs);
  context->SetPrefsMgr(prefs);
  context->SetErrorMgr(new CErrMgr);
  context->SetFontMgr(new CAurFontMgr);
  context->SetPrinter(new CAurPrinter);
  context->SetMenuBar(bar);
  if (logs)
    logs->Release();
  prefs->Release();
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
