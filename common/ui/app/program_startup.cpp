/*
 * Prepares the process, detects a second instance and fills the application context. RunPrepared
 * brackets the program's run, while InitialiseServices creates the services, hands them to the
 * context and gives up its own references to the log manager and preferences.
 */
#include "ui/app/program_startup.h"

#include "framework/app_context.h"
#include "framework/aur_printer.h"
#include "framework/err_mgr.h"
#include "framework/log_mgr.h"
#include "framework/mini_dump.h"
#include "framework/msg_box.h"
#include "framework/system.h"
#include "ui/bars/command_bar.h"
#include "ui/core/font_manager.h"

#include <commctrl.h>
#include <objbase.h>

namespace aur::app {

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

bool CheckSingleInstance(const wchar_t *mutexName, UINT textId, UINT captionId)
{
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutexName);
  // Read directly after the creation, before another call can replace it: an existing mutex still
  // yields a valid handle, and this code alone tells the two cases apart.
  const DWORD error = ::GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS)
    return true;
  if (mutex) {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  aur::MsgBoxIds(nullptr, textId, captionId, MB_ICONERROR);
  return false;
}

CAurCommandBar *InitialiseServices(CPrefsMgr *prefs, const char *appKey, const ServiceOptions &options)
{
  ILogMgr *logs = nullptr;
  CLogMgr::Create(&logs);
  // Holds the object through its set-up, as a newly made one may have no reference yet. The
  // Release at the end leaves it to the context.
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey(appKey);
  prefs->Load();
  CAurCommandBar *bar = nullptr;
  if (options.hiddenCommandBar) {
    bar = new CAurCommandBar;
    bar->SetVisible(false);
  }
  IAppContext *context = ::GetAppContext();
  context->SetLogMgr(logs);
  context->SetPrefsMgr(prefs);
  if (options.errorMgr)
    context->SetErrorMgr(new CErrMgr);
  context->SetFontMgr(new CAurFontMgr);
  context->SetPrinter(new CAurPrinter);
  if (bar)
    context->SetMenuBar(bar);
  if (logs)
    logs->Release();
  prefs->Release();
  return bar;
}

} // namespace aur::app
