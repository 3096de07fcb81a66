/*
 * Builds a test in layers and takes it down in reverse: the X desktop, then the pair of network
 * namespaces, then on request the simulator process and the move of the test's thread into the
 * near namespace. Sim talks to the simulator over its command channel, while RunWithDriver,
 * WaitOnUi and CancelOtherWindows let a second thread steer windows whose modal loop occupies the
 * test's thread.
 */
#include "tests/support/desktop/network_desktop_test.h"

#include <thread>

namespace aur::testing {

void CNetworkDesktopTest::SetUp()
{
  CX11DesktopTest::SetUp();
  // The base may have skipped or failed, which returns only from its own SetUp.
  if (IsSkipped() || HasFatalFailure())
    return;
  m_net = std::make_unique<aur::test::CVethNamespaces>();
  if (!m_net->Made())
    GTEST_SKIP() << "no test network: " << m_net->Why();
}

void CNetworkDesktopTest::TearDown()
{
  // The thread leaves its namespace and the simulator ends before the namespaces they use are
  // removed.
  m_near.reset();
  if (m_simulator && m_simulator->Running()) {
    EXPECT_EQ(m_simulator->Finish(30), 0) << "the simulator did not end cleanly";
  }
  m_simulator.reset();
  m_net.reset();
  CX11DesktopTest::TearDown();
}

void CNetworkDesktopTest::StartSimulator(const std::vector<std::string> &options, uint16_t port)
{
  ASSERT_TRUE(m_net && m_net->Made()) << "no test network";
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"::", std::to_string(port)});
  m_simulator = std::make_unique<aur::test::CSimulatorProcess>();
  std::string problem;
  ASSERT_TRUE(m_simulator->Start(aur::test::GatewaySimPath(), arguments, problem, m_net->Far())) << problem;
  ASSERT_EQ(m_simulator->Port(), port);
}

std::string CNetworkDesktopTest::Sim(const std::string &command, const std::string &expected)
{
  if (!m_simulator || !m_simulator->Running()) {
    ADD_FAILURE() << "no simulator for " << command;
    return "";
  }
  const std::string answer = m_simulator->Command(command, std::chrono::seconds(20));
  if (!expected.empty()) {
    EXPECT_EQ(answer, expected) << command;
  }
  return answer;
}

int CNetworkDesktopTest::StopSimulator(int seconds)
{
  const int status = m_simulator ? m_simulator->Finish(seconds) : -1;
  m_simulator.reset();
  return status;
}

void CNetworkDesktopTest::EnterNear()
{
  ASSERT_TRUE(m_net && m_net->Made()) << "no test network";
  m_near.emplace(m_net->Near());
  ASSERT_TRUE(m_near->Entered());
}

void CNetworkDesktopTest::RunWithDriver(const std::function<void()> &ui, const std::function<void()> &script,
                                        const std::function<void()> &cleanUp)
{
  m_scriptDone = false;
  std::thread driver([&] {
    script();
    m_scriptDone = true;
    cleanUp();
  });
  ui();
  driver.join();
}

bool CNetworkDesktopTest::CancelOtherWindows(HWND keep)
{
  struct Search
  {
    HWND keep;
    bool any;
  } search{keep, false};
  ::EnumWindows(
      [](HWND hwnd, LPARAM data) {
        // A lambda used as a C callback captures nothing, so the search state travels through the
        // LPARAM.
        auto *s = reinterpret_cast<Search *>(data);
        if (hwnd == s->keep || !::IsWindowVisible(hwnd) || (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
          return TRUE;
        s->any = true;
        // The first button found wins: a box with only Yes and No gets No. Posting rather than
        // sending keeps this thread from waiting on the click's handler.
        for (int id : {IDCANCEL, IDNO, IDOK})
          if (HWND button = ::GetDlgItem(hwnd, id)) {
            ::PostMessageW(button, BM_CLICK, 0, 0);
            return TRUE;
          }
        ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.any;
}

bool CNetworkDesktopTest::WaitOnUi(const std::function<bool()> &condition, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The limit is checked between polls, so an OnUi call already waiting may outlast it.
    if (OnUi([&] { return condition(); }))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool CNetworkDesktopTest::CaptureOnUi(HWND hwnd, const std::string &name)
{
  // Captured by value, since the posted task may still run after OnUi has given up waiting.
  return OnUi([hwnd, name] { return CapturePng(hwnd, name); });
}

} // namespace aur::testing
