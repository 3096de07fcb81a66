// The dialog manager with the real controls: templates laid out in dialog units, keyboard
// navigation through real key input, the default button, mnemonics, modal dialogs and bad
// templates.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_setup.h"
#include "platform/user/dialog_manager.h"
#include "resources/dialog_test_ids.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace aur::testing;

// What the dialog procedure saw.
struct DialogLog
{
  std::vector<int> commands; // ids of BN_CLICKED
  bool nestPanel{false};     // WM_INITDIALOG adds a control parent with two buttons
  bool focusInInit{false};   // WM_INITDIALOG sets the focus itself and answers FALSE
  bool endOnCommand{false};
  HWND owner{nullptr};
  bool ownerEnabledInside{true};
  std::vector<UINT> keysToPress; // pressed once the modal loop runs
  int endCode{-2};               // EndDialog with this when WM_APP comes (-2: none)
  bool quitInside{false};
};

// Global because the dialog procedure is a plain callback and the tests create their dialogs with
// a zero parameter. SetUp replaces it, so flags set by one test do not reach the next.
DialogLog g_log;

// Posted by WM_INITDIALOG to the dialog itself, so the script runs from the message loop, after
// creation and the first focus are settled.
constexpr UINT kRunScript = WM_APP + 1;

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // A container forwards its children's commands to the dialog, as panels do.
  if (message == WM_COMMAND)
    return SendMessageW(GetParent(hwnd), message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void AddPanel(HWND dialog)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PanelProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"DialogTestPanel";
  // Runs again for each dialog with a panel. A repeated registration fails because the class
  // exists, and the result is ignored since the earlier registration still serves.
  RegisterClassExW(&wc);
  // WS_EX_CONTROLPARENT is what lets Tab and mnemonics descend into the panel. Position and size
  // are pixels here, not dialog units as in a template.
  HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, L"DialogTestPanel", L"", WS_CHILD | WS_VISIBLE, 150, 5,
                               140, 40, dialog, reinterpret_cast<HMENU>(30), nullptr, nullptr);
  // In the tab order right after the check box.
  SetWindowPos(panel, GetDlgItem(dialog, IDC_CHECK), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  for (int i = 0; i < 2; ++i) {
    // The ids are counted up from IDC_INNER1, so IDC_INNER2 has to be the next number. The buttons
    // start at x = 5 and x = 70 inside the panel.
    HWND b = CreateWindowExW(0, L"Button", i ? L"Inner &Y" : L"Inner &X", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                             5 + i * 65, 5, 60, 23, panel,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_INNER1 + i)), nullptr, nullptr);
    // The dialog manager hands its font to the controls of the template; these two are created by
    // hand and have to be given it.
    SendMessageW(b, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  }
}

// Drives a dialog from the flags in g_log and records what comes back. A test sets the flags
// before it creates the dialog, because WM_INITDIALOG already reads some of them.
INT_PTR CALLBACK RecordingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
  switch (message) {
  case WM_INITDIALOG:
    if (g_log.nestPanel)
      AddPanel(hwnd);
    PostMessageW(hwnd, kRunScript, 0, 0);
    if (g_log.focusInInit) {
      SetFocus(GetDlgItem(hwnd, IDC_APPLY));
      // FALSE tells the dialog manager to keep the focus set here; TRUE would let it move the
      // focus to the first tab stop.
      return FALSE;
    }
    return TRUE;
  case kRunScript:
    if (g_log.owner)
      g_log.ownerEnabledInside = IsWindowEnabled(g_log.owner) != FALSE;
    // The keys are pressed back to back as input and are handled later, when the dialog's own loop
    // fetches them.
    for (UINT vk : g_log.keysToPress)
      PressKey(vk);
    if (g_log.quitInside)
      PostQuitMessage(7);
    // -2 stands for "do not end", which keeps 0 and -1 usable as real codes.
    if (g_log.endCode != -2)
      EndDialog(hwnd, g_log.endCode);
    return TRUE;
  case WM_COMMAND:
    // BN_CLICKED is 0, the same high word that the dialog manager sends for Escape, so a cancel by
    // key is recorded like a click.
    if (HIWORD(wParam) == BN_CLICKED) {
      g_log.commands.push_back(LOWORD(wParam));
      if (g_log.endOnCommand)
        EndDialog(hwnd, LOWORD(wParam));
    }
    return TRUE;
  default:
    return FALSE;
  }
}

HINSTANCE Module()
{
  return GetModuleHandleW(nullptr);
}

class DialogTest : public ::testing::Test
{
protected:
  // The fixed size makes positions on the screen predictable; the centring test expects 512 and
  // 384, half of each side. It outlives TearDown, so the dialog is destroyed while this screen is
  // still in place.
  CScreenScope screen{1024, 768};
  HWND dialog{nullptr};

  void SetUp() override { g_log = DialogLog{}; }
  void TearDown() override
  {
    // A test may have destroyed its dialog already, so the handle is checked before use.
    if (dialog && IsWindow(dialog))
      DestroyWindow(dialog);
  }

  // Creates a modeless dialog, shows it and brings it to the foreground so that pressed keys reach
  // it. It returns after the messages this caused are handled, so the first focus can be read at
  // once.
  HWND Open(int id = IDD_LAYOUT)
  {
    dialog = CreateDialogParamW(Module(), MAKEINTRESOURCEW(id), nullptr, RecordingDialogProc, 0);
    EXPECT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    Pump();
    return dialog;
  }

  // A modeless dialog's loop: input through IsDialogMessageW, then everything else.
  void Pump()
  {
    MSG msg;
    // Stops after the first round that found no message. The limit of 50 keeps a window that goes
    // on posting messages from hanging the test.
    for (int round = 0; round < 50; ++round) {
      bool any = false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        // IsDialogMessageW translates and dispatches what it accepts, so a message it took must
        // not be dispatched a second time.
        if (!IsDialogMessageW(dialog, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      PumpUntilIdle();
      if (!any)
        return;
    }
  }
  // Pumps after the key, so focus, checks and commands are up to date when the caller looks at
  // them.
  void Press(UINT vk, std::initializer_list<UINT> modifiers = {})
  {
    PressKey(vk, modifiers);
    Pump();
  }
  int FocusId() const { return GetDlgCtrlID(GetFocus()); }
  // GetDlgItem searches direct children, so the buttons inside the nested panel cannot be found
  // this way.
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  // The low style bits hold the button kind. The default look is a change of this kind between
  // BS_PUSHBUTTON and BS_DEFPUSHBUTTON, so reading it shows which button looks default.
  UINT Kind(int id) const { return static_cast<UINT>(GetWindowLongW(Item(id), GWL_STYLE)) & BS_TYPEMASK; }
  RECT UnitsToPixels(RECT r) const
  {
    MapDialogRect(dialog, &r);
    return r;
  }
};

TEST_F(DialogTest, ATemplateIsLaidOutInDialogUnits)
{
  Open();
  // The dialog font gives the classic base units.
  const RECT units = UnitsToPixels(RECT{0, 0, 4, 8});
  // Four horizontal units make one base width and eight vertical units one base height, so this
  // rectangle yields the base units themselves, 6 by 13.
  EXPECT_EQ(units.right, 6);
  EXPECT_EQ(units.bottom, 13);
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));

  RECT client;
  GetClientRect(dialog, &client);
  // With these base units 200 units across are 200 * 6 / 4 = 300 pixels, and 100 units down are
  // 100 * 13 / 8 = 162.5, rounded to 163.
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 163);
  // Placed at its template position on the screen (there is no owner).
  RECT window;
  GetWindowRect(dialog, &window);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  EXPECT_EQ(window.left, 15);
  EXPECT_EQ(window.top, 33);
  EXPECT_GT(origin.y, window.top) << "a caption above the client area";

  struct Expected
  {
    int id;
    RECT pixels;
  };
  // Client pixels as left, top, right, bottom. A width of 75 pixels corresponds to 50 units, and a
  // height of 23 to 14 units (22.75 rounded).
  const Expected items[] = {
      {IDC_LABEL, {11, 15, 71, 28}}, {IDC_CHECK, {75, 11, 165, 27}},   {IDC_RADIO1, {11, 55, 101, 71}},
      {IDOK, {135, 130, 210, 153}},  {IDCANCEL, {215, 130, 290, 153}}, {IDC_APPLY, {215, 98, 290, 121}},
  };
  for (const Expected &e : items) {
    RECT r;
    GetWindowRect(Item(e.id), &r);
    // A RECT is two points in a row, so mapping two points turns the whole screen rectangle into
    // client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_TRUE(EqualRect(&r, &e.pixels))
        << "item " << e.id << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // Every control got the dialog font.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Item(IDOK), WM_GETFONT, 0, 0)), font);
  wchar_t name[16]{};
  GetClassNameW(dialog, name, 16);
  // The class name Windows uses for dialogs; other tests here search for leftover dialogs by it.
  EXPECT_STREQ(name, L"#32770");
}

TEST_F(DialogTest, CentredDialogsSitInTheMiddleOfTheWorkArea)
{
  Open(IDD_CENTRED);
  RECT window;
  GetWindowRect(dialog, &window);
  // One pixel of tolerance covers an odd width or height, whose middle falls between two pixels.
  EXPECT_NEAR((window.left + window.right) / 2, 512, 1);
  EXPECT_NEAR((window.top + window.bottom) / 2, 384, 1);
}

TEST_F(DialogTest, InitDialogFocusesTheFirstTabStopUnlessItSetTheFocusItself)
{
  Open();
  EXPECT_EQ(FocusId(), IDC_CHECK);
  // Open overwrites the handle, so the first dialog has to go before the second is made, or
  // TearDown would miss it.
  DestroyWindow(dialog);
  g_log.focusInInit = true;
  Open();
  EXPECT_EQ(FocusId(), IDC_APPLY);
}

TEST_F(DialogTest, TabWalksTheTabStopsThroughANestedControlParentAndBack)
{
  g_log.nestPanel = true;
  Open();
  ASSERT_EQ(FocusId(), IDC_CHECK);
  std::vector<int> forward, backward;
  for (int i = 0; i < 7; ++i) {
    Press(VK_TAB);
    forward.push_back(FocusId());
  }
  // Seven presses go once round and end where they began. The panel's buttons come right after the
  // check box because of its place in the Z order, and the three radios take a single stop.
  EXPECT_EQ(forward,
            (std::vector<int>{IDC_INNER1, IDC_INNER2, IDC_RADIO1, IDOK, IDCANCEL, IDC_APPLY, IDC_CHECK}));
  for (int i = 0; i < 7; ++i) {
    Press(VK_TAB, {VK_SHIFT});
    backward.push_back(FocusId());
  }
  // Going back, the radio group is entered at its last radio instead of its first; the rest is the
  // forward order reversed.
  EXPECT_EQ(backward,
            (std::vector<int>{IDC_APPLY, IDCANCEL, IDOK, IDC_RADIO3, IDC_INNER2, IDC_INNER1, IDC_CHECK}));
  // Disabled and hidden controls are passed over.
  EnableWindow(Item(IDOK), FALSE);
  ShowWindow(Item(IDCANCEL), SW_HIDE);
  // From the radios the next stops would be OK and Cancel. One is disabled and the other hidden,
  // so a single Tab lands on Apply.
  SetFocus(Item(IDC_RADIO1));
  Press(VK_TAB);
  EXPECT_EQ(FocusId(), IDC_APPLY);
}

TEST_F(DialogTest, ArrowsMoveWithinAGroupAndChooseRadios)
{
  Open();
  SetFocus(Item(IDC_RADIO1));
  std::vector<int> focus;
  // Starting on the first radio, Down gives 2, 3 and then wraps to 1; Up from 1 wraps back to 3.
  for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
    Press(vk);
    focus.push_back(FocusId());
  }
  EXPECT_EQ(focus, (std::vector<int>{IDC_RADIO2, IDC_RADIO3, IDC_RADIO1, IDC_RADIO3}));
  // The arrows check the radio they reach and clear the others, so just the last one visited
  // remains checked.
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RADIO3), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RADIO1), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RADIO2), 0u);
  // Tab comes back to the group at its checked radio.
  SetFocus(Item(IDC_CHECK));
  Press(VK_TAB);
  EXPECT_EQ(FocusId(), IDC_RADIO3);
}

TEST_F(DialogTest, TheDefaultLookFollowsTheFocusBetweenPushButtons)
{
  Open();
  ASSERT_EQ(Kind(IDOK), static_cast<UINT>(BS_DEFPUSHBUTTON));
  // The answer carries the default id in the low word and DC_HASDEFID in the high word, which
  // tells a real id from no default at all.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  SetFocus(Item(IDC_RADIO1));
  Press(VK_TAB); // OK
  Press(VK_TAB); // Cancel
  EXPECT_EQ(Kind(IDCANCEL), static_cast<UINT>(BS_DEFPUSHBUTTON));
  // OK loses the look although it is still the default id; the look and the id are kept apart, as
  // the steps below show.
  EXPECT_EQ(Kind(IDOK), static_cast<UINT>(BS_PUSHBUTTON));
  // A click moves it too.
  Click(Item(IDC_APPLY));
  Pump();
  EXPECT_EQ(Kind(IDC_APPLY), static_cast<UINT>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(Kind(IDCANCEL), static_cast<UINT>(BS_PUSHBUTTON));
  // Away from the push buttons the default id shows it again.
  Press(VK_TAB);
  EXPECT_EQ(FocusId(), IDC_CHECK);
  EXPECT_EQ(Kind(IDOK), static_cast<UINT>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(Kind(IDC_APPLY), static_cast<UINT>(BS_PUSHBUTTON));
  // The focus is on the check box, not on a push button, so a new default id shows at once.
  SendMessageW(dialog, DM_SETDEFID, IDC_APPLY, 0);
  EXPECT_EQ(Kind(IDC_APPLY), static_cast<UINT>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(Kind(IDOK), static_cast<UINT>(BS_PUSHBUTTON));
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_APPLY, DC_HASDEFID));
}

TEST_F(DialogTest, EnterPressesTheFocusedOrDefaultButtonAndEscCancels)
{
  Open();
  Press(VK_RETURN); // focus on the check box: the default button
  SetFocus(Item(IDC_APPLY));
  Press(VK_RETURN);
  // Escape sends IDCANCEL, but endOnCommand is off, so the dialog stays open for the next steps.
  Press(VK_ESCAPE);
  SetFocus(Item(IDC_CHECK));
  SendMessageW(dialog, DM_SETDEFID, IDC_APPLY, 0);
  Press(VK_RETURN);
  EnableWindow(Item(IDC_APPLY), FALSE);
  Press(VK_RETURN); // a disabled default button is not pressed
  // Five keys give four commands: OK as the default, Apply by focus, Cancel by Escape, Apply as
  // the new default, and nothing for the disabled Apply.
  EXPECT_EQ(g_log.commands, (std::vector<int>{IDOK, IDC_APPLY, IDCANCEL, IDC_APPLY}));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CHECK), 0u) << "Enter does not toggle a check box";
}

TEST_F(DialogTest, MnemonicsReachTheirControlsWithAndWithoutAlt)
{
  g_log.nestPanel = true;
  Open();
  // The focus starts on a push button, which does not take characters for itself, so a plain key
  // can act as a mnemonic.
  SetFocus(Item(IDC_APPLY));
  Press('2'); // a radio: focused and chosen
  EXPECT_EQ(FocusId(), IDC_RADIO2);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RADIO2), static_cast<UINT>(BST_CHECKED));
  Press('C', {VK_MENU}); // a check box: toggled
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  Press('P', {VK_MENU}); // a push button: clicked
  Press('Y');            // inside the nested control parent
  Press('N', {VK_MENU}); // a label: the control after it gets the focus
  EXPECT_EQ(FocusId(), IDC_CHECK);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CHECK), static_cast<UINT>(BST_CHECKED))
      << "not clicked by the label";
  Press('Q', {VK_MENU}); // nobody's
  // The keys 2, C, P and Y give these four in turn. The click on Y reaches the dialog because
  // PanelProc passes it up; N moves the focus without a command, and Q matches nothing.
  EXPECT_EQ(g_log.commands, (std::vector<int>{IDC_RADIO2, IDC_CHECK, IDC_APPLY, IDC_INNER2}));
}

TEST_F(DialogTest, NextDialogControlMovesTheFocusAsTabDoes)
{
  Open();
  // With FALSE in lParam, wParam is a direction: 0 goes to the next tab stop, nonzero to the
  // previous one. With TRUE, as below, wParam is the window to focus.
  SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(FocusId(), IDC_RADIO1);
  SendMessageW(dialog, WM_NEXTDLGCTL, 1, FALSE);
  EXPECT_EQ(FocusId(), IDC_CHECK);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
  EXPECT_EQ(FocusId(), IDCANCEL);
  EXPECT_EQ(Kind(IDCANCEL), static_cast<UINT>(BS_DEFPUSHBUTTON));
  // The last argument asks for the previous item. The group wraps both ways: after the third radio
  // comes the first, and before the first the third.
  EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(IDC_RADIO3), FALSE), Item(IDC_RADIO1));
  EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(IDC_RADIO1), TRUE), Item(IDC_RADIO3));
}

TEST_F(DialogTest, ItemHelpersReadAndWriteTextsNumbersAndChecks)
{
  Open();
  struct Case
  {
    const wchar_t *text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  };
  // The limits are those of 32 bits: 4294967295 is the largest unsigned value and -2147483648 the
  // smallest signed one, and one step beyond is refused. Blanks around a number are accepted; a
  // sign in an unsigned read, trailing letters or no digits are not.
  const Case cases[] = {
      {L"42", TRUE, 42, TRUE},
      {L"  -17 ", TRUE, static_cast<UINT>(-17), TRUE},
      {L"-17", FALSE, 0, FALSE},
      {L"4294967295", FALSE, 4294967295u, TRUE},
      {L"4294967296", FALSE, 0, FALSE},
      {L"2147483648", TRUE, 0, FALSE},
      {L"-2147483648", TRUE, 0x80000000u, TRUE},
      {L"12abc", TRUE, 0, FALSE},
      {L"", TRUE, 0, FALSE},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(SetDlgItemTextW(dialog, IDC_LABEL, c.text));
    // Neither TRUE nor FALSE, so a call that forgot to write the flag would fail the comparison.
    // The flag matters because a refused text also returns 0.
    BOOL translated = -1;
    EXPECT_EQ(GetDlgItemInt(dialog, IDC_LABEL, &translated, c.isSigned), c.value) << c.text;
    EXPECT_EQ(translated, c.translated) << c.text;
  }
  SetDlgItemInt(dialog, IDC_LABEL, static_cast<UINT>(-5), TRUE);
  wchar_t text[8];
  // The count leaves out the terminating null, so "-5" gives 2.
  EXPECT_EQ(GetDlgItemTextW(dialog, IDC_LABEL, text, 8), 2u);
  EXPECT_STREQ(text, L"-5");
  // There is no control 999. The call returns 0 and still empties the buffer, which held "-5"
  // until now.
  EXPECT_EQ(GetDlgItemTextW(dialog, 999, text, 8), 0u);
  EXPECT_STREQ(text, L"");

  EXPECT_TRUE(CheckRadioButton(dialog, IDC_RADIO1, IDC_RADIO3, IDC_RADIO2));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RADIO2), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED));
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CHECK, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));
  EXPECT_EQ(SendDlgItemMessageW(dialog, 999, BM_GETCHECK, 0, 0), 0);
}

class ModalDialogTest : public DialogTest
{
protected:
  HWND owner{nullptr};
  void SetUp() override
  {
    // Has to come first, because it replaces g_log and would wipe the owner stored below.
    DialogTest::SetUp();
    owner = CreateWindowExW(0, L"Static", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
    g_log.owner = owner;
  }
  void TearDown() override
  {
    DestroyWindow(owner);
    DialogTest::TearDown();
  }
  // Does not return until the dialog has ended, so a test prepares g_log beforehand and the dialog
  // procedure acts on it from inside the modal loop. The fixture's dialog handle stays null.
  INT_PTR Run(int id = IDD_LAYOUT)
  {
    return DialogBoxParamW(Module(), MAKEINTRESOURCEW(id), owner, RecordingDialogProc, 0);
  }
};

TEST_F(ModalDialogTest, TheOwnerIsDisabledAndTheEndDialogCodeReturned)
{
  // The script ends the dialog with this code after noting whether the owner was enabled, so both
  // can be checked once Run is back.
  g_log.endCode = 42;
  EXPECT_EQ(Run(), 42);
  EXPECT_FALSE(g_log.ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(FindWindowW(L"#32770", L"Layout"), nullptr) << "the dialog is gone";
}

TEST_F(ModalDialogTest, RealKeysEndTheDialog)
{
  g_log.endOnCommand = true;
  g_log.keysToPress = {VK_ESCAPE};
  // Escape becomes the command IDCANCEL, and the dialog procedure passes that id to EndDialog,
  // which makes it the result.
  EXPECT_EQ(Run(), IDCANCEL);
  g_log.commands.clear();
  g_log.keysToPress = {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN}; // check, radio, OK, Cancel, Apply
  EXPECT_EQ(Run(), IDC_APPLY);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(ModalDialogTest, AQuitDuringTheDialogEndsItAndIsPostedAgain)
{
  g_log.quitInside = true;
  // The loop ends without EndDialog, so the result is 0 and not a code from the script.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG msg;
  // The quit must be posted again so that an outer loop ends too, with its exit code 7 intact.
  // Removing it here also keeps it from later tests on this thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(ModalDialogTest, AMissingTemplateFailsWithMinusOne)
{
  // Cleared so that the error read below can come only from this call.
  SetLastError(0);
  EXPECT_EQ(Run(4242), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, BadTemplatesFailCleanly)
{
  // Unknown control classes fail the dialog unless it tolerates them.
  SetLastError(0);
  EXPECT_EQ(
      CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_UNKNOWN_CLASS), nullptr, RecordingDialogProc, 0),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // The failed dialog must not leave its half-built window behind.
  EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr);
  dialog = CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_UNKNOWN_CLASS_TOLERATED), nullptr,
                              RecordingDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
  // The control with the unknown class is simply left out, while OK from the same template exists.
  EXPECT_EQ(GetDlgItem(dialog, 300), nullptr);
  DestroyWindow(dialog);
  dialog = nullptr;

  // A huge template stays within what the screen can show, with a font of at most 128 points.
  dialog = CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_HUGE), nullptr, RecordingDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT huge;
  GetWindowRect(dialog, &huge);
  EXPECT_LE(huge.right - huge.left, GetSystemMetrics(SM_CXMAXTRACK));
  EXPECT_LE(huge.bottom - huge.top, GetSystemMetrics(SM_CYMAXTRACK));
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
  // 128 points at 96 dots per inch are 128 * 96 / 72 = 170.67, which MulDiv rounds to 171. The
  // height is negative because it measures the characters, not the line.
  EXPECT_EQ(lf.lfHeight, -MulDiv(128, 96, 72));
  DestroyWindow(dialog);
  dialog = nullptr;

  // Every cut of a good template is refused.
  HRSRC found = FindResourceW(Module(), MAKEINTRESOURCEW(IDD_LAYOUT), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(Module(), found)));
  const DWORD size = SizeofResource(Module(), found);
  // Guards the loop below against an empty resource, and keeps size - 3 from wrapping round, as
  // both are unsigned.
  ASSERT_GT(size, 40u);
  for (DWORD cut = 0; cut < size; ++cut) {
    std::vector<BYTE> part(bytes, bytes + cut);
    // Takes the length along with the bytes, which the Windows call for templates in memory does
    // not, so a template that stops too early can be noticed.
    HWND made = aur::platform::user::CreateDialogFromBytes(Module(), part.data(), part.size(), nullptr,
                                                           RecordingDialogProc, 0);
    // A cut inside the padding after the last item still holds the whole template.
    if (made) {
      // Items are aligned to four bytes, so up to three bytes at the end can be padding. For a
      // size of 200, cuts at 197, 198 and 199 may succeed.
      EXPECT_GE(cut, size - 3) << "cut at " << cut;
      DestroyWindow(made);
    }
  }
  EXPECT_EQ(CreateDialogIndirectParamW(Module(), nullptr, nullptr, RecordingDialogProc, 0), nullptr);
  // The modal call reports failure as -1, the modeless one above as a null window.
  EXPECT_EQ(DialogBoxIndirectParamW(Module(), nullptr, nullptr, RecordingDialogProc, 0), -1);
  RECT r{1, 2, 3, 4};
  EXPECT_FALSE(MapDialogRect(nullptr, &r));
  EXPECT_FALSE(EndDialog(nullptr, 1));
}

} // namespace
