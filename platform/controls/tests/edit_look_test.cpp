// The classic look of edits, as a picture in <build>/ui-artifacts and as the pixels that tell
// the states apart: normal, focused with a selection, read-only, disabled and password.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

// One labelled edit of the picture: the text beside it, the styles added to the common ones, and
// its content.
struct Row
{
  const wchar_t *label;
  DWORD style;
  const wchar_t *text;
};

// Reads from the screen contents of the window in client coordinates, so the window must be
// painted first. GetPixel gives CLR_INVALID for a point outside the clipping area.
COLORREF PixelAt(HWND hwnd, int x, int y)
{
  HDC hdc = GetDC(hwnd);
  const COLORREF colour = GetPixel(hdc, x, y);
  ReleaseDC(hwnd, hdc);
  return colour;
}

// Scans the client area row by row and stops at the first match. The match is exact, so a blended
// shade of the colour does not count.
bool HasColour(HWND hwnd, COLORREF wanted)
{
  RECT client;
  GetClientRect(hwnd, &client);
  HDC hdc = GetDC(hwnd);
  bool found = false;
  for (int y = 0; y < client.bottom && !found; ++y)
    for (int x = 0; x < client.right && !found; ++x)
      found = GetPixel(hdc, x, y) == wanted;
  ReleaseDC(hwnd, hdc);
  return found;
}

// A plain window in the dialog face colour to hold the edits.
HWND MakeParent(const wchar_t *title, DWORD style, RECT place)
{
  return aur::test::MakeParentWindow(L"EditLookParent", DefWindowProcW, title, style, place);
}

TEST(EditLook, StatesInTheClassicLook)
{
  HWND parent = MakeParent(L"Edits", WS_OVERLAPPED | WS_CAPTION, {20, 20, 350, 260});
  ASSERT_NE(parent, nullptr);
  // A stock font belongs to the system, so the test does not delete it.
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const Row rows[] = {
      {L"Normal:", ES_AUTOHSCROLL, L"Gateway 12"},
      {L"Focused:", ES_AUTOHSCROLL, L"Selected words here"},
      {L"Read-only:", ES_AUTOHSCROLL | ES_READONLY, L"Cannot change this"},
      {L"Disabled:", ES_AUTOHSCROLL | WS_DISABLED, L"Not available"},
      {L"Password:", ES_AUTOHSCROLL | ES_PASSWORD, L"secret"},
  };
  HWND edits[5] = {};
  for (int i = 0; i < 5; ++i) {
    // Rows are 30 pixels apart, at 12, 42, 72, 102 and 132, which leaves 162 for the multi-line
    // edit created below.
    const int y = 12 + i * 30;
    HWND label = CreateWindowExW(0, L"Static", rows[i].label, WS_CHILD | WS_VISIBLE, 12, y + 3, 80, 16,
                                 parent, nullptr, nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // For a child window the menu argument carries the control's id, here 100 to 104.
    edits[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", rows[i].text, WS_CHILD | WS_VISIBLE | rows[i].style,
                               96, y, 200, 21, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                               nullptr, nullptr);
    ASSERT_NE(edits[i], nullptr);
    SendMessageW(edits[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND multi =
      CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 96,
                      162, 200, 40, parent, nullptr, nullptr, nullptr);
  SendMessageW(multi, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowTextW(
      multi,
      L"Multi-line text wraps at the edge of the control, and the scroll bar follows the lines it holds.");
  SetForegroundWindow(parent);
  SetFocus(edits[1]);
  // Positions 9 to 14 are the word "words": "Selected" and its blank take 0 to 8. The edit has the
  // focus by now, which it needs to show the selection.
  SendMessageW(edits[1], EM_SETSEL, 9, 14);
  // The controls paint while messages are pumped; without this the picture and the pixel reads
  // below could see unpainted windows.
  ASSERT_TRUE(aur::testing::PumpUntilIdle());

  EXPECT_TRUE(aur::testing::CaptureWindowToPng(parent, aur::testing::ArtifactPath("edit_states")));

  // Writable fields are white, read-only and disabled ones the face colour.
  EXPECT_EQ(PixelAt(edits[0], 195, 15), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelAt(edits[2], 195, 15), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(PixelAt(edits[3], 195, 15), GetSysColor(COLOR_BTNFACE));
  // Only the focused field shows its selection; disabled text is grey.
  EXPECT_TRUE(HasColour(edits[1], GetSysColor(COLOR_HIGHLIGHT)));
  // The first edit has no focus, so the highlight colour must be absent from it.
  EXPECT_FALSE(HasColour(edits[0], GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_TRUE(HasColour(edits[3], GetSysColor(COLOR_GRAYTEXT)));
  EXPECT_TRUE(HasColour(edits[0], GetSysColor(COLOR_WINDOWTEXT)));
  // The long sentence holds no line break, so more than one line proves that it wrapped.
  EXPECT_GT(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 1);
  DestroyWindow(parent);
}

// The balloon a number-only field shows for a letter: title with the error icon, text, and
// the balloon's rounded frame.
TEST(EditLook, NumberOnlyBalloon)
{
  HWND parent = MakeParent(L"", WS_POPUP, {40, 40, 300, 100});
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"12", WS_CHILD | WS_VISIBLE | ES_NUMBER, 10, 10,
                              120, 21, parent, nullptr, nullptr, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  SetForegroundWindow(parent);
  SetFocus(edit);
  // The caret goes behind "12", as if the user were about to add to the number. The letter typed
  // next is refused and brings up the balloon.
  SendMessageW(edit, EM_SETSEL, 2, 2);
  ASSERT_TRUE(aur::testing::TypeText(L"a"));
  ASSERT_TRUE(aur::testing::PumpUntilIdle());
  // The tooltip is a top-level window of its own, so it is looked up by class and not among the
  // parent's children.
  HWND balloon = FindWindowW(TOOLTIPS_CLASSW, nullptr);
  ASSERT_NE(balloon, nullptr);
  ASSERT_TRUE(IsWindowVisible(balloon));
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(balloon, aur::testing::ArtifactPath("edit_number_balloon")));
  // The title line holds the error icon's red.
  HDC hdc = GetDC(balloon);
  // The icon is searched for in the top left 30 by 30 pixels. A strong red part with weak green
  // and blue is enough, because the icon's exact shade is not fixed here.
  bool red = false;
  for (int y = 0; y < 30 && !red; ++y)
    for (int x = 0; x < 30 && !red; ++x) {
      const COLORREF c = GetPixel(hdc, x, y);
      red = GetRValue(c) > 150 && GetGValue(c) < 80 && GetBValue(c) < 80;
    }
  ReleaseDC(balloon, hdc);
  EXPECT_TRUE(red);
  // Destroying the parent takes the edit with it.
  DestroyWindow(parent);
}

} // namespace
