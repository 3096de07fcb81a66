// busprobe's dialogs on an X desktop of the test's own, answered with real key presses: the
// capture-start question for a stored gateway and bus (OK has the focus, Enter starts) and the
// About box (its one button ends it with the Cancel code). Each is pictured while it shows.
#include "apps/busprobe/exe/about_dialog.h"
#include "apps/busprobe/exe/gateway_dialog.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/window_finder.h"
#include "platform/testing/x11/x11_desktop_test.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The dialog pictures itself at its first idle moment once it is on the X screen.
template <class Dialog> class CPictured : public Dialog
{
public:
  CPictured(std::shared_ptr<aur::platform::display::CXPresenter> presenter, std::string picture)
      : m_presenter(std::move(presenter)), m_picture(std::move(picture))
  {
  }
  bool OnIdle(int count) override
  {
    if (!pictured && this->m_hWnd && m_presenter->XWindowOf(this->m_hWnd) != 0) {
      m_presenter->Sync();
      pictured =
          aur::testing::CaptureWindowToPng(this->m_hWnd, aur::testing::ArtifactPath(m_picture.c_str()));
      wchar_t text[64] = {};
      if (HWND focus = ::GetFocus())
        ::GetWindowTextW(focus, text, 64);
      focusAtPicture = text;
      shown = true;
    }
    return Dialog::OnIdle(count);
  }

  std::atomic<bool> shown{false};
  bool pictured = false;
  // The text of the window that had the focus then.
  std::wstring focusAtPicture;

private:
  std::shared_ptr<aur::platform::display::CXPresenter> m_presenter;
  std::string m_picture;
};

class DialogsOnX : public aur::testing::CX11DesktopTest
{
protected:
  // Runs the dialog modally; another thread waits for its picture, then gives the input that
  // the function makes (xdotool's arguments).
  template <class Dialog>
  int RunAndPress(CPictured<Dialog> &dialog, const std::function<std::vector<std::string>()> &input)
  {
    std::atomic<bool> pressed{false};
    std::thread user([&] {
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (!dialog.shown && Clock::now() < until) {
        if (HWND hwnd = dialog.GetHwnd())
          ::PostMessageW(hwnd, WM_NULL, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // The keyboard goes to the dialog's X window once X has given it the focus.
      WaitForXFocus(dialog.GetHwnd(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      pressed = Xdotool(input());
      // Never leave the modal loop hanging when the key did not reach it.
      const auto grace = Clock::now() + std::chrono::seconds(5);
      while (dialog.GetHwnd() && ::IsWindow(dialog.GetHwnd()) && Clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (HWND hwnd = dialog.GetHwnd(); hwnd && ::IsWindow(hwnd))
        dialog.EndModal(-2);
    });
    const int result = dialog.DoModal(nullptr);
    user.join();
    EXPECT_TRUE(pressed);
    return result;
  }
};

TEST_F(DialogsOnX, TheStartQuestionForAStoredGatewayHasOkFocusedAndEnterStarts)
{
  BP::dlg::CGateway::s_Gateway = "0B:1234:Workshop";
  BP::dlg::CGateway::s_CANBus = 1;
  BP::dlg::CGateway::s_CANBusRate = 2;
  CPictured<BP::dlg::CGateway> dialog(m_presenter, "busprobe_start_capture");
  EXPECT_EQ(std::wstring(L"Capture 'Hesk #1234 Workshop' CAN Bus 2 @ 250 Kbps?"),
            dialog.GetMessageControl()->GetTextResource().GetText());
  EXPECT_EQ(IDOK, RunAndPress(dialog, [] { return std::vector<std::string>{"key", "Return"}; }));
  EXPECT_TRUE(dialog.pictured);
  EXPECT_EQ(std::wstring(dialog.GetOkButton()->GetTextResource().GetText()), dialog.focusAtPicture)
      << "OK has the focus";
  EXPECT_EQ("0B:1234:Workshop", BP::dlg::CGateway::s_Gateway) << "the choice stays";
  BP::dlg::CGateway::s_Gateway.clear();
}

TEST_F(DialogsOnX, AboutShowsTheVersionAndItsOneButtonEndsWithTheCancelCode)
{
  ASSERT_TRUE(Xdotool({"mousemove", "0", "0"}));
  CPictured<BP::dlg::CAbout> dialog(m_presenter, "busprobe_about");
  auto *version = dialog.GetBuilder().GetControl<CAurStatic>("StaticProductVersion");
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(std::wstring(L"Version: 2.2.0.205"), version->GetTextResource().GetText());
  EXPECT_FALSE(dialog.GetOkButton()->IsVisible());
  EXPECT_EQ(std::wstring(L"&OK"), dialog.GetCancelButton()->GetTextResource().GetText());
  // The one button, clicked with the mouse.
  EXPECT_EQ(IDCANCEL, RunAndPress(dialog, [&] {
              RECT r{};
              ::GetWindowRect(dialog.GetCancelButton()->GetHwnd(), &r);
              return std::vector<std::string>{"mousemove", std::to_string((r.left + r.right) / 2),
                                              std::to_string((r.top + r.bottom) / 2), "click", "1"};
            }));
  EXPECT_TRUE(dialog.pictured);
}

// The box starts with the focus on its button, so Enter closes it rather than opening the
// link; its rows stand inside a margin, in a box wide enough for its caption.
TEST_F(DialogsOnX, AboutStartsOnItsButtonAndKeepsAMarginSoEnterClosesIt)
{
  CPictured<BP::dlg::CAbout> dialog(m_presenter, "busprobe_about_focused");
  RECT client{}, link{}, hr{};
  EXPECT_EQ(IDCANCEL, RunAndPress(dialog, [&] {
              HWND hwnd = dialog.GetHwnd();
              ::GetClientRect(hwnd, &client);
              ::GetWindowRect(dialog.GetBuilder().GetControl<CAurHyperLink>("AurURL")->GetHwnd(), &link);
              ::GetWindowRect(dialog.GetBuilder().GetControl<CAurHorizontalRule>("HR")->GetHwnd(), &hr);
              ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&link), 2);
              ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&hr), 2);
              return std::vector<std::string>{"key", "Return"};
            }));
  EXPECT_TRUE(dialog.pictured);
  EXPECT_EQ(std::wstring(L"&OK"), dialog.focusAtPicture) << "OK has the focus";
  EXPECT_GE(client.right - client.left, 260);
  EXPECT_GE(hr.left, 12) << "the rows keep a margin";
  EXPECT_LE(hr.right, client.right - 12);
  EXPECT_GE(link.top, 12);
  EXPECT_GT(link.left, hr.left);
}

} // namespace
