#include "scroll_classes.h"

#include "platform/user/window_class.h"

// Referred to by the linker flag of the controls library (CMakeLists.txt), so that this file
// and the classes it registers are part of each program that links the controls.
extern "C" {
extern const char aur_controls_scroll_classes;
const char aur_controls_scroll_classes = 0;
}

namespace aur::platform::controls {

namespace {

[[maybe_unused]] const bool g_joined = [] {
  user::AddSystemClassProvider([] {
    RegisterScrollBarClass();
    RegisterUpDownClass();
  });
  return true;
}();

} // namespace

} // namespace aur::platform::controls
