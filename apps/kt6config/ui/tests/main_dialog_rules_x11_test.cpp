// The main dialog's rules as tables: what each configuration and state shows and enables, what
// passes validation (and where the focus goes when it does not), and the record the controls
// build. The dialog runs on an X desktop with no gateway found.
#include "apps/kt6config/core/config_record.h"
#include "apps/kt6config/ui/tests/kt6_desktop.h"
#include "framework/text.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/static.h"

#include <gtest/gtest.h>

namespace {

using KT6::CConfigRecord;
using KT6::dlg::CMain;
using kt6test::CKT6Desktop;

// Besides any mode and any ID, the tests use this value in the output byte for the CAN bus.
constexpr uint8_t kAny = 0xFF;

// A snapshot of the controls that UpdateControls governs. Read and the table of cases both fill it
// by position, and neighbouring bools swap without a compiler error, so a change of order here has
// to be made in both.
struct States
{
  // can and advanced tell whether a control is checked; the other seven tell whether one is
  // enabled.
  bool gateway, getConfig, sendConfig, can, advanced, settings, mode, anyId, specificId;
  // Index in the mode list: a mode from 0 to 15 stands at its own number, 16 is any mode, and -1
  // means nothing is selected, as for mode 20.
  int selection;
  // The text of entry 16, which reads "Advanced" when the record has pairs and "Any Mode" when it
  // has none.
  std::wstring item16;
  bool anyChecked, specificChecked;
  std::wstring id;
};

// A configuration and flags to put into the dialog, and what it must show for them.
struct UpdateCase
{
  const char *name;
  bool have;
  uint8_t output, mode, id;
  std::vector<uint16_t> pairs;
  CMain::Flags flags;
  States shown;
};

// Starts the services without a simulator, so the tests write the session, the flags and the
// controls themselves.
class KT6MainDialogRules : public CKT6Desktop
{
protected:
  // The dialog up, its first gateway report (none found) handled.
  void Run(const std::function<void(CMain &)> &script)
  {
    StartServices();
    if (HasFatalFailure())
      return;
    CMain dialog(-1, false);
    RunDialog(dialog, [&] {
      // The script waits for the first gateway report, whose handling could otherwise change
      // controls the script had already set.
      ASSERT_TRUE(WaitOnUi([&] { return dialog.GetFlags().started; }));
      EXPECT_EQ(OnUi([&] { return std::wstring(dialog.Control<CAurStatic>("Copyright")->GetText()); }),
                L"Gateway selection required");
      // GetFocus answers for the calling thread only, so it has to be asked on the dialog's
      // thread.
      EXPECT_EQ(OnUi([&] { return ::GetFocus(); }),
                OnUi([&] { return dialog.Control<CAurButton>("ButtonSelectGateway")->GetHwnd(); }));
      script(dialog);
    });
  }
};

// Touches the controls directly, so it must be called on the dialog's thread, inside OnUi. One
// call then gives a consistent picture.
States Read(CMain &d)
{
  auto enabled = [&](const char *name) {
    // BOOL is an int, and the braces of States refuse to narrow an int to bool; the comparison
    // yields a real bool.
    return ::IsWindowEnabled(d.Control<CAurWindow>(name)->GetHwnd()) != FALSE;
  };
  auto checked = [&](const char *name) { return d.Control<CAurCheckableButton>(name)->GetChecked(); };
  auto *combo = d.Control<CAurComboBox>("ComboMode");
  aur::tstring item16;
  // Read whatever the selection is, so a wrong text shows up even while another mode is chosen.
  combo->GetItemText(16, item16);
  return States{enabled("ButtonSelectGateway"),
                enabled("ButtonGetConfig"),
                enabled("ButtonSendConfig"),
                checked("RadioCAN"),
                checked("CheckBoxEnabled"),
                enabled("ButtonSettings"),
                enabled("ComboMode"),
                enabled("RadioAnyID"),
                enabled("RadioSpecificID"),
                combo->GetCurSel(),
                item16,
                checked("RadioAnyID"),
                checked("RadioSpecificID"),
                d.Control<CAurIntEdit>("EditID")->GetEditText()};
}

// The cases are compared through this text, so that a failure prints the fields by name. A field
// left out here would never be compared.
std::string Describe(const States &s)
{
  return "gateway " + std::to_string(s.gateway) + " get " + std::to_string(s.getConfig) + " send " +
         std::to_string(s.sendConfig) + " can " + std::to_string(s.can) + " advanced " +
         std::to_string(s.advanced) + " settings " + std::to_string(s.settings) + " mode " +
         std::to_string(s.mode) + " anyId " + std::to_string(s.anyId) + " specificId " +
         std::to_string(s.specificId) + " selection " + std::to_string(s.selection) + " item16 " +
         aur::WideToUtf8(s.item16) + " anyChecked " + std::to_string(s.anyChecked) + " specificChecked " +
         std::to_string(s.specificChecked) + " id '" + aur::WideToUtf8(s.id) + "'";
}

// One dialog serves the whole table. A specific mode with any ID checks that radio button and
// empties the edit, whereas any mode with the single ID 7 selects entry 16 and leaves both ID
// buttons unchecked.
TEST_F(KT6MainDialogRules, UpdateControlsShowsTheConfigurationAndTheState)
{
  const CMain::Flags idle{true, true, false};
  const CMain::Flags busy{true, true, true};
  // Differs from busy in the second flag alone, yet the gateway button is enabled with these flags
  // and disabled with busy.
  const CMain::Flags none{true, false, true};
  // clang-format off
  const UpdateCase cases[] = {
      {"nothing read, no gateway", false, 0, 0, 0, {}, none,
       {true, false, false, true, false, false, false, false, false, 0, L"Any Mode", false, true, L"0"}},
      {"switched, mode 14, ID 31", true, 0, 14, 31, {}, idle,
       {true, true, true, false, false, false, true, true, true, 14, L"Any Mode", false, true, L"31"}},
      {"switched, any mode, one ID", true, 0, kAny, 7, {}, idle,
       {true, true, true, false, false, false, true, true, false, 16, L"Any Mode", false, false, L""}},
      {"switched, mode 3, any ID", true, 0, 3, kAny, {}, idle,
       {true, true, true, false, false, false, true, true, true, 3, L"Any Mode", true, false, L""}},
      {"switched, mode 20", true, 0, 20, 5, {}, idle,
       {true, true, true, false, false, false, true, true, true, -1, L"Any Mode", false, true, L"5"}},
      {"CAN bus with pairs", true, kAny, kAny, kAny, {0x0101, 0x0202}, idle,
       {true, true, true, true, true, true, false, false, false, 16, L"Advanced", true, false, L""}},
      {"reading", true, 0, 14, 31, {}, busy,
       {false, false, true, false, false, false, true, true, true, 14, L"Any Mode", false, true, L"31"}},
      {"reading without a gateway", false, kAny, kAny, kAny, {}, none,
       {true, false, false, true, false, false, false, false, false, 16, L"Any Mode", true, false, L""}},
  };
  // clang-format on
  Run([&](CMain &dialog) {
    for (const UpdateCase &c : cases) {
      const States shown = OnUi([&] {
        KT6::CDeviceConfig &config = *dialog.GetSession().GetDeviceConfig();
        config.valid = c.have;
        // A fresh record for each case, so that bytes the table does not set cannot come from the
        // case before.
        config.record = CConfigRecord{};
        config.record.output = c.output;
        config.record.mode = c.mode;
        config.record.id = c.id;
        config.record.SetPairs(c.pairs);
        dialog.GetFlags() = c.flags;
        // Updating and reading happen in one visit to the dialog's thread, so no other message is
        // handled between them.
        dialog.UpdateControls();
        return Read(dialog);
      });
      EXPECT_EQ(Describe(shown), Describe(c.shown)) << c.name;
    }
  });
}

// What the controls hold, and the message and focus that validation must answer with.
struct ValidateCase
{
  const char *name;
  bool can;
  int selection;
  bool anyId;
  const char *id;
  const wchar_t *message; // null: valid
  // Name of the control that must get the focus; null in the same cases as message.
  const char *focus;
};

// The faulty cases run twice, first silently and then with the warning box. The mode is checked
// before the ID, the CAN bus passes with neither, and the upper limit depends on the mode: 32
// fails for modes 14 and 15, while mode 13 takes 99 and refuses 100.
TEST_F(KT6MainDialogRules, ValidateControlsNamesTheFirstFaultAndMovesTheFocusThere)
{
  const ValidateCase cases[] = {
      {"CAN bus", true, -1, false, "", nullptr, nullptr},
      {"no mode", false, -1, false, "5", L"Select a mode and try again.", "ComboMode"},
      {"any mode", false, 16, false, "", nullptr, nullptr},
      {"any ID", false, 4, true, "", nullptr, nullptr},
      {"no ID", false, 4, false, "", L"Enter an id and try again.", "EditID"},
      {"mode 14, ID 31", false, 14, false, "31", nullptr, nullptr},
      {"mode 14, ID 32", false, 14, false, "32", L"The id must be in the range 0 to 31.", "EditID"},
      {"mode 15, ID 32", false, 15, false, "32", L"The id must be in the range 0 to 31.", "EditID"},
      {"mode 13, ID 99", false, 13, false, "99", nullptr, nullptr},
      {"mode 13, ID 100", false, 13, false, "100", L"The id must be in the range 0 to 99.", "EditID"},
      {"ID 0", false, 0, false, "0", nullptr, nullptr},
      {"ID -1", false, 0, false, "-1", L"The id must be in the range 0 to 99.", "EditID"},
  };
  Run([&](CMain &dialog) {
    for (const ValidateCase &c : cases) {
      auto set = [&] {
        KT6::CDeviceConfig &config = *dialog.GetSession().GetDeviceConfig();
        config.valid = true;
        dialog.GetFlags() = {true, true, false};
        // Both buttons of a pair are written, so the state does not depend on one clearing the
        // other.
        dialog.Control<CAurRadioButton>("RadioCAN")->SetChecked(c.can);
        dialog.Control<CAurRadioButton>("RadioSwitched")->SetChecked(!c.can);
        dialog.Control<CAurComboBox>("ComboMode")->SetCurSel(c.selection);
        dialog.Control<CAurRadioButton>("RadioAnyID")->SetChecked(c.anyId);
        dialog.Control<CAurRadioButton>("RadioSpecificID")->SetChecked(!c.anyId);
        dialog.Control<CAurIntEdit>("EditID")->SetEditText(aur::Utf8ToWide(c.id));
        // As a user finds them when choosing a mode and an ID.
        for (const char *name : {"ComboMode", "EditID", "RadioSpecificID"})
          dialog.Control<CAurWindow>(name)->SetEnabled(true);
        // Puts the focus away from the controls under test. Several cases in a row expect EditID,
        // and without this a focus left there by the case before would pass.
        dialog.Control<CAurButton>("ButtonClose")->SetFocus();
      };
      // OnUi waits for its result, so this silent call must open no box: nobody would be free to
      // answer it.
      EXPECT_EQ(OnUi([&] {
                  set();
                  return dialog.ValidateControls(false);
                }),
                c.message == nullptr)
          << c.name;
      // A valid case raises no box, so there is nothing to answer.
      if (!c.message)
        continue;
      // With messages: the warning box, then the focus on the control at fault.
      std::atomic<int> result{-1};
      // Posted and not waited for, because ValidateControls does not return until its box is
      // answered, and the driver thread has to do that.
      PostUi([&] {
        set();
        result = dialog.ValidateControls(true) ? 1 : 0;
      });
      EXPECT_EQ(AnswerBox(L"KT6 Configuration", IDOK), c.message) << c.name;
      // The box closes before ValidateControls returns, so its result is waited for; -1 means it
      // is still running.
      ASSERT_TRUE(WaitOnUi([&] { return result.load() >= 0; })) << c.name;
      EXPECT_EQ(result.load(), 0) << c.name;
      HWND expected = OnUi([&] { return dialog.Control<CAurWindow>(c.focus)->GetHwnd(); });
      // The box held the focus until it closed, so the control is given up to five seconds to
      // receive it.
      EXPECT_TRUE(WaitOnUi([&] { return ::GetFocus() == expected; }, std::chrono::seconds(5))) << c.name;
    }
  });
}

// UpdateControls is not called here, so the record is built from exactly the values set below.
TEST_F(KT6MainDialogRules, BuildRecordWritesWhatTheControlsSay)
{
  Run([&](CMain &dialog) {
    auto build = [&](bool can, int selection, bool anyId, const wchar_t *id, std::vector<uint16_t> pairs) {
      return OnUi([&] {
        // The pairs come from the session's list; the other values are taken from controls.
        dialog.GetSession().GetDeviceConfig()->pairList = pairs;
        dialog.Control<CAurRadioButton>("RadioCAN")->SetChecked(can);
        dialog.Control<CAurRadioButton>("RadioSwitched")->SetChecked(!can);
        dialog.Control<CAurComboBox>("ComboMode")->SetCurSel(selection);
        dialog.Control<CAurRadioButton>("RadioAnyID")->SetChecked(anyId);
        dialog.Control<CAurRadioButton>("RadioSpecificID")->SetChecked(!anyId);
        dialog.Control<CAurIntEdit>("EditID")->SetEditText(id);
        return dialog.BuildRecord();
      });
    };
    // Any mode: mode and ID 0xFF whatever the edit holds.
    CConfigRecord record = build(false, 16, false, L"12", {});
    EXPECT_EQ(record.mode, kAny);
    EXPECT_EQ(record.id, kAny);
    EXPECT_EQ(record.output, 0);
    record = build(false, 7, false, L"12", {});
    EXPECT_EQ(record.mode, 7);
    EXPECT_EQ(record.id, 12);
    record = build(false, 7, true, L"", {});
    // Any ID leaves the mode alone: only the ID becomes 0xFF.
    EXPECT_EQ(record.id, kAny);
    // The CAN bus with pairs carries both.
    record = build(true, 16, true, L"", {0x0C07, 0x1F0E});
    EXPECT_EQ(record.output, kAny);
    EXPECT_EQ(record.mode, kAny);
    // Fatal, since the next lines index two pairs.
    ASSERT_EQ(record.pairCount, 2);
    // The low byte is the mode and the high byte the ID: 0x0C07 gives mode 7 with ID 12, and
    // 0x1F0E mode 14 with ID 31.
    EXPECT_EQ(record.pairs[0], (CConfigRecord::Pair{7, 12}));
    EXPECT_EQ(record.pairs[1], (CConfigRecord::Pair{14, 31}));
    // Not valid: all zero, header and check too.
    record = build(false, 14, false, L"40", {});
    // Mode 14 takes IDs up to 31, so 40 makes BuildRecord give the same bytes as a record just
    // constructed.
    EXPECT_EQ(record.ToBytes(), CConfigRecord{}.ToBytes());
  });
}

} // namespace
