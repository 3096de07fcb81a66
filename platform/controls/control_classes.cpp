#include "control_classes.h"

#include "platform/gdi/tooltip_window.h"
#include "platform/user/window_class.h"

// Referred to by the linker flag of the controls library (CMakeLists.txt), so that this file,
// and through it every class file, is part of each program that links the controls.
extern "C" {
extern const char aur_controls_classes;
const char aur_controls_classes = 0;
}

namespace aur::platform::controls {

void RegisterControlClasses()
{
  RegisterButtonClass();
  RegisterStaticClass();
  RegisterEditClass();
  RegisterListBoxClass();
  RegisterComboBoxClass();
  RegisterProgressClass();
  RegisterTrackBarClass();
  RegisterTabControlClass();
  RegisterScrollBarClass();
  RegisterUpDownClass();
  RegisterHeaderClass();
  RegisterListViewClass();
  RegisterTreeViewClass();
  RegisterStatusBarClass();
  RegisterToolBarClass();
  RegisterRebarClass();
  RegisterMonthCalendarClass();
  RegisterDateTimePickerClass();
  gdi::RegisterTooltipWindowClass();
}

namespace {

[[maybe_unused]] const bool g_joined = [] {
  user::AddSystemClassProvider(RegisterControlClasses);
  return true;
}();

} // namespace

} // namespace aur::platform::controls
