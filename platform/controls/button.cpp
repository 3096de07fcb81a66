#include "control_base.h"
#include "control_classes.h"

namespace aur::platform::controls {

namespace {

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterButtonClass()
{
  ControlClass spec;
  spec.name = L"Button";
  spec.proc = ButtonProc;
  RegisterControlClass(spec);
}

} // namespace aur::platform::controls
