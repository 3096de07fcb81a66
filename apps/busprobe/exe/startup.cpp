#include "apps/busprobe/exe/startup.h"

#include "apps/busprobe/core/busprobe_prefs_mgr.h"
#include "apps/busprobe/exe/main_frame.h"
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

namespace BP::exe {

namespace {

WTL::CAppModule &Module()
{
  static WTL::CAppModule module;
  return module;
}

} // namespace

void InitialiseServices()
{
  ILogMgr *logMgr = nullptr;
  CLogMgr::Create(&logMgr);
  auto *prefs = new CComObjectNoLock<CBusprobePrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey("Aurik.BP");
  prefs->Load();
  IAppContext *context = ::GetAppContext();
  context->SetLogMgr(logMgr);
  context->SetFontMgr(new CAurFontMgr);
  context->SetPrinter(new CAurPrinter);
  context->SetPrefsMgr(prefs);
  if (logMgr)
    logMgr->Release();
  prefs->Release();
}

int RunFrame(UINT titleId, const std::function<void()> &initialiseServices,
             const std::function<CMainFrameParts()> &makeParts)
{
  WSADATA data{};
  ::WSAStartup(0x0202, &data);
  if (!aur::CheckIPv6Support(aur::LoadString(titleId))) {
    ::WSACleanup();
    return 0;
  }
  initialiseServices();
  int code = 0;
  {
    WTL::CMessageLoop loop;
    Module().AddMessageLoop(&loop);
    CMainFrame frame(makeParts());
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

int RunPrepared(const wchar_t *dumpRoot, const std::function<int()> &run)
{
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  aur::SetThreadName("Main Thread");
  aur::InitLocale();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
  ::InitCommonControlsEx(&controls);
  CAurMiniDump::Instance()->Install(dumpRoot);
  aur::ResetFpuControlWord();
  const int code = run();
  ::CoUninitialize();
  return code;
}

int Run()
{
  return RunFrame(12016, InitialiseServices, BusprobeParts);
}

int RunProcess()
{
  return RunPrepared(L"SOFTWARE\\Aurik\\Busprobe", Run);
}

} // namespace BP::exe
