/*
 * Runs the context against a real, hidden top-level window to pin down when making a dialog active
 * shows it again: only with a console that says it is active and a window that still exists. Each
 * test starts from a fresh context that knows the window.
 */
#include "framework/app_context.h"
#include "framework/console.h"

#include <gtest/gtest.h>
#include <windows.h>

class IAurDialog
{
};

namespace {

class CConsole final : public IConsole
{
public:
  bool IsActive() override { return active; }
  void ShowHelp(int) override {}
  bool active = true;
};

class AppContextWindowTest : public testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AurAppContextTestFrame";
    // From the second test on the class already exists and this call fails, which does no harm:
    // the window is created by class name.
    RegisterClassExW(&wc);
    main = CreateWindowExW(0, wc.lpszClassName, L"Main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                           nullptr, wc.hInstance, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(IsWindowVisible(main));
    context = GetAppContext();
    context->SetMainWindow(main);
  }
  void TearDown() override
  {
    ReleaseAppContext();
    // One test destroys the window itself.
    if (IsWindow(main))
      DestroyWindow(main);
  }

  HWND main = nullptr;
  IAppContext *context = nullptr;
  CConsole console;
  IAurDialog first, second;
};

TEST_F(AppContextWindowTest, AnActiveConsoleBringsTheHiddenMainWindowBackForADialog)
{
  context->SetConsole(&console);
  context->SetActiveDialog(nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  context->SetActiveDialog(&first);
  EXPECT_TRUE(IsWindowVisible(main));

  // Hidden again so that the second half starts from the same state and a visible window could
  // only come from the change to second.
  ShowWindow(main, SW_HIDE);
  context->SetActiveDialog(nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  console.active = false;
  context->SetActiveDialog(&second);
  EXPECT_FALSE(IsWindowVisible(main));
}

TEST_F(AppContextWindowTest, WithoutAConsoleTheMainWindowStaysHidden)
{
  context->SetActiveDialog(&first);
  EXPECT_FALSE(IsWindowVisible(main));
}

TEST_F(AppContextWindowTest, AMainWindowThatIsGoneIsLeftAlone)
{
  context->SetConsole(&console);
  ASSERT_TRUE(DestroyWindow(main));
  context->SetActiveDialog(&first);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(context->GetActiveDialog(), &first);
}

} // namespace
