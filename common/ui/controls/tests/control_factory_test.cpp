// The control factory: every registered name makes its class; names match exactly; an
// application's registration adds a name or replaces a creator.
#include "ui/controls/bitmap_button.h"
#include "ui/controls/button.h"
#include "ui/controls/colour_button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/date_time.h"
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
#include "ui/core/custom_control.h"
#include "ui/core/panel.h"
#include "ui/core/switch_panel.h"
#include "ui/core/windowless_panel.h"
#include "ui/lists/explorer_tree.h"
#include "ui/lists/header_tree_list.h"
#include "ui/lists/list_view.h"
#include "ui/lists/tree.h"
#include "ui/lists/tree_list_view.h"
#include "ui/lists/virtual_tree_list_view.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <typeinfo>

namespace {

// typeid of the object gives its dynamic type and must match exactly, so a derived class does not
// pass as its base: a CAurStaticEdit fails Is<CAurEdit>, where a dynamic_cast would succeed. Null
// gives false.
template <class T> bool Is(CAurWindow *w)
{
  return w && typeid(*w) == typeid(T);
}

TEST(ControlFactory, EveryRegisteredNameMakesItsClass)
{
  // The complete list of built-in names with a check for each. A control added to the factory
  // needs an entry here too, because the name lists are compared as a whole.
  const std::map<std::string, std::function<bool(CAurWindow *)>> expected = {
      {"CAurPanel", Is<CAurPanel>},
      {"CAurSwitchPanel", Is<CAurSwitchPanel>},
      {"CAurCustom", Is<CAurCustom>},
      {"CAurWindowlessPanel", Is<CAurWindowlessPanel>},
      {"CAurEdit", Is<CAurEdit>},
      {"CAurFloatEdit", Is<CAurFloatEdit>},
      {"CAurFloatSpinEdit", Is<CAurFloatSpinEdit>},
      {"CAurPathEdit", Is<CAurPathEdit>},
      {"CAurButton", Is<CAurButton>},
      {"CAurCommandButton", Is<CAurCommandButton>},
      {"CAurSplitButton", Is<CAurSplitButton>},
      {"CAurCheckBox", Is<CAurCheckBox>},
      {"CAurRadioButton", Is<CAurRadioButton>},
      {"CAurStatic", Is<CAurStatic>},
      {"CAurHorizontalRule", Is<CAurHorizontalRule>},
      {"CAurVerticalRule", Is<CAurVerticalRule>},
      {"CAurHyperLink", Is<CAurHyperLink>},
      {"CAurComboBox", Is<CAurComboBox>},
      {"CAurComboBoxOwnerDrawn", Is<CAurComboBoxOwnerDrawn>},
      {"CAurIntEdit", Is<CAurIntEdit>},
      {"CAurHexEdit", Is<CAurHexEdit>},
      {"CAurIntSpinEdit", Is<CAurIntSpinEdit>},
      {"CAurStaticEdit", Is<CAurStaticEdit>},
      {"CAurListBox", Is<CAurListBox>},
      {"CAurTabPanel", Is<CAurTabPanel>},
      {"CAurProgressBar", Is<CAurProgressBar>},
      {"CAurTrackBar", Is<CAurTrackBar>},
      {"CAurGroupBox", Is<CAurGroupBox>},
      {"CAurCheckedGroupBox", Is<CAurCheckedGroupBox>},
      {"CAurColorButton", Is<CAurColorButton>},
      {"CAurColorSwatch", Is<CAurColorSwatch>},
      {"CAurInfoPanel", Is<CAurInfoPanel>},
      {"CAurListView", Is<CAurListView>},
      {"CAurTreeListViewEx", Is<CAurTreeListViewEx>},
      {"CAurVirtualTreeListViewEx", Is<CAurVirtualTreeListViewEx>},
      {"CAurTree", Is<CAurTree>},
      {"CAurTreeListView", Is<CAurTreeListView>},
      {"CAurExplorerTree", Is<CAurExplorerTree>},
      {"CAurBitmapButton", Is<CAurBitmapButton>},
      {"CAurImage", Is<CAurImage>},
      {"CAurDateTime", Is<CAurDateTime>},
      {"CAurFontSelect", Is<CAurFontSelect>},
      {"CAurRichEdit", Is<CAurRichEdit>},
  };
  // A factory of the test's own, independent of what is registered in the shared one.
  CAurCtrlFactoryImpl factory;
  std::vector<std::string> names;
  factory.GetNames(names);
  // The map iterates in sorted order, so sorting the factory's names is enough to compare the two
  // lists element by element.
  std::sort(names.begin(), names.end());
  std::vector<std::string> wanted;
  for (const auto &entry : expected)
    wanted.push_back(entry.first);
  // Equality finds both a name missing from the factory and one that has no entry in the map.
  EXPECT_EQ(names, wanted);
  for (const auto &[name, check] : expected) {
    // Two calls with the same name must give two objects, which rules out a creator that hands out
    // a shared instance.
    CAurWindow *first = factory.CreateControl(name);
    CAurWindow *second = factory.CreateControl(name);
    EXPECT_TRUE(check(first)) << name;
    EXPECT_NE(first, second) << name;
    // Creating a control makes no native window yet, so this loop needs no host and no parent.
    EXPECT_EQ(first->GetHwnd(), nullptr);
    first->Destroy();
    second->Destroy();
  }
  // The cast is sound because the loop above has checked that this name makes exactly a
  // CAurFloatEdit. The 3 decimals are what the creator leaves set, before the test changes
  // anything.
  auto *floatEdit = static_cast<CAurFloatEdit *>(factory.CreateControl("CAurFloatEdit"));
  EXPECT_EQ(floatEdit->GetDecimals(), 3);
  floatEdit->Destroy();
}

TEST(ControlFactory, NamesMatchExactly)
{
  IAurCtrlFactory *factory = GetCtrlFactory();
  // Repeated calls return the same shared factory.
  EXPECT_EQ(factory, GetCtrlFactory());
  // The misses differ by letter case, by a template spelling, by a trailing space and by being
  // empty. Both the lookup and the creation must answer null, without falling back to a similar
  // name.
  for (const char *miss : {"caurcustom", "CAurFloatEditT<CAurEdit>", "CAurEdit ", ""}) {
    EXPECT_EQ(factory->FindFactory(miss), nullptr) << miss;
    EXPECT_EQ(factory->CreateControl(miss), nullptr) << miss;
  }
}

// Adds nothing to its base but a type of its own, which is all that Is needs to tell the two
// apart. SecondEdit does the same for the replacement of a built-in creator.
class Address : public CAurPanel
{
};
class SecondEdit : public CAurEdit
{
};

TEST(ControlFactory, ApplicationsAddAndReplaceCreators)
{
  // Registrations go into a local factory, so they do not leak into the shared one or into other
  // tests.
  CAurCtrlFactoryImpl factory;
  std::vector<std::string> names;
  factory.GetNames(names);
  const size_t before = names.size();
  aur::RegisterCreator<Address>(factory, "VRD::ctrl::CCANAddress");
  // The same vector is filled again; the expected count of before + 1 holds because GetNames
  // replaces the contents instead of appending to them.
  factory.GetNames(names);
  EXPECT_EQ(names.size(), before + 1);
  CAurWindow *address = factory.CreateControl("VRD::ctrl::CCANAddress");
  EXPECT_TRUE(Is<Address>(address));
  address->Destroy();

  // Taken before the replacement and used for comparison alone; it is not called afterwards.
  IAurWindowFactory *old = factory.FindFactory("CAurEdit");
  aur::RegisterCreator<SecondEdit>(factory, "CAurEdit");
  EXPECT_NE(factory.FindFactory("CAurEdit"), old);
  CAurWindow *edit = factory.CreateControl("CAurEdit");
  EXPECT_TRUE(Is<SecondEdit>(edit));
  edit->Destroy();
  factory.GetNames(names);
  // Replacing CAurEdit keeps the number of names: before + 1 counts the added Address alone.
  EXPECT_EQ(names.size(), before + 1);
}

} // namespace
