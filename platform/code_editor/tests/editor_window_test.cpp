// The editor window as the syntax-highlighting editor drives it: loading by the Windows name,
// the direct call, text and line messages, styles in pixels, braces, target search, undo
// groups, save-point and modification notifications, real keys, the clipboard, UTF-8 text,
// the pop-ups and a very large text.
#include "editor_fixture.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/text_colour.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using aur::test::CodeEditorWindow;
using namespace aur::testing;

// True when a pixel of the cell of the character at pos shows the colour.
bool CharacterHasColour(HWND editor, SciFnDirect direct, sptr_t pointer, int pos, COLORREF colour)
{
  // The cell runs from the character's left edge to that of the next position and is one text
  // height tall. The pixels are read from the window itself, so callers must have it painted
  // first.
  const int x = static_cast<int>(direct(pointer, SCI_POINTXFROMPOSITION, 0, pos));
  const int y = static_cast<int>(direct(pointer, SCI_POINTYFROMPOSITION, 0, pos));
  const int right = static_cast<int>(direct(pointer, SCI_POINTXFROMPOSITION, 0, pos + 1));
  const int height = static_cast<int>(direct(pointer, SCI_TEXTHEIGHT, 0, 0));
  HDC hdc = GetDC(editor);
  bool found = false;
  // At least one column is scanned, even if the next position lies further left, as it does at the
  // start of a following line.
  for (int py = y; py < y + height && !found; ++py)
    for (int px = x; px < std::max(right, x + 1) && !found; ++px)
      found = ShowsTextColour(GetPixel(hdc, px, py), colour);
  ReleaseDC(editor, hdc);
  return found;
}

TEST_F(CodeEditorWindow, LoadsByItsWindowsNameAndAnswersTheDirectCall)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"Scintilla", &wc));
  // Loading a module again returns the same handle, so equality shows that no second copy came in.
  EXPECT_EQ(LoadLibraryW(L"SciLexer.dll"), library) << "loaded once";
  Call(SCI_SETTEXT, 0, "abc");
  // The window message and the direct call must reach the same document, so both report the three
  // bytes of "abc".
  EXPECT_EQ(SendMessageW(editor, SCI_GETLENGTH, 0, 0), 3);
  EXPECT_EQ(Call(SCI_GETLENGTH), 3);
  EXPECT_EQ(Call(SCI_GETCODEPAGE), SC_CP_UTF8);
}

TEST_F(CodeEditorWindow, TextAndLineMessages)
{
  Call(SCI_SETTEXT, 0, "alpha beta\r\n  gamma_1 (x)\r\nend");
  EXPECT_EQ(Call(SCI_LINEFROMPOSITION, 14), 1);
  EXPECT_EQ(Call(SCI_POSITIONFROMLINE, 1), 12);
  EXPECT_EQ(Call(SCI_POSITIONFROMLINE, 9), -1);
  EXPECT_EQ(Call(SCI_GETLINEENDPOSITION, 0), 10);
  EXPECT_EQ(Call(SCI_LINELENGTH, 1), 15);
  // SCI_GETLINE writes no terminating zero, so the buffer has exactly the 15 bytes of the line,
  // line end included.
  std::string line(15, '\0');
  EXPECT_EQ(Call(SCI_GETLINE, 1, line.data()), 15);
  EXPECT_EQ(line, "  gamma_1 (x)\r\n");
  EXPECT_EQ(Call(SCI_GETCHARAT, 2), 'p');
  EXPECT_EQ(Call(SCI_GETCHARAT, 999), 0);

  Call(SCI_GOTOPOS, 17);
  // Without a buffer the call gives the line's length. With one it returns the caret's column,
  // here 17 - 12 = 5, and adds a terminating zero, hence the 16 bytes below.
  EXPECT_EQ(Call(SCI_GETCURLINE, 1, 0), 15);
  std::string cur(16, '\0');
  EXPECT_EQ(Call(SCI_GETCURLINE, cur.size(), cur.data()), 5);
  EXPECT_STREQ(cur.c_str(), "  gamma_1 (x)\r\n");

  char buffer[16] = {};
  Sci_TextRange range{{6, 10}, buffer};
  EXPECT_EQ(Call(SCI_GETTEXTRANGE, 0, reinterpret_cast<const char *>(&range)), 4);
  EXPECT_STREQ(buffer, "beta");

  // "gamma_1" covers 14 to 21, and 18 is its second "a". Once the word characters are letters
  // only, the word ends at the "_" at 19.
  EXPECT_EQ(Call(SCI_WORDSTARTPOSITION, 18, 1), 14);
  EXPECT_EQ(Call(SCI_WORDENDPOSITION, 18, 1), 21);
  Call(SCI_SETWORDCHARS, 0, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(Call(SCI_WORDENDPOSITION, 18, 1), 19) << "'_' is no longer a word character";
  EXPECT_EQ(Call(SCI_WORDENDPOSITION, 12, 0), 14) << "a run of blanks";

  Call(SCI_GOTOLINE, 2);
  EXPECT_EQ(Call(SCI_GETCURRENTPOS), 27);
  Call(SCI_SETSEL, 6, 10);
  EXPECT_EQ(Call(SCI_GETSELECTIONSTART), 6);
  EXPECT_EQ(Call(SCI_GETSELECTIONEND), 10);
  // Moving the anchor leaves the caret at 10, so the selection becomes 0 to 10 and the replacement
  // takes the whole of "alpha beta".
  Call(SCI_SETANCHOR, 0);
  EXPECT_EQ(Call(SCI_GETANCHOR), 0);
  Call(SCI_REPLACESEL, 0, "X");
  EXPECT_EQ(Text(), "X\r\n  gamma_1 (x)\r\nend");
  // Position -1 means the caret, which stands just after the "X". The append takes only the two
  // bytes its length names, so "ignored" stays out.
  Call(SCI_INSERTTEXT, static_cast<uptr_t>(-1), "<");
  Call(SCI_APPENDTEXT, 2, "!?ignored");
  EXPECT_EQ(Text(), "X<\r\n  gamma_1 (x)\r\nend!?");

  Call(SCI_CONVERTEOLS, SC_EOL_LF);
  EXPECT_EQ(Text(), "X<\n  gamma_1 (x)\nend!?");
  Call(SCI_UNDO);
  EXPECT_EQ(Text(), "X<\r\n  gamma_1 (x)\r\nend!?") << "the conversion is one undo step";
  Call(SCI_SETTABWIDTH, 8);
  Call(SCI_SETCONTROLCHARSYMBOL, '*');
  EXPECT_EQ(Call(SCI_GETCONTROLCHARSYMBOL), '*');
  Call(SCI_SETCARETSTYLE, CARETSTYLE_BLOCK);
  EXPECT_EQ(Call(SCI_GETCARETSTYLE), CARETSTYLE_BLOCK);
  Call(SCI_SETOVERTYPE, 1);
  EXPECT_EQ(Call(SCI_GETOVERTYPE), 1);
  Call(SCI_SETCARETPERIOD, 0);
  EXPECT_EQ(Call(SCI_GETCARETPERIOD), 0);
}

TEST_F(CodeEditorWindow, LexerStylesShowInTheirColours)
{
  const std::string sample = "int main() { /* note */ return 42 + 'c'; } // end\r\nchar *s = \"str\";";
  Call(SCI_SETTEXT, 0, sample.c_str());
  // The colours are read from the screen, so the text must be painted and the pending work done
  // before the probes look.
  UpdateWindow(editor);
  PumpUntilIdle(5000);
  struct Probe
  {
    const char *near;
    COLORREF colour;
  };
  // Each probe looks at the first character of the first place where its text occurs. "main" is no
  // keyword and keeps the black of the default style.
  const Probe probes[] = {
      {"int", RGB(196, 48, 64)}, {"note", RGB(0, 128, 64)}, {"42", RGB(0, 0, 255)},
      {"'c'", RGB(0, 128, 255)}, {"end", RGB(0, 128, 64)},  {"str", RGB(255, 128, 0)},
      {"{", RGB(64, 64, 64)},    {"main", RGB(0, 0, 0)},    {"return", RGB(196, 48, 64)},
  };
  for (const Probe &probe : probes) {
    const int pos = static_cast<int>(sample.find(probe.near));
    EXPECT_TRUE(CharacterHasColour(editor, direct, pointer, pos, probe.colour)) << probe.near;
  }
  // The counter-check: a helper that found the keyword colour everywhere would pass the loop above
  // but fail here.
  EXPECT_FALSE(
      CharacterHasColour(editor, direct, pointer, static_cast<int>(sample.find("main")), RGB(196, 48, 64)));
}

TEST_F(CodeEditorWindow, BracesMatchAndShowGoodAndBad)
{
  // The brackets stand at 1 and 6, 3 and 5, and 8 and 26; the last "(" at 29 has no partner.
  const std::string text = "f(a[1]) { /* ) */ g(\")\"); }\r\n(";
  Call(SCI_SETTEXT, 0, text.c_str());
  EXPECT_EQ(Call(SCI_BRACEMATCH, 1), 6);
  EXPECT_EQ(Call(SCI_BRACEMATCH, 6), 1);
  EXPECT_EQ(Call(SCI_BRACEMATCH, 3), 5);
  EXPECT_EQ(Call(SCI_BRACEMATCH, 8), static_cast<int>(text.find('}')))
      << "braces in comments and strings skipped";
  EXPECT_EQ(Call(SCI_BRACEMATCH, static_cast<int>(text.size()) - 1), -1);
  EXPECT_EQ(Call(SCI_BRACEMATCH, 0), -1) << "not a brace";

  Call(SCI_STYLESETFORE, STYLE_BRACELIGHT, RGB(0, 200, 0));
  Call(SCI_STYLESETFORE, STYLE_BRACEBAD, RGB(220, 0, 0));
  // The highlight changes only how the pair is drawn, so each such call is followed by
  // UpdateWindow before pixels are read.
  Call(SCI_BRACEHIGHLIGHT, 1, 6);
  UpdateWindow(editor);
  EXPECT_TRUE(CharacterHasColour(editor, direct, pointer, 1, RGB(0, 200, 0)));
  EXPECT_TRUE(CharacterHasColour(editor, direct, pointer, 6, RGB(0, 200, 0)));
  // Marking a bad brace takes the place of the highlighted pair, so position 1 must lose its
  // green.
  Call(SCI_BRACEBADLIGHT, static_cast<int>(text.size()) - 1);
  UpdateWindow(editor);
  EXPECT_FALSE(CharacterHasColour(editor, direct, pointer, 1, RGB(0, 200, 0)));
  EXPECT_TRUE(CharacterHasColour(editor, direct, pointer, static_cast<int>(text.size()) - 1, RGB(220, 0, 0)));
  // Position -1 for both braces takes the marking away, the bad one included.
  Call(SCI_BRACEHIGHLIGHT, static_cast<uptr_t>(-1), -1);
  UpdateWindow(editor);
  EXPECT_FALSE(
      CharacterHasColour(editor, direct, pointer, static_cast<int>(text.size()) - 1, RGB(220, 0, 0)));
}

TEST_F(CodeEditorWindow, FindsForwardAndBackwardInTheTarget)
{
  const std::string text = "Foo bar foo_bar bar2 BAR";
  Call(SCI_SETTEXT, 0, text.c_str());
  // A start greater than the end asks for a backward search. A negative result is -1 for nothing
  // found or -2 for a pattern that does not compile, and foundEnd is then not looked at.
  struct Case
  {
    int flags;
    int start, end;
    const char *what;
    int found, foundEnd;
  };
  const Case cases[] = {
      {0, 0, 24, "bar", 4, 7},
      {0, 24, 0, "bar", 21, 24}, // backward: the last one, case ignored
      {SCFIND_MATCHCASE, 24, 0, "bar", 16, 19},
      {SCFIND_MATCHCASE, 0, 24, "foo", 8, 11},
      {SCFIND_WHOLEWORD, 5, 24, "bar", 21, 24},
      {SCFIND_REGEXP, 0, 24, "b[a-z]+[0-9]", 16, 20},
      {SCFIND_REGEXP, 24, 0, "fo+", 8, 11},
      {SCFIND_REGEXP | SCFIND_MATCHCASE, 0, 24, "B.R", 21, 24},
      {0, 0, 24, "none", -1, -1},
      {SCFIND_REGEXP, 0, 24, "(unclosed", -2, -1},
      {SCFIND_REGEXP, 0, 24, "\\bbar\\b", 4, 7},
      {SCFIND_REGEXP, 0, 24, "(o)\\1", 1, 3},
      {SCFIND_REGEXP, 0, 24, "bar(?=2)", 16, 19},
      {SCFIND_REGEXP, 0, 24, "^foo", 0, 3},
      {SCFIND_REGEXP, 2, 24, "^oo", -1, -1},  // "^" only at the line's start, not the target's
      {SCFIND_REGEXP, 0, 19, "bar$", -1, -1}, // the target's end is not the line's
      {SCFIND_REGEXP, 0, 24, "bar$", 21, 24},
      {SCFIND_REGEXP | SCFIND_WHOLEWORD, 0, 24, "ba.", 4, 7},
      {SCFIND_REGEXP | SCFIND_WHOLEWORD, 24, 0, "b.r", 21, 24},
  };
  for (const Case &c : cases) {
    Call(SCI_SETSEARCHFLAGS, c.flags);
    EXPECT_EQ(Call(SCI_GETSEARCHFLAGS), c.flags);
    // A hit moves the target onto the match, so both ends are set again before each search. For
    // example, "bar" from 0 to 24 leaves the target end at 7.
    Call(SCI_SETTARGETSTART, c.start);
    Call(SCI_SETTARGETEND, c.end);
    EXPECT_EQ(Call(SCI_SEARCHINTARGET, std::strlen(c.what), c.what), c.found) << c.what;
    if (c.found >= 0) {
      EXPECT_EQ(Call(SCI_GETTARGETEND), c.foundEnd) << c.what;
    }
  }

  // Regular expressions match within lines, however long.
  Call(SCI_SETTEXT, 0, (std::string("ab\r\nab\r\n") + std::string(100000, 'a') + "\r\nab").c_str());
  Call(SCI_SETSEARCHFLAGS, SCFIND_REGEXP);
  Call(SCI_SETTARGETSTART, 0);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 3, "^ab"), 0);
  Call(SCI_SETTARGETSTART, 1);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  // Starting at 1 the first line's start is out of reach, so "^" first holds at 4, after "ab" and
  // CR LF.
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 3, "^ab"), 4);
  Call(SCI_SETTARGETSTART, Call(SCI_GETLENGTH));
  Call(SCI_SETTARGETEND, 0);
  // Searching backward, the last line is tried first. "b$" alone would fit at its second
  // character, but the match starts at the "a" before it, two bytes from the end.
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 6, "b$|a*b"), static_cast<sptr_t>(Text().size()) - 2);
  Call(SCI_SETTARGETSTART, 0);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 4, "b\r\n"), -1) << "no match across a line end";
  Call(SCI_SETTARGETSTART, 0);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 4, "a{5}"), 8) << "the 100 KB line is searched";
  Call(SCI_SETTARGETSTART, 50000);
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 6, "(?<=a)a"), 50000) << "the text before the target is seen";
  // A long line that the matcher takes character by character, each one a step deeper.
  Call(SCI_SETTEXT, 0, (std::string("ab\r\n") + std::string(16000, 'x') + "y\r\nab").c_str());
  Call(SCI_SETTARGETSTART, 0);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 7, "(x|z)*y"), 4);
  // The match begins after "ab" and CR LF at 4 and takes 16000 "x" and the "y", which is 16001
  // bytes.
  EXPECT_EQ(Call(SCI_GETTARGETEND), 4 + 16001);
  Call(SCI_SETTEXT, 0, text.c_str());

  // Marking every match as the editor does, then walking the marked runs.
  Call(SCI_SETSEARCHFLAGS, SCFIND_REGEXP);
  // Clearing and filling act on the current indicator, so it is chosen first.
  Call(SCI_SETINDICATORCURRENT, 8);
  Call(SCI_INDICATORCLEARRANGE, 0, Call(SCI_GETLENGTH));
  std::vector<std::pair<int, int>> marked;
  // Each search starts where the last match ended. A match that ends at the same place again, as
  // an empty one could, stops the loop, which would otherwise never move on. After 21 to 24 the
  // target is empty and the search returns -1.
  for (int start = 0, previous = -1;;) {
    Call(SCI_SETTARGETSTART, start);
    Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
    const int found = static_cast<int>(Call(SCI_SEARCHINTARGET, 3, "bar"));
    if (found < 0)
      break;
    const int end = static_cast<int>(Call(SCI_GETTARGETEND));
    if (end == previous)
      break;
    previous = end;
    Call(SCI_INDICATORFILLRANGE, found, end - found);
    marked.push_back({found, end});
    start = end;
  }
  EXPECT_EQ(marked, (std::vector<std::pair<int, int>>{{4, 7}, {12, 15}, {16, 19}, {21, 24}}));
  EXPECT_EQ(Call(SCI_INDICATORVALUEAT, 8, 13), 1);
  // The end of a run is exclusive: 12 to 15 is marked, 15 itself is not.
  EXPECT_EQ(Call(SCI_INDICATORVALUEAT, 8, 15), 0);
  EXPECT_EQ(Call(SCI_INDICATORSTART, 8, 13), 12);
  EXPECT_EQ(Call(SCI_INDICATOREND, 8, 13), 15);
  // Asked about an unmarked position, start and end give the bounds of the gap, here from the
  // match ending at 7 to the one starting at 12.
  EXPECT_EQ(Call(SCI_INDICATORSTART, 8, 8), 7);
  EXPECT_EQ(Call(SCI_INDICATOREND, 8, 8), 12);
}

// A pattern that backtracks without end is stopped at the engine's limit: the search ends with
// nothing found and says so in the log, and the next search works as before.
TEST_F(CodeEditorWindow, RunawayPatternEndsNotFoundWithALogLine)
{
  // Every character the patterns need is on the long line, so no shortcut of the engine
  // passes it over; the short line after it would match.
  Call(SCI_SETTEXT, 0, ("ab\r\n" + std::string(5000, 'x') + "y1z\r\nxz1\r\n").c_str());
  // The long line starts at 4 and ends with "z" at 5006; the short line "xz1" starts at 5009,
  // after CR LF.
  Call(SCI_SETSEARCHFLAGS, SCFIND_REGEXP);
  for (const char *pattern : {"(x+)*z", "(x|xx)+$y", "(?:x*)*\\d"}) {
    Call(SCI_SETTARGETSTART, 0);
    Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
    testing::internal::CaptureStderr();
    // The result is -1 although "(x+)*z" would match on the short line: reaching the limit ends
    // the whole search and does not skip to the next line.
    EXPECT_EQ(Call(SCI_SEARCHINTARGET, std::strlen(pattern), pattern), -1) << pattern;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("needs more steps than allowed on line 2"), std::string::npos)
        << pattern << ": " << log;
  }
  Call(SCI_SETTARGETSTART, 0);
  Call(SCI_SETTARGETEND, Call(SCI_GETLENGTH));
  // In the long line "z" is followed by the line end and not by "1", so the only match is "xz1"
  // from 5009 to 5012.
  EXPECT_EQ(Call(SCI_SEARCHINTARGET, 5, "x+z1$"), 5009);
  EXPECT_EQ(Call(SCI_GETTARGETEND), 5012);
}

TEST_F(CodeEditorWindow, UndoGroupsAndModificationNotifications)
{
  Call(SCI_SETTEXT, 0, "one");
  // Setting the text is itself an edit; without this the undo below could go back past "one".
  Call(SCI_EMPTYUNDOBUFFER);
  EXPECT_FALSE(Call(SCI_CANUNDO));
  records().clear();
  Call(SCI_BEGINUNDOACTION);
  Call(SCI_SETSEL, 0, 3);
  Call(SCI_REPLACESEL, 0, "two");
  Call(SCI_APPENDTEXT, 6, " three");
  Call(SCI_ENDUNDOACTION);
  EXPECT_EQ(Text(), "two three");
  const std::vector<UINT> modified = Codes({SCN_MODIFIED});
  // Replacing the selection counts as two changes, the deletion of "one" and the insertion of
  // "two"; the append is the third. The direct indexing below relies on these being the first
  // three records.
  ASSERT_EQ(modified.size(), 3u);
  // The two low bits tell insertion from deletion; the other bits say how the change came about
  // and are masked off.
  EXPECT_EQ(records()[0].modificationType & 3, SC_MOD_DELETETEXT);
  EXPECT_EQ(records()[0].text, "one");
  EXPECT_EQ(records()[2].text, " three");
  EXPECT_EQ(records()[2].position, 3);

  ASSERT_TRUE(Call(SCI_CANUNDO));
  // One undo takes back all three changes because they lie between the begin and end calls.
  Call(SCI_UNDO);
  EXPECT_EQ(Text(), "one");
  EXPECT_FALSE(Call(SCI_CANUNDO));
  ASSERT_TRUE(Call(SCI_CANREDO));
  Call(SCI_REDO);
  EXPECT_EQ(Text(), "two three");
  EXPECT_FALSE(Call(SCI_CANREDO));

  // The mask decides which modifications are reported at all.
  Call(SCI_SETMODEVENTMASK, 0);
  records().clear();
  Call(SCI_APPENDTEXT, 1, "!");
  EXPECT_TRUE(Codes({SCN_MODIFIED}).empty());

  // Read-only: nothing changes, by message or by key.
  Call(SCI_SETREADONLY, 1);
  Call(SCI_APPENDTEXT, 1, "?");
  Call(SCI_UNDO);
  // The "!" went in while the mask was 0, which silences the report but not the edit. The
  // read-only document then refuses both the "?" and the undo that would remove the "!".
  EXPECT_EQ(Text(), "two three!");
  EXPECT_FALSE(Call(SCI_CANPASTE));
}

TEST_F(CodeEditorWindow, SavePointNotifications)
{
  Call(SCI_SETTEXT, 0, "saved");
  Call(SCI_EMPTYUNDOBUFFER);
  Call(SCI_SETSAVEPOINT);
  // Setting up the text may have sent save-point notices of its own, and the exact list below must
  // not contain them.
  records().clear();
  Call(SCI_GOTOPOS, 5);
  Call(SCI_REPLACESEL, 0, "!");
  Call(SCI_REPLACESEL, 0, "?");
  Call(SCI_UNDO);
  Call(SCI_UNDO);
  Call(SCI_REDO);
  Call(SCI_SETSAVEPOINT);
  // The first edit leaves the save point and the second adds nothing. Undoing both reaches it
  // again, the redo leaves it, and setting a new save point counts as reaching it. Only crossings
  // are reported, not each edit.
  EXPECT_EQ(
      Codes({SCN_SAVEPOINTREACHED, SCN_SAVEPOINTLEFT}),
      (std::vector<UINT>{SCN_SAVEPOINTLEFT, SCN_SAVEPOINTREACHED, SCN_SAVEPOINTLEFT, SCN_SAVEPOINTREACHED}));
}

TEST_F(CodeEditorWindow, TypingThroughRealKeys)
{
  Call(SCI_SETTEXT, 0, "");
  Call(SCI_GRABFOCUS);
  PumpUntilIdle(2000);
  // Real keys go to whichever window has the focus, so the test stops here if the editor did not
  // get it.
  ASSERT_EQ(GetFocus(), editor);
  records().clear();
  ASSERT_TRUE(TypeText(L"int x;"));
  PressKey(VK_RETURN);
  ASSERT_TRUE(TypeText(L"y"));
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), "int x;\r\ny");
  std::string typed;
  for (const auto &n : records())
    if (n.code == SCN_CHARADDED)
      typed += static_cast<char>(n.ch);
  // Return puts CR LF into the text but is expected to report a single added character, "\n".
  EXPECT_EQ(typed, "int x;\ny");
  EXPECT_FALSE(Codes({SCN_UPDATEUI}).empty());

  // Backspace removes the "y" and leaves the caret at 8. Left goes over CR LF to 6, and two steps
  // with Shift select 4 to 6, the "x;".
  PressKey(VK_BACK);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT, {VK_SHIFT});
  PressKey(VK_LEFT, {VK_SHIFT});
  PumpUntilIdle(5000);
  EXPECT_EQ(Call(SCI_GETSELECTIONSTART), 4);
  EXPECT_EQ(Call(SCI_GETSELECTIONEND), 6) << "the caret went over CR LF in one step";
  ASSERT_TRUE(TypeText(L"Z"));
  PressKey(VK_HOME, {VK_CONTROL});
  PressKey(VK_DELETE);
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), "nt Z\r\n");
  // The first undo brings back the deleted "i"; the second takes back the "Z" together with the
  // "x;" it replaced, so typing over a selection is one step.
  PressKey('Z', {VK_CONTROL});
  PressKey('Z', {VK_CONTROL});
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), "int x;\r\n");
  PressKey('Y', {VK_CONTROL});
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), "int Z\r\n");

  // A click puts the caret at the character under the mouse.
  const int x = static_cast<int>(Call(SCI_POINTXFROMPOSITION, 0, 2));
  const int y = static_cast<int>(Call(SCI_POINTYFROMPOSITION, 0, 2));
  // The point lies just inside the left edge of the character, so the nearest caret position is 2
  // and not 3.
  Click(editor, POINT{x + 1, y + 3});
  PumpUntilIdle(5000);
  EXPECT_EQ(Call(SCI_GETCURRENTPOS), 2);
  EXPECT_EQ(Call(SCI_POSITIONFROMPOINT, x + 1, y + 3), 2);
}

TEST_F(CodeEditorWindow, CopyAndPasteLeaveTheClipboardAlone)
{
  // A second, private format shows whether the editor rewrites the clipboard while pasting, since
  // putting text there anew would drop it.
  const UINT custom = RegisterClipboardFormatW(L"Code editor test format");
  const std::wstring original = L"Gr\u00fc\u00dfe\nzwei";
  ASSERT_TRUE(OpenClipboard(parent));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, (original.size() + 1) * sizeof(wchar_t));
  std::wcscpy(static_cast<wchar_t *>(GlobalLock(text)), original.c_str());
  GlobalUnlock(text);
  // From here the system owns the memory, so the test must not free it.
  SetClipboardData(CF_UNICODETEXT, text);
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(other), "\x01\x02\x03\x04", 4);
  GlobalUnlock(other);
  SetClipboardData(custom, other);
  CloseClipboard();

  Call(SCI_SETTEXT, 0, "[]");
  Call(SCI_GOTOPOS, 1);
  EXPECT_TRUE(Call(SCI_CANPASTE));
  Call(SCI_PASTE);
  // The literal is split because a hex escape takes in all the hex digits that follow, and "e" is
  // one.
  EXPECT_EQ(Text(), "[Gr\xC3\xBC\xC3\x9F"
                    "e\r\nzwei]")
      << "UTF-8 kept, line ends converted";

  // The clipboard still holds both formats, unchanged.
  ASSERT_TRUE(OpenClipboard(parent));
  EXPECT_TRUE(IsClipboardFormatAvailable(custom));
  HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(GlobalLock(unicode))), original);
  GlobalUnlock(unicode);
  CloseClipboard();

  // Positions count bytes: the five characters take 7, as two of them need two bytes each, so the
  // word runs from 1 to 8.
  Call(SCI_SETSEL, 1, 8);
  Call(SCI_COPY);
  ASSERT_TRUE(OpenClipboard(parent));
  unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(GlobalLock(unicode))), L"Gr\u00fc\u00dfe");
  GlobalUnlock(unicode);
  // The clipboard can be open for only one window at a time, so it must be closed before the
  // editor cuts.
  CloseClipboard();
  Call(SCI_CUT);
  EXPECT_EQ(Text(), "[\r\nzwei]");
}

TEST_F(CodeEditorWindow, Utf8TextRoundTrips)
{
  const std::string text = "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!";
  Call(SCI_SETTEXT, 0, text.c_str());
  EXPECT_EQ(Text(), text);
  wchar_t wide[64] = {};
  GetWindowTextW(editor, wide, 64);
  // The last character lies beyond 16 bits: four bytes in the document, but a surrogate pair in
  // the window text.
  EXPECT_EQ(std::wstring(wide), L"Gr\u00fc\u00dfe \u2014 \u65e5\u672c \xD83D\xDE00!");
  EXPECT_EQ(Call(SCI_POSITIONAFTER, 2), 4);
  EXPECT_EQ(Call(SCI_POSITIONBEFORE, 4), 2);
  // The byte at the position comes back, not the character, and as a positive number although its
  // top bit is set.
  EXPECT_EQ(Call(SCI_GETCHARAT, 2), 0xC3);

  // The caret never splits a character: keys step over whole sequences, typing adds UTF-8.
  Call(SCI_GRABFOCUS);
  Call(SCI_GOTOPOS, 8);
  PressKey(VK_RIGHT);
  PumpUntilIdle(5000);
  // The dash at 8 takes three bytes, so one key press moves the caret to 11.
  EXPECT_EQ(Call(SCI_GETCURRENTPOS), 11);
  SendMessageW(editor, WM_CHAR, 0x00E9, 0);
  EXPECT_EQ(Text().substr(11, 2), "\xC3\xA9");
  PressKey(VK_BACK);
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), text);

  // Text survives a new window: the creation name becomes the document.
  Create(wide);
  EXPECT_EQ(Text(), text);
  EXPECT_FALSE(Call(SCI_CANUNDO));
}

TEST_F(CodeEditorWindow, CallTipAndAutoCompletion)
{
  Call(SCI_SETTEXT, 0, "call(be");
  Call(SCI_GRABFOCUS);
  Call(SCI_GOTOPOS, 5);
  // The bytes 1 and 2 in the text stand for the up and down arrows; a click on the first is
  // reported as position 1.
  Call(SCI_CALLTIPSHOW, 4, "\001 1 of 2 \002 call(int a)");
  PumpUntilIdle(5000);
  HWND tip = FindWindowW(L"AurCodeEditorPopup", nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  records().clear();
  Click(tip, POINT{8, 8});
  PumpUntilIdle(5000);
  ASSERT_EQ(Codes({SCN_CALLTIPCLICK}).size(), 1u);
  EXPECT_EQ(records().back().position, 1) << "the up arrow";
  EXPECT_EQ(GetFocus(), editor) << "the tip took no focus";
  Call(SCI_CALLTIPCANCEL);
  PumpUntilIdle(2000);
  // The completion list uses the same window class as the tip, so the tip must be gone before the
  // search below can be sure to find the list.
  EXPECT_EQ(FindWindowW(L"AurCodeEditorPopup", nullptr), nullptr);

  Call(SCI_GOTOPOS, 7);
  Call(SCI_AUTOCSETSEPARATOR, '|');
  // The 2 says that "be" is already typed, so the word starts at 5. The "z" typed next leaves
  // "bezel" as the only entry that fits, and Return completes "bez" to it.
  Call(SCI_AUTOCSHOW, 2, "alpha|beta|bezel|gamma");
  PumpUntilIdle(2000);
  HWND list = FindWindowW(L"AurCodeEditorPopup", nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(TypeText(L"z"));
  PumpUntilIdle(2000);
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(CaptureWindowToPng(list, (folder / "code_editor_completion.png").string()));
  PressKey(VK_RETURN);
  PumpUntilIdle(5000);
  EXPECT_EQ(Text(), "call(bezel");
  bool chosen = false;
  // One matching record among all those received is enough; its position is the start of the word,
  // not the caret.
  for (const auto &n : records())
    chosen |= n.code == SCN_AUTOCSELECTION && n.text == "bezel" && n.position == 5;
  EXPECT_TRUE(chosen);
  EXPECT_EQ(FindWindowW(L"AurCodeEditorPopup", nullptr), nullptr);
  PressKey(VK_ESCAPE);
}

TEST_F(CodeEditorWindow, FiftyMegabytesLoadAndStayResponsive)
{
  std::string big;
  const std::string line = "int value = 12345; /* a comment */ call(\"text\", 'c');\r\n";
  // Whole lines of 55 bytes are added until 50 MB is reached, which gives 953251 lines and
  // 52428805 bytes.
  big.reserve(50u << 20);
  while (big.size() < (50u << 20))
    big += line;
  Call(SCI_SETTEXT, 0, big.c_str());
  EXPECT_EQ(Call(SCI_GETLENGTH), static_cast<sptr_t>(big.size()));
  const int lines = static_cast<int>(big.size() / line.size());
  // The text ends with a line end, so its last position is on an empty line whose index equals the
  // number of full lines.
  EXPECT_EQ(Call(SCI_LINEFROMPOSITION, Call(SCI_GETLENGTH)), lines);
  Call(SCI_GRABFOCUS);
  Call(SCI_GOTOLINE, lines / 2);
  ASSERT_TRUE(TypeText(L"x"));
  EXPECT_TRUE(PumpUntilIdle(20000)) << "the window answers";
  EXPECT_EQ(Call(SCI_GETCHARAT, Call(SCI_POSITIONFROMLINE, lines / 2)), 'x');
  // The parentheses of the call are at 39 and 51 in the line; the "x" typed at its start moves
  // them to 40 and 52.
  EXPECT_EQ(Call(SCI_BRACEMATCH, Call(SCI_POSITIONFROMLINE, lines / 2) + 40),
            Call(SCI_POSITIONFROMLINE, lines / 2) + 52);
  Call(SCI_SETTEXT, 0, "");
}

TEST_F(CodeEditorWindow, PictureOfTheEditor)
{
  Call(SCI_SETTEXT, 0,
       "/** A sample. */\r\n#include <stdio.h>\r\n\r\nint main(int argc, char **argv)\r\n{\r\n"
       "    // greet\r\n    const char *name = argc > 1 ? argv[1] : \"world\";\r\n"
       "    printf(\"Hello, %s! \\u00e9\\n\", name);\r\n    return 'x' + 0x10;\r\n}\r\n");
  Call(SCI_SETINDENTATIONGUIDES, 1);
  Call(SCI_SETINDICATORCURRENT, 8);
  const std::string text = Text();
  // The first "name" is the declaration and the last one the argument of the print call; both are
  // marked.
  Call(SCI_INDICATORFILLRANGE, static_cast<int>(text.find("name")), 4);
  Call(SCI_INDICATORFILLRANGE, static_cast<int>(text.rfind("name")), 4);
  const int open = static_cast<int>(text.find("{"));
  Call(SCI_BRACEHIGHLIGHT, open, Call(SCI_BRACEMATCH, open));
  Call(SCI_GRABFOCUS);
  Call(SCI_SETSEL, static_cast<int>(text.find("greet")), static_cast<int>(text.find("greet")) + 5);
  Call(SCI_CALLTIPSHOW, static_cast<int>(text.find("printf")), "int printf(const char *format, ...)");
  PumpUntilIdle(5000);
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(CaptureWindowToPng(parent, (folder / "code_editor.png").string()));
  // The tip is a top-level window of its own, so it is looked up and captured separately from the
  // parent.
  HWND tip = FindWindowW(L"AurCodeEditorPopup", nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(CaptureWindowToPng(tip, (folder / "code_editor_call_tip.png").string()));
  EXPECT_TRUE(
      CharacterHasColour(editor, direct, pointer, static_cast<int>(text.find("int main")), RGB(196, 48, 64)));
}

} // namespace

namespace {

// Keys given while the editor's own menu is open; the menu tells its owner when it waits.
std::vector<UINT> g_menuKeys;
WNDPROC g_editorProc = nullptr;

// While the menu is open, the call that opened it does not return, so keys have to be supplied
// from inside. The menu sends WM_ENTERIDLE to its owner each time it waits, and each such message
// releases one key.
LRESULT CALLBACK MenuDriver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_ENTERIDLE && !g_menuKeys.empty()) {
    const UINT key = g_menuKeys.front();
    // The key leaves the list before it is pressed, so another idle message arriving during the
    // press cannot send it twice.
    g_menuKeys.erase(g_menuKeys.begin());
    PressKey(key);
  }
  return CallWindowProcW(g_editorProc, hwnd, message, wParam, lParam);
}

TEST_F(CodeEditorWindow, OwnContextMenuRunsTheChosenCommand)
{
  Call(SCI_SETTEXT, 0, "select me");
  Call(SCI_GOTOPOS, 3);
  g_editorProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MenuDriver)));
  // Up from the top wraps to the last item, "Select All".
  g_menuKeys = {VK_UP, VK_RETURN};
  // The coordinates -1, -1 are how Windows marks a menu asked for by keyboard. The call returns
  // once the menu has closed, so the keys must be queued before it.
  SendMessageW(editor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor), MAKELPARAM(-1, -1));
  EXPECT_EQ(Call(SCI_GETSELECTIONSTART), 0);
  EXPECT_EQ(Call(SCI_GETSELECTIONEND), 9);

  // With the menu turned off nothing opens and nothing changes.
  Call(SCI_USEPOPUP, 0);
  Call(SCI_GOTOPOS, 3);
  g_menuKeys = {VK_UP, VK_RETURN};
  SendMessageW(editor, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(editor), MAKELPARAM(-1, -1));
  EXPECT_EQ(Call(SCI_GETSELECTIONSTART), 3);
  // Both keys are still queued because no idle message came, which shows that no menu opened.
  EXPECT_EQ(g_menuKeys.size(), 2u) << "no menu waited for keys";
  g_menuKeys.clear();
  // The editor gets its own window procedure back before the fixture destroys it.
  SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editorProc));
}

} // namespace
