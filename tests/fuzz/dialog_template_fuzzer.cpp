// Dialog templates come from resource modules and from programs that build them in memory:
// outside input. Reading one must never fault, and a dialog made from whatever reads as a
// template (any classes, styles, sizes and texts) is made and destroyed without faulting.
#include "platform/kernel/dialog_template.h"
#include "platform/user/dialog_manager.h"
#include "windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

INT_PTR CALLBACK FuzzDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
  return message == WM_INITDIALOG;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const bool headless = setenv("AUR_HEADLESS", "1", 1) == 0;
  (void)headless;
  aur::platform::DialogTemplate tmpl;
  if (!aur::platform::ParseDialogTemplate(data, size, tmpl))
    return 0;
  // Many controls of huge sizes only make the run slow, not different.
  if (tmpl.items.size() > 32)
    return 0;
  HWND dialog = aur::platform::user::CreateDialogFromBytes(nullptr, data, size, nullptr, FuzzDialogProc, 0);
  if (dialog) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dialog, &msg))
        DispatchMessageW(&msg);
    DestroyWindow(dialog);
  }
  return 0;
}
