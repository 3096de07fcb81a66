// An X desktop of the test's own with a private test network beside it: two network
// namespaces joined by a veth pair, the gateway simulator on the far side with its command
// channel, and the test's thread moved into the near side when the program's services start,
// so that what they open is born there. The window system stays on the test's X server.
// Everything it started is stopped when the test ends, however it ends; without Xvfb or the
// rights for namespaces the test is skipped.
//
// Most of these tests run the windows modally on the test's thread and play the user on a
// driver thread: RunWithDriver starts it, OnUi runs a question on the windows' thread.
#pragma once

#include "platform/testing/x11/x11_desktop_test.h"
#include "tests/support/sim_process.h"
#include "tests/support/veth_namespaces.h"
#include "ui/core/async_lambda.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aur::testing {

class CNetworkDesktopTest : public CX11DesktopTest
{
protected:
  using CX11DesktopTest::CX11DesktopTest;

  void SetUp() override;
  // Leaves the near side, ends the simulator (a clean exit expected unless it was killed),
  // removes the network and then the desktop.
  void TearDown() override;

  // The simulator on the far side at [::]:port with these options before the address
  // ("--small", "ostrel"), once it says it is ready; a fatal failure otherwise.
  void StartSimulator(const std::vector<std::string> &options = {}, uint16_t port = kSimulatorPort);
  // One command and its answer line; an answer other than expected (unless that is empty)
  // fails the test.
  std::string Sim(const std::string &command, const std::string &expected = "ok");
  // The simulator starts announcing its gateway and devices over DNS-SD.
  void Announce() { Sim("announce"); }
  // Ends the simulator now: its exit status (-1 when it had to be killed).
  int StopSimulator(int seconds = 20);
  // Moves the test's thread into the near side; threads it starts later are born there.
  void EnterNear();

  // --- the driver
  // Runs ui on this thread (a modal loop, typically) while script plays the user on a thread
  // of its own. Once the script returns, however it returns, cleanUp runs on that thread to
  // close what the script left open, so that ui's loops end.
  void RunWithDriver(const std::function<void()> &ui, const std::function<void()> &script,
                     const std::function<void()> &cleanUp);
  // True once the driver's script has returned (its clean-up may still run).
  bool ScriptDone() const { return m_scriptDone; }
  // Cancels every shown top-level window of the test but keep: a box through its Cancel, No
  // or OK button, any other window with WM_COMMAND IDCANCEL; true when there was one.
  static bool CancelOtherWindows(HWND keep);
  // Runs f on the thread of m_uiWindow (in whatever modal loop it is in) and hands back its
  // result; a failure when it did not run within 20 s.
  template <class F> auto OnUi(F f) -> decltype(f())
  {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    if (!aur::PostAsyncLambda(m_uiWindow.load(), [task] { (*task)(); }) ||
        result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the windows' thread did not run the request";
      return R();
    }
    return result.get();
  }
  // Runs f there without waiting for it (f may show a modal box).
  void PostUi(std::function<void()> f) { EXPECT_TRUE(aur::PostAsyncLambda(m_uiWindow.load(), std::move(f))); }
  // Polls the condition on the windows' thread until it holds.
  bool WaitOnUi(const std::function<bool()> &condition,
                std::chrono::seconds limit = std::chrono::seconds(30));
  // A picture of the window, taken on the windows' thread.
  bool CaptureOnUi(HWND hwnd, const std::string &name);

  static constexpr uint16_t kSimulatorPort = 47811;

  std::unique_ptr<aur::test::CVethNamespaces> m_net;
  std::unique_ptr<aur::test::CSimulatorProcess> m_simulator;
  std::optional<aur::test::CVethNamespaces::Scope> m_near;
  // A window of the thread that OnUi runs on.
  std::atomic<HWND> m_uiWindow{nullptr};

private:
  std::atomic<bool> m_scriptDone{false};
};

} // namespace aur::testing
