// kt6config's windows on an X desktop of the test's own, driven as a user drives them: the
// main dialog runs modally on the test's thread while a driver thread moves the mouse and types
// through xdotool, reads what the windows show on the dialog's thread, and answers message
// boxes by clicking their buttons. The gateway simulator runs as a child process in a test
// network namespace with a simulated KT6, and announces itself there.
#pragma once

#include "apps/kt6config/ui/main_dialog.h"
#include "apps/kt6config/ui/startup.h"
#include "apps/kt6config/ui/tests/kt6_records.h"
#include "tests/support/desktop/network_desktop_test.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kt6test {

// The gateway's instance name as the preference keeps it.
inline constexpr const char *kGatewayName = "0B::Simulated gateway";

// A kt6config test on a desktop (Desktop with or without a test network beside it) that starts
// without the settings an earlier test left.
template <class Desktop> class CKT6DesktopTest : public Desktop
{
protected:
  void SetUp() override
  {
    Desktop::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure())
      return;
    const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik");
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
  }
};

// The program's dialogs in the test's own process.
class CKT6Desktop : public CKT6DesktopTest<aur::testing::CNetworkDesktopTest>
{
protected:
  void TearDown() override;

  // The program's services in the context, in the near namespace.
  void StartServices();
  // The simulator with these small devices ("kt6@0x4E4"), announced in the far namespace.
  void StartSimulator(const std::vector<std::string> &small, const std::vector<std::string> &options = {});
  // The simulator with a KT6 at 0x4E4 holding a record of this body; the gateway preference
  // set unless preference is false.
  void StartWithKT6(const std::vector<uint8_t> &body, bool preference = true);
  void SetGatewayPreference();

  // Runs the dialog modally on this thread while script runs on the driver thread; the dialog
  // is ended when the script returns, however it returns. The end code.
  int RunDialog(KT6::dlg::CMain &dialog, const std::function<void()> &script);
  // Waits until the dialog's read has ended with a configuration.
  bool WaitConfigured(KT6::dlg::CMain &dialog, std::chrono::seconds limit = std::chrono::seconds(120));

  // --- driver thread
  using CNetworkDesktopTest::Click;
  bool Click(CAurWindow *control);
  // Selects item index of the combo box with the keyboard.
  bool ChooseItem(CAurWindow *combo, int index);
  // Replaces what the edit holds with text, typed.
  bool TypeInto(CAurWindow *edit, const std::string &text);

  bool m_services = false;
};

} // namespace kt6test
