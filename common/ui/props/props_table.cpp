// The property grid's part of the one factory table. Nothing refers to this file: the link
// keeps it through the undefined symbol the module's link options name.
#include "ui/core/control_factory.h"
#include "ui/props/property_grid.h"

namespace {

void RegisterProps(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurPropertyGrid>(factory, "CAurPropertyGrid");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterProps), true);

} // namespace

extern "C" {
extern const int aur_ui_props_table;
const int aur_ui_props_table = registered ? 1 : 0;
}
