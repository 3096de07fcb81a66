// ChooseColorW driven by real clicks and keys: a basic colour picked and confirmed, the initial
// colour shown, a custom colour defined in the full dialog, cancel, and bad requests.
#include "common_dialog_driver.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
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

// Control ids handed to GetDlgItem. kFirstBasic and kFirstCustom are bases: a swatch's id is the
// base plus its index, so kFirstBasic + 11 is 0x10B, and kFirstCustom itself goes with custom[0].
constexpr int kFirstBasic = 0x100;
constexpr int kFirstCustom = 0x200;
constexpr int kRed = 0x2C2;
constexpr int kGreen = 0x2C3;
constexpr int kBlue = 0x2C4;
constexpr int kAdd = 0x2C8;
constexpr int kDefine = 0x2CF;
constexpr int kSpectrum = 0x2C6;
constexpr int kLumBar = 0x2C9;
constexpr int kHue = 0x2BF;
constexpr int kSat = 0x2C0;
constexpr int kLum = 0x2C1;

// The request is kept as the call left it, so rgbResult is read from here. The custom colours are
// not part of the copy: they are written through lpCustColors into the caller's own array.
struct Outcome
{
  BOOL result{FALSE};
  DWORD error{0};
  CHOOSECOLORW request{};
};

// Runs ChooseColorW on its own thread and lets the test answer the dialog.
Outcome Choose(CHOOSECOLORW request, const std::function<void(HWND)> &answer)
{
  // The worker writes to the parameter through a reference. RunCommonDialog joins the worker
  // before it returns, so the request no longer changes when it is copied into the outcome.
  const aur::test::DialogOutcome run = aur::test::RunCommonDialog(
      L"Color", [&] { return ChooseColorW(&request); }, answer);
  return {run.result, run.error, request};
}

// The dialog runs on another thread, so input sent to it has not been handled when the sending
// call returns. Reading a field or pixel without this wait would race with the dialog.
void Settle(HWND dialog)
{
  WaitForThreadIdle(GetWindowThreadProcessId(dialog, nullptr));
}

// A failed ASSERT leaves only this helper; the calling lambda goes on with its next step.
void ClickItem(HWND dialog, int id)
{
  HWND item = GetDlgItem(dialog, id);
  ASSERT_NE(item, nullptr) << id;
  Click(item);
  Settle(dialog);
}

// A click on the button that ends the dialog: nothing is left to settle.
void ClickToClose(HWND dialog, int id)
{
  HWND item = GetDlgItem(dialog, id);
  ASSERT_NE(item, nullptr) << id;
  Click(item);
}

// Reads what is really painted, at the middle of the item's client area, away from any frame along
// its edges.
COLORREF SwatchPixel(HWND dialog, int id)
{
  HWND item = GetDlgItem(dialog, id);
  HDC hdc = GetDC(item);
  const POINT centre = ClientCentreOf(item);
  const COLORREF colour = GetPixel(hdc, centre.x, centre.y);
  ReleaseDC(item, hdc);
  return colour;
}

// Text beyond 31 characters is cut, as the buffer also holds the terminator. A missing item gives
// an empty string because the buffer starts zeroed.
std::wstring ItemText(HWND dialog, int id)
{
  wchar_t text[32] = {};
  GetDlgItemTextW(dialog, id, text, 32);
  return text;
}

class ColourDialogTest : public ::testing::Test
{
protected:
  // Each request points at the fixture's array, so copies of the struct share it and a test sees
  // what the dialog wrote there by reading custom afterwards.
  CHOOSECOLORW Request(DWORD flags, COLORREF initial = 0)
  {
    CHOOSECOLORW request{};
    request.lStructSize = sizeof(request);
    request.rgbResult = initial;
    request.lpCustColors = custom;
    request.Flags = flags;
    return request;
  }
  // ChooseColorW expects exactly 16 entries. They start as black, so a colour added by the dialog
  // stands out.
  COLORREF custom[16] = {};
};

TEST_F(ColourDialogTest, ABasicColourPickedByClickIsReturned)
{
  COLORREF shown = 0;
  const Outcome outcome = Choose(Request(0), [&](HWND dialog) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kRed))) << "the dialog opens narrow";
    EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("colour_dialog")));
    // Taken before the click, so the expected colour comes from the drawn swatch and not from a
    // table repeated in the test.
    shown = SwatchPixel(dialog, kFirstBasic + 11);
    ClickItem(dialog, kFirstBasic + 11);
    ClickToClose(dialog, IDOK);
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.request.rgbResult, shown) << "the colour the swatch shows";
}

TEST_F(ColourDialogTest, TheInitialColourShowsAndACustomColourIsDefined)
{
  const Outcome outcome = Choose(Request(CC_RGBINIT | CC_FULLOPEN, RGB(10, 20, 30)), [&](HWND dialog) {
    EXPECT_EQ(ItemText(dialog, kRed), L"10");
    EXPECT_EQ(ItemText(dialog, kGreen), L"20");
    EXPECT_EQ(ItemText(dialog, kBlue), L"30");
    // The dialog already opened in full, which leaves this button nothing to do.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kDefine)));
    // A new red typed into its field, then added to the custom colours.
    ClickItem(dialog, kRed);
    // The field holds "10": End puts the caret behind it, two Backspaces empty it, and "200" makes
    // the colour RGB(200, 20, 30) with green and blue untouched.
    PressKey(VK_END);
    PressKey(VK_BACK);
    PressKey(VK_BACK);
    TypeText(L"200");
    // The typed digits must have reached the colour before Add is clicked and the swatch is read.
    Settle(dialog);
    ClickItem(dialog, kAdd);
    EXPECT_EQ(SwatchPixel(dialog, kFirstCustom), RGB(200, 20, 30));
    EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("colour_dialog_full")));
    ClickToClose(dialog, IDOK);
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.request.rgbResult, RGB(200, 20, 30));
  // The first added colour lands in slot 0 of the caller's array, not just in the dialog's swatch.
  EXPECT_EQ(custom[0], RGB(200, 20, 30));
}

TEST_F(ColourDialogTest, DefineOpensTheFullDialog)
{
  const Outcome outcome = Choose(Request(0), [&](HWND dialog) {
    RECT before{}, after{};
    GetWindowRect(dialog, &before);
    // ClickItem settles the dialog, so the second rectangle is measured after it has widened.
    ClickItem(dialog, kDefine);
    GetWindowRect(dialog, &after);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kRed)));
    ClickToClose(dialog, IDCANCEL);
  });
  EXPECT_FALSE(outcome.result);
}

TEST_F(ColourDialogTest, TheSpectrumAndTheLuminanceBarDefineAColour)
{
  const Outcome outcome = Choose(Request(CC_RGBINIT | CC_FULLOPEN, RGB(255, 0, 0)), [&](HWND dialog) {
    // Hue, saturation and luminance run on a scale up to 240. Pure red is hue 0, full saturation
    // 240 and half luminance 120.
    EXPECT_EQ(ItemText(dialog, kHue), L"0");
    EXPECT_EQ(ItemText(dialog, kSat), L"240");
    EXPECT_EQ(ItemText(dialog, kLum), L"120");
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, kHue), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << "sunken, as edits are";
    // A click a third of the way across the spectrum's top: green's hue, full saturation.
    HWND spectrum = GetDlgItem(dialog, kSpectrum);
    RECT area{};
    GetClientRect(spectrum, &area);
    // Hue grows from left to right and saturation is full at the top. In an area 181 wide, x is 60
    // of 180, and a third of 240 is 80. The tolerance of 2 covers the rounding of pixels to hues.
    Click(spectrum, POINT{(area.right - 1) / 3, 0});
    Settle(dialog);
    EXPECT_NEAR(std::stoi(ItemText(dialog, kHue)), 80, 2) << "a third of 240";
    EXPECT_EQ(ItemText(dialog, kSat), L"240");
    EXPECT_EQ(ItemText(dialog, kGreen), L"255");
    // The luminance bar's bottom: black, whatever the hue.
    HWND bar = GetDlgItem(dialog, kLumBar);
    GetClientRect(bar, &area);
    // The bottom of a client rectangle is exclusive, so bottom - 1 is its last row, where
    // luminance is 0.
    Click(bar, POINT{2, area.bottom - 1});
    Settle(dialog);
    EXPECT_EQ(ItemText(dialog, kLum), L"0");
    // Three fields of "0" joined as text, not added up.
    EXPECT_EQ(ItemText(dialog, kRed) + ItemText(dialog, kGreen) + ItemText(dialog, kBlue), L"000");
    // Typed hue, saturation and luminance give the red, green and blue.
    ClickItem(dialog, kLum);
    // Luminance holds the single digit "0", so one Backspace empties it. Green comes back at 255
    // only if hue and saturation outlived the black colour.
    PressKey(VK_END);
    PressKey(VK_BACK);
    TypeText(L"120");
    Settle(dialog);
    EXPECT_EQ(ItemText(dialog, kGreen), L"255");
    // A swatch with the focus leaves OK the default.
    ClickItem(dialog, kFirstBasic);
    // The button type is a value in the low style bits, not a flag, so the mask is needed before
    // comparing.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("colour_dialog_custom")));
    ClickToClose(dialog, IDOK);
  });
  EXPECT_TRUE(outcome.result);
}

TEST_F(ColourDialogTest, CancelLeavesTheRequestAlone)
{
  // A marker in the caller's table, to show that cancelling does not overwrite it.
  custom[3] = RGB(1, 2, 3);
  const Outcome outcome = Choose(Request(CC_RGBINIT, RGB(5, 6, 7)), [&](HWND dialog) {
    // Another colour is picked first, so that Esc has a real change to throw away.
    ClickItem(dialog, kFirstBasic + 2);
    PressKey(VK_ESCAPE);
  });
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, 0u) << "cancel is no error";
  EXPECT_EQ(outcome.request.rgbResult, RGB(5, 6, 7));
  EXPECT_EQ(custom[3], RGB(1, 2, 3));
}

// The wrapper's custom colours are one white table for the process, kept from run to run.
TEST_F(ColourDialogTest, TheWrapperKeepsTheCustomColoursOfTheProcess)
{
  COLORREF *table = WTL::CColorDialog::GetCustomColors();
  // The table outlives the test and slot 0 is written below, so the untouched last slot is the one
  // checked for white.
  EXPECT_EQ(table[15], RGB(255, 255, 255));
  WTL::CColorDialog first(RGB(40, 50, 60), CC_RGBINIT | CC_FULLOPEN);
  // The wrapper adds the hook flag itself; the flags passed in above do not have it.
  EXPECT_NE(first.m_cc.Flags & CC_ENABLEHOOK, 0u);
  std::atomic<INT_PTR> answer{0};
  const DWORD testThread = GetCurrentThreadId();
  std::thread worker([&] {
    // DoModal blocks until the dialog closes, so it gets its own thread. The answer is stored
    // before the message is posted, so the woken pump finds it set.
    answer = first.DoModal(nullptr);
    PostThreadMessageW(testThread, WM_NULL, 0, 0);
  });
  HWND dialog = aur::test::WaitForDialog(L"Color");
  ASSERT_NE(dialog, nullptr);
  ClickItem(dialog, kAdd);
  ClickToClose(dialog, IDOK);
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_EQ(first.GetColor(), RGB(40, 50, 60));
  EXPECT_EQ(table[0], RGB(40, 50, 60));
  // A second wrapper object points at the same table, which is how a colour defined once is
  // offered the next time.
  EXPECT_EQ(WTL::CColorDialog().m_cc.lpCustColors, table);
}

// Set by the hook at WM_INITDIALOG: the request's custom data, as the hook was handed it.
std::atomic<LPARAM> g_hookedData{0};

// Takes every Cancel click, so that only OK ends the dialog.
UINT_PTR CALLBACK RefuseCancel(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
  // lParam is the request only in this message. The hook runs on the dialog's thread while the
  // test reads the value on its own, hence the atomic.
  if (message == WM_INITDIALOG)
    g_hookedData = reinterpret_cast<const CHOOSECOLORW *>(lParam)->lCustData;
  // A nonzero answer tells the dialog that the message is dealt with, so its own Cancel handling
  // does not run.
  return message == WM_COMMAND && LOWORD(wParam) == IDCANCEL;
}

TEST_F(ColourDialogTest, TheHookIsHandedTheRequestAndTakesWhatItAnswers)
{
  // The global keeps its value between runs in one process; a leftover 4321 would let the check
  // pass without the hook.
  g_hookedData = 0;
  CHOOSECOLORW request = Request(CC_ENABLEHOOK);
  request.lpfnHook = RefuseCancel;
  request.lCustData = 4321;
  bool stillOpen = false;
  const Outcome outcome = Choose(request, [&](HWND dialog) {
    ClickItem(dialog, IDCANCEL);
    // Read after ClickItem has settled, when a dialog that accepted Cancel would already be gone.
    stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
    ClickItem(dialog, kFirstBasic + 3);
    ClickToClose(dialog, IDOK);
  });
  EXPECT_EQ(g_hookedData.load(), 4321);
  EXPECT_TRUE(stillOpen) << "the hook took the Cancel click";
  EXPECT_TRUE(outcome.result);
}

TEST_F(ColourDialogTest, BadRequestsFailWithTheirCodes)
{
  // These calls run directly on the test thread because each is refused before a dialog opens. The
  // error code is read straight after each call, before another dialog call can replace it.
  CHOOSECOLORW request = Request(0);
  request.lStructSize = sizeof(request) - 4;
  EXPECT_FALSE(ChooseColorW(&request));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_FALSE(ChooseColorW(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // Built afresh to restore the right size; otherwise the size error would hide the one for the
  // missing colour table.
  request = Request(0);
  request.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColorW(&request));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

} // namespace
