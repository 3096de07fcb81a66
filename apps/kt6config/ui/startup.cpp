/*
 * Takes the program from launch to exit code. Run passes the single-instance check, starts
 * Winsock, checks IPv6 and reads the command line before it creates the services and runs the main
 * dialog modally. Teardown goes in reverse: dialog, services, Winsock. The hidden command bar is
 * the one object kept here between InitialiseServices and ReleaseServices.
 */
#include "apps/kt6config/ui/startup.h"

#include "apps/kt6config/app/command_line.h"
#include "apps/kt6config/core/kt6_prefs_mgr.h"
#include "apps/kt6config/ui/main_dialog.h"
#include "cdf/dlg/comms_warning_dialog.h"
#include "framework/app_context.h"
#include "framework/ipv6_check.h"
#include "framework/msg_box.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "framework/version_info.h"
#include "ui/app/program_startup.h"
#include "ui/bars/command_bar.h"

#include <iostream>
#include <winsock2.h>

namespace KT6 {

namespace {

constexpr UINT kProgramNameId = 13013;
constexpr UINT kAlreadyRunningId = 13050;
constexpr UINT kMultipleInstancesId = 13049;

std::unique_ptr<CAurCommandBar> &HiddenBar()
{
  static std::unique_ptr<CAurCommandBar> bar;
  return bar;
}

} // namespace

bool CheckSingleInstance()
{
  return aur::app::CheckSingleInstance(kInstanceMutexName, kAlreadyRunningId, kMultipleInstancesId);
}

void InitialiseServices()
{
  aur::app::ServiceOptions options;
  options.errorMgr = true;
  options.hiddenCommandBar = true;
  // The holder takes ownership of the returned bar, which lives until ReleaseServices resets it.
  HiddenBar().reset(aur::app::InitialiseServices<CKT6PrefsMgr>("Aurik.KT6", options));
  aur::cdf::dlg::InstallCommsWarning();
}

void ReleaseServices()
{
  ReleaseAppContext();
  HiddenBar().reset();
}

int Run(const std::vector<std::string> &arguments, const MainDialogMaker &makeDialog)
{
  if (!CheckSingleInstance())
    return 0;
  // Requests Winsock 2.2. Each return below this point needs its own WSACleanup; the one above
  // does not.
  WSADATA data{};
  ::WSAStartup(0x0202, &data);
  const CVersionInfo version;
  if (!aur::CheckIPv6Support(aur::LoadString(kProgramNameId))) {
    ::WSACleanup();
    return 0;
  }
  // A store problem is only reported on standard error; parsing goes on with whatever hash came
  // back.
  std::string storeProblem;
  const std::string storedHash = ReadStoredPasswordHash(CalibrationStorePath(), &storeProblem);
  if (!storeProblem.empty())
    std::cerr << "kt6config: calibration password store " << storeProblem << std::endl;
  const CommandLine line = ParseCommandLine(arguments, aur::WideToUtf8(version.GetProductName()),
                                            aur::WideToUtf8(version.GetFileVersion()), storedHash, std::cout);
  if (line.outcome == CommandLine::Outcome::Exit) {
    ::WSACleanup();
    return 0;
  }
  if (line.outcome == CommandLine::Outcome::Error) {
    // The text names the option and what was wrong with it; the program then carries on with
    // the first base address and without calibration.
    std::cerr << line.error << std::endl;
    aur::MsgBoxStr(::GetDesktopWindow(), aur::Utf8ToWide(line.error), L"Error", MB_ICONERROR);
  }
  InitialiseServices();
  // The inner block destroys the dialog before ReleaseServices, so its destructor still runs with
  // the services in place.
  int code = 0;
  {
    // An empty maker tests false, so the one-argument call of Run gets a plain CMain.
    std::unique_ptr<dlg::CMain> dialog = makeDialog
                                             ? makeDialog(line.baseIndex, line.calibration)
                                             : std::make_unique<dlg::CMain>(line.baseIndex, line.calibration);
    code = dialog->DoModal(::GetDesktopWindow());
  }
  ReleaseServices();
  ::WSACleanup();
  return code;
}

int Run()
{
  return Run(ProcessArguments());
}

} // namespace KT6
