// The rich edit: formatted runs set, read back, streamed out as rich text and in again
// unchanged; plain text streams both ways; streams that fail; typing in the typing format,
// undo of formats, the event mask, find and text ranges, links clicked, the background; and
// the rich text reader on what other writers produce and on broken input.
#include "platform/controls/edit/rich_format.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <atlctrls.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;
using aur::platform::controls::edit::CharFormat;
using aur::platform::controls::edit::FormattedText;
using aur::platform::controls::edit::ReadRtf;
using aur::platform::controls::edit::WriteRtf;

// One message the parent received. linkMessage and range keep their zeros unless the notification
// was EN_LINK or EN_SELCHANGE; a zero range is therefore no proof of a selection at the start.
struct Heard
{
  UINT message;
  UINT code;
  UINT linkMessage{0};
  CHARRANGE range{};
};
std::vector<Heard> g_heard;

// Records what the control reports, in order of arrival. The structures behind lParam belong to
// the sender and last only for the call, so the fields the tests need are copied out.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_COMMAND:
    g_heard.push_back({message, HIWORD(wParam)});
    return 0;
  case WM_NOTIFY: {
    const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
    Heard heard{message, hdr->code};
    if (hdr->code == EN_LINK) {
      heard.linkMessage = reinterpret_cast<const ENLINK *>(lParam)->msg;
      heard.range = reinterpret_cast<const ENLINK *>(lParam)->chrg;
    } else if (hdr->code == EN_SELCHANGE) {
      heard.range = reinterpret_cast<const SELCHANGE *>(lParam)->chrg;
    }
    g_heard.push_back(heard);
    // Zero also tells the control to go on with its own handling of a link's mouse message.
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Both parts must match, because WM_COMMAND and WM_NOTIFY codes are separate sets of numbers.
size_t Count(UINT message, UINT code)
{
  size_t n = 0;
  for (const Heard &h : g_heard)
    n += h.message == message && h.code == code;
  return n;
}

// A stream over a byte string; it can fail after a number of calls.
struct Stream
{
  std::string bytes;
  size_t at{0};
  // Counts down on each call and fails the call that finds it at 0. Starting at -1 it only moves
  // further from 0, so such a stream does not fail.
  int callsBeforeError{-1};
  DWORD error{0};
  // The most that one Read hands over, whatever room the control offers; Write pays no heed to it.
  LONG piece{4096};

  static DWORD CALLBACK Read(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG *pcb)
  {
    auto *self = reinterpret_cast<Stream *>(cookie);
    // Tested before the count goes down: with callsBeforeError at 1 the first call succeeds and
    // the second returns the error. A failing call leaves *pcb untouched.
    if (self->callsBeforeError == 0)
      return self->error;
    --self->callsBeforeError;
    // The smallest of the room offered, the piece size and what is left. Once all bytes are read
    // this is 0, and a call that succeeds with 0 bytes is how a stream says it has ended.
    const size_t count = std::min<size_t>(
        {static_cast<size_t>(cb), static_cast<size_t>(self->piece), self->bytes.size() - self->at});
    std::memcpy(buffer, self->bytes.data() + self->at, count);
    self->at += count;
    *pcb = static_cast<LONG>(count);
    return 0;
  }
  static DWORD CALLBACK Write(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG *pcb)
  {
    auto *self = reinterpret_cast<Stream *>(cookie);
    if (self->callsBeforeError == 0)
      return self->error;
    --self->callsBeforeError;
    self->bytes.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(cb));
    *pcb = cb;
    return 0;
  }
};

// Builds a format record in which only the parts named in mask count. Heights are in twips, twenty
// to a point, so 360 is 18 points. The record starts zeroed, so a face name cut at LF_FACESIZE - 1
// characters still ends in a null.
CHARFORMAT2W Format(DWORD mask, DWORD effects, COLORREF colour = 0, LONG twips = 0,
                    const wchar_t *face = nullptr)
{
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = mask;
  cf.dwEffects = effects;
  cf.crTextColor = colour;
  cf.yHeight = twips;
  if (face)
    wcsncpy(cf.szFaceName, face, LF_FACESIZE - 1);
  return cf;
}

class RichEditTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The list is global and outlives each fixture, so what an earlier test heard must go first.
    g_heard.clear();
    // Loading the library registers the rich edit window class; without it, creating the control
    // by that class name would fail.
    ASSERT_NE(LoadLibraryW(L"MSFTEDIT.DLL"), nullptr);
    parent = aur::test::MakeParentWindow(L"RichEditTestParent", ParentProc, L"Rich", WS_OVERLAPPEDWINDOW,
                                         {40, 40, 500, 340});
    ASSERT_NE(parent, nullptr);
    SetForegroundWindow(parent);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    // Destroying the parent destroys its child controls too, so the tests never destroy what Add
    // returns.
    DestroyWindow(parent);
    PumpUntilIdle();
  }
  // Creates a multiline control as a child of parent. The returned wrapper holds just the handle
  // and does not destroy the window when it goes out of scope.
  WTL::CRichEditCtrl Add(const wchar_t *cls = MSFTEDIT_CLASS, RECT r = {10, 10, 430, 200})
  {
    HWND rich =
        CreateWindowExW(WS_EX_CLIENTEDGE, cls, L"",
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                        r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), nullptr, nullptr);
    EXPECT_NE(rich, nullptr);
    SendMessageW(rich, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return WTL::CRichEditCtrl(rich);
  }
  static std::wstring Text(HWND hwnd)
  {
    // One character more than the length, for the terminating null; the resize to the count really
    // copied then drops it.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  // The format of the characters from start to end, and which of its parts they share.
  static CHARFORMAT2W FormatOf(WTL::CRichEditCtrl &rich, LONG start, LONG end)
  {
    // This moves the selection and leaves it moved, which may itself raise EN_SELCHANGE. Tests
    // that count notifications must clear g_heard after calling this, or allow for the extra ones.
    rich.SetSel(start, end);
    CHARFORMAT2W cf{};
    // The wrapper fills in cbSize. On return dwMask keeps only the parts that are the same
    // throughout the selection.
    rich.GetSelectionCharFormat(cf);
    return cf;
  }
  // For streams that should succeed: any error fails the test here. Tests of failing streams build
  // their own EDITSTREAM.
  std::string StreamOut(WTL::CRichEditCtrl &rich, UINT format)
  {
    Stream out;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&out), 0, Stream::Write};
    rich.StreamOut(format, es);
    EXPECT_EQ(es.dwError, 0u);
    return out.bytes;
  }
  // Returns the count of characters the control took, not of bytes. The stream's error goes to the
  // caller only if asked for, so a test that expects success checks the count.
  LRESULT StreamIn(WTL::CRichEditCtrl &rich, UINT format, const std::string &bytes, DWORD *error = nullptr)
  {
    Stream in;
    in.bytes = bytes;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, Stream::Read};
    const LRESULT got = rich.StreamIn(format, es);
    if (error)
      *error = es.dwError;
    return got;
  }
  // "Plain bold red big\r\nitalic" with four formatted runs.
  void Compose(WTL::CRichEditCtrl &rich)
  {
    // The line break takes two positions, 18 and 19, so "italic" runs from 20 to 26, "under" from
    // 27 to 32, and the whole text is 32 long.
    rich.SetTextEx(L"Plain bold red big\r\nitalic under");
    rich.SetSel(6, 10);
    // The mask names the weight alone, so colour, size and face of these characters stay as they
    // were. The later calls work the same way.
    CHARFORMAT2W bold = Format(CFM_BOLD, CFE_BOLD);
    rich.SetSelectionCharFormat(bold);
    rich.SetSel(11, 14);
    CHARFORMAT2W red = Format(CFM_COLOR, 0, RGB(200, 0, 0));
    rich.SetSelectionCharFormat(red);
    rich.SetSel(15, 18);
    CHARFORMAT2W big = Format(CFM_SIZE | CFM_FACE, 0, 0, 360, L"DejaVu Serif");
    rich.SetSelectionCharFormat(big);
    rich.SetSel(20, 26);
    CHARFORMAT2W italic = Format(CFM_ITALIC, CFE_ITALIC);
    rich.SetSelectionCharFormat(italic);
    rich.SetSel(27, 32);
    CHARFORMAT2W under = Format(CFM_UNDERLINE | CFM_STRIKEOUT, CFE_UNDERLINE | CFE_STRIKEOUT);
    rich.SetSelectionCharFormat(under);
    rich.SetSelNone();
  }

  HWND parent{nullptr};
};

TEST_F(RichEditTest, FormattedRunsStreamOutAndBackInUnchanged)
{
  WTL::CRichEditCtrl rich = Add();
  Compose(rich);
  CHARFORMAT2W cf = FormatOf(rich, 6, 10);
  EXPECT_TRUE(cf.dwMask & CFM_BOLD);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  cf = FormatOf(rich, 11, 14);
  EXPECT_FALSE(cf.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(cf.crTextColor, RGB(200, 0, 0));
  cf = FormatOf(rich, 15, 18);
  EXPECT_EQ(cf.yHeight, 360);
  EXPECT_STREQ(cf.szFaceName, L"DejaVu Serif");
  // Positions 4 to 12 cover the end of "Plain", all of "bold" and the first letter of "red", so
  // both weight and colour differ within them.
  cf = FormatOf(rich, 4, 12);
  EXPECT_FALSE(cf.dwMask & CFM_BOLD) << "a selection across plain and bold text has no one weight";
  EXPECT_FALSE(cf.dwMask & CFM_COLOR);
  EXPECT_TRUE(cf.dwMask & CFM_ITALIC) << "but is upright throughout";

  const std::string rtf = StreamOut(rich, SF_RTF);
  // Searching backwards from position 0 can match only there, which makes this a test of how the
  // text starts.
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("\\b bold\\b0"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\red200\\green0\\blue0;"), std::string::npos) << rtf;

  // The copy is made under the other class name, so the round trip also shows that both classes
  // read and store formats alike.
  WTL::CRichEditCtrl copy = Add(RICHEDIT_CLASSW, {10, 210, 430, 260});
  EXPECT_EQ(StreamIn(copy, SF_RTF, rtf), 32);
  EXPECT_EQ(Text(copy), L"Plain bold red big\r\nitalic under");
  // One character at a time, because a longer range would report only what its characters share
  // and could hide a run that starts or ends one place off.
  for (LONG at = 0; at < 32; ++at) {
    const CHARFORMAT2W a = FormatOf(rich, at, at + 1), b = FormatOf(copy, at, at + 1);
    EXPECT_EQ(a.dwEffects, b.dwEffects) << at;
    EXPECT_EQ(a.crTextColor, b.crTextColor) << at;
    EXPECT_EQ(a.yHeight, b.yHeight) << at;
    EXPECT_STREQ(a.szFaceName, b.szFaceName) << at;
  }
  EXPECT_EQ(StreamOut(copy, SF_RTF), rtf) << "written again byte for byte";

  rich.SetSelNone();
  // With no selection and no focus, neither a highlight nor a caret gets into the picture.
  SetFocus(nullptr);
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(parent, ArtifactPath("rich_edit_formatted")));
}

TEST_F(RichEditTest, PlainTextStreamsAndStreamsThatFail)
{
  WTL::CRichEditCtrl rich = Add();
  // The literal is split before the "e" because a hex escape takes every hex digit that follows,
  // and "e" is one.
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                           "e\r\nline two \xE2\x82\xAC";
  // Characters, not bytes: 5 in the first word, 2 for the line break, 9 up to the last space and 1
  // for the euro sign make 17.
  EXPECT_EQ(StreamIn(rich, SF_TEXT, utf8), 17);
  EXPECT_EQ(Text(rich), L"Gr\u00FC\u00DFe\r\nline two \u20AC");
  EXPECT_EQ(StreamOut(rich, SF_TEXT), utf8);
  const std::string utf16 = StreamOut(rich, SF_TEXT | SF_UNICODE);
  // The same 17 characters at two bytes each.
  ASSERT_EQ(utf16.size(), 34u);
  // Byte 4 is the low byte of the third character, U+00FC, so the output is little-endian and
  // starts without a byte order mark.
  EXPECT_EQ(utf16[4], static_cast<char>(0xFC));

  rich.SetSel(0, 2);
  // Two characters replace two, so the later positions hold and "line" is still found from 7 to
  // 11.
  EXPECT_EQ(StreamIn(rich, SF_TEXT | SFF_SELECTION, "Kl"), 2);
  EXPECT_EQ(Text(rich).substr(0, 5), L"Kl\u00FC\u00DFe");
  rich.SetSel(7, 11);
  EXPECT_EQ(StreamOut(rich, SF_TEXT | SFF_SELECTION), "line");

  // A stream that fails part way changes nothing and keeps the reader's code.
  Stream broken;
  // More than one piece of 4096, so the reader must call again after the first piece has arrived,
  // and that second call fails.
  broken.bytes = std::string(10000, 'x');
  broken.callsBeforeError = 1;
  broken.error = 0xBAD;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&broken), 0, Stream::Read};
  EXPECT_EQ(rich.StreamIn(SF_TEXT, es), 0);
  EXPECT_EQ(es.dwError, 0xBADu);
  EXPECT_EQ(Text(rich).substr(0, 5), L"Kl\u00FC\u00DFe");

  Stream full;
  full.callsBeforeError = 1;
  full.error = 7;
  // At 6000 characters the text needs more than one write. These are ASCII letters, one byte each,
  // so characters written and bytes received can be compared directly.
  rich.SetTextEx(std::wstring(6000, L'a').c_str());
  EDITSTREAM outEs{reinterpret_cast<DWORD_PTR>(&full), 0, Stream::Write};
  EXPECT_EQ(rich.StreamOut(SF_TEXT, outEs), 4096) << "the characters that were written";
  EXPECT_EQ(outEs.dwError, 7u);
  EXPECT_EQ(full.bytes.size(), 4096u);

  // Rich text that nests past all reason is refused whole; a stream that is not rich text is
  // read as plain text; rich text cut short keeps what came.
  DWORD error = 0;
  // The callback reports no error here; the code comes from the control's own refusal, and the
  // 6000 letters from before must survive it.
  EXPECT_EQ(StreamIn(rich, SF_RTF, "{\\rtf1 " + std::string(5000, '{') + "deep", &error), 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(Text(rich), std::wstring(6000, L'a'));
  EXPECT_EQ(StreamIn(rich, SF_RTF, "just text"), 9);
  EXPECT_EQ(Text(rich), L"just text");
  // Neither group is closed. The three letters that came are kept, with the bold that was in
  // force.
  EXPECT_EQ(StreamIn(rich, SF_RTF, "{\\rtf1\\ansi {\\b cut"), 3);
  EXPECT_EQ(Text(rich), L"cut");
  EXPECT_TRUE(FormatOf(rich, 0, 3).dwEffects & CFE_BOLD);

  // The text limit holds for streams too.
  rich.LimitText(5);
  // Five of the ten characters fit and the rest are dropped. The count of one notification below
  // covers the whole test, so the streams before the limit was set raised none.
  EXPECT_EQ(StreamIn(rich, SF_TEXT, "0123456789"), 5);
  EXPECT_EQ(Text(rich), L"01234");
  EXPECT_EQ(Count(WM_COMMAND, EN_MAXTEXT), 1u);

  // Neither a missing stream record nor a record without a callback may be used; both give 0.
  EXPECT_EQ(SendMessageW(rich, EM_STREAMIN, SF_TEXT, 0), 0);
  EDITSTREAM none{0, 0, nullptr};
  EXPECT_EQ(rich.StreamOut(SF_TEXT, none), 0);
}

TEST_F(RichEditTest, TypingTakesTheTypingFormatAndUndoRestoresFormats)
{
  WTL::CRichEditCtrl rich = Add();
  rich.SetTextEx(L"ab");
  // Update notifications are left out of the mask on purpose, so that the test can see them
  // withheld.
  rich.SetEventMask(ENM_CHANGE | ENM_SELCHANGE);
  SetFocus(rich);
  PumpUntilIdle();
  // Moves the caret behind "ab", so that the typed letters land at positions 2 and 3.
  PressKey(VK_END);
  PumpUntilIdle();
  CHARFORMAT2W bold = Format(CFM_BOLD | CFM_COLOR, CFE_BOLD, RGB(0, 0, 255));
  // Nothing is selected, so no existing character changes; the format waits at the caret for the
  // next typed text.
  rich.SetSelectionCharFormat(bold);
  g_heard.clear();
  TypeText(L"cd");
  PumpUntilIdle();
  EXPECT_EQ(Text(rich), L"abcd");
  EXPECT_TRUE(FormatOf(rich, 2, 4).dwEffects & CFE_BOLD);
  EXPECT_FALSE(FormatOf(rich, 0, 2).dwEffects & CFE_BOLD);
  EXPECT_EQ(FormatOf(rich, 2, 4).crTextColor, RGB(0, 0, 255));
  // One for each typed letter. Selection changes are only bounded from below, since the FormatOf
  // calls above move the selection too.
  EXPECT_EQ(Count(WM_COMMAND, EN_CHANGE), 2u);
  EXPECT_EQ(Count(WM_COMMAND, EN_UPDATE), 0u) << "not asked for";
  EXPECT_GE(Count(WM_NOTIFY, EN_SELCHANGE), 2u);

  // Deleting the bold text and undoing brings it back bold.
  rich.SetSel(1, 3);
  // Cleared after the selection was set, so that the one selection change expected below is that
  // of the deletion.
  g_heard.clear();
  PressKey(VK_DELETE);
  PumpUntilIdle();
  // The range held the plain "b" and the bold "c", so undo has to restore two different formats.
  EXPECT_EQ(Text(rich), L"ad");
  ASSERT_EQ(Count(WM_NOTIFY, EN_SELCHANGE), 1u);
  // Looking at the last entry also fixes the order: the selection change must come after any
  // EN_CHANGE of the same key.
  EXPECT_EQ(g_heard.back().range.cpMin, 1);
  ASSERT_TRUE(rich.Undo());
  EXPECT_EQ(Text(rich), L"abcd");
  EXPECT_FALSE(FormatOf(rich, 1, 2).dwEffects & CFE_BOLD);
  EXPECT_TRUE(FormatOf(rich, 2, 3).dwEffects & CFE_BOLD);

  // SCF_ALL and the default format.
  CHARFORMAT2W all = Format(CFM_ITALIC, CFE_ITALIC);
  EXPECT_TRUE(rich.SetCharFormat(all, SCF_ALL));
  EXPECT_TRUE(FormatOf(rich, 0, 4).dwEffects & CFE_ITALIC);
  CHARFORMAT2W def{};
  rich.GetDefaultCharFormat(def);
  // Formatting all the text changes the default format too, not just the characters present.
  EXPECT_TRUE(def.dwEffects & CFE_ITALIC);
  EXPECT_STRNE(def.szFaceName, L"");

  // Records of a wrong size are refused.
  CHARFORMAT2W wrong = Format(CFM_BOLD, CFE_BOLD);
  // The size is how the control tells the two versions of the record apart, and 12 fits neither.
  // The messages are sent directly because the wrappers would fill in the right size.
  wrong.cbSize = 12;
  EXPECT_EQ(SendMessageW(rich, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&wrong)), 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&wrong)), 0);
  EXPECT_EQ(SendMessageW(rich, EM_SETCHARFORMAT, SCF_ALL, 0), 0);
  CHARFORMATW small{};
  small.cbSize = sizeof(small);
  EXPECT_NE(SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)), 0)
      << "the shorter record of the first version is taken too";
}

TEST_F(RichEditTest, FindAndTextRanges)
{
  // Word positions in the text set next: "Bus" 0, "off" 4, "The" 9, "bus" 13, "off" 20, "busy" 25,
  // "bus" 30; its length is 34.
  WTL::CRichEditCtrl rich = Add();
  rich.SetTextEx(L"Bus off. The bus is off; busy bus.");
  // An end of -1 means the end of the text. The last member receives the range of the match.
  FINDTEXTEXW find{{0, -1}, L"bus", {}};
  EXPECT_EQ(rich.FindText(FR_DOWN, find), 0) << "case is ignored unless asked";
  EXPECT_EQ(find.chrgText.cpMin, 0);
  EXPECT_EQ(find.chrgText.cpMax, 3);
  // "Bus" at 0 differs in case, so the first match is at 13.
  EXPECT_EQ(rich.FindText(FR_DOWN | FR_MATCHCASE, find), 13);
  find.chrg = {14, -1};
  EXPECT_EQ(rich.FindText(FR_DOWN | FR_WHOLEWORD, find), 30) << "not the start of busy";
  // Without FR_DOWN the search runs from the first number back to the second, here from 20 down to
  // 0.
  find.chrg = {20, 0};
  EXPECT_EQ(rich.FindText(0, find), 13) << "upwards from 20";
  find.lpstrText = L"CAN";
  EXPECT_EQ(rich.FindText(FR_DOWN, find), -1);
  EXPECT_EQ(find.chrgText.cpMin, -1);
  // "off" takes positions 4 to 7. A range ending at 5 cuts it, while one ending at 7 just holds
  // it.
  FINDTEXTW plain{{0, 5}, L"off"};
  EXPECT_EQ(rich.FindText(FR_DOWN, plain), -1) << "the match must lie inside the range";
  plain.chrg = {0, 7};
  EXPECT_EQ(rich.FindText(FR_DOWN, plain), 4);

  wchar_t buffer[64] = {L'#'};
  EXPECT_EQ(rich.GetTextRange(4, 7, buffer), 3);
  EXPECT_STREQ(buffer, L"off");
  // From 30 to the end are the four characters "bus."; an end of 1000 below is cut to the same
  // place.
  EXPECT_EQ(rich.GetTextRange(30, -1, buffer), 4);
  EXPECT_STREQ(buffer, L"bus.");
  // A range that runs backwards or starts below zero yields no characters.
  EXPECT_EQ(rich.GetTextRange(7, 4, buffer), 0);
  EXPECT_EQ(rich.GetTextRange(-3, 4, buffer), 0);
  EXPECT_EQ(rich.GetTextRange(30, 1000, buffer), 4);
  rich.SetSel(9, 12);
  LONG start = 0, end = 0;
  rich.GetSel(start, end);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(end, 12);
  EXPECT_EQ(rich.GetSelText(buffer), 3);
  EXPECT_STREQ(buffer, L"The");
  EXPECT_EQ(rich.SetSelAll(), 34);
}

TEST_F(RichEditTest, ADetectedLinkIsClickedAndTheBackgroundShows)
{
  WTL::CRichEditCtrl rich = Add();
  rich.SetAutoURLDetect(TRUE);
  EXPECT_TRUE(rich.GetAutoURLDetect());
  // Without ENM_LINK in the mask the control would find the link but not tell the parent about
  // clicks on it.
  rich.SetEventMask(ENM_LINK);
  rich.SetTextEx(L"see https://example.org/x for more");
  const COLORREF old = rich.SetBackgroundColor(RGB(255, 255, 200));
  EXPECT_EQ(old, GetSysColor(COLOR_WINDOW));
  PumpUntilIdle();
  // Position 8 lies within the link, which spans 4 to 25.
  const LRESULT at = SendMessageW(rich, EM_POSFROMCHAR, 8, 0);
  // The result packs x and y of the character's top left corner into one value; the few pixels
  // added move the point inside the letter.
  const POINT onLink{GET_X_LPARAM(at) + 2, GET_Y_LPARAM(at) + 4};
  g_heard.clear();
  Click(rich, onLink);
  PumpUntilIdle();
  // The notification carries the mouse message behind it, and other mouse messages may be reported
  // as well, so the loop looks for the button press. The flag catches the case where none came.
  bool clicked = false;
  for (const Heard &h : g_heard)
    if (h.code == EN_LINK && h.linkMessage == WM_LBUTTONDOWN) {
      clicked = true;
      EXPECT_EQ(h.range.cpMin, 4);
      EXPECT_EQ(h.range.cpMax, 25);
    }
  EXPECT_TRUE(clicked);
  // Position 27 is in the word after the link, where a click must raise no link notification at
  // all.
  const LRESULT plain = SendMessageW(rich, EM_POSFROMCHAR, 27, 0);
  g_heard.clear();
  Click(rich, POINT{GET_X_LPARAM(plain) + 2, GET_Y_LPARAM(plain) + 4});
  PumpUntilIdle();
  EXPECT_EQ(Count(WM_NOTIFY, EN_LINK), 0u);

  HDC hdc = GetDC(rich);
  // A point far below the single line of text, where only background is painted. The pump before
  // it lets the repaint finish.
  EXPECT_EQ(GetPixel(hdc, 300, 150), RGB(255, 255, 200));
  ReleaseDC(rich, hdc);
  EXPECT_TRUE(CaptureWindowToPng(rich, ArtifactPath("rich_edit_link")));
  // Without an argument the wrapper asks for the system's window colour again.
  rich.SetBackgroundColor();
  PumpUntilIdle();
  hdc = GetDC(rich);
  EXPECT_EQ(GetPixel(hdc, 300, 150), GetSysColor(COLOR_WINDOW));
  ReleaseDC(rich, hdc);
}

TEST(RichTextTest, WhatOtherWritersProduceIsRead)
{
  // A sample with things a reader must skip or translate: font and colour tables, an ignorable
  // generator group, a hidden field instruction, raw line breaks, and a fallback "?" after the
  // Unicode escape. Of two spaces after a control word the first only ends the word; the second is
  // text.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
      "{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green176\\blue80;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Caf\\'e9 \\cf1\\b red\\cf0\\b0  "
      "{\\f1\\i arial}\\par\r\n"
      "\\u8364?5 \\{x\\} tab\\tab end\\par\r\n"
      "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}\\plain\\fs20  small}";
  CharFormat defaults;
  FormattedText out;
  std::string error;
  ASSERT_TRUE(ReadRtf(rtf, defaults, out, error)) << error;
  EXPECT_EQ(out.text, L"Caf\u00E9 red arial\r\n\u20AC5 {x} tab\tend\r\nshown small");
  // The runs: who has which format.
  std::vector<CharFormat> perChar;
  // Spreads the runs, each a length and a format, to one format per character, so that the checks
  // can use text positions. The lengths must add up to the text's length.
  for (const auto &[length, format] : out.runs)
    perChar.insert(perChar.end(), length, format);
  ASSERT_EQ(perChar.size(), out.text.size());
  EXPECT_EQ(perChar[0].face, L"Calibri");
  // Font sizes in rich text are half points: 22 is 11 points, or 220 twips.
  EXPECT_EQ(perChar[0].twips, 220);
  EXPECT_TRUE(perChar[5].bold);
  EXPECT_FALSE(perChar[5].autoColour);
  EXPECT_EQ(perChar[5].colour, RGB(255, 0, 0));
  // Position 8 is the space after "red", already past the words that reset colour and weight.
  EXPECT_TRUE(perChar[8].autoColour);
  EXPECT_FALSE(perChar[8].bold);
  EXPECT_EQ(perChar[10].face, L"Arial");
  EXPECT_TRUE(perChar[10].italic);
  EXPECT_EQ(perChar[15].face, L"Calibri") << "the group ended";
  EXPECT_FALSE(perChar[15].italic);
  EXPECT_EQ(perChar.back().twips, 200);

  // What the writer writes reads back the same, special characters and all.
  FormattedText again;
  ASSERT_TRUE(ReadRtf(WriteRtf(out), defaults, again, error));
  EXPECT_EQ(again.text, out.text);
  // Equal counts and lengths show that writing and reading neither split a run nor joined two.
  ASSERT_EQ(again.runs.size(), out.runs.size());
  for (size_t i = 0; i < out.runs.size(); ++i) {
    EXPECT_EQ(again.runs[i].first, out.runs[i].first) << i;
    EXPECT_TRUE(again.runs[i].second == out.runs[i].second) << i;
  }

  // Input that must be refused, with the exact reason expected. The third case breaks off within
  // the opening word; the last has a proper start but 300 open groups.
  struct Bad
  {
    std::string rtf;
    const char *error;
  } bad[] = {{"", "not rich text"},
             {"plain", "not rich text"},
             {"{\\rt", "not rich text"},
             {"{\\rtf1" + std::string(300, '{'), "groups nested too deep"}};
  for (const Bad &b : bad) {
    EXPECT_FALSE(ReadRtf(b.rtf, defaults, out, error));
    EXPECT_EQ(error, b.error);
  }
  // Odd but harmless input: values past range, a \' without its digits, stray braces.
  ASSERT_TRUE(ReadRtf("{\\rtf1\\fs99999999999999 a\\cf77 b\\'zz}}}c", defaults, out, error));
  // The colour index without an entry changes no text, the malformed escape adds none, and the "c"
  // after the outermost group has closed is dropped.
  EXPECT_EQ(out.text, L"ab");
}

} // namespace
