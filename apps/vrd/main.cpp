// vrd: finds, configures and upgrades VRD devices.
#include "apps/vrd/ui/startup.h"
#include "framework/mini_dump.h"
#include "framework/string_resource.h"
#include "framework/system.h"
#include "framework/text.h"

#include <atlbase.h>
#include <combaseapi.h>
#include <commctrl.h>
#include <windows.h>

namespace {

ATL::CAtlModule g_module;

} // namespace

int main(int argc, char **argv)
{
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::DefWindowProcW(nullptr, 0, 0, 0);
  aur::SetThreadName("Main Thread");
  aur::InitLocale();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_COOL_CLASSES};
  ::InitCommonControlsEx(&controls);
  CAurMiniDump::Instance()->Install(L"SOFTWARE\\Aurik\\VRD");
  aur::ResetFpuControlWord();
  // The whole command line, arguments joined as the user wrote them.
  aur::tstring commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      commandLine += L' ';
    commandLine += aur::Utf8ToWide(argv[i]);
  }
  const int result = VRD::Run(commandLine);
  ::CoUninitialize();
  return result;
}
