// The edit control through real key and mouse input: what a key sequence leaves in the text
// and the selection, the notifications and their order, multi-line wrapping and scrolling,
// the password mask in pixels, and the Windows answers to bad arguments.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <atlctrls.h>
#include <atomic>
#include <commctrl.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace aur::testing;

// The scroll codes of WM_VSCROLL (SB_LINEDOWN, SB_BOTTOM).
constexpr WPARAM kLineDown = 1;
constexpr WPARAM kBottom = 7;

// EM_GETLINE reads the room of its buffer, in characters, from the buffer's first WORD.
void SetLineRoom(wchar_t *buffer, WORD room)
{
  // The reply to EM_GETLINE overwrites these same bytes, so the room has to be written again
  // before the next request with the same buffer.
  std::memcpy(buffer, &room, sizeof(room));
}

// What the parent learned from one WM_COMMAND: the sender, the code and a snapshot of the text.
// The text shows whether the change had already happened when the code was sent.
struct Notification
{
  HWND from;
  WORD code;
  std::wstring text; // the control's text when it was sent
};
// A window procedure has no access to the fixture, so the record is global. SetUp and Make empty
// it to keep one test or control from seeing another's notifications.
std::vector<Notification> g_notifications;

// A WM_COMMAND with a window in lParam comes from a control; menus and accelerators leave it null
// and go to the default handling. The text is read here, while the sender still waits, so it is
// the one in force at that moment.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND && lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    wchar_t text[256] = {};
    GetWindowTextW(from, text, 256);
    g_notifications.push_back({from, HIWORD(wParam), text});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Sets up a parent window in front and has Make add edits to it. Tests then send input, pump it
// through, and look at the text, the selection and g_notifications.
class EditTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_notifications.clear();
    parent = aur::test::MakeParentWindow(L"EditTestParent", ParentProc, L"", WS_POPUP, {0, 0, 400, 300});
    ASSERT_NE(parent, nullptr);
    // Key input goes to the foreground window's thread, so the parent must be in front before a
    // test types.
    SetForegroundWindow(parent);
  }
  void TearDown() override
  {
    DestroyWindow(parent);
    // Nothing typed stays held for the next case.
    for (UINT vk : {VK_SHIFT, VK_CONTROL})
      if (GetKeyState(static_cast<int>(vk)) < 0)
        KeyUp(vk);
    PumpUntilIdle();
  }

  // Creates an edit with the focus and an empty record. The default place suits a single line;
  // multi-line tests pass a taller one.
  HWND Make(DWORD style, const wchar_t *text = L"", RECT place = {10, 10, 210, 33})
  {
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                place.left, place.top, place.right - place.left, place.bottom - place.top,
                                parent, reinterpret_cast<HMENU>(100), nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    SetFocus(edit);
    PumpUntilIdle();
    // Comes after the focus change and the pump, so the codes caused by creation and by moving the
    // focus are dropped and a test sees just what it causes itself.
    g_notifications.clear();
    return edit;
  }

  static std::wstring Text(HWND edit)
  {
    wchar_t text[1024] = {};
    GetWindowTextW(edit, text, 1024);
    return text;
  }
  // Gives the selection as start and end in ascending order, so it does not tell at which end the
  // caret stands. The start values of -1 would show up in a failure if nothing were written.
  static std::pair<int, int> Sel(HWND edit)
  {
    int start = -1, end = -1;
    WTL::CEdit(edit).GetSel(start, end);
    return {start, end};
  }

  HWND parent = nullptr;
};

// One step of a key sequence: text to type, or a key with modifiers.
struct Step
{
  // A step with text here is typed and its key is ignored; an empty text makes it a key press.
  std::wstring type;
  UINT vk{0};
  std::vector<UINT> modifiers{};
};

// One row of the key table: the control to make, the steps to play, and the text and selection
// expected afterwards. A null text marks a case whose exact result depends on the font width and
// is checked by bounds instead.
struct KeyCase
{
  const char *name;
  DWORD style;
  const wchar_t *initial;
  std::vector<Step> steps;
  const wchar_t *text;
  int selStart;
  int selEnd;
};

Step T(const wchar_t *text)
{
  return {text, 0, {}};
}
Step K(UINT vk)
{
  return {L"", vk, {}};
}
Step Shift(UINT vk)
{
  return {L"", vk, {VK_SHIFT}};
}
Step Ctrl(UINT vk)
{
  return {L"", vk, {VK_CONTROL}};
}
// The modifiers are pressed in this order, Ctrl and then Shift, and let go in reverse.
Step CtrlShift(UINT vk)
{
  return {L"", vk, {VK_CONTROL, VK_SHIFT}};
}

TEST_F(EditTest, KeySequencesGiveTheTextAndSelection)
{
  // The selection shows where the caret ended up. In "cut and paste", Shift+Left selects the c of
  // abc, Ctrl+X leaves ab, and pasting at the start gives cab with the caret at 1. Undo has one
  // level and swaps: in "undo twice redoes", abc replaced by x comes back and then turns into x
  // again. "undo backspaces" deletes c and b one by one, yet a single undo restores both and
  // selects 1 to 3.
  const KeyCase cases[] = {
      {"typing", ES_AUTOHSCROLL, L"", {T(L"Hello, World")}, L"Hello, World", 12, 12},
      {"backspace", ES_AUTOHSCROLL, L"", {T(L"abcd"), K(VK_BACK), K(VK_BACK)}, L"ab", 2, 2},
      {"delete", ES_AUTOHSCROLL, L"", {T(L"abcd"), K(VK_HOME), K(VK_DELETE)}, L"bcd", 0, 0},
      {"left and insert", ES_AUTOHSCROLL, L"", {T(L"ac"), K(VK_LEFT), T(L"b")}, L"abc", 2, 2},
      {"shift selects", ES_AUTOHSCROLL, L"", {T(L"abcdef"), Shift(VK_LEFT), Shift(VK_LEFT)}, L"abcdef", 4, 6},
      {"shift+home", ES_AUTOHSCROLL, L"", {T(L"abc def"), K(VK_LEFT), Shift(VK_HOME)}, L"abc def", 0, 6},
      {"typing replaces the selection",
       ES_AUTOHSCROLL,
       L"",
       {T(L"abc def"), Shift(VK_HOME), T(L"x")},
       L"x",
       1,
       1},
      {"ctrl+left by word",
       ES_AUTOHSCROLL,
       L"",
       {T(L"one two three"), Ctrl(VK_LEFT), Ctrl(VK_LEFT)},
       L"one two three",
       4,
       4},
      {"ctrl+right by word",
       ES_AUTOHSCROLL,
       L"",
       {T(L"one two three"), K(VK_HOME), Ctrl(VK_RIGHT)},
       L"one two three",
       4,
       4},
      {"ctrl+shift+right",
       ES_AUTOHSCROLL,
       L"",
       {T(L"one two"), K(VK_HOME), CtrlShift(VK_RIGHT)},
       L"one two",
       0,
       4},
      {"ctrl+delete to the next word",
       ES_AUTOHSCROLL,
       L"",
       {T(L"one two"), K(VK_HOME), Ctrl(VK_DELETE)},
       L"two",
       0,
       0},
      {"left collapses the selection",
       ES_AUTOHSCROLL,
       L"",
       {T(L"abcd"), Shift(VK_LEFT), Shift(VK_LEFT), K(VK_LEFT)},
       L"abcd",
       2,
       2},
      {"ctrl+a", ES_AUTOHSCROLL, L"", {T(L"abc"), K(VK_HOME), Ctrl('A')}, L"abc", 0, 3},
      {"undo typing", ES_AUTOHSCROLL, L"", {T(L"abc"), Ctrl('Z')}, L"", 0, 0},
      {"undo of a replacement selects what came back",
       ES_AUTOHSCROLL,
       L"",
       {T(L"abc"), Ctrl('A'), T(L"x"), Ctrl('Z')},
       L"abc",
       0,
       3},
      {"undo twice redoes",
       ES_AUTOHSCROLL,
       L"",
       {T(L"abc"), Ctrl('A'), T(L"x"), Ctrl('Z'), Ctrl('Z')},
       L"x",
       0,
       1},
      {"undo backspaces",
       ES_AUTOHSCROLL,
       L"abc",
       {K(VK_END), K(VK_BACK), K(VK_BACK), Ctrl('Z')},
       L"abc",
       1,
       3},
      {"cut and paste",
       ES_AUTOHSCROLL,
       L"",
       {T(L"abc"), Shift(VK_LEFT), Ctrl('X'), K(VK_HOME), Ctrl('V')},
       L"cab",
       1,
       1},
      {"copy and paste twice",
       ES_AUTOHSCROLL,
       L"",
       {T(L"ab"), Ctrl('A'), Ctrl('C'), K(VK_END), Ctrl('V'), Ctrl('V')},
       L"ababab",
       6,
       6},
      {"shift+delete cuts, shift+insert pastes",
       ES_AUTOHSCROLL,
       L"",
       {T(L"xy"), Shift(VK_LEFT), Shift(VK_DELETE), K(VK_HOME), Shift(VK_INSERT)},
       L"yx",
       1,
       1},
      {"overwrite", ES_AUTOHSCROLL, L"", {T(L"abcd"), K(VK_HOME), K(VK_INSERT), T(L"XY")}, L"XYcd", 2, 2},
      {"number only refuses letters", ES_AUTOHSCROLL | ES_NUMBER, L"", {T(L"1a2-3")}, L"123", 3, 3},
      {"upper case", ES_AUTOHSCROLL | ES_UPPERCASE, L"", {T(L"MiXed")}, L"MIXED", 5, 5},
      {"lower case", ES_AUTOHSCROLL | ES_LOWERCASE, L"", {T(L"MiXed")}, L"mixed", 5, 5},
      {"read-only keeps its text",
       ES_AUTOHSCROLL | ES_READONLY,
       L"fixed",
       {T(L"abc"), K(VK_BACK), Ctrl('X'), K(VK_DELETE)},
       L"fixed",
       0,
       0},
      {"read-only still selects", ES_AUTOHSCROLL | ES_READONLY, L"fixed", {Shift(VK_END)}, L"fixed", 0, 5},
      {"single line ignores enter", ES_AUTOHSCROLL, L"", {T(L"a"), K(VK_RETURN), T(L"b")}, L"ab", 2, 2},
      {"multi-line enter",
       ES_MULTILINE | ES_WANTRETURN,
       L"",
       {T(L"a"), K(VK_RETURN), T(L"b")},
       L"a\r\nb",
       4,
       4},
      {"backspace takes a line break whole",
       ES_MULTILINE,
       L"",
       {T(L"a"), K(VK_RETURN), K(VK_BACK)},
       L"a",
       1,
       1},
      {"up and down keep the column",
       ES_MULTILINE,
       L"abc\r\nxyz",
       {Ctrl(VK_END), K(VK_LEFT), K(VK_UP)},
       L"abc\r\nxyz",
       2,
       2},
      {"no scrolling refuses what does not fit",
       0,
       L"",
       {T(L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")},
       nullptr,
       -1,
       -1},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Multi-line cases get a control 100 pixels high, so that several lines fit without scrolling;
    // the others get one of 23 pixels.
    HWND edit =
        Make(c.style, c.initial, (c.style & ES_MULTILINE) ? RECT{10, 10, 210, 110} : RECT{10, 10, 210, 33});
    for (const Step &step : c.steps) {
      if (!step.type.empty())
        ASSERT_TRUE(TypeText(step.type));
      else {
        // The modifiers are held down around the key as real key presses, because the control
        // looks at the key state when it handles the message.
        for (UINT modifier : step.modifiers)
          KeyDown(modifier);
        PressKey(step.vk);
        // Released in reverse order, as fingers would, so that no modifier is still down in the
        // next step.
        for (auto it = step.modifiers.rbegin(); it != step.modifiers.rend(); ++it)
          KeyUp(*it);
      }
      // A step builds on the text, caret and clipboard left by the one before, so its input must
      // be fully handled first.
      ASSERT_TRUE(PumpUntilIdle());
    }
    if (c.text) {
      EXPECT_EQ(Text(edit), c.text);
      EXPECT_EQ(Sel(edit), std::make_pair(c.selStart, c.selEnd));
    } else {
      // The text stopped where the control was full, and the parent was told.
      const std::wstring text = Text(edit);
      // The width of a W depends on the font, so the test asks just that some letters were taken
      // and that the run was cut short.
      EXPECT_GT(text.size(), 5u);
      EXPECT_LT(text.size(), 62u);
      // The refusal has to be announced: at least one EN_MAXTEXT must be among the codes recorded
      // since Make.
      bool maxText = false;
      for (const Notification &n : g_notifications)
        maxText |= n.code == EN_MAXTEXT;
      EXPECT_TRUE(maxText);
    }
    // The next case puts its edit in the same place, so this one has to go first.
    DestroyWindow(edit);
  }
}

// The case styles convert whatever comes in, beyond ASCII too.
TEST_F(EditTest, CaseStylesConvertEveryText)
{
  // The text given at creation passes through the conversion as well, including the u with two
  // dots.
  HWND upper = Make(ES_AUTOHSCROLL | ES_UPPERCASE, L"k\x00fchler");
  EXPECT_EQ(Text(upper), L"K\x00dcHLER");
  // No selection was set, so the caret is at 0 and the new text goes in front. A Cyrillic letter
  // and an accented one show that the conversion is not limited to Latin-1 or ASCII.
  SendMessageW(upper, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L" \x0436\x00e9"));
  EXPECT_EQ(Text(upper), L" \x0416\x00c9K\x00dcHLER");
  HWND lower = Make(ES_AUTOHSCROLL | ES_LOWERCASE, L"", {10, 40, 210, 63});
  SetWindowTextW(lower, L"\x00c9T\x00c9 ABC");
  EXPECT_EQ(Text(lower), L"\x00e9t\x00e9 abc");
}

TEST_F(EditTest, TheLimitCutsWhatIsTypedAndPasted)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  WTL::CEdit control(edit);
  control.SetLimitText(5);
  EXPECT_EQ(control.GetLimitText(), 5u);
  ASSERT_TRUE(TypeText(L"abcdefg"));
  PumpUntilIdle();
  EXPECT_EQ(Text(edit), L"abcde");
  int maxTexts = 0;
  for (const Notification &n : g_notifications)
    maxTexts += n.code == EN_MAXTEXT;
  // Seven letters were typed against a limit of five: f and g are refused, with one EN_MAXTEXT
  // each.
  EXPECT_EQ(maxTexts, 2);
  // EM_REPLACESEL is held to the limit too; WM_SETTEXT is not.
  control.SetSel(1, 1);
  // The text is already five long and nothing is selected, so there is no room and the insertion
  // leaves it unchanged.
  control.ReplaceSel(L"XYZ");
  EXPECT_EQ(Text(edit), L"abcde");
  control.SetSel(1, 3);
  // Replacing "bc" frees two places: three letters remain, two of XYZ fit, and the result is
  // aXYde.
  control.ReplaceSel(L"XYZ");
  EXPECT_EQ(Text(edit), L"aXYde");
  SetWindowTextW(edit, L"longer than five");
  EXPECT_EQ(Text(edit), L"longer than five");
  // A limit smaller than the text keeps the text and refuses more.
  control.SetSel(-1, -1);
  // End puts the caret behind the sixteen letters, where the exclamation mark is refused although
  // the text got there past the limit.
  PressKey(VK_END);
  TypeText(L"!");
  PumpUntilIdle();
  EXPECT_EQ(Text(edit), L"longer than five");
  // Zero and negative limits are the largest one.
  control.SetLimitText(0);
  EXPECT_EQ(control.GetLimitText(), 0x7FFFFFFEu);
  // A negative number is not taken as a huge unsigned limit; it is answered like zero, with the
  // largest limit.
  SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(-5), 0);
  EXPECT_EQ(control.GetLimitText(), 0x7FFFFFFEu);
}

TEST_F(EditTest, UpdateComesBeforeChangeForTypingAndSetText)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  TypeText(L"ab");
  PumpUntilIdle();
  SetWindowTextW(edit, L"set");
  // Setting the whole text put the caret back to 0, so the exclamation mark lands in front and
  // gives "!set".
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"!"));
  std::vector<std::pair<WORD, std::wstring>> seen;
  // Other codes may arrive in between and are left out; the test is about the order of these two.
  for (const Notification &n : g_notifications)
    if (n.code == EN_UPDATE || n.code == EN_CHANGE)
      seen.emplace_back(n.code, n.text);
  // Both codes carry the new text, so the change is already in place when EN_UPDATE is sent.
  // Typing two letters gives two pairs, while WM_SETTEXT gives one pair for the whole text.
  const std::vector<std::pair<WORD, std::wstring>> expected = {
      {EN_UPDATE, L"a"},   {EN_CHANGE, L"a"},   {EN_UPDATE, L"ab"},   {EN_CHANGE, L"ab"},
      {EN_UPDATE, L"set"}, {EN_CHANGE, L"set"}, {EN_UPDATE, L"!set"}, {EN_CHANGE, L"!set"},
  };
  EXPECT_EQ(seen, expected);
  // A multi-line control says the same about WM_SETTEXT.
  HWND multi = Make(ES_MULTILINE, L"", {10, 40, 210, 100});
  SetWindowTextW(multi, L"x\r\ny");
  // Make emptied the record, so exactly two entries mean that the text was announced once, not
  // once per line.
  ASSERT_EQ(g_notifications.size(), 2u);
  EXPECT_EQ(g_notifications[0].code, EN_UPDATE);
  EXPECT_EQ(g_notifications[1].code, EN_CHANGE);
}

// A worker thread sets the text of an edit of the UI thread: the change runs on the UI thread
// and the parent hears of it there.
TEST_F(EditTest, TextSetFromAWorkerThreadNotifiesOnTheOwnThread)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // From another thread this call sends WM_SETTEXT to the thread that owns the edit and waits
    // for the answer, so the flag below is set after the change is complete.
    SetWindowTextW(edit, L"from the worker");
    done = true;
  });
  // The UI thread has to pump while it waits. Joining first would deadlock: the worker waits for
  // its message to be handled and this thread for the worker to end.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(Text(edit), L"from the worker");
  ASSERT_EQ(g_notifications.size(), 2u);
  EXPECT_EQ(g_notifications[0].code, EN_UPDATE);
  EXPECT_EQ(g_notifications[1].code, EN_CHANGE);
  EXPECT_EQ(g_notifications[1].text, L"from the worker");
}

TEST_F(EditTest, FocusNotificationsAndDialogCodes)
{
  HWND first = Make(ES_AUTOHSCROLL);
  // Make moved the focus to this second edit and cleared the record, so the next SetFocus is the
  // sole source of the codes checked below.
  HWND second = Make(ES_MULTILINE, L"", {10, 40, 210, 100});
  SetFocus(first);
  // SetFocus sends its messages directly, so the codes are there without pumping: first the loss
  // from the old edit, then the gain of the new one.
  ASSERT_GE(g_notifications.size(), 2u);
  EXPECT_EQ(g_notifications[0].from, second);
  EXPECT_EQ(g_notifications[0].code, EN_KILLFOCUS);
  EXPECT_EQ(g_notifications[1].from, first);
  EXPECT_EQ(g_notifications[1].code, EN_SETFOCUS);

  EXPECT_EQ(SendMessageW(first, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  // A multi-line edit asks for all keys as well when the query names no particular message.
  EXPECT_EQ(SendMessageW(second, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  // With a message in lParam the edit can answer for that one key. It gives Enter up, so that a
  // dialog can use it for the default button, unless ES_WANTRETURN is set.
  MSG enter{second, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(SendMessageW(second, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
               DLGC_WANTALLKEYS);
  // The style is changed on the living control, so the answer must follow the current style and
  // not one remembered from creation.
  SetWindowLongW(second, GWL_STYLE, GetWindowLongW(second, GWL_STYLE) | ES_WANTRETURN);
  EXPECT_TRUE(SendMessageW(second, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
              DLGC_WANTALLKEYS);
}

TEST_F(EditTest, MouseSelectsByDragAndByWord)
{
  HWND edit = Make(ES_AUTOHSCROLL, L"alpha beta gamma");
  // EM_POSFROMCHAR packs x into the low word. Position 6 is the b of beta and 10 the blank after
  // it; one pixel is added to be inside the b.
  const POINT start = {static_cast<LONG>(SendMessageW(edit, EM_POSFROMCHAR, 6, 0) & 0xFFFF) + 1, 8};
  const POINT end = {static_cast<LONG>(SendMessageW(edit, EM_POSFROMCHAR, 10, 0) & 0xFFFF), 8};
  // Press, move and release are sent apart because a click would not drag. The selection runs from
  // the press to the release, 6 to 10.
  PressMouse(MouseButton::Left, ScreenPointOf(edit, start));
  MoveMouseTo(edit, end);
  ReleaseMouse(MouseButton::Left, ScreenPointOf(edit, end));
  PumpUntilIdle();
  EXPECT_EQ(Sel(edit), std::make_pair(6, 10));
  // A double click takes the word and the blank after it.
  DoubleClick(edit, {static_cast<LONG>(SendMessageW(edit, EM_POSFROMCHAR, 2, 0) & 0xFFFF), 8});
  PumpUntilIdle();
  EXPECT_EQ(Sel(edit), std::make_pair(0, 6));
  // Shift+click extends from the anchor.
  KeyDown(VK_SHIFT);
  // Shift is pumped through before the click, so that it counts as held when the mouse message is
  // handled.
  PumpUntilIdle();
  // The text is 16 characters long, so this point is just behind its end. The double click left
  // the anchor at 0, hence the selection of 0 to 16.
  Click(edit, {static_cast<LONG>(SendMessageW(edit, EM_POSFROMCHAR, 16, 0) & 0xFFFF) + 2, 8});
  KeyUp(VK_SHIFT);
  PumpUntilIdle();
  EXPECT_EQ(Sel(edit), std::make_pair(0, 16));
}

TEST_F(EditTest, MultiLineWrapsAndScrolls)
{
  // The control is 120 pixels wide, narrow enough to wrap the sentence, and 60 high, too low for
  // the nine lines typed later.
  HWND edit = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, L"", {10, 10, 130, 70});
  WTL::CEdit control(edit);
  SetWindowTextW(edit, L"The quick brown fox jumps over the lazy dog again and again");
  const int lines = control.GetLineCount();
  EXPECT_GE(lines, 3);
  // Lines break after the blanks before a word; each line starts with a letter.
  const std::wstring text = Text(edit);
  for (int line = 1; line < lines; ++line) {
    const int index = static_cast<int>(SendMessageW(edit, EM_LINEINDEX, line, 0));
    ASSERT_GT(index, 0);
    EXPECT_NE(text[static_cast<size_t>(index)], L' ');
    // The blank at which the line broke stays at the end of the line before, so no character is
    // lost between lines.
    EXPECT_EQ(text[static_cast<size_t>(index) - 1], L' ');
    wchar_t buffer[64] = {};
    SetLineRoom(buffer, 63);
    // EM_GETLINE does not add a terminator, so the string is built from the returned count and not
    // from the buffer alone.
    const LRESULT copied = SendMessageW(edit, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(copied, SendMessageW(edit, EM_LINELENGTH, index, 0));
    EXPECT_EQ(std::wstring(buffer, static_cast<size_t>(copied)),
              text.substr(static_cast<size_t>(index), static_cast<size_t>(copied)));
  }
  // The line of a position, and the other way round.
  EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 0, 0), 0);
  // The position just behind the last character still belongs to the last line.
  EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, text.size(), 0), lines - 1);
  // Lines count from 0, so the number of lines is itself one past the last and has no index.
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, lines, 0), -1);

  // Typing at the end scrolls the last line into view.
  SetWindowTextW(edit, L"");
  for (int i = 0; i < 8; ++i) {
    TypeText(L"line");
    PressKey(VK_RETURN);
  }
  PumpUntilIdle();
  // Eight line breaks make nine lines, the last of them empty with the caret in it.
  EXPECT_EQ(control.GetLineCount(), 9);
  const LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 0);
  // Ctrl+Home goes back to the top; the scroll messages move the view.
  PressKey(VK_HOME, {VK_CONTROL});
  PumpUntilIdle();
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(edit, WM_VSCROLL, kLineDown, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  SendMessageW(edit, WM_VSCROLL, kBottom, 0);
  // The bottom of the scroll range is the same view that typing had reached, so scrolling does not
  // run on past the text.
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
  // A hundred lines up is far more than there are; the view stops at the first line.
  SendMessageW(edit, EM_LINESCROLL, 0, -100);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The wheel scrolls three lines a notch.
  TurnWheel(edit, {20, 20}, -1);
  PumpUntilIdle();
  // One notch towards the user moves three lines, unless the scroll range ends sooner; the smaller
  // number allows for a font that leaves fewer lines hidden.
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), std::min<LRESULT>(3, first));
}

TEST_F(EditTest, TheWrapperReachesTheMessages)
{
  WTL::CEdit edit(Make(ES_MULTILINE | ES_AUTOVSCROLL, L"first", {10, 10, 210, 110}));
  // The last argument makes the addition undoable, which the Undo further down relies on.
  edit.AppendText(L"\r\nsecond", FALSE, TRUE);
  EXPECT_EQ(Text(edit), L"first\r\nsecond");
  EXPECT_EQ(edit.GetLineCount(), 2);
  // "first" takes five characters and the line break two, so the second line starts at 7. The six
  // letters of "second" follow, and position 8 is its e.
  EXPECT_EQ(edit.LineIndex(1), 7);
  EXPECT_EQ(edit.LineLength(7), 6);
  EXPECT_EQ(edit.LineFromChar(8), 1);
  wchar_t line[16] = {};
  EXPECT_EQ(edit.GetLine(1, line, 16), 6);
  EXPECT_EQ(std::wstring(line), L"second");
  const POINT at = edit.PosFromChar(9);
  int lineOf = -1;
  // The way back from a point to a character: one pixel inside the c at position 9 must give 9
  // again, and the line it is on.
  EXPECT_EQ(edit.CharFromPos({at.x + 1, at.y + 1}, &lineOf), 9);
  EXPECT_EQ(lineOf, 1);
  EXPECT_TRUE(edit.CanUndo());
  // Takes back the appended line in one go, leaving "first".
  EXPECT_TRUE(edit.Undo());
  EXPECT_EQ(Text(edit), L"first");
  edit.EmptyUndoBuffer();
  EXPECT_FALSE(edit.CanUndo());
  // The text is the original again, yet the modified flag stays set until the program clears it.
  EXPECT_TRUE(edit.GetModify());
  edit.SetModify(FALSE);
  EXPECT_FALSE(edit.GetModify());
  edit.SetMargins(4, 6);
  // Both margins come back in one value, the left in the low word and the right in the high word.
  EXPECT_EQ(edit.GetMargins(), static_cast<DWORD>(MAKELONG(4, 6)));
  RECT format{};
  edit.GetRect(&format);
  EXPECT_EQ(format.left, 4);
  edit.SetSelAll();
  // Cut empties the control and fills the clipboard; pasting twice then shows that the clipboard
  // keeps its content and that the caret moves behind what was pasted.
  edit.Cut();
  EXPECT_EQ(Text(edit), L"");
  edit.Paste();
  edit.Paste();
  EXPECT_EQ(Text(edit), L"firstfirst");
  edit.SetSel(0, 5);
  edit.Clear();
  EXPECT_EQ(Text(edit), L"first");
}

TEST_F(EditTest, LongLinesScrollSidewaysWithTheCaret)
{
  // Both kinds of edit have to scroll sideways. ES_AUTOHSCROLL also keeps the multi-line one from
  // wrapping, which the line count of 1 confirms.
  for (DWORD style : {DWORD(ES_AUTOHSCROLL), DWORD(ES_MULTILINE | ES_AUTOHSCROLL | WS_HSCROLL)}) {
    SCOPED_TRACE(style);
    HWND edit = Make(style, L"", {10, 10, 110, (style & ES_MULTILINE) ? 60 : 33});
    auto xOf = [&](size_t index) {
      // The cast to short keeps the sign: text scrolled out on the left has a negative x, which
      // the bare low word would turn into a large positive number.
      return static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, index, 0)));
    };
    ASSERT_TRUE(TypeText(L"a line far longer than the field is wide"));
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1);
    RECT client;
    GetClientRect(edit, &client);
    // The start went out on the left; the caret is in view.
    EXPECT_LT(xOf(0), 0);
    // The text is 40 characters long, so this is the place behind the last one, where the caret
    // stands after typing.
    EXPECT_LE(xOf(40), client.right);
    PressKey(VK_HOME);
    PumpUntilIdle();
    EXPECT_GE(xOf(0), 0);
    DestroyWindow(edit);
  }
}

// DrawTextW with DT_EDITCONTROL lays a text out in the lines the control shows.
TEST_F(EditTest, WrappingAgreesWithDrawTextForEditControls)
{
  HWND edit = Make(ES_MULTILINE, L"", {10, 10, 150, 200});
  RECT format{};
  // DrawTextW must wrap at the width the control uses for its text, which is its formatting
  // rectangle and not the whole client area.
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC hdc = GetDC(edit);
  HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  // The texts try a plain sentence, a word wider than the control, runs of blanks with a hard line
  // break, and tabs.
  for (const wchar_t *text :
       {L"The quick brown fox jumps over the lazy dog", L"Averyveryverylongwordthatcannotfit at all",
        L"two  blanks   between\r\nand a second paragraph here", L"tab\tstops\tin a line of text"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    SetWindowTextW(edit, text);
    // Just the width is given. DT_CALCRECT draws nothing and moves the bottom down to fit the
    // text, so the height starts from zero.
    RECT laid = format;
    laid.bottom = laid.top;
    DrawTextW(hdc, text, -1, &laid,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    // The measured height divided by the height of a line is the number of lines. The comparison
    // depends on the selected font being the one the edit lays its text out in.
    EXPECT_EQ((laid.bottom - laid.top) / tm.tmHeight, SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  }
  // The old font goes back into the device context before it is released.
  SelectObject(hdc, old);
  ReleaseDC(edit, hdc);
}

TEST_F(EditTest, AlignmentAndRoomWithoutScrolling)
{
  HWND right = Make(ES_RIGHT, L"abc");
  HWND centre = Make(ES_CENTER, L"abc", {10, 40, 210, 63});
  HWND left = Make(0, L"abc", {10, 70, 210, 93});
  auto x = [](HWND edit) { return static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 0, 0))); };
  // The edit is 200 pixels wide. The first letter is near 0 on the left, somewhat before the
  // middle when centred, and in the last quarter when aligned right; the loose bounds leave room
  // for different fonts.
  EXPECT_LT(x(left), 10);
  EXPECT_GT(x(centre), 60);
  EXPECT_LT(x(centre), 120);
  EXPECT_GT(x(right), 150);
  // A multi-line control that does not scroll takes only the lines it can show.
  HWND small = Make(ES_MULTILINE | ES_WANTRETURN, L"", {10, 100, 210, 140});
  // Ten line breaks would make eleven lines, but the 40 pixel control has room for fewer than five
  // and lacks ES_AUTOVSCROLL. Further breaks are refused, and the view stays at the first line.
  for (int i = 0; i < 10; ++i) {
    TypeText(L"x");
    PressKey(VK_RETURN);
  }
  PumpUntilIdle();
  const LRESULT lines = SendMessageW(small, EM_GETLINECOUNT, 0, 0);
  EXPECT_GE(lines, 1);
  EXPECT_LT(lines, 5);
  EXPECT_EQ(SendMessageW(small, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditTest, BadArgumentsGetTheWindowsAnswers)
{
  HWND edit = Make(ES_AUTOHSCROLL, L"hello");
  WTL::CEdit control(edit);
  // Out-of-range and negative positions clip to the text; -1 as the start only deselects.
  control.SetSel(2, 100);
  EXPECT_EQ(Sel(edit), std::make_pair(2, 5));
  // An end of -1 means the end of the text, so the selection is 3 to 5.
  control.SetSel(3, -1);
  EXPECT_EQ(Sel(edit), std::make_pair(3, 5));
  control.SetSel(-1, 0);
  EXPECT_EQ(Sel(edit), std::make_pair(5, 5));
  // A negative start other than -1 counts as the end of the text: 5 and 1, put in order, give 1 to
  // 5.
  control.SetSel(-7, 1);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 5));
  control.SetSel(4, 1);
  EXPECT_EQ(Sel(edit), std::make_pair(1, 4));
  // The caret is at the end given second.
  control.ReplaceSel(L"");
  EXPECT_EQ(Text(edit), L"ho");
  // Lines that do not exist.
  wchar_t buffer[8] = {};
  SetLineRoom(buffer, 8);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 5, reinterpret_cast<LPARAM>(buffer)), 2);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 3, 0), -1);
  EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 100, 0), 0);
  EXPECT_EQ(SendMessageW(edit, EM_POSFROMCHAR, 100, 0), -1);
  // A buffer of one WORD's room gets only that much.
  SetLineRoom(buffer, 1);
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer)), 1);
  EXPECT_EQ(buffer[0], L'h');
  // Null texts and short buffers.
  EXPECT_TRUE(SendMessageW(edit, WM_SETTEXT, 0, 0));
  EXPECT_EQ(Text(edit), L"");
  SetWindowTextW(edit, L"abcdef");
  // The size counts the terminator, so room for three gives two letters.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 2);
  EXPECT_EQ(std::wstring(buffer), L"ab");
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
  // The first member is the size of the structure; a wrong size is refused, and so is a null
  // pointer.
  EDITBALLOONTIP wrongSize{3, L"t", L"x", TTI_ERROR};
  EXPECT_FALSE(SendMessageW(edit, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&wrongSize)));
  EXPECT_FALSE(SendMessageW(edit, EM_SHOWBALLOONTIP, 0, 0));
  // Cue banners are for single-line controls.
  HWND multi = Make(ES_MULTILINE, L"", {10, 40, 210, 100});
  EXPECT_FALSE(SendMessageW(multi, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(L"cue")));
  EXPECT_TRUE(SendMessageW(edit, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(L"cue")));
  wchar_t cue[8] = {};
  // The buffer goes in wParam and its length in lParam, the other way round from WM_GETTEXT.
  EXPECT_TRUE(SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 8));
  EXPECT_EQ(std::wstring(cue), L"cue");
}

TEST_F(EditTest, NumberOnlyShowsTheBalloonAndTypingHidesIt)
{
  HWND edit = Make(ES_AUTOHSCROLL | ES_NUMBER);
  TypeText(L"x");
  PumpUntilIdle();
  HWND balloon = nullptr;
  // The balloon is a top-level window of this thread. The callback captures nothing, so the handle
  // is passed out through the LPARAM; it returns TRUE to go on to the next window.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM found) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) == TOOLTIPS_CLASSW && IsWindowVisible(hwnd))
          *reinterpret_cast<HWND *>(found) = hwnd;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&balloon));
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(GetWindowLongW(balloon, GWL_STYLE) & TTS_BALLOON);
  wchar_t title[64] = {};
  // The caller gives the size of the structure and the room for the title; the control fills in
  // the icon and the text.
  TTGETTITLE get{sizeof(get), 0, 64, title};
  SendMessageW(balloon, TTM_GETTITLE, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::wstring(title), L"Unacceptable Character");
  EXPECT_EQ(get.uTitleBitmap, static_cast<UINT>(TTI_ERROR));
  // Next to the control, under the caret.
  RECT tipRect, editRect;
  GetWindowRect(balloon, &tipRect);
  GetWindowRect(edit, &editRect);
  // The balloon's top edge has to fall between the top and the bottom of the edit.
  EXPECT_GE(tipRect.top, editRect.top);
  EXPECT_LE(tipRect.top, editRect.bottom);
  TypeText(L"7");
  PumpUntilIdle();
  // An accepted digit destroys the balloon's window and does not merely hide it.
  EXPECT_FALSE(IsWindow(balloon));
  EXPECT_EQ(Text(edit), L"7");
}

// The colours asked of the parent: writable controls WM_CTLCOLOREDIT, read-only and
// disabled ones WM_CTLCOLORSTATIC.
UINT g_askedColour = 0;
// Remembers which colour message came last and passes it on, so that the default handling still
// supplies the brush.
LRESULT CALLBACK ColourParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC)
    g_askedColour = message;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(EditTest, ColoursAreAskedOfTheParentByState)
{
  // Replaces the procedure of the fixture's parent. Notifications are not recorded until the end
  // of the test, where the usual one is put back.
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ColourParentProc));
  HWND edit = Make(ES_AUTOHSCROLL, L"text");
  // Forgets the earlier answer and repaints at once. RDW_UPDATENOW has the painting, and so the
  // question to the parent, done before the call returns.
  auto asked = [&] {
    g_askedColour = 0;
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return g_askedColour;
  };
  EXPECT_EQ(asked(), static_cast<UINT>(WM_CTLCOLOREDIT));
  WTL::CEdit(edit).SetReadOnly(TRUE);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(asked(), static_cast<UINT>(WM_CTLCOLORSTATIC));
  // Read-only is taken off first, so that the static colour asked next can come from the disabled
  // state alone.
  WTL::CEdit(edit).SetReadOnly(FALSE);
  EnableWindow(edit, FALSE);
  EXPECT_EQ(asked(), static_cast<UINT>(WM_CTLCOLORSTATIC));
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc));
}

// The pixels of the control's text area that differ from its background.
int InkIn(HWND edit)
{
  HDC hdc = GetDC(edit);
  RECT client;
  GetClientRect(edit, &client);
  // The bottom right corner, two pixels in, stands for the background. The count holds as long as
  // no text reaches that point.
  const COLORREF background = GetPixel(hdc, client.right - 2, client.bottom - 2);
  int ink = 0;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x)
      ink += GetPixel(hdc, x, y) != background;
  ReleaseDC(edit, hdc);
  return ink;
}

TEST_F(EditTest, PasswordShowsOnlyTheMask)
{
  HWND secret = Make(ES_AUTOHSCROLL | ES_PASSWORD, L"", {10, 10, 210, 33});
  // The letters are narrow and unlike asterisks, so a mask that followed their shape or width
  // would differ from the picture of three asterisks.
  TypeText(L"il1");
  PumpUntilIdle();
  // The mask concerns the display alone; the program still reads the real text.
  EXPECT_EQ(Text(secret), L"il1");
  EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), L'*');
  // What is shown is three masks, whatever was typed.
  HWND masks = Make(ES_AUTOHSCROLL, L"***", {10, 40, 210, 63});
  HWND plain = Make(ES_AUTOHSCROLL, L"il1", {10, 70, 210, 93});
  // Without the focus no edit has a caret or a selection that could make the pictures differ.
  SetFocus(nullptr);
  UpdateWindow(parent);
  // Collects the client area row by row. Two edits of the same size give lists that can be
  // compared pixel by pixel.
  auto pixels = [](HWND edit) {
    HDC hdc = GetDC(edit);
    RECT client;
    GetClientRect(edit, &client);
    std::vector<COLORREF> all;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        all.push_back(GetPixel(hdc, x, y));
    ReleaseDC(edit, hdc);
    return all;
  };
  // Two blank edits would also be equal, so this first makes sure that something was drawn.
  EXPECT_GT(InkIn(secret), 0);
  EXPECT_EQ(pixels(secret), pixels(masks));
  EXPECT_NE(pixels(secret), pixels(plain));
  // Nor does it go to the clipboard.
  OpenClipboard(parent);
  // An earlier test may have left text on the clipboard, which would hide the result of the check
  // below.
  EmptyClipboard();
  CloseClipboard();
  SendMessageW(secret, EM_SETSEL, 0, -1);
  SendMessageW(secret, WM_COPY, 0, 0);
  SendMessageW(secret, WM_CUT, 0, 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // The refused cut must not delete the text either.
  EXPECT_EQ(Text(secret), L"il1");
  // Without the mask character the text shows.
  SendMessageW(secret, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongW(secret, GWL_STYLE) & ES_PASSWORD);
  UpdateWindow(secret);
  EXPECT_EQ(pixels(secret), pixels(plain));
}

TEST_F(EditTest, CueBannerShowsOnlyWhenEmpty)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  SetFocus(nullptr);
  UpdateWindow(parent);
  // The baseline: an empty edit without the focus draws nothing, so ink found later comes from the
  // banner.
  EXPECT_EQ(InkIn(edit), 0);
  SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L"Search"));
  UpdateWindow(edit);
  EXPECT_GT(InkIn(edit), 0);
  // Hidden while focused unless asked otherwise.
  SetFocus(edit);
  UpdateWindow(edit);
  EXPECT_EQ(InkIn(edit), 0);
  // TRUE in wParam keeps the banner visible while the edit has the focus; the earlier call with
  // FALSE did not.
  SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Search"));
  UpdateWindow(edit);
  EXPECT_GT(InkIn(edit), 0);
}

} // namespace
