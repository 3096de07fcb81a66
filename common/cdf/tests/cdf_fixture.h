// Shared pieces of the session tests: locations that point at a gateway (the fake on
// loopback, or the one AUR_TEST_GATEWAY names), a main window on a user-interface thread of
// its own with the sessions' receivers, and a stand-in communications warning.
#pragma once

#include "cdf/comms_warning.h"
#include "cdf/messages_impl.h"
#include "discovery/discovery.h"
#include "discovery/location.h"
#include "framework/app_context.h"
#include "framework/sync_event.h"
#include "platform/testing/message_box_driver.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/fixed_location.h"
#include "ui/core/aur_dialog.h"

#include <atlwin.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cdftest {

using aur::discovery::comms::CLocation;
using namespace std::chrono_literals;

inline std::vector<std::string> DefaultTxt()
{
  return aur::test::DefaultGatewayTxt();
}

inline CLocation MakeLocation(const aur::test::GatewayTarget &target,
                              const std::string &name = "0B:1234:Bench",
                              const std::vector<std::string> &items = DefaultTxt(),
                              const std::string &type = "_aurik-gw-can._udp")
{
  return aur::test::MakeFixedLocation(target, name, items, type);
}

// The fake gateway on loopback, or the gateway AUR_TEST_GATEWAY names.
class GatewayUnderTest
{
public:
  GatewayUnderTest()
  {
    if (const char *given = std::getenv("AUR_TEST_GATEWAY"); given && *given) {
      m_ok =
          aur::test::ParseGatewayTarget(given, m_target) && aur::test::GatewayBasesFromEnvironment(m_bases);
      return;
    }
    m_fake = std::make_unique<aur::test::CFakeGateway>();
    m_ok = m_fake->Start();
    if (m_ok)
      m_target = m_fake->Target();
  }
  bool Ok() const { return m_ok; }
  aur::test::CFakeGateway *Fake() { return m_fake.get(); }
  const aur::test::GatewayTarget &Target() const { return m_target; }
  // Where another gateway's devices answer (AUR_TEST_GATEWAY_BASES).
  const aur::test::GatewayBases &Bases() const { return m_bases; }

private:
  bool m_ok = false;
  aur::test::GatewayTarget m_target;
  aur::test::GatewayBases m_bases;
  std::unique_ptr<aur::test::CFakeGateway> m_fake;
};

#define CDF_REQUIRE_FAKE(gateway)                                                                            \
  do {                                                                                                       \
    if (!(gateway).Fake())                                                                                   \
      GTEST_SKIP() << "needs the fake gateway's fault injection (" << (gateway).Target().text                \
                   << " is another gateway)";                                                                \
  } while (0)

inline constexpr UINT WM_TEST_RUN = WM_APP + 60;

// The application's main window with the sessions' receivers.
class CTestMainWindow;

// A frame base with a message map of its own, as every frame of the suite has.
class CTestFrame : public ATL::CWindowImpl<CTestMainWindow>
{
public:
  BEGIN_MSG_MAP(CTestFrame)
  END_MSG_MAP()
};

using CTestMainWindowBase = aur::cdf::CMessagesImpl<CTestMainWindow, CTestFrame>;

class CTestMainWindow : public CTestMainWindowBase
{
public:
  DECLARE_WND_CLASS(L"CdfTestMainWindow")

  BEGIN_MSG_MAP(CTestMainWindow)
  MESSAGE_HANDLER(WM_TEST_RUN, OnRun)
  MESSAGE_HANDLER(WM_APP + 50, OnAsync)
  CHAIN_MSG_MAP(CTestMainWindowBase)
  END_MSG_MAP()

  void OnStatusText(const wchar_t *text)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts.push_back(text ? text : L"<null>");
    m_changed.notify_all();
  }

  std::vector<std::wstring> Texts()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts;
  }

  bool WaitForTexts(size_t count, std::chrono::milliseconds limit)
  {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] { return m_texts.size() >= count; });
  }

  // Runs the closures posted to the window (WM_APP+50) for tests that link the UI core.
  static inline void (*asyncHandler)(HWND, LPARAM) = nullptr;

private:
  LRESULT OnAsync(UINT, WPARAM, LPARAM lParam, BOOL &handled)
  {
    if (asyncHandler)
      asyncHandler(m_hWnd, lParam);
    else
      handled = FALSE;
    return 0;
  }
  LRESULT OnRun(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    (*reinterpret_cast<std::function<void()> *>(lParam))();
    return 0;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::wstring> m_texts;
};

// The main window on a thread of its own that runs its message loop, as a program's main
// thread does while its sessions work.
class CUiThread
{
public:
  CUiThread()
  {
    std::promise<void> ready;
    m_thread = std::thread([&] {
      m_window.Create(nullptr, ATL::_U_RECT(nullptr), L"Main", WS_OVERLAPPEDWINDOW);
      m_id = GetCurrentThreadId();
      GetAppContext()->SetMainWindow(m_window.m_hWnd);
      ready.set_value();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      GetAppContext()->SetMainWindow(nullptr);
      if (m_window.m_hWnd)
        m_window.DestroyWindow();
    });
    ready.get_future().wait();
  }
  ~CUiThread()
  {
    PostThreadMessageW(m_id, WM_QUIT, 0, 0);
    m_thread.join();
  }

  // Runs the function on the user-interface thread and waits for it.
  void Run(std::function<void()> function)
  {
    SendMessageW(m_window.m_hWnd, WM_TEST_RUN, 0, reinterpret_cast<LPARAM>(&function));
  }
  // Runs it there without waiting; the function is kept until it has run.
  void Post(std::function<void()> function)
  {
    auto *held = new std::function<void()>([function = std::move(function), this] { function(); });
    m_posted.push_back(std::unique_ptr<std::function<void()>>(held));
    PostMessageW(m_window.m_hWnd, WM_TEST_RUN, 0, reinterpret_cast<LPARAM>(held));
  }

  CTestMainWindow &Window() { return m_window; }
  HWND Handle() const { return m_window.m_hWnd; }
  DWORD Id() const { return m_id; }

private:
  CTestMainWindow m_window;
  DWORD m_id = 0;
  std::vector<std::unique_ptr<std::function<void()>>> m_posted;
  std::thread m_thread;
};

// The communications warning as tests see it: a window run modally on the thread that
// receives WM_APP+41, ended by EndModal, cancelled by Cancel as the user's button would.
class CStandInWarning final : public aur::cdf::ICommsWarning, public IAurDialog
{
public:
  explicit CStandInWarning(std::wstring description) : m_description(std::move(description)) {}

  IAurDialog *GetDialog() override { return this; }
  bool WaitForEvent(int which, DWORD timeoutMs) override
  {
    aur::CSyncEvent &event = which == 0 ? m_shown : m_closed;
    return event.WaitFor(std::chrono::milliseconds(timeoutMs));
  }
  void EndModal(int code) override
  {
    m_endCode.store(code);
    if (HWND window = m_hwnd.load())
      PostMessageW(window, WM_NULL, 0, 0);
  }
  void SetErrorText(const aur::tstring &text) override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (text == m_shownText)
      return;
    m_shownText = text;
    m_texts.push_back(text);
  }
  bool IsCancelled() override { return m_cancelled.load(); }

  HWND GetHwnd() override { return m_hwnd.load(); }
  IAurWindow *GetWindow() override { return nullptr; }
  void Destroy() override {}
  void SetDefaultButton(IAurPushButton *) override {}
  void RunModal() override
  {
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = L"CdfStandInWarning";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    m_closed.Set(false);
    m_hwnd.store(CreateWindowExW(0, L"CdfStandInWarning", L"Opening Connection", WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr));
    ++m_runs;
    m_shown.Set(true);
    MSG msg;
    while (m_endCode.load() == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DestroyWindow(m_hwnd.exchange(nullptr));
    m_closed.Set(true);
  }
  void FitToContent() override {}

  void Cancel() { m_cancelled.store(true); }
  std::vector<std::wstring> Texts()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_texts.begin(), m_texts.end()};
  }
  bool IsShown() { return m_shown.WaitFor(0ms); }
  bool IsClosed() { return m_closed.WaitFor(0ms); }
  int Runs() const { return m_runs.load(); }
  int EndCode() const { return m_endCode.load(); }
  const std::wstring &Description() const { return m_description; }

private:
  std::wstring m_description;
  std::atomic<HWND> m_hwnd{nullptr};
  std::atomic<int> m_endCode{0};
  std::atomic<bool> m_cancelled{false};
  std::atomic<int> m_runs{0};
  aur::CSyncEvent m_shown{false};
  aur::CSyncEvent m_closed{false};
  std::mutex m_lock;
  std::wstring m_shownText;
  std::vector<aur::tstring> m_texts;
};

// Installs a factory of stand-ins for the life of the object and keeps what it made.
class CWarningFactory
{
public:
  CWarningFactory()
  {
    m_previous = aur::cdf::SetCommsWarningFactory([this](const aur::tstring &description) {
      auto warning = std::make_shared<CStandInWarning>(description);
      std::lock_guard<std::mutex> guard(m_lock);
      m_made.push_back(warning);
      return std::shared_ptr<aur::cdf::ICommsWarning>(warning);
    });
  }
  ~CWarningFactory() { aur::cdf::SetCommsWarningFactory(std::move(m_previous)); }

  std::vector<std::shared_ptr<CStandInWarning>> Made()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_made;
  }
  std::shared_ptr<CStandInWarning> Last()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_made.empty() ? nullptr : m_made.back();
  }

private:
  aur::cdf::CommsWarningFactory m_previous;
  std::mutex m_lock;
  std::vector<std::shared_ptr<CStandInWarning>> m_made;
};

// Waits for a message box shown by another thread: a timer of this thread's own keeps the
// driver's pump looking while no message comes to this thread.
inline HWND WaitForBox(const std::wstring &caption)
{
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
  HWND box = aur::testing::WaitForMessageBox(caption);
  KillTimer(nullptr, timer);
  return box;
}

// Polls a condition for a bounded time.
inline bool Eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit = 10s)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

} // namespace cdftest
