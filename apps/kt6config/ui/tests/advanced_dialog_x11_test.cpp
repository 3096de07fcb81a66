// The advanced dialog over the main dialog of a configured KT6, with real input: the checks
// of Add and where they leave the focus, the 16-pair limit, moving a block of rows, and what
// OK, Cancel and unticking do to the pairs; the help topics of both dialogs.
#include "apps/kt6config/ui/advanced_dialog.h"
#include "apps/kt6config/ui/tests/kt6_desktop.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "tests/support/fake_opener.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using KT6::dlg::CAdvanced;
using KT6::dlg::CMain;

class KT6AdvancedDialog : public kt6test::CKT6Desktop
{
protected:
  void SetUp() override
  {
    CKT6Desktop::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // A valid record: switched output, any mode, any ID, no pairs.
    StartWithKT6(kt6test::RecordBody(kt6test::kAny, kt6test::kAny, 0));
  }

  // Runs the main dialog at base index 2; the script starts once the device is read.
  void Run(const std::function<void(CMain &)> &script)
  {
    if (HasFatalFailure())
      return;
    CMain dialog(2, false);
    RunDialog(dialog, [&] {
      ASSERT_TRUE(WaitConfigured(dialog, 60s));
      script(dialog);
    });
  }

  // The advanced dialog once it shows (it has no caption of its own).
  CAdvanced *WaitForAdvanced()
  {
    if (!WaitForTopLevel(L""))
      return nullptr;
    return OnUi([] { return dynamic_cast<CAdvanced *>(GetAppContext()->GetActiveDialog()); });
  }

  CAurWindow *In(CAdvanced *dialog, const char *name)
  {
    return OnUi([&] { return dialog->Control<CAurWindow>(name); });
  }
  CAurWindow *In(CMain &dialog, const char *name)
  {
    return OnUi([&] { return dialog.Control<CAurWindow>(name); });
  }
  bool Enabled(CAurWindow *control)
  {
    return OnUi([&] { return ::IsWindowEnabled(control->GetHwnd()) != FALSE; });
  }
  bool Focused(CAurWindow *control)
  {
    return WaitOnUi([&] { return ::GetFocus() == control->GetHwnd(); }, 5s);
  }

  // Mode and ID typed and Add clicked; the box it gives, answered, or "" when none came.
  std::wstring Add(CAdvanced *dialog, int mode, const std::string &id, bool expectBox = false)
  {
    if (mode >= 0)
      ChooseItem(In(dialog, "ComboMode"), mode);
    TypeInto(In(dialog, "EditID"), id);
    const int rows = OnUi([&] { return dialog->GetList()->GetItemCount(); });
    Click(In(dialog, "ButtonAdd"));
    if (expectBox)
      return AnswerBox(L"KT6 Configuration", IDOK);
    EXPECT_TRUE(WaitOnUi([&] { return dialog->GetList()->GetItemCount() == rows + 1; })) << mode << "/" << id;
    return L"";
  }

  // Clicks a row of the list; with shift the selection runs to it.
  void ClickRow(CAdvanced *dialog, int row, bool shift = false)
  {
    const auto [list, point] = OnUi([&] {
      RECT rect{};
      dialog->GetList()->GetItemRect(row, &rect, LVIR_BOUNDS);
      return std::pair{dialog->GetList()->GetHwnd(), POINT{rect.left + 20, (rect.top + rect.bottom) / 2}};
    });
    if (shift)
      Xdotool({"keydown", "shift"});
    Click(list, point);
    if (shift)
      Xdotool({"keyup", "shift"});
  }

  std::vector<std::wstring> Column(CAdvanced *dialog, int column)
  {
    return OnUi([&] {
      std::vector<std::wstring> texts;
      for (int row = 0; row < dialog->GetList()->GetItemCount(); ++row) {
        aur::tstring text;
        dialog->GetList()->GetItemText(row, column, text);
        texts.push_back(text);
      }
      return texts;
    });
  }
};

TEST_F(KT6AdvancedDialog, AddChecksEachEntryAndStopsAtSixteenPairs)
{
  Run([&](CMain &main) {
    // Base index 2: only the third base address was asked.
    EXPECT_EQ(Sim("transmitted", ""), "4E6 4E7");
    ASSERT_TRUE(Click(In(main, "CheckBoxEnabled")));
    CAdvanced *dialog = WaitForAdvanced();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Enabled(In(dialog, "ButtonAdd")));
    for (const char *name : {"ButtonDelete", "ButtonUp", "ButtonDown"})
      EXPECT_FALSE(Enabled(In(dialog, name))) << name;

    EXPECT_EQ(Add(dialog, -1, "", true), L"Select a mode and try again.");
    EXPECT_TRUE(Focused(In(dialog, "ComboMode")));
    EXPECT_EQ(Add(dialog, 7, "", true), L"Enter an id and try again.");
    EXPECT_TRUE(Focused(In(dialog, "EditID")));
    EXPECT_EQ(Add(dialog, -1, "100", true), L"The id must be in the range 0 to 99.");
    EXPECT_TRUE(Focused(In(dialog, "EditID")));
    Add(dialog, -1, "12");
    EXPECT_EQ(Column(dialog, 1), std::vector<std::wstring>{L"Mode 7, ID 12"});
    EXPECT_EQ(Add(dialog, -1, "12", true), L"The Mode/ID pair is already in the list");
    EXPECT_EQ(Add(dialog, 15, "32", true), L"The id must be in the range 0 to 31.");
    EXPECT_TRUE(Focused(In(dialog, "EditID")));
    Add(dialog, -1, "31");
    // The same mode with another ID is a new pair.
    Add(dialog, 7, "13");
    for (int id = 0; id < 13; ++id)
      Add(dialog, id == 0 ? 0 : -1, std::to_string(id));
    EXPECT_EQ(OnUi([&] { return dialog->GetList()->GetItemCount(); }), 16);
    EXPECT_FALSE(Enabled(In(dialog, "ButtonAdd")));
    const std::vector<std::wstring> index = Column(dialog, 0);
    EXPECT_EQ(index.front(), L"0");
    EXPECT_EQ(index.back(), L"15");
    EXPECT_EQ(Column(dialog, 1)[1], L"Mode 15, ID 31");
    ClickRow(dialog, 2);
    EXPECT_TRUE(WaitOnUi([&] { return dialog->FirstSelectedRow() == 2; }));
    EXPECT_TRUE(CapturePng(OnUi([&] { return dialog->GetHwnd(); }), "kt6_advanced_dialog"));

    ASSERT_TRUE(Click(OnUi([&] { return static_cast<CAurWindow *>(dialog->GetOkButton()); })));
    ASSERT_TRUE(WaitOnUi([&] { return GetAppContext()->GetActiveDialog() == &main; }));
    const std::vector<uint16_t> pairs = OnUi([&] { return main.GetSession().GetDeviceConfig()->pairList; });
    ASSERT_EQ(pairs.size(), 16u);
    EXPECT_EQ(pairs[0], 7 | 12 << 8);
    EXPECT_EQ(pairs[1], 15 | 31 << 8);
    EXPECT_EQ(pairs[2], 7 | 13 << 8);
    EXPECT_EQ(pairs[15], 0 | 12 << 8);
    EXPECT_TRUE(OnUi([&] { return main.Control<CAurCheckBox>("CheckBoxEnabled")->GetChecked(); }));
    EXPECT_EQ(OnUi([&] {
                aur::tstring text;
                main.Control<CAurComboBox>("ComboMode")->GetSelectedText(text);
                return text;
              }),
              L"Advanced");
    const KT6::CConfigRecord record = OnUi([&] { return main.BuildRecord(); });
    EXPECT_EQ(record.pairCount, 16);
    EXPECT_EQ(record.pairs[1], (KT6::CConfigRecord::Pair{15, 31}));
  });
}

TEST_F(KT6AdvancedDialog, MovesBlocksKeepsPairsOnCancelAndRemembersTheLastEntry)
{
  aur::test::CFakeOpener opener;
  Run([&](CMain &main) {
    ASSERT_TRUE(Click(In(main, "CheckBoxEnabled")));
    CAdvanced *dialog = WaitForAdvanced();
    ASSERT_NE(dialog, nullptr);
    for (int id = 0; id < 4; ++id)
      Add(dialog, id == 0 ? 3 : -1, std::to_string(id));
    const std::vector<std::wstring> start{L"Mode 3, ID 0", L"Mode 3, ID 1", L"Mode 3, ID 2", L"Mode 3, ID 3"};
    ASSERT_EQ(Column(dialog, 1), start);
    ClickRow(dialog, 1);
    ClickRow(dialog, 2, true);
    ASSERT_TRUE(WaitOnUi([&] { return dialog->FirstSelectedRow() == 1 && dialog->LastSelectedRow() == 2; }));
    EXPECT_TRUE(Enabled(In(dialog, "ButtonUp")));
    EXPECT_TRUE(Enabled(In(dialog, "ButtonDown")));

    Click(In(dialog, "ButtonUp"));
    const std::vector<std::wstring> up{start[1], start[2], start[0], start[3]};
    EXPECT_TRUE(WaitOnUi([&] { return dialog->RowPairs()[0] == (3 | 1 << 8); }));
    EXPECT_EQ(Column(dialog, 1), up);
    EXPECT_EQ(Column(dialog, 0), (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
    EXPECT_FALSE(Enabled(In(dialog, "ButtonUp"))) << "the block is at the top";
    Click(In(dialog, "ButtonDown"));
    EXPECT_TRUE(WaitOnUi([&] { return dialog->RowPairs()[0] == 3; }));
    Click(In(dialog, "ButtonDown"));
    const std::vector<std::wstring> down{start[0], start[3], start[1], start[2]};
    EXPECT_TRUE(WaitOnUi([&] { return dialog->RowPairs()[1] == (3 | 3 << 8); }));
    EXPECT_EQ(Column(dialog, 1), down);
    EXPECT_EQ(Column(dialog, 0), (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
    EXPECT_FALSE(Enabled(In(dialog, "ButtonDown"))) << "the block is at the bottom";

    // Delete takes the selected rows; the rest are numbered again.
    Click(In(dialog, "ButtonDelete"));
    EXPECT_TRUE(WaitOnUi([&] { return dialog->GetList()->GetItemCount() == 2; }));
    EXPECT_EQ(Column(dialog, 1), (std::vector<std::wstring>{start[0], start[3]}));

    // The advanced dialog's help is topic 1.
    opener.Clear();
    Click(OnUi([&] { return static_cast<CAurWindow *>(dialog->GetHelpButton()); }));
    EXPECT_NE(opener.Arguments().find("kt6config-help/topic-1.html"), std::string::npos)
        << opener.Arguments();

    // Mode 9 and ID 44 shown, then OK: the two pairs are kept, the entry remembered.
    ChooseItem(In(dialog, "ComboMode"), 9);
    TypeInto(In(dialog, "EditID"), "44");
    Click(OnUi([&] { return static_cast<CAurWindow *>(dialog->GetOkButton()); }));
    ASSERT_TRUE(WaitOnUi([&] { return GetAppContext()->GetActiveDialog() == &main; }));
    EXPECT_EQ(OnUi([&] { return main.GetSession().GetDeviceConfig()->pairList; }),
              (std::vector<uint16_t>{3, 3 | 3 << 8}));
    EXPECT_EQ(OnUi([&] { return main.LastAdvancedMode(); }), 9);
    EXPECT_EQ(OnUi([&] { return main.LastAdvancedId(); }), 44);

    // Settings opens it again on the last entry; Cancel keeps the pairs.
    ASSERT_TRUE(Enabled(In(main, "ButtonSettings")));
    Click(In(main, "ButtonSettings"));
    dialog = WaitForAdvanced();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnUi([&] { return dialog->Control<CAurComboBox>("ComboMode")->GetCurSel(); }), 9);
    EXPECT_EQ(OnUi([&] { return dialog->Control<CAurIntEdit>("EditID")->GetEditText(); }), L"44");
    EXPECT_EQ(Column(dialog, 1).size(), 2u);
    ClickRow(dialog, 0);
    Click(In(dialog, "ButtonDelete"));
    EXPECT_TRUE(WaitOnUi([&] { return dialog->GetList()->GetItemCount() == 1; }));
    TypeInto(In(dialog, "EditID"), "");
    Click(OnUi([&] { return static_cast<CAurWindow *>(dialog->GetCancelButton()); }));
    ASSERT_TRUE(WaitOnUi([&] { return GetAppContext()->GetActiveDialog() == &main; }));
    EXPECT_EQ(OnUi([&] { return main.GetSession().GetDeviceConfig()->pairList.size(); }), 2u);
    // Cancel still remembers what was shown: the mode, and no ID for an empty field.
    EXPECT_EQ(OnUi([&] { return main.LastAdvancedMode(); }), 9);
    EXPECT_EQ(OnUi([&] { return main.LastAdvancedId(); }), -1);

    // Unticking asks; Cancel keeps the pairs and the tick.
    Click(In(main, "CheckBoxEnabled"));
    EXPECT_EQ(AnswerBox(L"KT6 Configuration", IDCANCEL),
              L"Are you sure you want to delete all of the Advanced Settings?");
    EXPECT_TRUE(WaitOnUi([&] { return main.Control<CAurCheckBox>("CheckBoxEnabled")->GetChecked(); }));
    EXPECT_EQ(OnUi([&] { return main.GetSession().GetDeviceConfig()->pairList.size(); }), 2u);
    // OK empties them.
    Click(In(main, "CheckBoxEnabled"));
    AnswerBox(L"KT6 Configuration", IDOK);
    EXPECT_TRUE(WaitOnUi([&] { return main.GetSession().GetDeviceConfig()->pairList.empty(); }));
    EXPECT_FALSE(OnUi([&] { return main.Control<CAurCheckBox>("CheckBoxEnabled")->GetChecked(); }));
    EXPECT_FALSE(Enabled(In(main, "ButtonSettings")));

    // The main dialog's help is topic 5.
    opener.Clear();
    Click(In(main, "ButtonHelp"));
    EXPECT_NE(opener.Arguments().find("kt6config-help/topic-5.html"), std::string::npos)
        << opener.Arguments();
  });
}

} // namespace
