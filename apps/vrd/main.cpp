// vrd: finds, configures and upgrades VRD devices.
#include "apps/vrd/ui/startup.h"
#include "framework/text.h"
#include "ui/app/program_startup.h"

#include <atlbase.h>
#include <windows.h>

namespace {

ATL::CAtlModule g_module;

} // namespace

int main(int argc, char **argv)
{
  ::DefWindowProcW(nullptr, 0, 0, 0);
  // The whole command line, arguments joined as the user wrote them.
  aur::tstring commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      commandLine += L' ';
    commandLine += aur::Utf8ToWide(argv[i]);
  }
  return aur::app::RunPrepared(L"SOFTWARE\\Aurik\\VRD", [&] { return VRD::Run(commandLine); });
}
