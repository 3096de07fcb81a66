#include "apps/ostrel/exe/startup.h"

#include "apps/busprobe/exe/startup.h"
#include "apps/ostrel/core/ostrel_prefs_mgr.h"
#include "apps/ostrel/exe/about_dialog.h"
#include "apps/ostrel/exe/main_view.h"
#include "cdf/dlg/comms_warning_dialog.h"
#include "ui/app/program_startup.h"

namespace OT::exe {

namespace {

constexpr UINT kTitleId = 12013;
constexpr int kExitId = 12020;
constexpr int kAboutId = 12021;

} // namespace

BP::exe::CMainFrameParts OstrelParts()
{
  BP::exe::CMainFrameParts parts;
  parts.titleId = kTitleId;
  parts.exitId = kExitId;
  parts.aboutId = kAboutId;
  // Tall enough for the view's three groups; busprobe's height cuts the Status group off.
  parts.frameSize = {620, 480};
  parts.makeView = [](BP::exe::IFrameSession *) -> CAurWindow * { return new CMainView; };
  parts.runAbout = [](HWND owner) {
    OT::dlg::CAbout about;
    about.DoModal(owner);
  };
  return parts;
}

void InitialiseServices()
{
  aur::app::InitialiseServices<COstrelPrefsMgr>("Aurik.Ostrel");
  // Without it an interactive session that cannot reach the device retries unseen for ever,
  // with nothing for the user to cancel.
  aur::cdf::dlg::InstallCommsWarning();
}

int Run()
{
  return BP::exe::RunFrame(kTitleId, InitialiseServices, OstrelParts);
}

int RunProcess()
{
  return aur::app::RunPrepared(L"SOFTWARE\\Aurik\\Ostrel", Run);
}

} // namespace OT::exe
