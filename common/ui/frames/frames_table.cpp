// The frames module's part of the one factory table. Nothing refers to this file: the link
// keeps it through the undefined symbol the module's link options name.
#include "ui/core/control_factory.h"
#include "ui/frames/collapse_panel.h"
#include "ui/frames/rollout_panel.h"
#include "ui/frames/splitter.h"
#include "ui/frames/tab_bar.h"
#include "ui/frames/tab_control.h"

namespace {

void RegisterFrameClasses(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurSplitter>(factory, "CAurSplitter");
  aur::RegisterCreator<CAurHSplitterPanel>(factory, "CAurHSplitterPanel");
  aur::RegisterCreator<CAurVSplitterPanel>(factory, "CAurVSplitterPanel");
  aur::RegisterCreator<CAurCollapsePanel>(factory, "CAurCollapsePanel");
  aur::RegisterCreator<CAurRolloutPanel>(factory, "CAurRolloutPanel");
  aur::RegisterCreator<CAurTabBar>(factory, "CAurTabBar");
  aur::RegisterCreator<CAurTabControl>(factory, "CAurTabControl");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterFrameClasses), true);

} // namespace

extern "C" {
extern const int aur_ui_frames_table;
const int aur_ui_frames_table = registered ? 1 : 0;
}
