// The code editor: set-up of a new window from the kept settings and styles, the text kept
// across windows, match highlighting and Find, undo groups, save points, typing, paste, the
// context-menu point, Tab, the windowless answers and a picture.
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/text_colour.h"
#include "ui/core/panel.h"
#include "ui/rich/syntax_highlight.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;

// Runs the editor in a real window, inside a panel in a plain top-level window, and checks it by
// its answers, the pixels it paints and the events it raises. SetUp builds the windows and ties
// the editor's events to one Recorder, whose counts and lists the tests read afterwards. Order
// matters: text must be painted before a pixel is read, and messages pumped before posted work is
// judged, hence the UpdateWindow and PumpUntilIdle calls. DestroyWindow followed by Recreate gives
// the same editor object a new window, which shows what the object keeps by itself.
struct Recorder
{
  int savePoints = 0;
  int modified = 0;
  int updates = 0;
  std::string typed;
  std::vector<POINT> menuPoints;
  // The answer Drop gives through args.accepted. It starts as a refusal, so a test has to set it
  // before a drop can succeed.
  bool dropAccepts = false;
  std::vector<int> dropPositions;
  void SavePoint(const CWin32Args &) { ++savePoints; }
  void Modified(const CWin32Args &) { ++modified; }
  void Update(const CWin32Args &) { ++updates; }
  // Keeps one byte per character, which is enough for the ASCII the tests type.
  void Char(const CWin32Args &args) { typed += static_cast<char>(args.value1); }
  void Menu(const CWin32PosArgs &args) { menuPoints.push_back(args.point); }
  void Drop(const CDragEventArgs &args)
  {
    dropPositions.push_back(args.position);
    args.accepted = dropAccepts;
  }
};

class SyntaxHighlight : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A window class can be registered only once per process under a name, so the result of the
    // first try is kept for the tests that follow.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = L"AurRichTestHost";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    top = CreateWindowExW(0, L"AurRichTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640,
                          420, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(top);
    panel = new CAurPanel;
    panel->SetVisible(true);
    panel->Create(top);
    MoveWindow(panel->GetHwnd(), 0, 0, 640, 420, TRUE);
    editor = new CAurSyntaxHighlight;
    // The handlers are in place before Recreate is called, so whatever set-up raises is counted
    // too. Tests therefore zero a counter or compare it with an earlier value and do not expect
    // fixed totals.
    editor->SavePoint.Add(aur::MakeEventHandler(&record, &Recorder::SavePoint));
    editor->Modified.Add(aur::MakeEventHandler(&record, &Recorder::Modified));
    editor->UpdateUI.Add(aur::MakeEventHandler(&record, &Recorder::Update));
    editor->CharAdded.Add(aur::MakeEventHandler(&record, &Recorder::Char));
    editor->Drop.Add(aur::MakeEventHandler(&record, &Recorder::Drop));
    // Scintilla's window class comes from this library, so without it the editor could get no
    // window. A failure here also keeps the test body from running.
    ASSERT_NE(CAurSyntaxHighlight::GetLibrary(), nullptr) << "SciLexer.dll did not load";
    editor->SetVisible(true);
    panel->AddChild(editor);
    Recreate();
  }

  void TearDown() override
  {
    panel->Destroy();
    DestroyWindow(top);
    // Handles what the destruction posted before the next test builds its windows on the same
    // thread.
    PumpUntilIdle(2000);
  }

  void Recreate()
  {
    // Creates a window only when there is none, so the method serves both SetUp and a test that
    // has just called DestroyWindow.
    if (!editor->GetHwnd())
      editor->Create(panel->GetHwnd());
    ASSERT_NE(editor->GetHwnd(), nullptr);
    // Lies within the 640 by 420 panel, so no part of the editor is clipped when pixels are read.
    RECT rect{0, 0, 620, 400};
    editor->Arrange(rect, 0);
    PumpUntilIdle(2000);
  }

  // The component asked directly, past the control.
  sptr_t Ask(unsigned int message, uptr_t w = 0, sptr_t l = 0)
  {
    HWND hwnd = editor->GetHwnd();
    auto direct = reinterpret_cast<SciFnDirect>(SendMessageW(hwnd, SCI_GETDIRECTFUNCTION, 0, 0));
    const auto pointer = static_cast<sptr_t>(SendMessageW(hwnd, SCI_GETDIRECTPOINTER, 0, 0));
    return direct(pointer, message, w, l);
  }

  HWND top = nullptr;
  CAurPanel *panel = nullptr;
  CAurSyntaxHighlight *editor = nullptr;
  // The handlers hold the address of this member, so it has to live until the editor raises no
  // more events; TearDown destroys the windows while it still exists.
  Recorder record;
};

// True when a pixel of the cell of the character at pos shows the colour.
bool CharacterHasColour(CAurSyntaxHighlight &editor, int pos, COLORREF colour)
{
  // The cell runs from the x of this position to the x of the next and is one line high. For the
  // last character of a line the next position may lie further left, on the line below, so at
  // least one column is read: with x 50 and a next x of 0, column 50 alone.
  const POINT at = editor.PointFromPosition(pos);
  const int right = editor.PointFromPosition(pos + 1).x;
  const int height = editor.TextHeight(0);
  HDC hdc = GetDC(editor.GetHwnd());
  bool found = false;
  for (int y = at.y; y < at.y + height && !found; ++y)
    for (int x = at.x; x < std::max<int>(right, at.x + 1) && !found; ++x)
      found = ShowsTextColour(GetPixel(hdc, x, y), colour);
  ReleaseDC(editor.GetHwnd(), hdc);
  return found;
}

TEST_F(SyntaxHighlight, StylesTheSampleAndKeepsChangesForANewWindow)
{
  const std::string sample = "int main() { /* note */ return 42 + 'c'; } // end\r\nchar *s = \"str\";";
  editor->SetKeywords("int char return");
  editor->SetDocumentText(sample);
  UpdateWindow(editor->GetHwnd());
  PumpUntilIdle(5000);
  struct Probe
  {
    const char *near;
    COLORREF colour;
  };
  // Each probe tests one character, the first of the first place its text occurs: "int" at
  // position 0, "{" at 11, "note" at 16 inside the comment, "42" at 31. Block and line comments
  // are expected in the same green.
  const Probe probes[] = {
      {"int", RGB(196, 48, 64)}, {"note", RGB(0, 128, 64)}, {"42", RGB(0, 0, 255)}, {"'c'", RGB(0, 128, 255)},
      {"end", RGB(0, 128, 64)},  {"str", RGB(255, 128, 0)}, {"{", RGB(64, 64, 64)},
  };
  for (const Probe &probe : probes)
    EXPECT_TRUE(CharacterHasColour(*editor, static_cast<int>(sample.find(probe.near)), probe.colour))
        << probe.near;
  // A plain name must not have the keyword colour; otherwise the probe for "int" would also pass
  // if all words were painted alike.
  EXPECT_FALSE(CharacterHasColour(*editor, static_cast<int>(sample.find("main")), RGB(196, 48, 64)));

  // A style changed on the live window shows at once and is applied again to a new window.
  editor->GetLexerStyle4().SetForeColor(RGB(200, 0, 200));
  UpdateWindow(editor->GetHwnd());
  PumpUntilIdle(2000);
  // Lexer style 4 is the one numbers are drawn in, so the blue found by the probe has to give way
  // to the new colour.
  EXPECT_TRUE(CharacterHasColour(*editor, static_cast<int>(sample.find("42")), RGB(200, 0, 200)));
  editor->DestroyWindow();
  EXPECT_EQ(editor->GetHwnd(), nullptr);
  EXPECT_EQ(editor->GetDocumentText(), sample) << "kept while there is no window";
  Recreate();
  UpdateWindow(editor->GetHwnd());
  PumpUntilIdle(2000);
  EXPECT_EQ(editor->GetDocumentText(), sample) << "the new window shows the kept text";
  // Putting the kept text into the new window must not count as an edit, or the user could undo it
  // and be left with an empty editor.
  EXPECT_FALSE(editor->IsModified());
  EXPECT_FALSE(editor->CanUndo());
  EXPECT_TRUE(CharacterHasColour(*editor, static_cast<int>(sample.find("42")), RGB(200, 0, 200)));
  // The keyword list has to reach the new window as well: without it "int" would be coloured like
  // "main".
  EXPECT_TRUE(CharacterHasColour(*editor, static_cast<int>(sample.find("int")), RGB(196, 48, 64)));
}

TEST_F(SyntaxHighlight, Utf8TextRoundTripsAndCharactersAreWhole)
{
  // The literal is split because a hex escape takes every hex digit that follows: an "e" directly
  // after \x9F would be read as part of the number.
  const std::string text = "// Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC\r\nint x;";
  editor->SetDocumentText(text);
  EXPECT_EQ(editor->GetDocumentText(), text);
  wchar_t ch = 0;
  // Positions count bytes, not characters. "// Gr" fills 0 to 4, so the two-byte letter starts at
  // 5, and the three-byte euro sign looked up next starts at 11.
  ASSERT_TRUE(editor->GetCharAt(5, ch));
  EXPECT_EQ(ch, L'\u00fc');
  ASSERT_TRUE(editor->GetCharAt(static_cast<int>(text.find("\xE2")), ch));
  EXPECT_EQ(ch, L'\u20ac');
  editor->DestroyWindow();
  Recreate();
  EXPECT_EQ(editor->GetDocumentText(), text);
  std::string range;
  // The ends may come in either order: 9 and 3 give bytes 3 to 8, which is "Gr" and two letters of
  // two bytes each. An empty range, 4 to 4, is answered with false.
  EXPECT_TRUE(editor->GetTextRange(9, 3, range));
  EXPECT_EQ(range, "Gr\xC3\xBC\xC3\x9F");
  EXPECT_FALSE(editor->GetTextRange(4, 4, range));
}

TEST_F(SyntaxHighlight, FindSelectsMarkedMatchesAndWraps)
{
  editor->SetDocumentText("abc x abc y abc");
  editor->SetRegexSearch(false);
  // Find moves between marked matches, so with highlighting off there is nothing to go to and the
  // selection stays empty.
  editor->Find("abc", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd())
      << "nothing marked while highlighting is off";

  editor->SetHighlightMatches(true);
  editor->GotoPos(0);
  // The matches start at 0, 6 and 12. From the start of the text kFindCurrent takes the one at 0,
  // and each kFindNext then moves on by one.
  editor->Find("abc", CAurSyntaxHighlight::kFindCurrent);
  EXPECT_EQ(editor->GetSelectionStart(), 0);
  EXPECT_EQ(editor->GetSelectionEnd(), 3);
  editor->Find("abc", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), 6);
  editor->Find("abc", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), 12);
  editor->Find("abc", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), 0) << "wraps to the first";
  editor->Find("abc", CAurSyntaxHighlight::kFindPrevious);
  EXPECT_EQ(editor->GetSelectionStart(), 12) << "wraps to the last";
  editor->Find("abc", CAurSyntaxHighlight::kFindPrevious);
  EXPECT_EQ(editor->GetSelectionStart(), 6);
  editor->Find("abc", 7);
  EXPECT_EQ(editor->GetSelectionStart(), 6) << "an unknown direction selects nothing new";

  // Matches follow edits.
  editor->GotoPos(editor->GetLength());
  editor->InsertText(std::string(" abc"));
  // Position 15 was the end of the old text, so the next match from here can only be the inserted
  // one, which starts after its space at 16.
  editor->GotoPos(15);
  editor->Find("abc", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), 16);

  // A one-character match at the very start is found backwards.
  editor->SetDocumentText("q....");
  editor->Find("q", CAurSyntaxHighlight::kFindCurrent);
  // From 3 the backward search has to go all the way to position 0, where a loop that stops just
  // short of the start would miss the match.
  editor->GotoPos(3);
  editor->Find("q", CAurSyntaxHighlight::kFindPrevious);
  EXPECT_EQ(editor->GetSelectionStart(), 0);
  EXPECT_EQ(editor->GetSelectionEnd(), 1);

  // One match covering the whole text selects nothing; an empty regex match ends the scan.
  editor->SetDocumentText("whole");
  editor->GotoPos(2);
  editor->Find("whole", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
  editor->SetRegexSearch(true);
  // "x*" matches nothing at all in "whole", with length zero. A scan that did not stop there would
  // find the same empty match for ever, so a mistake shows as a hang and not as a failed check.
  editor->Find("x*", CAurSyntaxHighlight::kFindNext);
  EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
}

TEST_F(SyntaxHighlight, UndoGroupsAndSavePoints)
{
  editor->SetDocumentText("one");
  EXPECT_FALSE(editor->CanUndo()) << "a new text has no history";
  // Makes the present text the save point, from which the changes below are measured.
  editor->SetModified(false);
  EXPECT_FALSE(editor->IsModified());
  record.savePoints = 0;
  // Both appends fall into one group, so a single Undo has to take back " two" and " three"
  // together.
  editor->BeginUndoAction();
  editor->AppendText(std::string(" two"));
  editor->AppendText(std::string(" three"));
  editor->EndUndoAction();
  PumpUntilIdle(1000);
  EXPECT_TRUE(editor->IsModified());
  // There were only edits since the counter was zeroed, so the event also comes when the text
  // leaves its save point, not just when it reaches one.
  EXPECT_GE(record.savePoints, 1);
  EXPECT_GE(record.modified, 2);
  editor->Undo();
  EXPECT_EQ(editor->GetDocumentText(), "one") << "one group undone at once";
  EXPECT_TRUE(editor->CanRedo());
  editor->Redo();
  EXPECT_EQ(editor->GetDocumentText(), "one two three");

  editor->SetModified(true);
  EXPECT_TRUE(editor->IsModified());
  const int before = record.savePoints;
  // Moves the save point to the present state. The Undo below steps back behind it, which is why
  // the text then counts as modified again.
  editor->SetModified(false);
  EXPECT_FALSE(editor->IsModified()) << "the flag follows the notification";
  EXPECT_GT(record.savePoints, before);
  editor->Undo();
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(SyntaxHighlight, TypingThroughRealKeysAndTabReachesTheEditor)
{
  editor->SetDocumentText("");
  // Typed keys go to the window with the focus, so the focus must have arrived before any are
  // sent; the check below stops the test if it has not.
  editor->SetFocus();
  PumpUntilIdle(2000);
  ASSERT_EQ(GetFocus(), editor->GetHwnd());
  ASSERT_TRUE(TypeText(L"int f(x"));
  PressKey(VK_TAB);
  ASSERT_TRUE(TypeText(L")"));
  PumpUntilIdle(3000);
  EXPECT_EQ(editor->GetDocumentText(), "int f(x\t)");
  EXPECT_EQ(record.typed, "int f(x)") << "Tab is an editing command, not a typed character";
  // Built by hand, as only the answer matters: false leaves Tab to the editor's window, where it
  // inserts the character seen above.
  MSG tab{editor->GetHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(editor->TranslateAccelerator(&tab, true));
  EXPECT_GT(record.updates, 0);
}

TEST_F(SyntaxHighlight, PasteLeavesTheClipboardAloneAndInsertsAscii)
{
  // A private format is put beside the text as a witness. Had Paste emptied the clipboard to put
  // converted text there, this format would be gone afterwards.
  const UINT custom = RegisterClipboardFormatW(L"Rich test format");
  const std::wstring original = L"Gr\u00fc\u00dfe\nzwei";
  ASSERT_TRUE(OpenClipboard(top));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, (original.size() + 1) * sizeof(wchar_t));
  std::wcscpy(static_cast<wchar_t *>(GlobalLock(text)), original.c_str());
  GlobalUnlock(text);
  // From here the clipboard owns the block, so the test must not free it. It has to be movable
  // memory, as clipboard data must be.
  SetClipboardData(CF_UNICODETEXT, text);
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(other), "\x01\x02\x03\x04", 4);
  GlobalUnlock(other);
  SetClipboardData(custom, other);
  CloseClipboard();

  editor->SetDocumentText("[]");
  editor->GotoPos(1);
  EXPECT_TRUE(editor->CanPaste());
  editor->Paste();
  // The two letters outside ASCII become one space each and the lone line feed becomes CR LF. The
  // rest lands at position 1, between the brackets.
  EXPECT_EQ(editor->GetDocumentText(), "[Gr  e\r\nzwei]");

  ASSERT_TRUE(OpenClipboard(top));
  EXPECT_TRUE(IsClipboardFormatAvailable(custom));
  HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(GlobalLock(unicode))), original);
  GlobalUnlock(unicode);
  CloseClipboard();

  // On a read-only editor the same Paste has to leave the text as it was.
  editor->SetReadOnly(true);
  editor->Paste();
  EXPECT_EQ(editor->GetDocumentText(), "[Gr  e\r\nzwei]");
}

TEST_F(SyntaxHighlight, MenuKeyPointIsOneLineBelowTheCaret)
{
  editor->SetDocumentText("alpha\r\nbeta");
  // Line two starts at 7, after "alpha" and its two line-end bytes, so the caret stands between
  // "b" and "e".
  editor->GotoPos(8);
  editor->ContextMenuEvent.Add(aur::MakeEventHandler(&record, &Recorder::Menu));
  // The point -1, -1 is how Windows says that the menu was asked for by key, without a mouse
  // position. The editor then has to work out a place from the caret.
  SendMessageW(editor->GetHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor->GetHwnd()),
               MAKELPARAM(-1, -1));
  ASSERT_EQ(record.menuPoints.size(), 1u);
  POINT expected = editor->PointFromPosition(8);
  expected.y += editor->TextHeight(0);
  // The handler gets screen coordinates, while PointFromPosition answers in those of the editor's
  // window.
  ClientToScreen(editor->GetHwnd(), &expected);
  EXPECT_EQ(record.menuPoints[0].x, expected.x);
  EXPECT_EQ(record.menuPoints[0].y, expected.y);
  // With a real point the caret plays no part: the x of 30 arrives unchanged.
  SendMessageW(editor->GetHwnd(), WM_CONTEXTMENU, 0, MAKELPARAM(30, 40));
  ASSERT_EQ(record.menuPoints.size(), 2u);
  EXPECT_EQ(record.menuPoints[1].x, 30);
}

TEST_F(SyntaxHighlight, DropMovesTheCaretOnlyWhenAccepted)
{
  editor->SetDocumentText("first line\r\nsecond line");
  editor->GotoPos(2);
  // Position 15 is the "o" of "second", as the second line starts at 12. Half a line height is
  // added so that the point lies well inside the line and not on its upper edge.
  POINT over = editor->PointFromPosition(15);
  over.y += editor->TextHeight(0) / 2;
  ClientToScreen(editor->GetHwnd(), &over);
  CAurDragDrop drag(nullptr);
  drag.Start(over);
  // The messages carry the sender's process id and the address of the drag object. That address
  // means something only within the same process, so the id decides whether it may be used.
  const auto pid = static_cast<WPARAM>(GetCurrentProcessId());
  const auto self = reinterpret_cast<LPARAM>(&drag);

  SendMessageW(editor->GetHwnd(), WM_AUR_DRAG_ENTER, pid, self);
  EXPECT_EQ(editor->GetCurrentPos(), 15) << "the caret follows the drag";
  // The recorder refuses, so the caret must return from 15 to 2, where it stood before the drag
  // came in.
  SendMessageW(editor->GetHwnd(), WM_AUR_DROP, pid, self);
  ASSERT_EQ(record.dropPositions.size(), 1u);
  EXPECT_EQ(record.dropPositions[0], 15);
  EXPECT_EQ(editor->GetCurrentPos(), 2) << "a refused drop puts the caret back";

  record.dropAccepts = true;
  SendMessageW(editor->GetHwnd(), WM_AUR_DRAG_ENTER, pid, self);
  SendMessageW(editor->GetHwnd(), WM_AUR_DROP, pid, self);
  EXPECT_EQ(editor->GetCurrentPos(), 15);

  // A drag that leaves returns the caret too; another process's id is ignored.
  editor->GotoPos(4);
  SendMessageW(editor->GetHwnd(), WM_AUR_DRAG_ENTER, pid, self);
  SendMessageW(editor->GetHwnd(), WM_AUR_DRAG_LEAVE, pid, self);
  EXPECT_EQ(editor->GetCurrentPos(), 4);
  // A foreign id with an otherwise valid drag: the caret would jump to 15 if the id were not
  // compared.
  SendMessageW(editor->GetHwnd(), WM_AUR_DRAG_ENTER, pid + 1, self);
  EXPECT_EQ(editor->GetCurrentPos(), 4);
}

TEST_F(SyntaxHighlight, WindowlessEditorKeepsValuesAndAnswersEmpty)
{
  // Never given a window, so whatever it answers comes from the object alone.
  CAurSyntaxHighlight alone;
  EXPECT_EQ(alone.GetHwnd(), nullptr);
  alone.SetDocumentText("kept");
  alone.SetTabWidth(2);
  alone.GetDefaultStyle().SetSize(14);
  EXPECT_EQ(alone.GetDocumentText(), "kept");
  EXPECT_EQ(alone.GetTabWidth(), 2);
  EXPECT_EQ(alone.GetDefaultStyle().GetSize(), 14);
  // Length and caret position are answered as 0 without a window, even though the four characters
  // of "kept" are stored and GetDocumentText returns them.
  EXPECT_EQ(alone.GetLength(), 0);
  EXPECT_EQ(alone.GetCurrentPos(), 0);
  EXPECT_FALSE(alone.CanUndo());
  // Starts filled, to show that GetLine empties its result when it has no line to give.
  std::string line = "x";
  EXPECT_EQ(alone.GetLine(0, line), 0);
  EXPECT_TRUE(line.empty());
  // Both calls need a window to work on; without one they must return quietly and leave the kept
  // text alone.
  alone.Find("k", CAurSyntaxHighlight::kFindNext);
  alone.Paste();
  EXPECT_EQ(alone.GetDocumentText(), "kept");
}

TEST_F(SyntaxHighlight, LargeTextLoadsAndStaysResponsive)
{
  std::string big;
  big.reserve(50u << 20);
  // Grows by whole lines of 44 bytes until 52,428,800 bytes are reached, so the size can end
  // slightly above that. The checks therefore use big.size() and not the round figure.
  while (big.size() < (50u << 20))
    big += "int value = 42; /* a line of a big file */\r\n";
  editor->SetDocumentText(big);
  EXPECT_EQ(editor->GetLength(), static_cast<int>(big.size()));
  editor->GotoPos(editor->GetLength());
  editor->InsertText(std::string("x"));
  PumpUntilIdle(5000);
  EXPECT_EQ(editor->GetLength(), static_cast<int>(big.size()) + 1);
  // Emptied before TearDown, so that closing the window does not leave 50 MB to be kept.
  editor->SetDocumentText("");
}

TEST_F(SyntaxHighlight, PictureOfTheEditor)
{
  editor->SetKeywords("int char return const");
  editor->SetHighlightMatches(true);
  editor->SetDocumentText(
      "/** A sample. */\r\n#include <stdio.h>\r\n\r\nint main(int argc, char **argv)\r\n{\r\n"
      "    // greet\r\n    const char *name = argc > 1 ? argv[1] : \"world\";\r\n"
      "    printf(\"Hello, %s!\\n\", name);\r\n    return 'x' + 0x10;\r\n}\r\n");
  editor->Find("name", CAurSyntaxHighlight::kFindCurrent);
  editor->SetFocus();
  // Puts the caret just behind the opening brace of main, which also ends any selection Find made,
  // so the picture shows the marked matches without it.
  editor->GotoPos(static_cast<int>(editor->GetDocumentText().find("{")) + 1);
  PumpUntilIdle(3000);
  UpdateWindow(editor->GetHwnd());
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(CaptureWindowToPng(top, (folder / "syntax_highlight.png").string()));
  // The picture is compared with nothing, so this is the check that the text was painted and its
  // keywords coloured.
  EXPECT_TRUE(CharacterHasColour(*editor, static_cast<int>(editor->GetDocumentText().find("int main")),
                                 RGB(196, 48, 64)));
}

} // namespace
