// vrd's main dialog end to end: the gateway simulator announces a VRD at firmware 1.05 in a
// test network namespace; the dialog finds it, shows its identity, and an Update typed and
// clicked as a user does writes the new base CAN id and the firmware beside the program.
#include "apps/vrd/core/tests/vrd_fixture.h"
#include "apps/vrd/ui/can_address.h"
#include "apps/vrd/ui/main_dialog.h"
#include "apps/vrd/ui/startup.h"
#include "apps/vrd/ui/test_result.h"
#include "apps/vrd/ui/tests/vrd_ui_fixture.h"
#include "framework/app_context.h"
#include "framework/path.h"
#include "framework/text.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_pump.h"
#include "tasks/window_logger/window_logger.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_process.h"
#include "tests/support/veth_namespaces.h"
#include "ui/bars/command_bar.h"
#include "ui/controls/button.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/static.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace aur::testing;
using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

using aur::test::HexText;
using vrdtest::ProgramFolder;
using vrdtest::Services;

// The main dialog with a script run on its first idle turn, inside its own modal loop.
class CScriptedDialog : public VRD::CMainDialog
{
public:
  using VRD::CMainDialog::CMainDialog;
  // Runs the script once and then ends the modal loop. m_ran is set before the call because the
  // script pumps messages itself, and an idle turn reached that way must not start it again.
  bool OnIdle(int count) override
  {
    if (!m_ran && script) {
      m_ran = true;
      script(*this);
      // A failed ASSERT in the script merely returns from the lambda, so this line is still
      // reached and DoModal still gives IDOK. A test that must know the script got to its end
      // needs a flag of its own.
      EndModal(IDOK);
    }
    return VRD::CMainDialog::OnIdle(count);
  }
  // Set this before DoModal; while it is empty the dialog stays open.
  std::function<void(CScriptedDialog &)> script;

  template <class T> T *Control(const char *name) { return GetBuilder().GetControl<T>(name); }
  std::wstring TextOf(const char *name)
  {
    auto *control = Control<CAurStatic>(name);
    return control ? control->GetText() : L"<none>";
  }
  HWND CanIdEdit()
  {
    // Looks among the dialog's direct children first, then one level deeper inside each child. The
    // edit field is taken as the combo box's first child.
    HWND combo = ::FindWindowExW(m_hWnd, nullptr, L"AurComboBox", nullptr);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); !combo && child; child = ::GetWindow(child, GW_HWNDNEXT))
      combo = ::FindWindowExW(child, nullptr, L"AurComboBox", nullptr);
    return combo ? ::GetWindow(combo, GW_CHILD) : nullptr;
  }

private:
  bool m_ran = false;
};

// The boxes the dialog asked for, answered with OK in the user's place: one, the toolkit's
// notice that the discovery service is missing (no service runs in these tests).
void ExpectOnlyTheMissingServiceNotice(const CMessageBoxCapture &boxes)
{
  EXPECT_EQ(boxes.Count(), 1u) << "told once a dialog";
  for (const MessageBoxRequest &box : boxes.Requests())
    EXPECT_NE((box.text + L"\n" + box.detail).find(L"The Findery service does not appear to be installed."),
              std::wstring::npos)
        << aur::WideToUtf8String(box.caption) << ": " << aur::WideToUtf8String(box.text) << " / "
        << aur::WideToUtf8String(box.detail);
}

TEST(VrdMainDialog, IdleWithoutDeviceOrFirmwareFile)
{
  // An image left in the program folder would give the dialog a file version instead of "Not
  // available".
  std::filesystem::remove(ProgramFolder() / "vrd.hex");
  Services services;
  for (const bool debug : {false, true}) {
    // Each round has its own capture, so the count of one notice holds for each dialog and not for
    // both together.
    CMessageBoxCapture boxes(IDOK);
    CScriptedDialog dialog(debug ? L"vrd -debug" : L"vrd");
    dialog.script = [&](CScriptedDialog &d) {
      PumpUntilIdle();
      EXPECT_EQ(std::wstring(d.GetText()), L"VRD Manager V1.0 (1.0.0.7)");
      EXPECT_EQ(d.TextOf("FirmwareVersionFile"), L"Not available");
      EXPECT_EQ(d.GetResultPanel()->GetResult(), 3);
      EXPECT_STREQ(d.GetResultPanel()->GetText(), L"No VRD Connected");
      EXPECT_FALSE(::IsWindowEnabled(d.GetUpdateButton()->GetHwnd()));
      EXPECT_TRUE(::IsWindowEnabled(d.GetSelectButton()->GetHwnd()));
      EXPECT_STREQ(d.GetCloseButton()->GetText(), L"&Exit");
      auto *config = d.Control<CAurCheckBox>("UpdateConfig");
      auto *firmware = d.Control<CAurCheckBox>("UpdateFirmware");
      ASSERT_NE(config, nullptr);
      EXPECT_EQ(::IsWindowVisible(config->GetHwnd()) != FALSE, debug);
      EXPECT_EQ(d.GetWindowLogger()->GetHwnd() && ::IsWindowVisible(d.GetWindowLogger()->GetHwnd()), debug);
      EXPECT_EQ(d.GetPreferredHeight(), debug ? 500 : 100);
      if (debug) {
        // Clicking the boxes with no device never enables Update.
        Click(config->GetHwnd());
        // Both boxes start checked. One click each turns both off, and the second click on
        // firmware turns it on again, so Update is seen to stay disabled even with an option
        // chosen.
        Click(firmware->GetHwnd());
        PumpUntilIdle();
        EXPECT_FALSE(config->GetChecked());
        Click(firmware->GetHwnd());
        PumpUntilIdle();
        EXPECT_TRUE(firmware->GetChecked());
        EXPECT_FALSE(::IsWindowEnabled(d.GetUpdateButton()->GetHwnd()));
        EXPECT_TRUE(CaptureWindowToPng(d.m_hWnd, aur::testing::ArtifactPath("vrd_main_debug")));
      } else {
        EXPECT_TRUE(CaptureWindowToPng(d.m_hWnd, aur::testing::ArtifactPath("vrd_main_idle")));
      }
    };
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    ExpectOnlyTheMissingServiceNotice(boxes);
  }
}

TEST(VrdMainDialog, FindsTheAnnouncedDeviceAndUpdatesIt)
{
  CVethNamespaces net;
  if (!net.Made())
    GTEST_SKIP() << "no test network: " << net.Why();
  CPeerProcess simulator(net.Far(), {aur::test::GatewaySimPath(), "::", "47811"});
  vrdtest::PlaceAndAnnounce(simulator, "vrd 1234 1.05");
  // A fatal failure inside the helper returns from the helper alone, so the test has to stop
  // itself here.
  if (::testing::Test::HasFatalFailure())
    return;
  // The image must exist before the dialog opens, as the script expects version 1.23 without
  // waiting for it.
  const vrdtest::Image image = vrdtest::MakeImage(ProgramFolder(), "VRD V1.23 simulated firmware");

  // Entered before the services start, so that the sockets they open belong to the near side of
  // the test network, from which the simulator can be reached.
  CVethNamespaces::Scope near(net.Near());
  ASSERT_TRUE(near.Entered());
  Services services;
  CMessageBoxCapture boxes(IDOK);
  CScriptedDialog dialog(L"vrd -debug");
  bool updated = false;
  dialog.script = [&](CScriptedDialog &d) {
    EXPECT_EQ(d.TextOf("FirmwareVersionFile"), L"1.23");
    ASSERT_TRUE(PumpUntil([&] { return d.TextOf("SerialNumber") == L"1234"; }, 60000)) << "no device";
    EXPECT_EQ(d.TextOf("FirmwareVersionDevice"), L"1.05");
    HWND edit = d.CanIdEdit();
    ASSERT_NE(edit, nullptr);
    wchar_t canId[16] = {};
    ::GetWindowTextW(edit, canId, 16);
    EXPECT_STREQ(canId, L"100");
    EXPECT_TRUE(::IsWindowEnabled(d.GetUpdateButton()->GetHwnd()));
    PumpUntilIdle();
    EXPECT_TRUE(CaptureWindowToPng(d.m_hWnd, aur::testing::ArtifactPath("vrd_main_connected")));

    // "30" typed and Update clicked at once: the field's focus change commits first.
    ::SetFocus(edit);
    // Selects the old "100" so that the typed text replaces it instead of being added to it.
    PressKey('A', {VK_CONTROL});
    ASSERT_TRUE(TypeText(L"30"));
    Click(d.GetUpdateButton()->GetHwnd());
    ASSERT_TRUE(PumpUntil([&] { return d.GetResultPanel()->GetResult() == 1; }, 10000));
    // The field is read as hexadecimal: "30" gives 0x30, which is 48.
    EXPECT_EQ(VRD::BaseCanId(), 0x30);
    EXPECT_FALSE(::IsWindowEnabled(d.GetUpdateButton()->GetHwnd()));
    EXPECT_FALSE(::IsWindowEnabled(d.GetSelectButton()->GetHwnd()));
    EXPECT_TRUE(::IsWindowEnabled(d.GetCloseButton()->GetHwnd()));
    EXPECT_EQ(d.GetResultPanel()->GetBackgroundColor(), RGB(255, 192, 0));
    // The bar is back at 0 once the update is over, so its peak has to be sampled while waiting.
    int highest = 0;
    bool captured = false;
    const bool finished = PumpUntil(
        [&] {
          const int position = static_cast<int>(::SendMessageW(d.GetProgress()->GetHwnd(), PBM_GETPOS, 0, 0));
          highest = std::max(highest, position);
          // Takes one picture, at the first sample above 20; a failed capture leaves the flag
          // false and is tried again on the next sample.
          if (!captured && position > 20) {
            captured = CaptureWindowToPng(d.m_hWnd, aur::testing::ArtifactPath("vrd_main_updating"));
          }
          // The success state alone is not enough: the device must also report the new version,
          // which shows that it was read again after the write.
          return d.GetResultPanel()->GetResult() == 7 && d.TextOf("FirmwareVersionDevice") == L"1.23";
        },
        120000);
    ASSERT_TRUE(finished) << "result " << d.GetResultPanel()->GetResult();
    // Sampling can miss the last positions, so the test asks for more than 50 and not for exactly
    // 100.
    EXPECT_GT(highest, 50);
    EXPECT_LE(highest, 100);
    EXPECT_EQ(::SendMessageW(d.GetProgress()->GetHwnd(), PBM_GETPOS, 0, 0), 0);
    EXPECT_STREQ(d.GetResultPanel()->GetText(), L"Update Complete Successfully");
    EXPECT_EQ(d.GetResultPanel()->GetBackgroundColor(), RGB(0, 192, 0));
    // The buttons may be enabled a little later than the result appears, hence the wait before
    // they are checked.
    PumpUntil([&] { return ::IsWindowEnabled(d.GetUpdateButton()->GetHwnd()) != FALSE; }, 10000);
    EXPECT_TRUE(::IsWindowEnabled(d.GetSelectButton()->GetHwnd()));
    const VRD::CDeviceInfo info = d.GetSession()->GetDeviceInfo();
    EXPECT_TRUE(info.ConfigValid);
    EXPECT_EQ(info.Config.CANId, 0x30);
    EXPECT_TRUE(CaptureWindowToPng(d.m_hWnd, aur::testing::ArtifactPath("vrd_main_done")));
    // The log window saw the session's lines.
    EXPECT_GT(d.GetWindowLogger()->GetDisplayedCount(), 0u);
    // Reached only if no ASSERT above returned early; the check after DoModal relies on that.
    updated = true;
  };
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  ASSERT_TRUE(updated);
  ExpectOnlyTheMissingServiceNotice(boxes);

  // Asks the simulator itself what was written, independently of what the dialog showed. 11776 is
  // 0x2E00, so the range runs from 0xD000 to 0xFDFF and must match the image byte for byte.
  ASSERT_TRUE(simulator.WriteLine("dump 1234 0 0xD000 11776"));
  std::string dump;
  ASSERT_TRUE(simulator.ReadLine(dump, 10));
  EXPECT_EQ(dump, HexText(image.binary));
  EXPECT_EQ(simulator.Finish(30), 0);
}

} // namespace
