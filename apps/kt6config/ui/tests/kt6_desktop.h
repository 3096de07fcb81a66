// kt6config's windows on an X desktop of the test's own, driven as a user drives them: the
// main dialog runs modally on the test's thread while a driver thread moves the mouse and types
// through xdotool, reads what the windows show on the dialog's thread, and answers message
// boxes by clicking their buttons. The gateway simulator runs as a child process in a test
// network namespace with a simulated KT6, and announces itself there.
#pragma once

#include "apps/kt6config/ui/main_dialog.h"
#include "apps/kt6config/ui/startup.h"
#include "apps/kt6config/ui/tests/kt6_records.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "tests/support/veth_namespaces.h"
#include "ui/core/async_lambda.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kt6test {

std::string ArtefactPath(const char *name);
std::string SimulatorPath();

class CKT6Desktop : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override;
  void TearDown() override;

  // The program's services in the context, in the near namespace.
  void StartServices();
  // The simulator with these small devices ("kt6@0x4E4"), announced in the far namespace.
  void StartSimulator(const std::vector<std::string> &small, const std::vector<std::string> &options = {});
  // One simulator command and its one-line answer.
  std::string Simulator(const std::string &command);
  // The gateway's instance name as the preference keeps it.
  static constexpr const char *kGatewayName = "0B::Simulated gateway";
  void SetGatewayPreference();

  // Runs the dialog modally on this thread while script runs on the driver thread; the dialog
  // is ended when the script returns, however it returns. The end code.
  int RunDialog(KT6::dlg::CMain &dialog, const std::function<void()> &script);

  // --- driver thread
  // Runs f on the dialog's thread and hands back its result.
  template <class F> auto OnUi(F f) -> decltype(f())
  {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    if (!aur::PostAsyncLambda(m_window.load(), [task] { (*task)(); }) ||
        result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog's thread did not run the request";
      return R();
    }
    return result.get();
  }
  // Runs f on the dialog's thread without waiting for it (f may show a modal box).
  void PostUi(std::function<void()> f) { EXPECT_TRUE(aur::PostAsyncLambda(m_window.load(), std::move(f))); }
  // Polls the condition on the dialog's thread until it holds.
  bool WaitOnUi(const std::function<bool()> &condition,
                std::chrono::seconds limit = std::chrono::seconds(30));
  // Clicks the window's centre (or the point of its client area) with the X pointer.
  bool ClickWindow(HWND hwnd, std::optional<POINT> client = std::nullopt);
  bool Click(CAurWindow *control);
  bool Keys(const std::vector<std::string> &keys);
  bool Type(const std::string &text);
  // A shown top-level window of the dialog's process with that caption, other than the main
  // dialog, once X shows it; null when none came.
  HWND WaitForTopLevel(const std::wstring &caption, std::chrono::seconds limit = std::chrono::seconds(20));
  // The message box with that caption: its text; the button clicked with the pointer.
  std::wstring AnswerBox(const std::wstring &caption, int button,
                         std::chrono::seconds limit = std::chrono::seconds(20));
  // The texts a window shows in its children (a box's message and detail), one a line.
  static std::wstring WindowTexts(HWND window);
  // Selects item index of the combo box with the keyboard.
  bool ChooseItem(CAurWindow *combo, int index);
  // Replaces what the edit holds with text, typed.
  bool TypeInto(CAurWindow *edit, const std::string &text);
  bool WaitUntilGone(HWND hwnd, std::chrono::seconds limit = std::chrono::seconds(20));

  std::unique_ptr<aur::test::CVethNamespaces> m_net;
  std::unique_ptr<aur::test::CPeerProcess> m_simulator;
  std::optional<aur::test::CVethNamespaces::Scope> m_near;
  std::atomic<HWND> m_window{nullptr};
  bool m_services = false;
};

} // namespace kt6test
