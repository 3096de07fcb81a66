// The bitmap button: one picture per state from one image strip (normal, pressed, focused or
// hot, and the grey disabled copy), its frame, clicks by mouse and keys, auto-repeat, the
// default-button handshake with its dialog and the refused BM_SETSTYLE.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/mouse_gestures.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/button.h"
#include "ui/controls/tests/host.h"
#include "ui/core/aur_dialog.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using ui_controls_test::Host;

// Four distinct colours, so that a single pixel tells which picture was drawn or whether the key
// shows through.
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
constexpr COLORREF kCyan = RGB(0, 255, 255);

// A strip of three 16 x 16 pictures (red, green, blue squares of 8 x 8 on the cyan key).
HIMAGELIST Strip()
{
  BITMAPINFO info{};
  // The negative height makes the rows run from the top down, so pixel (x, y) is at y * 48 + x; 32
  // bits per pixel need no row padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 48, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<uint32_t *>(bits);
  const COLORREF colours[3] = {kRed, kGreen, kBlue};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      // The square covers 4 to 11 of each picture on both axes. For x = 20 the place in the
      // picture is 4 and the picture number 1, which gives green.
      const bool square = (x % 16) >= 4 && (x % 16) < 12 && y >= 4 && y < 12;
      const COLORREF c = square ? colours[x / 16] : kCyan;
      // A COLORREF has red in its lowest byte and a DIB pixel has blue there, so the channels are
      // swapped: kRed is 0x0000C8 as a COLORREF and 0xC80000 as a pixel.
      pixels[y * 48 + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
  // The list cuts the strip by its own width of 16 into images 0, 1 and 2, and turns cyan pixels
  // transparent. It copies the pixels, so the bitmap can be deleted right after.
  ImageList_AddMasked(list, bitmap, kCyan);
  ::DeleteObject(bitmap);
  return list;
}

// Records each button passed to SetDefaultButton, null included, so a test can check the order and
// number of the calls. The other members do nothing.
struct FakeDialog : IAurDialog
{
  std::vector<IAurPushButton *> defaults;
  HWND GetHwnd() override { return nullptr; }
  IAurWindow *GetWindow() override { return nullptr; }
  void Destroy() override {}
  void SetDefaultButton(IAurPushButton *button) override { defaults.push_back(button); }
  void RunModal() override {}
  void FitToContent() override {}
};

// A panel whose dialog the test chooses, which puts the fake above the buttons placed in it.
class DialogPanel : public CAurPanel
{
public:
  IAurDialog *dialog = nullptr;
  IAurDialog *GetDialog() override { return dialog; }
};

struct Clicks
{
  int count = 0;
  void On(const CWin32Args &) { ++count; }
};

// Paints what is pending and reads the middle pixel. In a 32 x 32 button that is (16, 16), inside
// the coloured square, so the result names the picture shown.
COLORREF Centre(CAurBitmapButton *button)
{
  ::UpdateWindow(button->GetHwnd());
  HDC dc = ::GetDC(button->GetHwnd());
  RECT client{};
  ::GetClientRect(button->GetHwnd(), &client);
  const COLORREF colour = ::GetPixel(dc, client.right / 2, client.bottom / 2);
  ::ReleaseDC(button->GetHwnd(), dc);
  return colour;
}

// Image 0 is the normal picture, 1 the pressed and 2 the focused or hot one, so red, green and
// blue stand for these states. The button covers 20 to 51 of the host on both axes.
CAurBitmapButton *Make(Host &host, DWORD extended = BMPBTN_AUTO3D_DOUBLE)
{
  auto *button = new CAurBitmapButton(extended);
  button->SetImageList(Strip(), false);
  button->SetImages(0, 1, 2);
  host.Add(button, 20, 20, 32, 32);
  return button;
}

TEST(BitmapButton, StatesFromOneStrip)
{
  Host host(200, 100);
  // A second control to hold the focus, since a focused button would show blue instead of the
  // normal red.
  auto *other = host.Add(new CAurButton, 100, 20, 60, 24);
  CAurBitmapButton *button = Make(host);
  ::SetFocus(other->GetHwnd());
  EXPECT_EQ(Centre(button), kRed) << "normal";
  HDC dc = ::GetDC(button->GetHwnd());
  // The picture starts at 8, so (9, 9) lies in its cyan border and (4, 9) outside it; equal
  // colours mean the button's face shows through.
  EXPECT_EQ(::GetPixel(dc, 9, 9), ::GetPixel(dc, 4, 9)) << "the key colour is transparent";
  EXPECT_EQ(::GetPixel(dc, 0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT)) << "a raised frame";
  EXPECT_EQ(::GetPixel(dc, 31, 31), ::GetSysColor(COLOR_3DDKSHADOW));
  ::ReleaseDC(button->GetHwnd(), dc);

  ::SetFocus(button->GetHwnd());
  EXPECT_EQ(Centre(button), kBlue) << "focused";

  // Press and release are separate steps, each followed by pumping, so that the pressed state can
  // be looked at between them.
  aur::testing::PressMouse(aur::testing::MouseButton::Left,
                           aur::testing::ScreenPointOf(button->GetHwnd(), POINT{16, 16}));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(button->GetInner().IsPressed());
  EXPECT_EQ(Centre(button), kGreen) << "pressed";
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(button->GetHwnd(), POINT{16, 16}));
  aur::testing::PumpUntilIdle(2000);

  ::SetFocus(other->GetHwnd());
  // The focus has moved away first, so the disabled picture is checked without the focused state.
  button->SetEnabled(false);
  const COLORREF grey = Centre(button);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  // Three tenths of the red value 200 gives 60, the plain grey that the disabled copy must exceed.
  EXPECT_GT(GetRValue(grey), (3 * 200) / 10) << "lighter than the plain grey of red";
  // The strip fills indices 0 to 2, so an image added later has index 3 or more.
  EXPECT_GE(button->GetInner().GetDisabledImage(), 3) << "the grey copy joined the list";
  dc = ::GetDC(button->GetHwnd());
  EXPECT_NE(::GetPixel(dc, 9, 9), kCyan) << "the key stays transparent in the grey copy";
  ::ReleaseDC(button->GetHwnd(), dc);
  // A second full paint must keep the same index; a new one would mean that the list grows with
  // each repaint.
  const int made = button->GetInner().GetDisabledImage();
  ::InvalidateRect(button->GetHwnd(), nullptr, FALSE);
  Centre(button);
  EXPECT_EQ(button->GetInner().GetDisabledImage(), made) << "made once";
}

// With picture 0 alone set, the pressed state draws it one pixel further right and down. The
// square covers 12 to 19 when idle and 13 to 20 when pressed, so (12, 12) loses the red and (20,
// 20) gains it. The key-down without a key-up keeps the button pressed while the pixels are read.
TEST(BitmapButton, PressedWithoutAPushedPictureMovesByOnePixel)
{
  Host host(200, 100);
  auto *button = new CAurBitmapButton;
  button->SetImageList(Strip(), false);
  button->SetImages(0);
  host.Add(button, 20, 20, 32, 32);
  ::UpdateWindow(button->GetHwnd());
  HDC dc = ::GetDC(button->GetHwnd());
  EXPECT_EQ(::GetPixel(dc, 12, 12), kRed);
  EXPECT_NE(::GetPixel(dc, 20, 20), kRed);
  ::ReleaseDC(button->GetHwnd(), dc);
  ::SendMessageW(button->GetHwnd(), WM_KEYDOWN, VK_SPACE, 0);
  ::UpdateWindow(button->GetHwnd());
  dc = ::GetDC(button->GetHwnd());
  EXPECT_NE(::GetPixel(dc, 12, 12), kRed);
  EXPECT_EQ(::GetPixel(dc, 20, 20), kRed) << "shifted right and down";
  ::ReleaseDC(button->GetHwnd(), dc);
}

TEST(BitmapButton, HotInHoverModeAndFlatWhenIdle)
{
  Host host(200, 100);
  CAurBitmapButton *button = Make(host, BMPBTN_AUTO3D_DOUBLE | BMPBTN_HOVER);
  button->SetFlat(true);
  // The pointer is parked outside the button first, because its place before the test would
  // otherwise decide the first picture.
  aur::testing::MoveMouseTo(host.top, POINT{180, 90});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(Centre(button), kRed);
  HDC dc = ::GetDC(button->GetHwnd());
  // The corner pixel equals one further in, so no edge was drawn.
  EXPECT_EQ(::GetPixel(dc, 0, 0), ::GetPixel(dc, 4, 4)) << "flat: no frame while idle";
  ::ReleaseDC(button->GetHwnd(), dc);
  aur::testing::MoveMouseTo(button->GetHwnd(), POINT{16, 16});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(button->GetInner().IsMouseOver());
  EXPECT_EQ(Centre(button), kBlue) << "hot";
  aur::testing::MoveMouseTo(host.top, POINT{180, 90});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(button->GetInner().IsMouseOver());
  EXPECT_EQ(Centre(button), kRed);
}

TEST(BitmapButton, ClicksByMouseAndKeysAndTheMeasure)
{
  Host host(200, 100);
  CAurBitmapButton *button = Make(host);
  Clicks clicks;
  button->ClickEvent.Add(aur::MakeEventHandler(&clicks, &Clicks::On));
  aur::testing::Click(button->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(clicks.count, 1);
  ::SetFocus(button->GetHwnd());
  aur::testing::KeyDown(VK_SPACE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(clicks.count, 1) << "the click comes at the release";
  aur::testing::KeyUp(VK_SPACE);
  aur::testing::PressKey(VK_RETURN);
  aur::testing::PumpUntilIdle(2000);
  // One click by mouse, one from releasing the space bar and one from Return make three.
  EXPECT_EQ(clicks.count, 3);
  // Released outside: no click.
  aur::testing::PressMouse(aur::testing::MouseButton::Left,
                           aur::testing::ScreenPointOf(button->GetHwnd(), POINT{5, 5}));
  // The pointer leaves the button while it is still held down, so the release happens over the
  // host and the count must stay at 3.
  aur::testing::MoveMouseTo(host.top, POINT{180, 90});
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left,
                             aur::testing::ScreenPointOf(host.top, POINT{180, 90}));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(clicks.count, 3);

  // With an edge width of 2 this is 6, so the 16-pixel picture asks for 22, just above the minimum
  // of 21.
  const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE) + 2;
  button->Measure();
  EXPECT_EQ(button->GetDesiredSize().cx, std::max(16 + edge, 21));
  EXPECT_EQ(button->AddBitmap(4711, kCyan), -1) << "a missing resource adds nothing";
  int value = 0;
  // Property 57 reads and writes the same state that IsDefault reports.
  ASSERT_TRUE(button->GetIntProperty(57, &value));
  EXPECT_EQ(value, 0);
  button->SetIntProperty(57, 1);
  EXPECT_TRUE(button->IsDefault());
}

TEST(BitmapButton, AutoRepeatWhileHeld)
{
  Host host(200, 100);
  CAurBitmapButton *button = Make(host, BMPBTN_AUTO3D_DOUBLE | BMPBTN_AUTOFIRE);
  Clicks clicks;
  button->ClickEvent.Add(aur::MakeEventHandler(&clicks, &Clicks::On));
  // The hold of 1600 ms leaves room for several repeats; the check is a lower bound because the
  // exact count depends on timing.
  ASSERT_TRUE(aur::testing::HoldMouse(aur::testing::ScreenPointOf(button->GetHwnd(), POINT{16, 16}), 1600));
  aur::testing::PumpUntilIdle(2000);
  EXPECT_GE(clicks.count, 3) << "repeats while held, then the click of the release";
}

TEST(BitmapButton, TakesTheDefaultFromItsDialogAndRefusesButtonStyles)
{
  Host host(200, 100);
  FakeDialog dialog;
  auto *panel = new DialogPanel;
  panel->dialog = &dialog;
  // The panel is in the host before the buttons are added to it, so they have windows by the time
  // they are given the focus.
  host.Add(panel, 0, 0, 200, 100);
  auto *other = new CAurButton;
  panel->AddChild(other);
  auto *button = new CAurBitmapButton;
  panel->AddChild(button);
  button->Arrange(RECT{10, 10, 40, 40}, 0);
  other->Arrange(RECT{60, 10, 120, 34}, 0);
  ::SetFocus(button->GetHwnd());
  // Exactly one call per focus change: the bitmap button names itself when it gains the focus, and
  // null follows when the ordinary button takes over.
  ASSERT_EQ(dialog.defaults.size(), 1u);
  EXPECT_EQ(dialog.defaults[0], static_cast<IAurPushButton *>(button));
  ::SetFocus(other->GetHwnd());
  ASSERT_EQ(dialog.defaults.size(), 2u);
  EXPECT_EQ(dialog.defaults[1], nullptr) << "the dialog takes its own default back";

  ::SendMessageW(button->GetHwnd(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(::GetWindowLongW(button->GetHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW)
      << "the dialog manager's style change is refused";
  // The wParam carries the key being asked about. For Return the button claims all keys, so the
  // dialog manager leaves that key to it; with no key it reports itself as a push button that is
  // not the default.
  EXPECT_EQ(::SendMessageW(button->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0), DLGC_WANTALLKEYS);
  EXPECT_EQ(::SendMessageW(button->GetHwnd(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

} // namespace
