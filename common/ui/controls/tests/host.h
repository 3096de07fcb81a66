// A shown top-level window with a panel filling it: controls added to the panel get their
// notifications reflected as a real container does.
#pragma once

#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"
#include "ui/core/panel.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace ui_controls_test {

inline HWND MakeTopLevel(int width, int height)
{
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AurControlsTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"AurControlsTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                         width, height, nullptr, nullptr, nullptr, nullptr);
}

struct Host
{
  explicit Host(int width = 400, int height = 200)
  {
    top = MakeTopLevel(width, height);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    ::MoveWindow(panel->GetHwnd(), 0, 0, width, height, TRUE);
  }
  ~Host()
  {
    panel->Destroy();
    ::DestroyWindow(top);
  }
  // Adopts the control and gives it a window at the given place.
  template <class T> T *Add(T *control, int x = 0, int y = 0, int width = 160, int height = 22)
  {
    control->SetVisible(true);
    panel->AddChild(control);
    if (!control->GetHwnd())
      control->Create(panel->GetHwnd());
    RECT rect{x, y, x + width, y + height};
    control->Arrange(rect, 0);
    return control;
  }

  HWND top = nullptr;
  CAurPanel *panel = nullptr;
};

// Answers a modal dialog that the test's own thread is about to run: a helper thread waits for
// the dialog with the caption, runs the actions on it, and dismisses whatever dialog or box is
// still up after a few seconds, so that a test never hangs in a modal loop.
class DialogAnswer
{
public:
  using Actions = std::function<void(HWND dialog, DWORD thread)>;

  DialogAnswer(const wchar_t *caption, Actions actions) : m_state(std::make_shared<State>())
  {
    m_state->ui = ::GetCurrentThreadId();
    m_helper = std::thread([state = m_state, text = std::wstring(caption), actions = std::move(actions)] {
      HWND dialog = nullptr;
      for (int i = 0; i < 1000 && !dialog; ++i) {
        dialog =
            aur::testing::FindWindowMatching(aur::testing::WindowQuery{L"#32770", text, std::nullopt, true});
        if (!dialog)
          ::Sleep(10);
      }
      if (dialog) {
        const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
        aur::testing::WaitForThreadIdle(thread);
        actions(dialog, thread);
        state->answered = true;
        for (int i = 0; i < 500 && ::IsWindow(dialog); ++i)
          ::Sleep(10);
        for (int i = 0; i < 50; ++i) {
          HWND open = aur::testing::FindWindowMatching(
              aur::testing::WindowQuery{L"#32770", std::nullopt, std::nullopt, true});
          if (!open)
            break;
          state->answered = false;
          ::PostMessageW(open, WM_CLOSE, 0, 0);
          ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
          ::Sleep(100);
        }
      }
      state->done = true;
      ::PostThreadMessageW(state->ui, WM_NULL, 0, 0);
    });
  }
  DialogAnswer(DialogAnswer &&) = default;
  ~DialogAnswer()
  {
    if (m_helper.joinable())
      Finish();
  }

  // Pumps this thread until the helper is done; true when the actions closed the dialog.
  bool Finish()
  {
    aur::testing::PumpUntil([this] { return m_state->done.load(); }, 15000);
    m_helper.join();
    aur::testing::PumpUntilIdle(2000);
    return m_state->answered;
  }

private:
  struct State
  {
    std::atomic<bool> done{false};
    std::atomic<bool> answered{false};
    DWORD ui = 0;
  };
  std::shared_ptr<State> m_state;
  std::thread m_helper;
};

} // namespace ui_controls_test
