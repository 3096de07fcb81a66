// The controls' part of the one factory table. Nothing refers to this file: the link keeps it
// through the undefined symbol the module's link options name.
#include "ui/controls/edit.h"
#include "ui/controls/path_edit.h"
#include "ui/core/control_factory.h"

namespace {

void RegisterControls(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurEdit>(factory, "CAurEdit");
  factory.RegisterFactory("CAurFloatEdit", new CAurWindowFactoryArgImpl<CAurFloatEdit, 3>);
  aur::RegisterCreator<CAurFloatSpinEdit>(factory, "CAurFloatSpinEdit");
  aur::RegisterCreator<CAurPathEdit>(factory, "CAurPathEdit");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterControls), true);

} // namespace

extern "C" {
extern const int aur_ui_controls_table;
const int aur_ui_controls_table = registered ? 1 : 0;
}
