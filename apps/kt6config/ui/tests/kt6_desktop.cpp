/*
 * Starts the simulator and the program's services for a test, runs the main dialog modally, and
 * turns clicks and typing into real input on its controls. StartWithKT6 calls StartSimulator,
 * which calls StartServices, so a test enters this chain at one point and everything below it
 * follows. The simulator is announced before the services enter the near namespace. After that
 * RunDialog holds the test's thread in DoModal while the script works from the driver thread, with
 * m_uiWindow naming the dialog's window for it.
 */
#include "apps/kt6config/ui/tests/kt6_desktop.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "framework/text.h"
#include "platform/kernel/utf.h"
#include "ui/core/aur_window.h"

#include <thread>

namespace kt6test {

using namespace std::chrono_literals;

void CKT6Desktop::TearDown()
{
  // Released before the base class's TearDown, the reverse of the order they came up in. A test
  // that ended before StartServices finished has the flag unset and releases nothing.
  if (m_services)
    KT6::ReleaseServices();
  m_services = false;
  CNetworkDesktopTest::TearDown();
}

void CKT6Desktop::StartSimulator(const std::vector<std::string> &small,
                                 const std::vector<std::string> &options)
{
  // The options come first, then one pair of arguments for each device: {"--gw-ver", "4"} with
  // "kt6@0x4E4" gives --gw-ver 4 --small kt6@0x4E4.
  std::vector<std::string> arguments = options;
  for (const std::string &device : small) {
    arguments.push_back("--small");
    arguments.push_back(device);
  }
  CNetworkDesktopTest::StartSimulator(arguments);
  // A failed ASSERT returns only from the function it stands in, so the caller has to ask before
  // going on.
  if (HasFatalFailure())
    return;
  ASSERT_EQ(Sim("announce", ""), "ok");
  StartServices();
}

void CKT6Desktop::StartWithKT6(const std::vector<uint8_t> &body, bool preference)
{
  StartSimulator({"kt6@0x4E4"});
  if (HasFatalFailure())
    return;
  ASSERT_EQ(Sim("kt6 0x4E4 record " + RecordHex(body), ""), "ok");
  if (preference)
    SetGatewayPreference();
}

void CKT6Desktop::StartServices()
{
  EnterNear();
  if (HasFatalFailure())
    return;
  KT6::InitialiseServices();
  m_services = true;
}

void CKT6Desktop::SetGatewayPreference()
{
  // The preferences manager comes from the context, so this has to follow StartServices.
  IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr();
  ASSERT_NE(prefs, nullptr);
  prefs->SetString("Aurik.KT6.Gateway", aur::Utf8ToWide(kGatewayName));
  prefs->SaveValue("Aurik.KT6.Gateway", 1);
}

int CKT6Desktop::RunDialog(KT6::dlg::CMain &dialog, const std::function<void()> &script)
{
  int code = 0;
  RunWithDriver([&] { code = dialog.DoModal(nullptr); },
                [&] {
                  // m_hWnd is read only after this event, because the driver may be running before
                  // DoModal has made the window.
                  if (!dialog.WaitForEvent(0, 20000)) {
                    ADD_FAILURE() << "the main dialog never made its content";
                    return;
                  }
                  m_uiWindow = dialog.m_hWnd;
                  // The discovery service is not installed here: the box says so once at the start.
                  const std::wstring missing = AnswerBox(L"KT6 Configuration", IDOK);
                  EXPECT_NE(missing.find(L"Findery"), std::wstring::npos)
                      << "[" << aur::WideToUtf8(missing) << "]";
                  script();
                },
                [&] {
                  // Whatever the script left open goes, so that the modal loops end.
                  for (int round = 0; round < 100 && dialog.IsInModalLoop(); ++round) {
                    // Other windows are cancelled first, since a nested modal loop has to unwind
                    // before the main one can return. Up to 100 rounds of 100 ms give it about ten
                    // seconds.
                    CancelOtherWindows(m_uiWindow.load());
                    dialog.EndModal(IDCANCEL);
                    std::this_thread::sleep_for(100ms);
                  }
                });
  m_uiWindow = nullptr;
  return code;
}

bool CKT6Desktop::WaitConfigured(KT6::dlg::CMain &dialog, std::chrono::seconds limit)
{
  // Both are needed: an earlier configuration can still be valid while a new read is busy.
  return WaitOnUi([&] { return dialog.GetSession().GetDeviceConfig()->valid && !dialog.GetFlags().busy; },
                  limit);
}

bool CKT6Desktop::Click(CAurWindow *control)
{
  if (!control) {
    ADD_FAILURE() << "no control to click";
    return false;
  }
  return Click(control->GetHwnd());
}

bool CKT6Desktop::ChooseItem(CAurWindow *combo, int index)
{
  if (!combo || !Click(combo))
    return false;
  // The list opened by the click closes again; the keys then move the selection.
  std::vector<std::string> keys{"Escape", "Home"};
  // Home selects item 0, so index 14 takes 14 presses of Down and index 0 none.
  for (int i = 0; i < index; ++i)
    keys.push_back("Down");
  return Keys(keys);
}

bool CKT6Desktop::TypeInto(CAurWindow *edit, const std::string &text)
{
  if (!edit || !Click(edit))
    return false;
  // An empty text leaves the edit cleared and types nothing.
  return Keys({"ctrl+a", "BackSpace"}) && (text.empty() || Type(text));
}

} // namespace kt6test
