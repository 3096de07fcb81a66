// kt6config's main dialog against the gateway simulator with a simulated KT6, driven with real
// input on an X desktop: where the device is looked for, what the read shows, sending, the
// gateway selection, help and closing.
#include "apps/kt6config/app/send_config_dlg.h"
#include "apps/kt6config/core/config_record.h"
#include "apps/kt6config/ui/tests/kt6_desktop.h"
#include "cdf/dlg/select_gw.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "ui/bars/status_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/static.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using aur::testing::CaptureWindowToPng;
using KT6::CConfigRecord;
using KT6::dlg::CMain;
using kt6test::CKT6Desktop;
using kt6test::RecordBody;

constexpr uint16_t kHeader = 106;

class KT6MainDialog : public CKT6Desktop
{
protected:
  // The simulator with a KT6 at 0x4E4 holding a CAN-bus record and a two-line copyright.
  void StartWithDevice(bool preference = true)
  {
    StartWithKT6(RecordBody(0xFF, 0xFF, 0xFF), preference);
    if (HasFatalFailure())
      return;
    ASSERT_EQ(Sim("kt6 0x4E4 copyright (c) Aurik 2026\\r\\nKT6 switched output", ""), "ok");
  }

  CAurWindow *In(CMain &dialog, const char *name)
  {
    return OnUi([&] { return dialog.Control<CAurWindow>(name); });
  }

  // Send clicked; the send dialog's texts once its OK is enabled, then OK clicked.
  std::wstring SendAndFinish(CMain &dialog, bool fails = false, const char *picture = nullptr)
  {
    EXPECT_TRUE(Click(In(dialog, "ButtonSendConfig")));
    return FinishSend(fails, picture);
  }
  // A failed send shows its error in a box first (unless errorBox is false); its text comes
  // first then.
  std::wstring FinishSend(bool fails = false, const char *picture = nullptr, bool errorBox = true)
  {
    HWND send = WaitForTopLevel(L"Send Configuration");
    if (!send) {
      ADD_FAILURE() << "no send dialog";
      return L"";
    }
    const std::wstring error =
        fails && errorBox ? AnswerBox(L"Communications Error", IDOK, 60s) + L"\n" : L"";
    // After a send the one button reads "&OK"; after a failure it keeps reading "Cancel".
    const int button = fails ? IDCANCEL : IDOK;
    EXPECT_TRUE(WaitOnUi(
        [&] {
          HWND end = ::GetDlgItem(send, button);
          return end && ::IsWindowVisible(end) && ::IsWindowEnabled(end);
        },
        60s));
    std::this_thread::sleep_for(300ms);
    if (picture) {
      EXPECT_TRUE(CapturePng(send, picture));
    }
    // The step's text and what its end said, as the task view shows them.
    const std::wstring texts = OnUi([] {
      std::wstring all;
      auto *dialog = dynamic_cast<KT6::dlg::CSendConfig *>(GetAppContext()->GetActiveDialog());
      ::ITask *root = dialog ? dialog->GetRootTask() : nullptr;
      for (int i = 0; root && i < root->GetChildCount(); ++i)
        all += root->GetChild(i)->GetText() + L"\n" + root->GetChild(i)->GetDescription() + L"\n";
      return all;
    });
    EXPECT_TRUE(Click(::GetDlgItem(send, button)));
    EXPECT_TRUE(WaitGone(send));
    return error + texts;
  }

  // The read device's output switched, as a user clicks it.
  bool ChooseSwitchedOutput(CMain &dialog)
  {
    return Click(In(dialog, "RadioSwitched")) &&
           WaitOnUi([&] { return dialog.Control<CAurRadioButton>("RadioSwitched")->GetChecked(); });
  }

  std::wstring TextOf(CMain &dialog, const char *name)
  {
    return OnUi([&] {
      auto *control = dialog.Control<CAurStatic>(name);
      return std::wstring(control ? control->GetText() : L"<none>");
    });
  }
};

TEST_F(KT6MainDialog, ReadsTheDeviceAtEachBaseInTurnAndSendsASwitchedOutput)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(-1, false);
  bool sent = false;
  const int code = RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog)) << "no configuration was read";
    // Nothing answered at 0x0E4 and 0x1E4: each was asked, then 0x4E4 answered.
    EXPECT_EQ(Sim("transmitted", ""), "0E6 0E7 1E6 1E7 4E6 4E7");
    EXPECT_EQ(TextOf(dialog, "Copyright"), L"(c) Aurik 2026  KT6 switched output");
    const std::wstring status = OnUi([&] { return dialog.GetStatusText(); });
    EXPECT_EQ(status.rfind(L"CAN small device (0x4E6, 0x4E7) via ", 0), 0u) << aur::WideToUtf8(status);
    EXPECT_TRUE(OnUi([&] { return dialog.Control<CAurRadioButton>("RadioCAN")->GetChecked(); }));
    EXPECT_TRUE(
        OnUi([&] { return ::IsWindowEnabled(dialog.Control<CAurButton>("ButtonSendConfig")->GetHwnd()); }));

    // Switched output, mode "14 (PI 2)", ID 31, as a user picks them.
    ASSERT_TRUE(Click(
        OnUi([&] { return static_cast<CAurWindow *>(dialog.Control<CAurRadioButton>("RadioSwitched")); })));
    ASSERT_TRUE(WaitOnUi(
        [&] { return ::IsWindowEnabled(dialog.Control<CAurComboBox>("ComboMode")->GetHwnd()) != FALSE; }));
    ASSERT_TRUE(ChooseItem(
        OnUi([&] { return static_cast<CAurWindow *>(dialog.Control<CAurComboBox>("ComboMode")); }), 14));
    ASSERT_TRUE(WaitOnUi([&] { return dialog.Control<CAurComboBox>("ComboMode")->GetCurSel() == 14; }));
    EXPECT_EQ(OnUi([&] {
                aur::tstring text;
                dialog.Control<CAurComboBox>("ComboMode")->GetSelectedText(text);
                return text;
              }),
              L"14 (PI 2)");
    ASSERT_TRUE(TypeInto(
        OnUi([&] { return static_cast<CAurWindow *>(dialog.Control<CAurIntEdit>("EditID")); }), "31"));
    EXPECT_TRUE(OnUi([&] { return dialog.Control<CAurRadioButton>("RadioSpecificID")->GetChecked(); }));
    EXPECT_FALSE(OnUi([&] { return dialog.Control<CAurRadioButton>("RadioAnyID")->GetChecked(); }));
    EXPECT_TRUE(CapturePng(m_uiWindow.load(), "kt6_main_configured"));

    ASSERT_TRUE(Click(
        OnUi([&] { return static_cast<CAurWindow *>(dialog.Control<CAurButton>("ButtonSendConfig")); })));
    HWND send = WaitForTopLevel(L"Send Configuration");
    ASSERT_NE(send, nullptr) << "no send dialog";
    ASSERT_TRUE(WaitOnUi([&] {
      HWND ok = ::GetDlgItem(send, IDOK);
      return ok && ::IsWindowVisible(ok) && ::IsWindowEnabled(ok);
    }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(CapturePng(send, "kt6_send_dialog_finished"));
    ASSERT_TRUE(Click(::GetDlgItem(send, IDOK)));
    ASSERT_TRUE(WaitGone(send));

    // What the device holds: header 106, the check over bytes 4 to 58, output 0, mode 14, ID 31.
    EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(14, 31, 0)));
    const CConfigRecord record = OnUi([&] { return dialog.GetSession().GetDeviceConfig()->record; });
    EXPECT_EQ(record.header, kHeader);
    EXPECT_EQ(record.mode, 14);
    EXPECT_EQ(record.id, 31);
    EXPECT_TRUE(KT6::IsConfigValid(record));
    sent = true;

    // Nothing changed since the send: Close asks nothing.
    ASSERT_TRUE(
        Click(OnUi([&] { return static_cast<CAurWindow *>(dialog.Control<CAurButton>("ButtonClose")); })));
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(code, IDOK);
}

TEST_F(KT6MainDialog, SendsThatCommitLateNeverOrAreRejectedSaySo)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(2, false);
  RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog));
    ASSERT_TRUE(ChooseSwitchedOutput(dialog));

    // The device takes the record on its third poll.
    ASSERT_EQ(Sim("kt6 0x4E4 commit-polls 3", ""), "ok");
    std::wstring texts = SendAndFinish(dialog);
    EXPECT_NE(texts.find(L"Configuration sent OK."), std::wstring::npos) << aur::WideToUtf8(texts);
    EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0)));
    EXPECT_FALSE(OnUi([&] {
      return KT6::IsConfigChanged(dialog.GetSession().GetDeviceConfig()->record, dialog.BuildRecord());
    }));

    // It never commits: the send fails and says so; the dialog keeps what it had.
    ASSERT_TRUE(ChooseItem(In(dialog, "ComboMode"), 5));
    ASSERT_TRUE(WaitOnUi([&] { return dialog.Control<CAurComboBox>("ComboMode")->GetCurSel() == 5; }));
    ASSERT_TRUE(TypeInto(In(dialog, "EditID"), "42"));
    ASSERT_EQ(Sim("kt6 0x4E4 commit-polls -1", ""), "ok");
    texts = SendAndFinish(dialog, true);
    EXPECT_NE(texts.find(L"Configuration could not be sent, please try again."), std::wstring::npos)
        << aur::WideToUtf8(texts);
    EXPECT_TRUE(OnUi([&] {
      return KT6::IsConfigChanged(dialog.GetSession().GetDeviceConfig()->record, dialog.BuildRecord());
    }));

    // It takes the record but rejects it.
    ASSERT_EQ(Sim("kt6 0x4E4 commit-polls 1", ""), "ok");
    ASSERT_EQ(Sim("kt6 0x4E4 accept off", ""), "ok");
    texts = SendAndFinish(dialog, true);
    EXPECT_NE(texts.find(L"Configuration could not be sent, please try again."), std::wstring::npos)
        << aur::WideToUtf8(texts);

    // Accepted again: sent, and the device holds mode 5 with ID 42.
    ASSERT_EQ(Sim("kt6 0x4E4 accept on", ""), "ok");
    texts = SendAndFinish(dialog);
    EXPECT_NE(texts.find(L"Configuration sent OK."), std::wstring::npos) << aur::WideToUtf8(texts);
    EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(5, 42, 0)));
  });
}

TEST_F(KT6MainDialog, WhatWasSentIsWhatTheNextReadShows)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  // The switched output with two advanced pairs.
  const std::vector<uint16_t> pairs{0x0201, 0x1F0F};
  ASSERT_EQ(Sim("kt6 0x4E4 record " + kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0, pairs)), ""), "ok");
  CMain dialog(2, false);
  RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog));
    auto shown = [&] {
      return OnUi([&] {
        aur::tstring mode;
        dialog.Control<CAurComboBox>("ComboMode")->GetSelectedText(mode);
        return std::make_tuple(dialog.Control<CAurRadioButton>("RadioCAN")->GetChecked(),
                               dialog.Control<CAurCheckBox>("CheckBoxEnabled")->GetChecked(), mode,
                               dialog.GetSession().GetDeviceConfig()->pairList);
      });
    };
    EXPECT_EQ(shown(), std::make_tuple(false, true, aur::tstring(L"Advanced"), pairs));

    // The output on the CAN bus, sent: the device holds it beside the pairs.
    ASSERT_TRUE(Click(In(dialog, "RadioCAN")));
    ASSERT_TRUE(WaitOnUi([&] { return dialog.Control<CAurRadioButton>("RadioCAN")->GetChecked(); }));
    const std::wstring texts = SendAndFinish(dialog);
    EXPECT_NE(texts.find(L"Configuration sent OK."), std::wstring::npos) << aur::WideToUtf8(texts);
    EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0xFF, pairs)));

    // Read again (the new copyright tells the new read's end): it shows what was sent, and
    // nothing counts as changed.
    ASSERT_EQ(Sim("kt6 0x4E4 copyright Read again", ""), "ok");
    ASSERT_TRUE(Click(In(dialog, "ButtonGetConfig")));
    ASSERT_TRUE(WaitOnUi(
        [&] {
          return dialog.GetSession().GetDeviceConfig()->valid &&
                 std::wstring(dialog.Control<CAurStatic>("Copyright")->GetText()) == L"Read again";
        },
        120s));
    EXPECT_EQ(shown(), std::make_tuple(true, true, aur::tstring(L"Advanced"), pairs));
    EXPECT_FALSE(OnUi([&] {
      return KT6::IsConfigChanged(dialog.GetSession().GetDeviceConfig()->record, dialog.BuildRecord());
    }));
    EXPECT_TRUE(OnUi([&] { return KT6::IsConfigValid(dialog.GetSession().GetDeviceConfig()->record); }));
  });
}

TEST_F(KT6MainDialog, AGatewayLostWhileTheDeviceIsAskedToTakeTheRecordEndsTheSendUnsent)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(2, false);
  const int code = RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog));
    ASSERT_TRUE(ChooseSwitchedOutput(dialog));
    // The device holds the record at once but never says it took it; the plug is pulled
    // while the program asks.
    ASSERT_EQ(Sim("kt6 0x4E4 commit-polls -1", ""), "ok");
    const std::string written = kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0));
    ASSERT_TRUE(Click(In(dialog, "ButtonSendConfig")));
    HWND send = WaitForTopLevel(L"Send Configuration");
    ASSERT_NE(send, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Sim("kt6 0x4E4 record", "") != written && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    m_simulator->Kill();
    const auto killed = std::chrono::steady_clock::now();
    // Tries that find no gateway say so in the communications warning; once the send gives
    // up, the warning goes: nothing will resume.
    // (It may come and go before it is looked for.)
    const HWND warning = WaitForTopLevel(L"Opening Connection", 20s);
    EXPECT_TRUE(WaitOnUi(
        [&] {
          // The step's end text is set once it has ended.
          auto *sending = dynamic_cast<KT6::dlg::CSendConfig *>(GetAppContext()->GetActiveDialog());
          ::ITask *root = sending ? sending->GetRootTask() : nullptr;
          return root && root->GetChildCount() > 0 && !root->GetChild(0)->GetDescription().empty();
        },
        120s))
        << "the send did not end";
    RecordProperty("ms_to_give_up", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - killed)
                                                         .count()));
    if (warning)
      WaitGone(warning, 20s);
    EXPECT_EQ(WaitForTopLevel(L"Opening Connection", 1s), nullptr)
        << "the warning stayed over a send that had ended";
    const std::wstring texts = FinishSend(true, "kt6_send_gateway_lost", false);
    EXPECT_NE(texts.find(L"Configuration could not be sent, please try again."), std::wstring::npos)
        << aur::WideToUtf8(texts);
    // Nothing was sent as far as the program knows: closing asks, and No closes.
    EXPECT_TRUE(OnUi([&] {
      return KT6::IsConfigChanged(dialog.GetSession().GetDeviceConfig()->record, dialog.BuildRecord());
    }));
    ASSERT_TRUE(Click(In(dialog, "ButtonClose")));
    EXPECT_EQ(AnswerBox(L"KT6 Configuration", IDNO, 30s),
              L"You have changed the configuration, do you want to send it to the KT6?");
    EXPECT_TRUE(WaitGone(m_uiWindow.load()));
  });
  EXPECT_EQ(code, IDOK);
}

TEST_F(KT6MainDialog, AnInvalidRecordIsReplacedByTheDefaultAndSaidOnce)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  ASSERT_EQ(Sim("kt6 0x4E4 record " + kt6test::RecordHex(RecordBody(3, 4, 0), false), ""), "ok");
  CMain dialog(2, false);
  RunDialog(dialog, [&] {
    const std::wstring text = AnswerBox(L"KT6 Configuration", IDOK, 60s);
    EXPECT_EQ(text.rfind(L"The configuration in the KT6 is invalid.", 0), 0u) << aur::WideToUtf8(text);
    ASSERT_TRUE(WaitConfigured(dialog));
    EXPECT_EQ(WaitForTopLevel(L"KT6 Configuration", 2s), nullptr) << "a second box";
    // The default: the CAN bus, any mode, any ID, no pairs.
    EXPECT_TRUE(OnUi([&] { return dialog.Control<CAurRadioButton>("RadioCAN")->GetChecked(); }));
    EXPECT_EQ(OnUi([&] { return dialog.Control<CAurComboBox>("ComboMode")->GetCurSel(); }),
              CMain::kAnyModeItem);
    EXPECT_EQ(OnUi([&] { return dialog.GetSession().GetDeviceConfig()->record.ToBytes(); }),
              KT6::DefaultConfigRecord().ToBytes());
    // The device is told nothing until the user sends.
    EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(3, 4, 0), false));
  });
}

TEST_F(KT6MainDialog, CloseAsksAboutChangesAndClosesOnlyOnceTheyAreSent)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(2, false);
  const int code = RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog));
    ASSERT_TRUE(ChooseSwitchedOutput(dialog));

    // Cancel: the dialog stays.
    ASSERT_TRUE(Click(In(dialog, "ButtonClose")));
    HWND prompt = WaitForTopLevel(L"KT6 Configuration");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(CapturePng(prompt, "kt6_close_prompt"));
    EXPECT_EQ(AnswerBox(L"KT6 Configuration", IDCANCEL),
              L"You have changed the configuration, do you want to send it to the KT6?");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(OnUi([&] { return dialog.IsInModalLoop() && dialog.GetEndCode() == 0; }));

    // Yes, but the device rejects the record: the failure is shown and the dialog stays.
    ASSERT_EQ(Sim("kt6 0x4E4 accept off", ""), "ok");
    ASSERT_TRUE(Click(In(dialog, "ButtonClose")));
    AnswerBox(L"KT6 Configuration", IDYES);
    std::wstring texts = FinishSend(true);
    EXPECT_NE(texts.find(L"Configuration could not be sent, please try again."), std::wstring::npos)
        << aur::WideToUtf8(texts);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(OnUi([&] { return dialog.IsInModalLoop() && dialog.GetEndCode() == 0; }));

    // Yes with a device that takes it: sent, then closed.
    ASSERT_EQ(Sim("kt6 0x4E4 accept on", ""), "ok");
    ASSERT_TRUE(Click(In(dialog, "ButtonClose")));
    AnswerBox(L"KT6 Configuration", IDYES);
    texts = FinishSend();
    EXPECT_NE(texts.find(L"Configuration sent OK."), std::wstring::npos) << aur::WideToUtf8(texts);
    EXPECT_TRUE(WaitGone(m_uiWindow.load()));
  });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0)));
}

TEST_F(KT6MainDialog, NoClosesWithoutSending)
{
  StartWithDevice();
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(2, false);
  const int code = RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitConfigured(dialog));
    ASSERT_TRUE(ChooseSwitchedOutput(dialog));
    // Escape takes the same path as Close.
    ASSERT_TRUE(Keys({"Escape"}));
    EXPECT_EQ(AnswerBox(L"KT6 Configuration", IDNO),
              L"You have changed the configuration, do you want to send it to the KT6?");
    EXPECT_TRUE(WaitGone(m_uiWindow.load()));
  });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(Sim("kt6 0x4E4 record", ""), kt6test::RecordHex(RecordBody(0xFF, 0xFF, 0xFF)));
}

TEST_F(KT6MainDialog, WithoutAGatewayTheUserChoosesOneAndTheDeviceIsRead)
{
  StartWithDevice(false);
  if (HasFatalFailure() || IsSkipped())
    return;
  CMain dialog(2, false);
  RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitOnUi([&] { return dialog.GetFlags().started; }));
    EXPECT_EQ(TextOf(dialog, "Copyright"), L"Gateway selection required");
    EXPECT_FALSE(
        OnUi([&] { return ::IsWindowEnabled(dialog.Control<CAurButton>("ButtonGetConfig")->GetHwnd()); }));
    ASSERT_TRUE(Click(In(dialog, "ButtonSelectGateway")));
    HWND select = WaitForTopLevel(L"Select Gateway");
    ASSERT_NE(select, nullptr);
    auto *selection =
        OnUi([] { return dynamic_cast<aur::cdf::CSelectGW *>(GetAppContext()->GetActiveDialog()); });
    ASSERT_NE(selection, nullptr);
    // The simulator's announcement reaches the list; its row is clicked, then OK, on bus 1 at
    // the first bit rate.
    ASSERT_TRUE(WaitOnUi([&] { return selection->GetFoundNames().size() == 1; }));
    const auto [list, row] = OnUi([&] {
      RECT rect{};
      selection->GetGatewayList()->GetItemRect(0, &rect, LVIR_BOUNDS);
      return std::pair{selection->GetGatewayList()->GetHwnd(),
                       POINT{rect.left + 30, (rect.top + rect.bottom) / 2}};
    });
    ASSERT_TRUE(Click(list, row));
    ASSERT_TRUE(WaitOnUi([&] { return ::IsWindowEnabled(::GetDlgItem(select, IDOK)) != FALSE; }));
    ASSERT_TRUE(Click(::GetDlgItem(select, IDOK)));
    ASSERT_TRUE(WaitGone(select));
    // The USB adapter switch is armed again with the new bit rate, and not quietly: the
    // missing service is told again.
    const std::wstring missing = AnswerBox(L"KT6 Configuration", IDOK);
    EXPECT_NE(missing.find(L"Findery"), std::wstring::npos) << "[" << aur::WideToUtf8(missing) << "]";
    ASSERT_TRUE(WaitConfigured(dialog));
    EXPECT_EQ(WaitForTopLevel(L"KT6 Configuration", 2s), nullptr) << "a box beyond the missing service";
    EXPECT_EQ(TextOf(dialog, "Copyright"), L"(c) Aurik 2026  KT6 switched output");
    EXPECT_TRUE(OnUi(
        [&] { return ::IsWindowEnabled(dialog.Control<CAurButton>("ButtonSelectGateway")->GetHwnd()); }));
  });
  // The gateway is kept; bus 0 and rate 0 are the defaults and leave no values.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\KT6\\1.0", 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t gateway[128] = {};
  DWORD size = sizeof gateway - sizeof(wchar_t);
  EXPECT_EQ(RegQueryValueExW(key, L"Gateway", nullptr, nullptr, reinterpret_cast<BYTE *>(gateway), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(gateway, L"0B::Simulated gateway");
  for (const wchar_t *name : {L"CANBus", L"CANBusRate"})
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
        << aur::WideToUtf8(name);
  RegCloseKey(key);
}

TEST_F(KT6MainDialog, AGatewayTooOldIsReportedOnceAndNothingIsAsked)
{
  StartSimulator({"kt6@0x4E4"}, {"--gw-ver", "4"});
  if (HasFatalFailure() || IsSkipped())
    return;
  SetGatewayPreference();
  CMain dialog(2, false);
  RunDialog(dialog, [&] {
    const std::wstring text = AnswerBox(L"Gateway error", IDOK, 60s);
    EXPECT_EQ(text.rfind(L"The selected gateway is running an incompatible version.", 0), 0u)
        << aur::WideToUtf8(text);
    ASSERT_TRUE(WaitOnUi([&] { return dialog.GetFlags().started && !dialog.GetFlags().busy; }, 120s));
    EXPECT_EQ(WaitForTopLevel(L"Gateway error", 2s), nullptr) << "a second box";
    EXPECT_FALSE(OnUi([&] { return dialog.GetSession().GetDeviceConfig()->valid; }));
    EXPECT_EQ(Sim("transmitted", ""), "-") << "the device was asked through a gateway too old";
  });
}

TEST_F(KT6MainDialog, ClosingWhileASilentGatewayIsReadEnds)
{
  // The gateway answers, but nothing on its bus does.
  StartSimulator({});
  if (HasFatalFailure() || IsSkipped())
    return;
  SetGatewayPreference();
  CMain dialog(-1, false);
  const auto started = std::chrono::steady_clock::now();
  const int code = RunDialog(dialog, [&] {
    ASSERT_TRUE(WaitOnUi([&] { return dialog.GetFlags().gatewayKnown && dialog.GetFlags().busy; }));
    ASSERT_TRUE(Click(In(dialog, "ButtonClose")));
    EXPECT_TRUE(WaitGone(m_uiWindow.load(), 30s));
  });
  EXPECT_EQ(code, IDOK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

} // namespace
