// The menu button in a window, driven through the window system's input: a click on its face
// raises the click event, a click on the arrow zone or Alt+Down opens its menu, whose chosen
// entry runs; Space and Enter click; the dialog manager's default look is kept in a flag while
// the window stays owner-drawn.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "ui/bars/menu.h"
#include "ui/controls/button.h"
#include "ui/controls/tests/host.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace aur::testing;
using ui_controls_test::Host;

std::deque<std::function<void()>> g_steps;
WNDPROC g_buttonProc = nullptr;
bool g_menuShown = false;

// Each time the open menu's loop goes idle the next input goes in; none left ends the menu.
LRESULT CALLBACK SteppedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
    g_menuShown = true;
    if (g_steps.empty()) {
      ::EndMenu();
    } else {
      auto step = std::move(g_steps.front());
      g_steps.pop_front();
      step();
    }
    return 0;
  }
  return ::CallWindowProcW(g_buttonProc, hwnd, message, wParam, lParam);
}

struct Recorder
{
  void OnClick(const CWin32Args &) { clicks.push_back(L"button"); }
  void OnFirst(const CWin32Args &) { clicks.push_back(L"first"); }
  void OnSecond(const CWin32Args &) { clicks.push_back(L"second"); }
  std::vector<std::wstring> clicks;
};

class MenuButtonTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto *menu = new CAurPopupMenu;
    auto *first = new CAurMenuItem(nullptr, 0);
    first->SetText(L"&First");
    first->Click.Add(aur::MakeEventHandler(&recorder, &Recorder::OnFirst));
    menu->Add(first, true);
    auto *second = new CAurMenuItem(nullptr, 0);
    second->SetText(L"&Second");
    second->Click.Add(aur::MakeEventHandler(&recorder, &Recorder::OnSecond));
    menu->Add(second, true);
    button = new CAurMenuButton(menu);
    button->GetTextResource().SetText(L"Options");
    button->ClickEvent.Add(aur::MakeEventHandler(&recorder, &Recorder::OnClick));
    host.Add(button, 10, 10, 100, 23);
    g_buttonProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(button->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SteppedProc)));
    g_steps.clear();
    g_menuShown = false;
    PumpUntilIdle();
  }
  void TearDown() override
  {
    ::SetWindowLongPtrW(button->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_buttonProc));
  }

  Host host{300, 120};
  CAurMenuButton *button = nullptr;
  Recorder recorder;
};

TEST_F(MenuButtonTest, TheFaceClicksAndTheArrowZoneOpensTheMenu)
{
  HWND hwnd = button->GetHwnd();
  EXPECT_EQ(::GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  Click(hwnd, POINT{30, 11});
  PumpUntilIdle();
  EXPECT_EQ(recorder.clicks, (std::vector<std::wstring>{L"button"}));
  EXPECT_FALSE(g_menuShown);

  // The arrow zone: the menu below the button; Down twice and Enter choose its second entry.
  RECT window{};
  ::GetWindowRect(hwnd, &window);
  g_steps = {[&] {
               HWND popup = ::FindWindowW(L"#32768", nullptr);
               RECT shown{};
               ::GetWindowRect(popup, &shown);
               EXPECT_EQ(shown.left, window.left);
               EXPECT_GE(shown.top, window.bottom - 1);
               PressKey(VK_DOWN);
             },
             [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  Click(hwnd, POINT{100 - 6, 11});
  PumpUntilIdle();
  EXPECT_TRUE(g_menuShown);
  EXPECT_EQ(recorder.clicks, (std::vector<std::wstring>{L"button", L"second"}));
}

TEST_F(MenuButtonTest, KeysClickOpenTheMenuAndTheDefaultLookIsAFlag)
{
  HWND hwnd = button->GetHwnd();
  ::SetFocus(hwnd);
  PressKey(VK_SPACE);
  PumpUntilIdle();
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(recorder.clicks, (std::vector<std::wstring>{L"button", L"button"}));

  // Alt+Down opens the menu from the keyboard; Down and Enter choose the first entry.
  g_steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  PressKey(VK_DOWN, {VK_MENU});
  PumpUntilIdle();
  EXPECT_TRUE(g_menuShown);
  EXPECT_EQ(recorder.clicks.back(), L"first");
  // F4 as well; Escape closes the menu and chooses nothing.
  g_menuShown = false;
  g_steps = {[] { PressKey(VK_ESCAPE); }};
  PressKey(VK_F4);
  PumpUntilIdle();
  EXPECT_TRUE(g_menuShown);
  EXPECT_EQ(recorder.clicks.size(), 3u);

  EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, VK_RETURN, 0),
            static_cast<LRESULT>(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_WANTALLKEYS));
  ::SendMessageW(hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
  EXPECT_EQ(::GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << "still owner-drawn";
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(host.top, ArtifactPath("menu_button")));
  ::EnableWindow(hwnd, FALSE);
  EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON));
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(host.top, ArtifactPath("menu_button_disabled")));
}

} // namespace
