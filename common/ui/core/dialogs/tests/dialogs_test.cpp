// The dialog base's modal loop, placement and the ready-made dialog shapes.
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/path_edit.h"
#include "ui/controls/static.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"
#include "ui/core/panel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace ui_dialogs_test;

// The dialog most tests here run or derive from. It records what the modal loop does, the owner's
// state at start-up and the idle counts, and lets a test hook the first idle turn through
// onFirstIdle. A subclass that overrides OnIdle without calling this one gets neither the counts
// nor the hook.
class ControlsDialog : public CAurLayoutDialog<CAurOkCancelDialog>
{
public:
  ControlsDialog() : CAurLayoutDialog<CAurOkCancelDialog>(L"test_dlg_controls.ui", nullptr)
  {
    SetText(L"Capture settings");
  }
  bool OnInitDialog() override
  {
    const bool result = CAurLayoutDialog<CAurOkCancelDialog>::OnInitDialog();
    // Read during start-up, because the owner has to be disabled before the dialog initialises,
    // not just once the loop turns.
    ownerEnabledAtStart = ::IsWindowEnabled(GetAppContext()->GetMainWindow()) != FALSE;
    if (auto *rate = GetBuilder().GetControl<CAurFloatSpinEdit>("EditRate")) {
      rate->SetRange(10.0, 1000.0);
      rate->SetValue(500.0);
    }
    if (auto *path = GetBuilder().GetControl<CAurPathEdit>("EditPath"))
      path->SetPath(L"/home/user/captures/2026-12-26/bus-0/very-long-session-name/capture.asc");
    return result;
  }
  bool OnIdle(int count) override
  {
    idleCounts.push_back(count);
    if (count == 0 && onFirstIdle)
      onFirstIdle(*this);
    // Asks for another turn after counts 0, 1 and 2 and declines at 3, so idleCounts begins 0, 1,
    // 2, 3 before the loop goes to wait for a message.
    return count < 3;
  }

  // Starts as true, the value the test rejects, so a start-up that never ran cannot pass as a
  // disabled owner.
  bool ownerEnabledAtStart = true;
  std::vector<int> idleCounts;
  std::function<void(ControlsDialog &)> onFirstIdle;
};

// Pins the values of a dialog that has no window yet. The template id is checked in both
// directions, 7001 to 7002 and back, so it has to follow the resizable flag instead of sticking at
// the first change.
TEST(Dialog, FreshDialogDefaults)
{
  CAurBaseDialog dialog;
  EXPECT_EQ(dialog.GetTemplateId(), 7001);
  EXPECT_FALSE(dialog.IsResizable());
  EXPECT_TRUE(dialog.IsEscapeEnabled());
  EXPECT_TRUE(dialog.IsRestoreFocus());
  EXPECT_TRUE(dialog.IsSeeThroughEnabled());
  EXPECT_TRUE(dialog.IsCentreOnOwner());
  EXPECT_FALSE(dialog.IsMnemonicCheck());
  EXPECT_EQ(dialog.GetEndCode(), 0);
  EXPECT_EQ(dialog.GetAlpha(), 255);
  EXPECT_EQ(dialog.GetPreferredWidth(), 100);
  EXPECT_EQ(dialog.GetPreferredHeight(), 100);
  EXPECT_EQ(dialog.GetBackgroundColor(), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(dialog.GetContent()->GetMargin(), 8);
  dialog.SetResizable(true);
  EXPECT_EQ(dialog.GetTemplateId(), 7002);
  dialog.SetResizable(false);
  EXPECT_EQ(dialog.GetTemplateId(), 7001);
}

// EndModal is called from another thread while the UI thread sleeps in its message wait, so it
// must both store the code and wake the loop. If it only stored the code, DoModal would not return
// and the test would hang.
TEST(Dialog, EndedFromAWorkerWhileTheLoopWaits)
{
  MainWindow main;
  ControlsDialog dialog;
  std::atomic<bool> ownerDisabledDuringRun{false};
  std::thread worker([&] {
    dialog.WaitForEvent(0);
    // The UI thread is in GetMessageW by now: OnIdle stops after three turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Sampled before EndModal, since the owner is enabled again once the run is over.
    ownerDisabledDuringRun = ::IsWindowEnabled(main.hwnd) == FALSE;
    dialog.EndModal(7);
  });
  // No owner is passed, yet main's window is expected to be disabled: the run takes the
  // application's main window in its place.
  const int result = dialog.DoModal(nullptr);
  // The join comes before the checks, so the worker is done with the dialog and its flag has been
  // written.
  worker.join();
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(ownerDisabledDuringRun);
  EXPECT_FALSE(dialog.ownerEnabledAtStart);
  EXPECT_TRUE(::IsWindowEnabled(main.hwnd)) << "the owner is enabled again";
  ASSERT_GE(dialog.idleCounts.size(), 4u);
  EXPECT_EQ(std::vector<int>(dialog.idleCounts.begin(), dialog.idleCounts.begin() + 4),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(dialog.GetHwnd(), nullptr) << "the window is destroyed after the run";
}

// A WM_QUIT taken by the modal loop is meant for the program's outer loop too. The run ends
// without an end code of its own, so DoModal gives the initial 0, and the quit must be in the
// queue again with its exit code 3.
TEST(Dialog, QuitInsideTheLoopIsPostedAgain)
{
  MainWindow main;
  ControlsDialog dialog;
  dialog.onFirstIdle = [](ControlsDialog &) { ::PostQuitMessage(3); };
  EXPECT_EQ(dialog.DoModal(main.hwnd), 0);
  MSG msg{};
  // PM_REMOVE takes the quit out of the queue; left there, it would end the modal loop of the next
  // test on this thread.
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(::IsWindowEnabled(main.hwnd));
}

class UncreatableDialog : public CAurBaseDialog
{
  // Stands in for a failed window creation, so the path without a window can be tested without
  // provoking a real system error.
  HWND CreateDialogWindow(HWND) override { return nullptr; }
};

// With no window there is no loop to run: DoModal reports -1, and what was set up for the run, the
// disabled owner and the active dialog, has to be undone on this path as well.
TEST(Dialog, AWindowThatCannotBeMadeEndsTheRunAtOnce)
{
  MainWindow main;
  UncreatableDialog dialog;
  EXPECT_EQ(dialog.DoModal(main.hwnd), -1);
  EXPECT_TRUE(::IsWindowEnabled(main.hwnd));
  EXPECT_EQ(GetAppContext()->GetActiveDialog(), nullptr);
}

// A base dialog whose idle turn a test writes.
class IdleDialog : public CAurBaseDialog
{
public:
  bool OnIdle(int count) override
  {
    if (count == 0 && onFirstIdle)
      onFirstIdle(*this);
    // No further idle turns, so after the hook the loop's next step would be to wait for a
    // message. That is the point where the tests below catch a missed end.
    return false;
  }
  std::function<void(IdleDialog &)> onFirstIdle;
};

// Wakes the UI thread after a while, so that a loop that would wait for ever fails the test
// instead of hanging it.
class CWakeUp
{
public:
  // Has to be constructed on the thread that runs the dialog, because the id taken here is the one
  // the wake-up messages are posted to.
  CWakeUp() : m_thread(::GetCurrentThreadId()), m_waker([this] { Run(); }) {}
  ~CWakeUp()
  {
    // The flag is set before the join: Run checks it between sleeps of 10 or 50 ms, so the
    // destructor waits for about one sleep and not for the full three seconds.
    m_done = true;
    m_waker.join();
  }

private:
  void Run()
  {
    // 300 sleeps of 10 ms make at least 3 seconds, beyond the 2000 ms the tests allow. A loop that
    // had to be woken from here therefore returns too late and fails its time check.
    for (int i = 0; i < 300 && !m_done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Posts again and again, since a loop that finds nothing to do in one WM_NULL may go straight
    // back to waiting.
    while (!m_done) {
      ::PostThreadMessageW(m_thread, WM_NULL, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  DWORD m_thread;
  std::atomic<bool> m_done{false};
  // Declared last on purpose: members are initialised in this order, so m_thread and m_done are
  // ready before the thread starts to read them.
  std::thread m_waker;
};

int ElapsedMs(std::chrono::steady_clock::time_point since)
{
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
          .count());
}

// The end is set inside an idle turn, with no message to follow. The loop has to look at its end
// state after the turn and before it waits; otherwise CWakeUp releases it after 3 seconds and the
// time check fails.
TEST(Dialog, AnIdleTurnThatEndsTheDialogEndsTheLoopAtOnce)
{
  MainWindow main;
  IdleDialog dialog;
  dialog.onFirstIdle = [](IdleDialog &d) { d.OnCancel(); };
  CWakeUp wake;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dialog.DoModal(main.hwnd), IDCANCEL);
  EXPECT_LT(ElapsedMs(start), 2000) << "the loop waited for a message after the dialog had ended";
  EXPECT_TRUE(::IsWindowEnabled(main.hwnd));
}

// A dialog opened from a running one: it belongs to the running dialog, leaves the thread's
// other windows to the outer run, and gives the active dialog back. Ending the outer dialog
// meanwhile ends it as soon as the inner run is over.
TEST(Dialog, ANestedRunBelongsToTheRunningDialogAndHandsEverythingBack)
{
  MainWindow main;
  // A top-level window of the same thread that is no owner of either dialog. Its child shows
  // whether the outer run disables the thread's other windows and whether the inner run leaves
  // them that way.
  HWND other = MakeOwner(L"other", 720, 100, 300, 200);
  HWND otherChild = ::CreateWindowExW(0, L"STATIC", L"x", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, other, nullptr,
                                      nullptr, nullptr);
  ASSERT_TRUE(otherChild);
  IdleDialog outer, inner;
  // Collected inside the two idle hooks, while the dialogs run, and checked after both are over.
  // The flags start as false and are expected true, so a hook that did not run fails the test.
  struct Seen
  {
    bool childDisabledOuter = false, childDisabledInner = false, outerDisabled = false;
    bool innerActive = false, outerActiveAfter = false, outerEnabledAfter = false;
    HWND innerOwner = nullptr, outerWindow = nullptr;
    int innerResult = 0;
  } seen;
  inner.onFirstIdle = [&](IdleDialog &d) {
    seen.innerActive = GetAppContext()->GetActiveDialog() == static_cast<IAurDialog *>(&inner);
    seen.innerOwner = ::GetWindow(d.GetHwnd(), GW_OWNER);
    seen.outerWindow = outer.GetHwnd();
    seen.outerDisabled = !::IsWindowEnabled(outer.GetHwnd());
    seen.childDisabledInner = !::IsWindowEnabled(otherChild);
    // The outer dialog is ended first, while the inner loop still runs. Its code 9 must survive
    // the inner run, which ends with its own 4, and the outer loop has to notice it without
    // another message.
    outer.EndModal(9);
    d.EndModal(4);
  };
  outer.onFirstIdle = [&](IdleDialog &) {
    seen.childDisabledOuter = !::IsWindowEnabled(otherChild);
    // Blocks here until the inner run is over, so the lines below see the state handed back to the
    // outer dialog. No owner is given: the inner dialog has to pick the running one itself.
    inner.RunModal();
    seen.innerResult = inner.GetEndCode();
    seen.outerActiveAfter = GetAppContext()->GetActiveDialog() == static_cast<IAurDialog *>(&outer);
    seen.outerEnabledAfter = ::IsWindowEnabled(outer.GetHwnd()) != FALSE;
  };
  CWakeUp wake;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(outer.DoModal(main.hwnd), 9);
  EXPECT_LT(ElapsedMs(start), 2000) << "the outer loop missed its end while the inner one ran";
  EXPECT_EQ(seen.innerResult, 4);
  EXPECT_TRUE(seen.innerActive);
  // Needed for the next check, which two null handles would satisfy as well.
  EXPECT_NE(seen.outerWindow, nullptr);
  EXPECT_EQ(seen.innerOwner, seen.outerWindow);
  EXPECT_TRUE(seen.outerDisabled);
  EXPECT_TRUE(seen.childDisabledOuter);
  EXPECT_TRUE(seen.childDisabledInner);
  EXPECT_TRUE(seen.outerActiveAfter);
  EXPECT_TRUE(seen.outerEnabledAfter);
  EXPECT_EQ(GetAppContext()->GetActiveDialog(), nullptr);
  EXPECT_TRUE(::IsWindowEnabled(otherChild)) << "the outer run gives the thread's windows back";
  EXPECT_TRUE(::IsWindowEnabled(main.hwnd));
  ::DestroyWindow(other);
}

// Destroying the owner destroys the dialog it owns: the run ends as cancelled instead of
// waiting for an end that nothing can set any more.
TEST(Dialog, ARunWhoseWindowIsDestroyedEndsAsCancelled)
{
  HWND owner = MakeOwner(L"doomed owner");
  IdleDialog dialog;
  // Windows destroys owned windows along with their owner, so the dialog loses its window in the
  // middle of its own idle turn, and no button or close message will come any more.
  dialog.onFirstIdle = [owner](IdleDialog &) { ::DestroyWindow(owner); };
  CWakeUp wake;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  EXPECT_LT(ElapsedMs(start), 2000) << "the loop went on after its window was gone";
  EXPECT_FALSE(::IsWindow(owner));
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
  EXPECT_EQ(GetAppContext()->GetActiveDialog(), nullptr);
}

// A resizable dialog with a tag, under which its placement is stored below the application key. It
// can resize itself on the first idle turn, notes the rectangle it ends up with and then cancels
// itself.
class PlacedDialog : public CAurOkCancelDialog
{
public:
  PlacedDialog()
  {
    SetResizable(true);
    SetTag(aur::cstring("PlacedDialog"));
  }
  bool OnIdle(int count) override
  {
    // A right edge of 0 means no resize, so the dialog keeps the size it opened with. The
    // rectangle is read before the cancel is posted, while the window still exists.
    if (count == 0) {
      if (resizeTo.right)
        ::MoveWindow(m_hWnd, resizeTo.left, resizeTo.top, resizeTo.right - resizeTo.left,
                     resizeTo.bottom - resizeTo.top, TRUE);
      ::GetWindowRect(m_hWnd, &shown);
      ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }
    return false;
  }
  RECT resizeTo{0, 0, 0, 0};
  RECT shown{};
};

// A label whose new text breaks into more lines than the dialog has room for: the dialog grows
// so that the label shows every line and the buttons below it stay whole; a short or empty text
// after it gives the lines back, and a dialog of fixed size is then as small as before, where
// the user moved it. One the user can size keeps the size it was given.
class WrappingDialog : public CAurOkCancelDialog
{
public:
  // The text is the input, the rectangles are results. The window is in screen coordinates; label
  // and ok are mapped to the dialog's client area, so they can be compared with client directly.
  struct Step
  {
    const wchar_t *text;
    RECT window; // screen rectangle once the layout has settled
    RECT label, ok, client;
  };

  explicit WrappingDialog(bool resizable)
  {
    SetResizable(resizable);
    auto *panel = new CAurPanel;
    // Row 1 lies above the button row, which the base class puts in row 2.
    panel->SetRow(1);
    panel->SetHorizontalAlignment(3);
    panel->SetHorizontalStretch(1);
    m_content->AddChild(panel);
    label = new CAurStatic;
    // The large font and the preferred width of 300 set below work together: the long text has to
    // break into lines while Ready fits on one.
    label->SetIntProperty(kAurPropFontHeight, -36);
    label->SetTextAlign(SS_CENTER);
    label->SetHorizontalAlignment(3);
    label->SetHorizontalStretch(1);
    label->SetText(L"Ready");
    panel->AddChild(label);
    SetPreferredWidth(300);
  }
  bool OnIdle(int count) override
  {
    if (count != 0 || done)
      return false;
    // Set before anything is pumped: the steps handle messages themselves, and a later turn with
    // count 0 must not start them again.
    done = true;
    RECT shown{};
    ::GetWindowRect(m_hWnd, &shown);
    // Moved by the user first; a resizable one also made taller than it needs.
    const int extra = IsResizable() ? 60 : 0;
    ::MoveWindow(m_hWnd, shown.left + 40, shown.top + 30, shown.right - shown.left,
                 shown.bottom - shown.top + extra, TRUE);
    // Lets the move settle first, so that start and oneLine come from a finished layout. Every
    // later comparison is made against these two.
    aur::testing::PumpUntilIdle();
    ::GetWindowRect(m_hWnd, &start);
    oneLine = Height(label->GetHwnd());
    for (Step &step : steps) {
      // The height before the new text. The layout is posted, not done inside SetText, so a change
      // from this value is the sign that it has run.
      const int lines = Height(label->GetHwnd());
      label->SetText(step.text);
      // Every step changes the lines: the posted layout has run once the label's height moved.
      settled = aur::testing::PumpUntil([&] { return Height(label->GetHwnd()) != lines; }, 5000);
      // The label may change before the window and the buttons have followed, so the rest of the
      // messages are handled before anything is measured.
      aur::testing::PumpUntilIdle();
      // After a timeout the remaining steps keep empty rectangles. The test asserts settled before
      // it looks at them, and EndModal below still runs, so DoModal returns.
      if (!settled)
        break;
      ::GetWindowRect(m_hWnd, &step.window);
      ::GetClientRect(m_hWnd, &step.client);
      ::GetWindowRect(label->GetHwnd(), &step.label);
      ::GetWindowRect(m_okButton->GetHwnd(), &step.ok);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&step.label), 2);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&step.ok), 2);
    }
    EndModal(IDCANCEL);
    return false;
  }
  static int Height(HWND hwnd)
  {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r.bottom - r.top;
  }

  CAurStatic *label = nullptr;
  bool done = false;
  bool settled = false;
  int oneLine = 0;
  RECT start{};
  // Neighbouring texts must give different label heights, starting from the Ready set in the
  // constructor: one line, more, one, more, empty. Two steps of equal height in a row would run
  // into the 5000 ms timeout.
  std::vector<Step> steps{{L"Update Complete Successfully", {}, {}, {}, {}},
                          {L"Ready", {}, {}, {}, {}},
                          {L"Update Complete Successfully", {}, {}, {}, {}},
                          {L"", {}, {}, {}, {}}};
};

TEST(LayoutDialog, ADialogFollowsItsLabelsLinesUpAndDownWhereTheUserPutIt)
{
  for (const bool resizable : {false, true}) {
    SCOPED_TRACE(resizable ? "resizable" : "fixed size");
    MainWindow main;
    WrappingDialog dialog(resizable);
    dialog.DoModal(main.hwnd);
    ASSERT_TRUE(dialog.settled) << "the label did not follow its text";
    const RECT &start = dialog.start;
    for (const WrappingDialog::Step &step : dialog.steps) {
      SCOPED_TRACE(aur::WideToUtf8(step.text));
      // Tells the texts apart by length: the long one has 28 characters, Ready has 5 and the last
      // has none.
      const bool wraps = std::wstring(step.text).size() > 10;
      const int label = step.label.bottom - step.label.top;
      const int height = step.window.bottom - step.window.top;
      EXPECT_EQ(step.window.left, start.left) << "the dialog left the place the user moved it to";
      EXPECT_EQ(step.window.top, start.top);
      EXPECT_EQ(step.window.right - step.window.left, start.right - start.left);
      if (wraps) {
        EXPECT_GE(label, 2 * dialog.oneLine);
        // The resizable dialog was made 60 pixels taller than needed, and that room may take the
        // extra lines without growth. The fixed one has no spare room and must become taller.
        if (resizable)
          EXPECT_GE(height, start.bottom - start.top);
        else
          EXPECT_GT(height, start.bottom - start.top);
      } else {
        // At most one line, because the empty text may give a lower label than Ready. A fixed
        // dialog must follow exactly: a label 10 pixels lower than oneLine leaves the window 10
        // pixels lower than at the start.
        EXPECT_LE(label, dialog.oneLine);
        // Fixed: as small as its content, no empty band; resizable: the user's size stays.
        if (resizable)
          EXPECT_EQ(height, start.bottom - start.top);
        else
          EXPECT_EQ(height - (start.bottom - start.top), label - dialog.oneLine);
      }
      // Nothing is cut: the label ends above the button row, which is inside the client area.
      EXPECT_LE(step.label.bottom, step.ok.top);
      EXPECT_LE(step.ok.bottom, step.client.bottom);
    }
  }
}

// The first run stores the placement, the registry value is read directly, and a second dialog
// with the same tag opens from it. The inner scopes destroy each dialog before the next step looks
// at the result.
TEST(Dialog, PlacementRoundTripsThroughTheRegistry)
{
  MainWindow main;
  GetAppContext()->SetAppKey(L"Software\\Aurik\\DialogTest");
  {
    PlacedDialog dialog;
    // Written as position plus size: 520 wide and 330 high from 150,120 gives the edges 670 and
    // 450, which is the text expected in the registry.
    dialog.resizeTo = RECT{150, 120, 150 + 520, 120 + 330};
    EXPECT_EQ(dialog.DoModal(main.hwnd), IDCANCEL);
  }
  HKEY key = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurik\\DialogTest\\PlacedDialog", 0, KEY_READ, &key),
      ERROR_SUCCESS);
  wchar_t text[64] = {};
  // One character of the buffer is held back: a registry string need not come with a terminator,
  // and the zeroed last element then ends the text.
  DWORD size = sizeof text - sizeof(wchar_t), type = 0;
  ASSERT_EQ(::RegQueryValueExW(key, L"Position", nullptr, &type, reinterpret_cast<BYTE *>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, L"150,120,670,450");
  EXPECT_NE(::RegQueryValueExW(key, L"ShowCmd", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
      << "a normal show command is not stored";
  ::RegCloseKey(key);
  {
    // The stored size is kept, centred on the owner.
    PlacedDialog dialog;
    // resizeTo is left at zero here, so the size measured can only be the one the dialog opened
    // with.
    dialog.DoModal(main.hwnd);
    EXPECT_EQ(dialog.shown.right - dialog.shown.left, 520);
    EXPECT_EQ(dialog.shown.bottom - dialog.shown.top, 330);
    RECT owner{};
    ::GetWindowRect(main.hwnd, &owner);
    // Compares centres to tell centring from reusing the stored place. The owner spans 100 to 700,
    // centre 400, so a width of 520 belongs at 140 to 660; the stored left edge of 150 would give
    // centre 410.
    EXPECT_EQ((dialog.shown.left + dialog.shown.right) / 2, (owner.left + owner.right) / 2);
  }
  // The key is global state; cleared here, it does not carry over to the dialogs of later tests.
  GetAppContext()->SetAppKey(nullptr);
}

// Replaces the idle turn of ControlsDialog: it captures the window, asks for the default button
// and ends on the first turn. Both need the live window, so the results are kept in members for
// the test to check afterwards.
class CapturedDialog : public ControlsDialog
{
public:
  explicit CapturedDialog(std::string file) : m_file(std::move(file)) {}
  bool OnIdle(int count) override
  {
    if (count == 0) {
      captured = aur::testing::CaptureWindowToPng(m_hWnd, m_file);
      ::GetWindowRect(m_hWnd, &shown);
      okDefault = ::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0);
      EndModal(IDCANCEL);
    }
    return false;
  }
  bool captured = false;
  RECT shown{};
  LRESULT okDefault = 0;

private:
  std::string m_file;
};

TEST(LayoutDialog, BuildsItsBodyAboveTheButtonRowAndIsCaptured)
{
  MainWindow main;
  CapturedDialog dialog(ArtefactPath("layout_dialog_controls.png"));
  // Checked before DoModal: the controls and the 12 children of the layout panel exist from
  // construction on, so a caller can reach them through the builder before there is a window.
  EXPECT_NE(dialog.GetBuilder().GetControl<CAurHyperLink>("Link"), nullptr);
  EXPECT_EQ(dialog.GetLayoutPanel()->GetChildCount(), 12);
  EXPECT_EQ(dialog.DoModal(main.hwnd), IDCANCEL);
  EXPECT_TRUE(dialog.captured);
  // DM_GETDEFID answers in two halves: the high word says that there is a default button, the low
  // word holds its id. Here it is OK, chosen by SetDefaultButton(nullptr) at the end of the
  // start-up.
  EXPECT_EQ(HIWORD(dialog.okDefault), DC_HASDEFID);
  EXPECT_EQ(LOWORD(dialog.okDefault), IDOK);
  EXPECT_STREQ(dialog.GetOkButton()->GetText(), L"&OK");
  EXPECT_EQ(dialog.GetOkButton()->GetControlId(), IDOK);
  EXPECT_EQ(dialog.GetCancelButton()->GetControlId(), IDCANCEL);
}

class AboutDialog : public CAurLayoutDialog<CAurCloseDialog>
{
public:
  AboutDialog() : CAurLayoutDialog<CAurCloseDialog>(L"bp_dlg_about.ui", nullptr)
  {
    SetText(L"About busprobe");
  }
  bool OnInitDialog() override
  {
    // The base start-up runs first, then the texts are filled in. The UI file has to contain the
    // three names looked up below, since the pointers are used directly.
    const bool result = CAurLayoutDialog<CAurCloseDialog>::OnInitDialog();
    GetBuilder().GetControl<CAurStatic>("StaticProductVersion")->SetText(L"busprobe 4.2.0");
    GetBuilder().GetControl<CAurStatic>("StaticCopyright")->SetText(L"Copyright \u00A9 2026 Aurik");
    auto *link = GetBuilder().GetControl<CAurHyperLink>("AurURL");
    link->SetText(L"www.example.org");
    link->SetUrl(L"https://www.example.org/");
    link->UpdateUrl();
    return result;
  }
  bool OnIdle(int count) override
  {
    if (count == 0) {
      captured = aur::testing::CaptureWindowToPng(m_hWnd, ArtefactPath("about_dialog.png"));
      ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
    return false;
  }
  bool captured = false;
};

TEST(LayoutDialog, AboutDialogFromItsUiFile)
{
  MainWindow main;
  AboutDialog dialog;
  EXPECT_STREQ(dialog.GetCloseButton()->GetText(), L"Cl&ose");
  // The dialog's one visible button carries IDOK, so IDCANCEL shows that the posted WM_CLOSE went
  // the way of the close box and not through the button.
  EXPECT_EQ(dialog.DoModal(main.hwnd), IDCANCEL) << "the caption's close box cancels";
  EXPECT_TRUE(dialog.captured);
}

// Moves the focus about in one idle turn and notes after each move which button has the default
// frame. SetFocus delivers its focus messages before it returns, so the styles can be read at once
// without pumping.
class FocusDialog : public ControlsDialog
{
public:
  bool OnIdle(int count) override
  {
    if (count != 0)
      return false;
    HWND test = GetBuilder().FindByName("ButtonTest")->GetHwnd();
    HWND edit = GetBuilder().FindByName("EditName")->GetHwnd();
    HWND ok = GetOkButton()->GetHwnd();
    // Masks out the other style bits, which leaves the button type: BS_DEFPUSHBUTTON with the
    // frame, BS_PUSHBUTTON without.
    auto type = [](HWND button) { return ::GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK; };
    okAtStart = type(ok);
    ::SetFocus(test);
    testFocused = type(test);
    okWhileTestFocused = type(ok);
    ::SetFocus(edit);
    okAfterEdit = type(ok);
    testAfterEdit = type(test);
    // The check box and a radio button keep the dialog's default framed, coming from a button
    // or from another control.
    for (const char *name : {"CheckLog", "RadioFast", "ButtonTest", "RadioSafe", "EditName", "CheckLog"}) {
      ::SetFocus(GetBuilder().FindByName(name)->GetHwnd());
      okAlong.push_back(type(ok));
    }
    // A default made without an id of its own (the labels' 0) keeps its frame past a check box.
    SetDefaultButton(GetBuilder().GetControl<CAurButton>("ButtonTest"));
    ::SetFocus(test);
    ::SetFocus(GetBuilder().FindByName("CheckLog")->GetHwnd());
    // Read with the focus on the check box: a focused push button is framed anyway, so only from
    // here does the frame prove that ButtonTest is the dialog's default.
    testAsDefault = type(test);
    okBesideTest = type(ok);
    EndModal(IDCANCEL);
    return false;
  }
  // BS_PUSHBUTTON is 0, so a start value of 0 would pass as a plain button. The masked type is not
  // negative, which makes -1 a clear sign of a reading not taken.
  LONG okAtStart = -1, testFocused = -1, okWhileTestFocused = -1, okAfterEdit = -1, testAfterEdit = -1;
  std::vector<LONG> okAlong;
  LONG testAsDefault = -1, okBesideTest = -1;
};

TEST(OkCancelDialog, DefaultButtonFollowsTheFocus)
{
  MainWindow main;
  FocusDialog dialog;
  dialog.DoModal(main.hwnd);
  EXPECT_EQ(dialog.okAtStart, BS_DEFPUSHBUTTON);
  EXPECT_EQ(dialog.testFocused, BS_DEFPUSHBUTTON) << "a focused push button is the default";
  EXPECT_EQ(dialog.okWhileTestFocused, BS_PUSHBUTTON);
  EXPECT_EQ(dialog.okAfterEdit, BS_DEFPUSHBUTTON) << "the dialog's default comes back";
  EXPECT_EQ(dialog.testAfterEdit, BS_PUSHBUTTON);
  const LONG def = BS_DEFPUSHBUTTON, plain = BS_PUSHBUTTON;
  // One entry per stop of the focus in FocusDialog: OK stays framed on CheckLog and RadioFast,
  // gives the frame up to ButtonTest, and has it back on RadioSafe, EditName and CheckLog.
  EXPECT_EQ(dialog.okAlong, (std::vector<LONG>{def, def, plain, def, def, def}));
  EXPECT_EQ(dialog.testAsDefault, def);
  EXPECT_EQ(dialog.okBesideTest, plain);
}

// A dialog shown from its own start-up (a message box there shows its owner) is already
// placed and laid out when it first shows, not at its template's size.
class ShownAtStartDialog : public ControlsDialog
{
public:
  bool OnInitDialog() override
  {
    // The full start-up comes first and the window is shown right after it, before the modal loop
    // gets its first turn. The sizes read below therefore have to come from the start-up alone.
    const bool result = ControlsDialog::OnInitDialog();
    ::ShowWindow(m_hWnd, SW_SHOWNA);
    ::GetWindowRect(m_hWnd, &shownAt);
    desired = GetDesiredWindowSize();
    RECT edit{};
    ::GetWindowRect(GetBuilder().FindByName("EditName")->GetHwnd(), &edit);
    editWidth = edit.right - edit.left;
    return result;
  }
  bool OnIdle(int) override
  {
    EndModal(IDCANCEL);
    return false;
  }
  RECT shownAt{};
  SIZE desired{};
  LONG editWidth = 0;
};

TEST(Dialog, ShownFromItsStartUpItIsLaidOutFirst)
{
  MainWindow main;
  ShownAtStartDialog dialog;
  dialog.DoModal(main.hwnd);
  // The shown size must equal the size the content asks for; a window still at its template's size
  // would differ here.
  EXPECT_EQ(dialog.shownAt.right - dialog.shownAt.left, dialog.desired.cx);
  EXPECT_EQ(dialog.shownAt.bottom - dialog.shownAt.top, dialog.desired.cy);
  EXPECT_GT(dialog.editWidth, 0) << "the content was arranged";
}

// Works on the panels alone, without a window. The right panel holds OK and Cancel; an id of 0 or
// more adds Help as the third child, a negative one takes it out again. Help keeps column 3, given
// by FinishRow, whether it is in the panel or not.
TEST(OkCancelDialog, HelpButtonComesAndGoes)
{
  CAurOkCancelDialog dialog;
  EXPECT_EQ(dialog.GetRightPanel()->GetChildCount(), 2);
  dialog.SetHelpId(42);
  EXPECT_EQ(dialog.GetHelpId(), 42);
  EXPECT_EQ(dialog.GetRightPanel()->GetChildCount(), 3);
  EXPECT_EQ(dialog.GetHelpButton()->GetColumn(), 3);
  dialog.SetHelpId(-1);
  EXPECT_EQ(dialog.GetRightPanel()->GetChildCount(), 2);
}

} // namespace
