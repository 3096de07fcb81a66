// ChooseFontW and CFontDialog driven by real clicks and keys: the initial font shown, a face,
// style and size picked from the lists and typed, the effects, the font read while the dialog
// is up; a face that is not installed, a Windows face with a stand-in, bad sizes, cancel and
// bad requests.
#include "common_dialog_driver.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"

#include <atldlgs.h>
#include <atomic>
#include <commdlg.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace aur::testing;

// Opens the font dialog through RunDialog, which takes one callable that blocks in ChooseFontW or
// DoModal and another that plays the user once it is given the window. The helpers find controls
// by the ids below, send clicks and keys, and mostly wait for the dialog's thread to go idle so
// that the next read sees the effect. Shown controls are checked inside the second callable; the
// returned LOGFONTW and CHOOSEFONTW are checked after RunDialog, when the call has written them.
// The second callable has to end by closing the dialog, as the blocking call returns only then.
constexpr int kFace = 0x470;
constexpr int kStyle = 0x471;
constexpr int kSize = 0x472;
constexpr int kColour = 0x473;
constexpr int kStrikeOut = 0x410;
constexpr int kUnderline = 0x411;

using aur::test::DialogOutcome;

DialogOutcome RunDialog(const std::function<BOOL()> &call, const std::function<void(HWND)> &answer)
{
  return aur::test::RunCommonDialog(L"Font", call, answer);
}

// Clicks and keys are handled on the thread that owns the dialog, so a read straight after one
// could still see the old state.
void Settle(HWND dialog)
{
  WaitForThreadIdle(GetWindowThreadProcessId(dialog, nullptr));
}

std::wstring Text(HWND dialog, int id)
{
  wchar_t text[128] = {};
  GetDlgItemTextW(dialog, id, text, 128);
  return text;
}

// Replaces the text of a simple combo's edit as a user does: click, select all, type.
void TypeInto(HWND dialog, int id, const std::wstring &text)
{
  // A simple combo holds its edit as a child window, and the click has to land there for the keys
  // to reach it. If there is no edit, the ASSERT leaves only this helper and the calling test goes
  // on.
  HWND edit = FindWindowExW(GetDlgItem(dialog, id), nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  Click(edit);
  Settle(dialog);
  // Ctrl+A selects the old text so that the first typed character replaces it; without it, a typed
  // 20 would be mixed into the 12 already there.
  PressKey(L'A', {VK_CONTROL});
  TypeText(text);
  Settle(dialog);
}

// Clicks the row of a simple combo's list that shows text.
void ClickRow(HWND dialog, int id, const std::wstring &text)
{
  HWND combo = GetDlgItem(dialog, id);
  HWND list = FindWindowExW(combo, nullptr, L"ListBox", nullptr);
  ASSERT_NE(list, nullptr);
  // The start index -1 searches the whole list from its first row. The match is on the full text
  // but ignores case.
  const LRESULT row =
      SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(row, LB_ERR) << "no row " << std::string(text.begin(), text.end());
  // The row may be scrolled out of view, where a click could not reach it. Its rectangle depends
  // on the scroll position, so it is read only after this.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
  Settle(dialog);
  RECT rect{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
  Click(list, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  Settle(dialog);
}

// There is no Settle here, unlike in the other input helpers, because the click is meant to end
// the dialog.
void ClickToClose(HWND dialog, int id)
{
  Click(GetDlgItem(dialog, id));
}

// The message box the dialog opened over itself; its text, answered with OK.
std::wstring AnswerComplaint(HWND dialog)
{
  HWND box = nullptr;
  // Up to 1000 tries with sleeps of 10 ms give the box about ten seconds to appear. Message boxes
  // and the font dialog share the class #32770, so the dialog itself is skipped by its handle.
  for (int i = 0; i < 1000 && !box; ++i) {
    for (HWND found : FindWindows(WindowQuery{L"#32770", std::nullopt, std::nullopt, true}))
      if (found != dialog)
        box = found;
    if (!box)
      Sleep(10);
  }
  // An empty string stands for no box, so the caller's check of the text fails instead of the test
  // hanging.
  if (!box)
    return L"";
  WaitForThreadIdle(GetWindowThreadProcessId(box, nullptr));
  const std::wstring text = MessageBoxText(box);
  AnswerMessageBox(box, IDOK);
  Settle(dialog);
  return text;
}

// The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
// null-terminated even when cut. A negative height means character height in pixels, not cell
// height: -16 is 12 points at 96 dots per inch.
LOGFONTW Font(const wchar_t *face, LONG height, LONG weight = FW_NORMAL)
{
  LOGFONTW lf{};
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  lf.lfHeight = height;
  lf.lfWeight = weight;
  return lf;
}

// The request keeps a pointer to the caller's LOGFONTW, which is both the initial font and the
// place where the chosen one is written, so lf has to outlive the dialog call.
CHOOSEFONTW Request(LOGFONTW &lf, DWORD flags)
{
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.lpLogFont = &lf;
  cf.Flags = flags;
  return cf;
}

// Bold, 12 points, underline and red go in. Face, style, size and strikeout are then changed,
// while underline and colour are left alone and must come back as given.
TEST(FontDialogTest, TheInitialFontShowsAndTheChoiceIsReturned)
{
  LOGFONTW lf = Font(L"DejaVu Sans Mono", -16, FW_BOLD);
  lf.lfUnderline = 1;
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT);
  cf.rgbColors = RGB(255, 0, 0);
  LOGFONTW whileOpen{};
  const DialogOutcome outcome =
      RunDialog([&] { return ChooseFontW(&cf); },
                [&](HWND dialog) {
                  EXPECT_EQ(Text(dialog, kFace), L"DejaVu Sans Mono");
                  EXPECT_EQ(Text(dialog, kStyle), L"Bold");
                  EXPECT_EQ(Text(dialog, kSize), L"12") << "16 pixels at 96 dots per inch";
                  EXPECT_EQ(IsDlgButtonChecked(dialog, kUnderline), BST_CHECKED);
                  EXPECT_EQ(IsDlgButtonChecked(dialog, kStrikeOut), BST_UNCHECKED);
                  EXPECT_EQ(Text(dialog, kColour), L"Red");
                  EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("font_dialog")));

                  ClickRow(dialog, kFace, L"Liberation Serif");
                  EXPECT_EQ(Text(dialog, kFace), L"Liberation Serif");
                  ClickRow(dialog, kStyle, L"Italic");
                  TypeInto(dialog, kSize, L"20");
                  {
                    // The size list's highlight follows what was typed.
                    HWND list = FindWindowExW(GetDlgItem(dialog, kSize), nullptr, L"ListBox", nullptr);
                    const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
                    wchar_t row[16] = {};
                    // With no selection, row stays empty and the comparison below fails.
                    if (at != LB_ERR)
                      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row));
                    EXPECT_STREQ(row, L"20");
                    EXPECT_EQ(Text(dialog, kSize), L"20") << "the typed text stays";
                  }
                  Click(GetDlgItem(dialog, kStrikeOut));
                  Settle(dialog);
                  // The message needs a live dialog, so it is sent before OK. It must already give
                  // the changed font, although nothing has been returned to the caller yet.
                  SendMessageW(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&whileOpen));
                  EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("font_dialog_changed")));
                  ClickToClose(dialog, IDOK);
                });
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_STREQ(lf.lfFaceName, L"Liberation Serif");
  // 20 points are 20 * 96 / 72 = 26.67 pixels, rounded to 27 and negative as a character height.
  EXPECT_EQ(lf.lfHeight, -27);
  // The style row sets weight and slant together, so choosing Italic also drops the initial bold.
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  // iPointSize counts tenths of a point, so 20 points are 200.
  EXPECT_EQ(cf.iPointSize, 200);
  EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | REGULAR_FONTTYPE | ITALIC_FONTTYPE);
  EXPECT_STREQ(whileOpen.lfFaceName, L"Liberation Serif") << "WM_CHOOSEFONT_GETLOGFONT gives what is shown";
  EXPECT_EQ(whileOpen.lfHeight, -27);
}

TEST(FontDialogTest, AFaceThatIsNotInstalled)
{
  // With CF_FORCEFONTEXIST the dialog names the fault and stays until a listed face is chosen.
  LOGFONTW lf = Font(L"No Such Face 123", -13);
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST);
  std::wstring complaint;
  DialogOutcome outcome =
      RunDialog([&] { return ChooseFontW(&cf); },
                [&](HWND dialog) {
                  EXPECT_EQ(Text(dialog, kFace), L"No Such Face 123") << "the name is kept as given";
                  // The edit shows the name but no list row is selected for it, and OK has to
                  // reject that state.
                  EXPECT_EQ(SendDlgItemMessageW(dialog, kFace, CB_GETCURSEL, 0, 0), CB_ERR);
                  Click(GetDlgItem(dialog, IDOK));
                  complaint = AnswerComplaint(dialog);
                  EXPECT_TRUE(IsWindow(dialog));
                  TypeInto(dialog, kFace, L"liberation sans");
                  ClickToClose(dialog, IDOK);
                });
  EXPECT_NE(complaint.find(L"There is no font with that name."), std::wstring::npos);
  ASSERT_TRUE(outcome.result);
  // The lower-case name is accepted as the installed face, yet it comes back as typed and not in
  // the list's spelling.
  EXPECT_STREQ(lf.lfFaceName, L"liberation sans");
  EXPECT_EQ(cf.iPointSize, 100) << "13 pixels are 9.75 points, shown as a whole 10";

  // Without it the typed name is returned as it stands.
  LOGFONTW other = Font(L"DejaVu Sans", -16);
  CHOOSEFONTW free = Request(other, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT);
  outcome = RunDialog([&] { return ChooseFontW(&free); },
                      [&](HWND dialog) {
                        TypeInto(dialog, kFace, L"Imaginary Sans");
                        ClickToClose(dialog, IDOK);
                      });
  ASSERT_TRUE(outcome.result);
  EXPECT_STREQ(other.lfFaceName, L"Imaginary Sans");
}

// Unlike the unknown face above, Tahoma is replaced by Liberation Sans as soon as the dialog
// opens, and that face has a row in the list. OK therefore meets CF_FORCEFONTEXIST at once, and
// the replacement's name is what the caller gets.
TEST(FontDialogTest, AWindowsFaceShowsItsStandIn)
{
  LOGFONTW lf = Font(L"Tahoma", -11);
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST);
  const DialogOutcome outcome =
      RunDialog([&] { return ChooseFontW(&cf); },
                [&](HWND dialog) {
                  EXPECT_EQ(Text(dialog, kFace), L"Liberation Sans");
                  EXPECT_NE(SendDlgItemMessageW(dialog, kFace, CB_GETCURSEL, 0, 0), CB_ERR);
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kColour)))
                      << "no effects without CF_EFFECTS";
                  ClickToClose(dialog, IDOK);
                });
  ASSERT_TRUE(outcome.result);
  EXPECT_STREQ(lf.lfFaceName, L"Liberation Sans");
}

TEST(FontDialogTest, BadSizesAreNamed)
{
  LOGFONTW lf = Font(L"DejaVu Sans", -16);
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE);
  cf.nSizeMin = 8;
  cf.nSizeMax = 12;
  std::wstring notNumber, outside;
  const DialogOutcome outcome = RunDialog([&] { return ChooseFontW(&cf); },
                                          [&](HWND dialog) {
                                            const LRESULT rows =
                                                SendDlgItemMessageW(dialog, kSize, CB_GETCOUNT, 0, 0);
                                            EXPECT_EQ(rows, 5) << "8, 9, 10, 11 and 12 only";
                                            // A rejected size leaves the dialog open, so the next
                                            // one is typed into the same window: abc is no number,
                                            // 20 is above the maximum of 12, and 10.5 lies within
                                            // the limits.
                                            TypeInto(dialog, kSize, L"abc");
                                            Click(GetDlgItem(dialog, IDOK));
                                            notNumber = AnswerComplaint(dialog);
                                            TypeInto(dialog, kSize, L"20");
                                            Click(GetDlgItem(dialog, IDOK));
                                            outside = AnswerComplaint(dialog);
                                            TypeInto(dialog, kSize, L"10.5");
                                            ClickToClose(dialog, IDOK);
                                          });
  EXPECT_EQ(notNumber, L"Size must be a number.");
  EXPECT_EQ(outside, L"Size must be between 8 and 12 points.");
  ASSERT_TRUE(outcome.result);
  // A fraction is accepted although the list has whole sizes only: 10.5 points are 105 tenths, and
  // 10.5 * 96 / 72 is exactly 14 pixels.
  EXPECT_EQ(cf.iPointSize, 105);
  EXPECT_EQ(lf.lfHeight, -14);
}

TEST(FontDialogTest, CancelAndBadRequests)
{
  LOGFONTW lf = Font(L"DejaVu Sans", -16);
  const LOGFONTW before = lf;
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT);
  const DialogOutcome outcome = RunDialog([&] { return ChooseFontW(&cf); },
                                          [&](HWND dialog) {
                                            // The size is changed first, so that a dialog writing
                                            // its state back on Escape would be caught by the
                                            // memcmp below.
                                            TypeInto(dialog, kSize, L"30");
                                            PressKey(VK_ESCAPE);
                                          });
  EXPECT_FALSE(outcome.result);
  // Error 0 beside a FALSE result is what tells a cancel from a failed call.
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(memcmp(&lf, &before, sizeof(lf)), 0) << "a cancelled dialog writes nothing";

  // Each case breaks one thing in an otherwise good request. The template and hook flags are set
  // while their pointers stay null, and the last case puts the minimum of 20 above the maximum of
  // 10.
  struct Case
  {
    const char *name;
    std::function<void(CHOOSEFONTW &)> spoil;
    DWORD error;
  } cases[] = {
      {"struct size", [](CHOOSEFONTW &c) { c.lStructSize = 12; }, CDERR_STRUCTSIZE},
      {"no font", [](CHOOSEFONTW &c) { c.lpLogFont = nullptr; }, CDERR_INITIALIZATION},
      {"template", [](CHOOSEFONTW &c) { c.Flags |= CF_ENABLETEMPLATE; }, CDERR_NOTEMPLATE},
      {"hook", [](CHOOSEFONTW &c) { c.Flags |= CF_ENABLEHOOK; }, CDERR_NOHOOK},
      {"sizes",
       [](CHOOSEFONTW &c) {
         c.Flags |= CF_LIMITSIZE;
         c.nSizeMin = 20;
         c.nSizeMax = 10;
       },
       CFERR_MAXLESSTHANMIN},
  };
  for (const Case &c : cases) {
    CHOOSEFONTW bad = Request(lf, CF_SCREENFONTS);
    c.spoil(bad);
    // The call is made directly on the test thread: these requests have to be turned down before a
    // dialog opens, as nothing here would close one.
    EXPECT_FALSE(ChooseFontW(&bad)) << c.name;
    // The extended error belongs to the latest common dialog call, so it is read before the next
    // one.
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
  }
  EXPECT_FALSE(ChooseFontW(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// What the hook saw at WM_INITDIALOG: the request's custom data and the face already shown.
std::atomic<LPARAM> g_hookedData{0};
// The hook writes both globals while the dialog is up, and the test reads them only after
// RunDialog has returned.
std::wstring g_faceAtInit;

// Takes every Cancel click, so that only OK ends the dialog.
UINT_PTR CALLBACK RefuseCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // At WM_INITDIALOG lParam points to the CHOOSEFONTW of the call, which is how the hook reaches
  // lCustData.
  if (message == WM_INITDIALOG) {
    g_hookedData = reinterpret_cast<const CHOOSEFONTW *>(lParam)->lCustData;
    g_faceAtInit = Text(dialog, kFace);
  }
  // A nonzero answer tells the dialog that the message has been dealt with, so IDCANCEL has no
  // effect. Other messages get 0 and take their normal course.
  return message == WM_COMMAND && LOWORD(wParam) == IDCANCEL;
}

TEST(FontDialogTest, TheHookFindsTheDialogFilledInAndTakesWhatItAnswers)
{
  // Globals outlive a run, so a repeated test could otherwise pass on the values of the one
  // before.
  g_hookedData = 0;
  g_faceAtInit.clear();
  LOGFONTW lf = Font(L"DejaVu Serif", -16);
  CHOOSEFONTW cf = Request(lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK);
  cf.lpfnHook = RefuseCancel;
  cf.lCustData = 4321;
  bool stillOpen = false;
  const DialogOutcome outcome = RunDialog([&] { return ChooseFontW(&cf); },
                                          [&](HWND dialog) {
                                            Click(GetDlgItem(dialog, IDCANCEL));
                                            Settle(dialog);
                                            // This has to be noted before OK closes the window.
                                            stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
                                            ClickToClose(dialog, IDOK);
                                          });
  EXPECT_EQ(g_hookedData.load(), 4321);
  EXPECT_EQ(g_faceAtInit, L"DejaVu Serif");
  EXPECT_TRUE(stillOpen) << "the hook took the Cancel click";
  EXPECT_TRUE(outcome.result);
}

// The wrapper asks the open dialog for its font when OK is pressed.
class RecordingFontDialog : public WTL::CFontDialogImpl<RecordingFontDialog>
{
public:
  using CFontDialogImpl::CFontDialogImpl;
  // At IDOK the window still exists, so GetCurrentFont reads the font from the open dialog and not
  // from a stored result. Returning 0 lets the OK click go on and close the dialog.
  UINT_PTR OnHookMessage(HWND, UINT message, WPARAM wParam, LPARAM)
  {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
      GetCurrentFont(&atOk);
    return 0;
  }
  LOGFONTW atOk{};
};

TEST(FontDialogTest, TheWrapperGivesTheChosenFont)
{
  LOGFONTW initial = Font(L"DejaVu Serif", -16);
  initial.lfItalic = 1;
  RecordingFontDialog dialog(&initial, CF_SCREENFONTS | CF_FORCEFONTEXIST);
  // Neither flag was passed in: the constructor adds them, the first to show the initial font and
  // the second to route messages to OnHookMessage.
  EXPECT_TRUE(dialog.m_cf.Flags & CF_INITTOLOGFONTSTRUCT);
  EXPECT_TRUE(dialog.m_cf.Flags & CF_ENABLEHOOK);
  INT_PTR answer = 0;
  RunDialog(
      [&] {
        // DoModal's answer is kept apart because RunDialog's callable gives back only a BOOL.
        answer = dialog.DoModal(nullptr);
        return answer == IDOK;
      },
      [&](HWND window) {
        EXPECT_EQ(Text(window, kStyle), L"Italic");
        ClickRow(window, kStyle, L"Bold Italic");
        ClickToClose(window, IDOK);
      });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_STREQ(dialog.GetFaceName(), L"DejaVu Serif");
  EXPECT_TRUE(dialog.IsBold());
  EXPECT_TRUE(dialog.IsItalic());
  // The size was not touched: 16 pixels are 12 points, or 120 tenths.
  EXPECT_EQ(dialog.GetSize(), 120);
  EXPECT_EQ(dialog.atOk.lfWeight, FW_BOLD) << "read from the dialog while it was up";
  LOGFONTW after{};
  // With m_hWnd null again there is no dialog to ask, so this gives the font the wrapper has kept.
  dialog.GetCurrentFont(&after);
  EXPECT_STREQ(after.lfFaceName, L"DejaVu Serif");
}

} // namespace
