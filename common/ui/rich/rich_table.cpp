// The rich content part of the one factory table. Nothing refers to this file: the link keeps
// it through the undefined symbol the module's link options name. A program that creates the
// code editor also needs aur_use_code_editor(<program>) so that the component loads.
#include "ui/core/control_factory.h"
#include "ui/rich/html_control.h"
#include "ui/rich/html_editor.h"
#include "ui/rich/syntax_highlight.h"
#include "ui/rich/video.h"
#include "ui/rich/video_control.h"

namespace {

void RegisterRichControls(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurSyntaxHighlight>(factory, "CAurSyntaxHighlight");
  aur::RegisterCreator<CAurVideo>(factory, "CAurVideo");
  aur::RegisterCreator<CAurVideoPreview>(factory, "CAurVideoPreview");
  aur::RegisterCreator<CAurHTML>(factory, "CAurHTML");
  aur::RegisterCreator<CAurHTMLEditor>(factory, "CAurHTMLEditor");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterRichControls), true);

} // namespace

extern "C" {
extern const int aur_ui_rich_table;
const int aur_ui_rich_table = registered ? 1 : 0;
}
