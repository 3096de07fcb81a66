#include "apps/ostrel/exe/startup.h"

#include "apps/ostrel/core/ostrel_prefs_mgr.h"
#include "apps/ostrel/exe/about_dialog.h"
#include "apps/ostrel/exe/main_view.h"
#include "framework/app_context.h"
#include "framework/aur_printer.h"
#include "framework/ipv6_check.h"
#include "framework/log_mgr.h"
#include "framework/mini_dump.h"
#include "framework/string_resource.h"
#include "framework/system.h"
#include "ui/core/font_manager.h"

#include <atlbase.h>
#include <atlcom.h>
#include <atlframe.h>
#include <commctrl.h>
#include <objbase.h>
#include <winsock2.h>

namespace OT::exe {

namespace {

constexpr UINT kTitleId = 12013;
constexpr int kExitId = 12020;
constexpr int kAboutId = 12021;

WTL::CAppModule &Module()
{
  static WTL::CAppModule module;
  return module;
}

} // namespace

BP::exe::CMainFrameParts OstrelParts()
{
  BP::exe::CMainFrameParts parts;
  parts.titleId = kTitleId;
  parts.exitId = kExitId;
  parts.aboutId = kAboutId;
  parts.makeView = [](BP::exe::IFrameSession *) -> CAurWindow * { return new CMainView; };
  parts.runAbout = [](HWND owner) {
    OT::dlg::CAbout about;
    about.DoModal(owner);
  };
  return parts;
}

void InitialiseServices()
{
  ILogMgr *logMgr = nullptr;
  CLogMgr::Create(&logMgr);
  auto *prefs = new CComObjectNoLock<COstrelPrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey("Aurik.Ostrel");
  prefs->Load();
  IAppContext *context = ::GetAppContext();
  context->SetLogMgr(logMgr);
  context->SetPrefsMgr(prefs);
  context->SetFontMgr(new CAurFontMgr);
  context->SetPrinter(new CAurPrinter);
  if (logMgr)
    logMgr->Release();
  prefs->Release();
}

int Run()
{
  WSADATA data{};
  ::WSAStartup(0x0202, &data);
  if (!aur::CheckIPv6Support(aur::LoadString(kTitleId))) {
    ::WSACleanup();
    return 0;
  }
  InitialiseServices();
  int code = 0;
  {
    WTL::CMessageLoop loop;
    Module().AddMessageLoop(&loop);
    BP::exe::CMainFrame frame(OstrelParts());
    if (frame.Create(nullptr)) {
      loop.AddMessageFilter(&frame);
      code = loop.Run();
      loop.RemoveMessageFilter(&frame);
    }
    Module().RemoveMessageLoop();
  }
  ::ReleaseAppContext();
  ::WSACleanup();
  return code;
}

int RunProcess()
{
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  aur::SetThreadName("Main Thread");
  aur::InitLocale();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
  ::InitCommonControlsEx(&controls);
  CAurMiniDump::Instance()->Install(L"SOFTWARE\\Aurik\\Ostrel");
  aur::ResetFpuControlWord();
  const int code = Run();
  ::CoUninitialize();
  return code;
}

} // namespace OT::exe
