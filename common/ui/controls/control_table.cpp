// The controls' part of the one factory table. Nothing refers to this file: the link keeps it
// through the undefined symbol the module's link options name.
#include "ui/controls/bitmap_button.h"
#include "ui/controls/button.h"
#include "ui/controls/colour_button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/date_time.h"
#include "ui/controls/edit.h"
#include "ui/controls/font_select.h"
#include "ui/controls/group_box.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/image.h"
#include "ui/controls/info_panel.h"
#include "ui/controls/list_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/path_edit.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/static.h"
#include "ui/controls/static_edit.h"
#include "ui/controls/tab_panel.h"
#include "ui/controls/track_bar.h"
#include "ui/core/control_factory.h"

namespace {

// Pairs each control class with the name it is looked up by. The name is plain text that the
// compiler does not compare with the template argument, so renaming a class means changing both on
// its line. Nothing is created here: the function only hands creators to the factory it is given,
// and it runs when the table is called, not when it is added.
void RegisterControls(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurButton>(factory, "CAurButton");
  aur::RegisterCreator<CAurCheckBox>(factory, "CAurCheckBox");
  aur::RegisterCreator<CAurCommandButton>(factory, "CAurCommandButton");
  aur::RegisterCreator<CAurSplitButton>(factory, "CAurSplitButton");
  aur::RegisterCreator<CAurEdit>(factory, "CAurEdit");
  // The one entry that builds its factory object itself, because it passes a second template
  // argument, 3, besides the class. The object is made with new and handed over by pointer;
  // nothing here keeps or deletes it.
  factory.RegisterFactory("CAurFloatEdit", new CAurWindowFactoryArgImpl<CAurFloatEdit, 3>);
  aur::RegisterCreator<CAurFloatSpinEdit>(factory, "CAurFloatSpinEdit");
  aur::RegisterCreator<CAurHorizontalRule>(factory, "CAurHorizontalRule");
  aur::RegisterCreator<CAurHyperLink>(factory, "CAurHyperLink");
  aur::RegisterCreator<CAurPathEdit>(factory, "CAurPathEdit");
  aur::RegisterCreator<CAurRadioButton>(factory, "CAurRadioButton");
  aur::RegisterCreator<CAurStatic>(factory, "CAurStatic");
  aur::RegisterCreator<CAurVerticalRule>(factory, "CAurVerticalRule");
  aur::RegisterCreator<CAurComboBox>(factory, "CAurComboBox");
  aur::RegisterCreator<CAurComboBoxOwnerDrawn>(factory, "CAurComboBoxOwnerDrawn");
  aur::RegisterCreator<CAurIntEdit>(factory, "CAurIntEdit");
  aur::RegisterCreator<CAurHexEdit>(factory, "CAurHexEdit");
  aur::RegisterCreator<CAurIntSpinEdit>(factory, "CAurIntSpinEdit");
  aur::RegisterCreator<CAurStaticEdit>(factory, "CAurStaticEdit");
  aur::RegisterCreator<CAurListBox>(factory, "CAurListBox");
  aur::RegisterCreator<CAurTabPanel>(factory, "CAurTabPanel");
  aur::RegisterCreator<CAurProgressBar>(factory, "CAurProgressBar");
  aur::RegisterCreator<CAurTrackBar>(factory, "CAurTrackBar");
  aur::RegisterCreator<CAurGroupBox>(factory, "CAurGroupBox");
  aur::RegisterCreator<CAurCheckedGroupBox>(factory, "CAurCheckedGroupBox");
  aur::RegisterCreator<CAurColorButton>(factory, "CAurColorButton");
  aur::RegisterCreator<CAurColorSwatch>(factory, "CAurColorSwatch");
  aur::RegisterCreator<CAurInfoPanel>(factory, "CAurInfoPanel");
  aur::RegisterCreator<CAurBitmapButton>(factory, "CAurBitmapButton");
  aur::RegisterCreator<CAurImage>(factory, "CAurImage");
  aur::RegisterCreator<CAurDateTime>(factory, "CAurDateTime");
  aur::RegisterCreator<CAurFontSelect>(factory, "CAurFontSelect");
  aur::RegisterCreator<CAurRichEdit>(factory, "CAurRichEdit");
}

// The comma expression calls AddCtrlFactoryTable for its effect and then yields true, which lets a
// namespace-scope constant run code during static initialisation. The order of initialisation
// between source files is not fixed, so the call must not depend on another file's static objects
// being constructed already.
const bool registered = (aur::AddCtrlFactoryTable(&RegisterControls), true);

} // namespace

extern "C" {
// A const at namespace scope has internal linkage by default, so this declaration must come before
// the definition to make the symbol visible to the linker. The C linkage keeps the name free of
// C++ decoration.
extern const int aur_ui_controls_table;
// Reads registered, which is defined above and so is initialised first; the value is 1.
const int aur_ui_controls_table = registered ? 1 : 0;
}
