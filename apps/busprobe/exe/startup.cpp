/*
 * Runs the program from the outside in: RunProcess wraps Run in the process preparation, and Run
 * hands its title, service set-up and frame parts to RunFrame, which checks for IPv6 before it
 * starts any service or builds the frame.
 */
#include "apps/busprobe/exe/startup.h"

#include "apps/busprobe/core/busprobe_prefs_mgr.h"
#include "apps/busprobe/exe/main_frame.h"
#include "framework/app_context.h"
#include "framework/ipv6_check.h"
#include "framework/string_resource.h"
#include "ui/app/program_startup.h"

#include <atlbase.h>
#include <atlframe.h>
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
  aur::app::InitialiseServices<CBusprobePrefsMgr>("Aurik.BP");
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
    // The inner scope destroys the frame, then the loop, before the app context is released and
    // Winsock is shut down below.
    WTL::CMessageLoop loop;
    Module().AddMessageLoop(&loop);
    CMainFrame frame(makeParts());
    // When the window can't be created the loop is skipped and code stays 0.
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

int Run()
{
  return RunFrame(12016, InitialiseServices, BusprobeParts);
}

int RunProcess()
{
  return aur::app::RunPrepared(L"SOFTWARE\\Aurik\\Busprobe", Run);
}

} // namespace BP::exe
