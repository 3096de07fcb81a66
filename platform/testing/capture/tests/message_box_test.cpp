// The message box as users meet it: shown by a worker thread over a window of the main
// thread, found by the driver and answered with the mouse or the keyboard.
#include "artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace aur::testing;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Holds at most 255 characters, enough for captions and button labels. For a window of the worker
// thread the text is fetched with a message, so that thread has to be handling messages.
std::wstring TextOf(HWND hwnd)
{
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

// Runs each box on a worker thread while the test's thread owns the parent window and plays the
// user. Show starts the worker, the test sends input, and Answer collects the result. The test's
// thread has to pump while it waits, because the box exchanges messages with its owner.
class MessageBoxTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = L"AurBoxOwner";
    RegisterClassExW(&wc);
    owner = CreateWindowExW(0, L"AurBoxOwner", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 600, 400,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(PumpUntilIdle());
  }
  void TearDown() override
  {
    if (worker.joinable()) {
      // A box left open by a failed test is closed, so that the thread ends.
      if (HWND box = FindWindowMatching(WindowQuery{L"#32770", std::nullopt, std::nullopt, true}))
        PostMessageW(box, WM_CLOSE, 0, 0);
      // The wait pumps, which a bare join would not do: closing the box enables and activates the
      // owner, and that needs this thread to handle messages.
      PumpUntil([&] { return result.load() != -1; }, 5000);
      worker.join();
    }
    DestroyWindow(owner);
    PumpUntilIdle();
    UnregisterClassW(L"AurBoxOwner", nullptr);
  }

  // Starts the box on a worker thread and waits until it shows and waits for input.
  HWND Show(const std::wstring &text, const std::wstring &caption, UINT type)
  {
    // Reset before the thread starts, since Answer takes any value other than -1 as the reply and
    // a test may show several boxes in turn.
    result = -1;
    std::atomic<DWORD> thread{0};
    const DWORD testThread = GetCurrentThreadId();
    // The strings are copied into the thread, because the box is still open after Show has
    // returned. Only the thread id is passed by reference, and the worker writes it before it
    // opens the box.
    worker = std::thread([this, text, caption, type, testThread, &thread] {
      thread = GetCurrentThreadId();
      result = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
      // Wakes the test's pump, which waits for messages rather than for the answer.
      PostThreadMessageW(testThread, WM_NULL, 0, 0);
    });
    HWND box = WaitForMessageBox(caption);
    EXPECT_TRUE(box);
    // The id is already stored by the time the box has been found. Tests need it later to wait for
    // the worker to go idle.
    workerThread = thread;
    EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), workerThread)
        << "the box belongs to the calling thread";
    return box;
  }

  // Pumps until the worker has stored its result, then joins it. The join also frees the member
  // for the next Show: assigning to a std::thread that is still joinable ends the program.
  int Answer()
  {
    EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
    worker.join();
    return result;
  }

  HWND owner{nullptr};
  std::thread worker;
  // -1 means no answer yet. MessageBoxW returns 0 on failure and a positive id otherwise, so a
  // failed call ends the wait too.
  std::atomic<int> result{-1};
  DWORD workerThread{0};
};

TEST_F(MessageBoxTest, TheBoxShowsItsTextButtonsAndIconCentredOnItsDisabledOwner)
{
  const std::wstring text = L"The configuration could not be written to the device. The connection was lost "
                            L"while the second block was sent; check the cable and try again.";
  HWND box = Show(text, L"Device", MB_RETRYCANCEL | MB_ICONERROR);
  ASSERT_TRUE(box);
  EXPECT_EQ(TextOf(box), L"Device");
  EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
  EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner is disabled while the box runs";
  HWND retry = FindWindowById(box, IDRETRY), cancel = FindWindowById(box, IDCANCEL);
  ASSERT_TRUE(retry && cancel);
  EXPECT_EQ(TextOf(retry), L"&Retry");
  EXPECT_EQ(TextOf(cancel), L"Cancel");
  EXPECT_EQ(FindWindowByClass(L"Button", box), retry);
  // The button type sits in the low bits of the style. The mask removes flags such as WS_TABSTOP
  // that would spoil the comparison.
  EXPECT_EQ(GetWindowLongW(retry, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(cancel, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  HWND message = FindWindowById(box, 0xFFFF);
  ASSERT_TRUE(message);
  EXPECT_EQ(MessageBoxText(box), text);

  // Wrapped: the text takes several lines, and the box is no wider than it needs.
  RECT textRect, boxRect, ownerRect;
  GetWindowRect(message, &textRect);
  GetWindowRect(box, &boxRect);
  GetWindowRect(owner, &ownerRect);
  EXPECT_GT(textRect.bottom - textRect.top, 20) << "two lines at least";
  EXPECT_LT(boxRect.right - boxRect.left, 620);
  // Left plus right is twice the centre, so a difference of 1 is half a pixel, left over from
  // rounding. The owner spans 200 to 800, sum 1000; a box 301 wide at 349 to 650 has the sum 999
  // and passes.
  EXPECT_LE(std::abs((boxRect.left + boxRect.right) - (ownerRect.left + ownerRect.right)), 1);
  EXPECT_LE(std::abs((boxRect.top + boxRect.bottom) - (ownerRect.top + ownerRect.bottom)), 1);
  // GetWindowRect already gave screen coordinates for the text, so the button's origin is
  // converted to match. The x values play no part.
  POINT bottomOfText{0, textRect.bottom}, topOfButton{0, 0};
  ClientToScreen(retry, &topOfButton);
  EXPECT_LT(bottomOfText.y, topOfButton.y) << "the buttons lie below the text";

  EXPECT_TRUE(CaptureWindowToPng(box, ArtifactPath("message_box_retry_cancel_error")));
  // The error icon is drawn at the top left of the client area.
  HDC hdc = GetDC(box);
  // Counts the pixels that are not plain background in a square of 32 by 32, from 11 to 42 both
  // ways. More than 200 of the 1024 have to be drawn on.
  int coloured = 0;
  for (int y = 11; y < 43; ++y)
    for (int x = 11; x < 43; ++x)
      coloured += GetPixel(hdc, x, y) != GetSysColor(COLOR_BTNFACE);
  ReleaseDC(box, hdc);
  EXPECT_GT(coloured, 200);

  Click(cancel);
  EXPECT_EQ(Answer(), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(box));
}

// One row of the keyboard test: the box type, the keys sent once the box shows, and the button id
// that MessageBoxW must return.
struct KeyCase
{
  const char *name;
  UINT type;
  std::function<void()> keys;
  int expected;
};

TEST_F(MessageBoxTest, TheKeyboardAnswersAsInADialog)
{
  const KeyCase cases[] = {
      {"Enter presses the default button", MB_YESNO, [] { PressKey(VK_RETURN); }, IDYES},
      {"MB_DEFBUTTON2 makes the second one default", MB_YESNO | MB_DEFBUTTON2, [] { PressKey(VK_RETURN); },
       IDNO},
      {"Esc is Cancel", MB_OKCANCEL, [] { PressKey(VK_ESCAPE); }, IDCANCEL},
      {"Esc is OK when it is the only answer", MB_OK, [] { PressKey(VK_ESCAPE); }, IDOK},
      {"a mnemonic presses its button", MB_ABORTRETRYIGNORE, [] { PressKey('I'); }, IDIGNORE},
      {"with Alt too", MB_YESNOCANCEL, [] { PressKey('N', {VK_MENU}); }, IDNO},
      {"Tab moves on", MB_CANCELTRYCONTINUE,
       [] {
         // The focus starts on Cancel, the first button. One Tab takes it to Try Again, and Enter
         // presses the button that has the focus.
         PressKey(VK_TAB);
         PressKey(VK_RETURN);
       },
       IDTRYAGAIN},
      {"Shift+Tab goes back round", MB_CANCELTRYCONTINUE,
       [] {
         // Going back from Cancel, the first button, wraps round to Continue, the last.
         PressKey(VK_TAB, {VK_SHIFT});
         PressKey(VK_RETURN);
       },
       IDCONTINUE},
      {"arrows move too", MB_YESNOCANCEL,
       [] {
         // Two steps right lead from Yes over No to Cancel, and the space bar presses the focused
         // button.
         PressKey(VK_RIGHT);
         PressKey(VK_RIGHT);
         PressKey(VK_SPACE);
       },
       IDCANCEL},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    HWND box = Show(L"Continue?", L"Keys", c.type);
    ASSERT_TRUE(box);
    c.keys();
    EXPECT_EQ(Answer(), c.expected);
  }
}

TEST_F(MessageBoxTest, EscWithoutACancelButtonDoesNothing)
{
  HWND box = Show(L"Overwrite the file?", L"Question", MB_YESNO | MB_ICONQUESTION);
  ASSERT_TRUE(box);
  PressKey(VK_ESCAPE);
  PostMessageW(box, WM_CLOSE, 0, 0);
  // Both attempts to close the box must have been handled before the checks below. Otherwise the
  // box might still be open only because its thread had not yet got to them.
  ASSERT_TRUE(WaitForThreadIdle(workerThread));
  PumpUntilIdle();
  EXPECT_TRUE(IsWindow(box));
  EXPECT_EQ(result.load(), -1);
  EXPECT_TRUE(CaptureWindowToPng(box, ArtifactPath("message_box_yes_no_question")));
  Click(FindWindowById(box, IDYES));
  EXPECT_EQ(Answer(), IDYES);
}

TEST_F(MessageBoxTest, ClicksAnswerEveryButtonSet)
{
  const std::pair<UINT, int> cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK},      {MB_OKCANCEL, IDOK},
      {MB_YESNOCANCEL | MB_ICONWARNING, IDNO}, {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE, IDABORT},          {MB_CANCELTRYCONTINUE, IDCONTINUE},
  };
  for (const auto &[type, id] : cases) {
    SCOPED_TRACE(type);
    HWND box = Show(L"Choose.", L"Clicks", type);
    ASSERT_TRUE(box);
    // None of these boxes has a Help button, so the driver must refuse and leave the box open for
    // the real answer that follows.
    EXPECT_FALSE(AnswerMessageBox(box, IDHELP));
    ASSERT_TRUE(AnswerMessageBox(box, id));
    EXPECT_EQ(Answer(), id);
  }
}

TEST_F(MessageBoxTest, TheOwnThreadCanShowABoxWithoutAnOwnerAndTheCaptureStillAnswers)
{
  // A box on the thread that runs the test, answered from a timer of that thread.
  static HWND found = nullptr;
  // The timer callback has to be a plain function and cannot capture, hence the static. It is
  // cleared here because its value would survive into a repeated run.
  found = nullptr;
  // MessageBoxW blocks this thread but runs its own message loop, which still delivers the timer.
  // Each tick looks for the box until it is found, so Enter is posted only once.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!found)
      if ((found = FindWindowMatching(WindowQuery{L"#32770", L"Alone", std::nullopt, true})))
        PostMessageW(found, WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(MessageBoxW(nullptr, L"Nobody owns this box.", L"Alone", MB_OKCANCEL), IDOK);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(found);

  // With the capture in place the call returns the given answer on this same thread, with no timer
  // or worker to press a button.
  CMessageBoxCapture capture(IDRETRY);
  EXPECT_EQ(MessageBoxW(owner, L"Captured", L"Capture", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(capture.Count(), 1u);
  EXPECT_FALSE(FindWindowMatching(WindowQuery{L"#32770", L"Capture", std::nullopt, false}));
}

TEST_F(MessageBoxTest, MessageBoxIndirectShowsTheSameBox)
{
  CMessageBoxCapture capture(IDNO);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof(params);
  params.hwndOwner = owner;
  params.lpszText = L"Indirect";
  params.lpszCaption = L"Params";
  params.dwStyle = MB_YESNO;
  EXPECT_EQ(MessageBoxIndirectW(&params), IDNO);
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Requests()[0].text, L"Indirect");
  EXPECT_EQ(capture.Requests()[0].type, static_cast<UINT>(MB_YESNO));
  // A structure size that fits no version of MSGBOXPARAMSW must make the call fail with 0 instead
  // of showing a box.
  params.cbSize = 3;
  EXPECT_EQ(MessageBoxIndirectW(&params), 0);
}

} // namespace
