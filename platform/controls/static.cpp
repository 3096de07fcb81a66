#include "control_base.h"
#include "control_classes.h"

namespace aur::platform::controls {

namespace {

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterStaticClass()
{
  ControlClass spec;
  spec.name = L"Static";
  spec.proc = StaticProc;
  RegisterControlClass(spec);
}

} // namespace aur::platform::controls
