// The bars' part of the one factory table. Nothing refers to this file: the link keeps it
// through the undefined symbol the module's link options name.
#include "ui/bars/tool_bar.h"
#include "ui/core/control_factory.h"

namespace {

void RegisterBars(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurToolBar>(factory, "CAurToolBar");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterBars), true);

} // namespace

extern "C" {
extern const int aur_ui_bars_table;
const int aur_ui_bars_table = registered ? 1 : 0;
}
