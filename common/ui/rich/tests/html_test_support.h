// An X desktop with an HTML control in a top-level window. The web engine binds to the display
// it starts on, so every test runs in a process of its own (as ctest runs them).
#pragma once

#include "platform/testing/capture/window_capture.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "ui/rich/html_control.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace aur::test {

class CHtmlDesktopTest : public aur::testing::CX11DesktopTest
{
protected:
  CHtmlDesktopTest() : CX11DesktopTest("1024x768x24") {}

  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // The test's own display is there: the engine may use it.
    setenv("AUR_HEADLESS", "0", 1);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"HtmlTestTop";
    RegisterClassExW(&wc);
    m_top = CreateWindowExW(0, wc.lpszClassName, L"HTML", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50,
                            kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_top, nullptr);
  }

  void TearDown() override
  {
    DestroyControls();
    if (m_top)
      DestroyWindow(m_top);
    m_top = nullptr;
    // Before the display goes away.
    aur::html::CHtmlEngineView::ShutdownEngine();
    CX11DesktopTest::TearDown();
  }

  virtual void DestroyControls() { m_html.DestroyWindow(); }

  // Creates the control filling the window and waits for its first page.
  void CreateHtml()
  {
    ASSERT_NE(m_html.Create(m_top), nullptr);
    ::MoveWindow(m_html.GetHwnd(), 0, 0, kWidth, kHeight, TRUE);
    ASSERT_TRUE(m_html.HasBrowser()) << "the engine did not start";
    ASSERT_TRUE(RunUntil([&] { return m_html.IsReady(); })) << "the first page never became ready";
  }

  // Loads the text and waits until it is the document and painted.
  void LoadHtml(const std::wstring &html)
  {
    const uint64_t painted = m_html.GetPaintedFrame();
    m_html.SetHtml(html);
    ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.IsEnabled(); })) << "the text never loaded";
    ASSERT_TRUE(RunUntil([&] { return m_html.GetPaintedFrame() > painted; })) << "nothing was painted";
  }

  std::string Script(const std::string &script)
  {
    const auto answer = m_html.GetEngineView()->RunScript(script);
    return answer ? *answer : std::string("<no answer>");
  }

  // Runs the test's messages for a while so that posted engine work lands.
  void Settle(int ms = 300)
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  static std::filesystem::path Artifacts()
  {
    const char *binary = std::getenv("AUR_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
    std::filesystem::create_directories(folder);
    return folder;
  }

  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  HWND m_top = nullptr;
  CAurHTML m_html;
};

} // namespace aur::test
