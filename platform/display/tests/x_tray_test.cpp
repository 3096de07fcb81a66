// Notification-area icons in a real system tray (trayer) under Xvfb: the icon docks, shows its
// picture, reports clicks with the cursor where they were, waits while no tray runs and docks
// again when one appears, leaves the tray when deleted, and shows its tip while the pointer
// rests on it.
#include "commctrl.h"
#include "platform/display/x_tray.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/system_tray.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "shellapi.h"

#include <X11/Xutil.h>
#include <string>
#include <vector>

namespace {

constexpr UINT kCallback = WM_USER + 1;
constexpr UINT kIconId = 2000;

std::vector<LPARAM> g_clicks;
std::vector<POINT> g_cursor;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == kCallback && wParam == kIconId && lParam != WM_MOUSEMOVE) {
    g_clicks.push_back(lParam);
    POINT pt{};
    GetCursorPos(&pt);
    g_cursor.push_back(pt);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A 16 x 16 icon of one opaque colour.
HICON SolidIcon(COLORREF colour)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP colourBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<uint32_t *>(bits);
  for (int i = 0; i < 256; ++i)
    pixels[i] = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colourBitmap};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(mask);
  DeleteObject(colourBitmap);
  return icon;
}

class XTrayTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    std::string error;
    tray = aur::platform::display::CXTray::Open(m_server.DisplayName(), &error);
    ASSERT_TRUE(tray) << error;
    previous = aur::platform::user::SetNotifyIconHost(tray);
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"XTrayTestOwner";
    RegisterClassW(&wc);
    owner = CreateWindowExW(0, L"XTrayTestOwner", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    g_clicks.clear();
    g_cursor.clear();
  }
  void TearDown() override
  {
    if (owner) {
      NOTIFYICONDATAW data = Data();
      Shell_NotifyIconW(NIM_DELETE, &data);
      DestroyWindow(owner);
    }
    systemTray.reset();
    if (tray) {
      aur::platform::user::SetNotifyIconHost(previous);
      tray.reset();
    }
    CX11DesktopTest::TearDown();
  }

  NOTIFYICONDATAW Data(HICON icon = nullptr, const wchar_t *tip = L"Tray test")
  {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    data.hIcon = icon;
    wcsncpy(data.szTip, tip, 127);
    return data;
  }

  bool Docked()
  {
    return RunUntil([&] { return tray->IsDocked(owner, kIconId); }, std::chrono::seconds(10));
  }

  // The icon window's centre on the screen.
  POINT Centre()
  {
    const ::Window window = tray->XWindowOf(owner, kIconId);
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_viewer, window, &attributes);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(m_viewer, window, DefaultRootWindow(m_viewer), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    return POINT{x, y};
  }

  bool Clicked(size_t count)
  {
    return RunUntil([&] { return g_clicks.size() >= count; }, std::chrono::seconds(10));
  }

  std::shared_ptr<aur::platform::display::CXTray> tray;
  std::shared_ptr<aur::platform::user::INotifyIconHost> previous;
  std::unique_ptr<aur::testing::CSystemTray> systemTray;
  HWND owner{nullptr};
};

TEST_F(XTrayTest, AnIconDocksShowsItsPictureAndReportsClicksWhereTheyWere)
{
  systemTray = std::make_unique<aur::testing::CSystemTray>(m_viewer);
  if (!systemTray->Start())
    GTEST_SKIP() << "trayer is not installed (scripts/setup)";
  HICON red = SolidIcon(RGB(220, 0, 0));
  NOTIFYICONDATAW data = Data(red);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "one icon per window and id";
  // The table keeps a copy: the caller's icon may go at once.
  DestroyIcon(red);
  ASSERT_TRUE(Docked());
  POINT centre = Centre();
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(centre) == 0xDC0000; }, std::chrono::seconds(10)))
      << std::hex << ScreenPixel(centre);

  // A new picture replaces the old one in place.
  HICON blue = SolidIcon(RGB(0, 0, 200));
  data = Data(blue);
  data.uFlags = NIF_ICON;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  DestroyIcon(blue);
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(centre) == 0x0000C8; }, std::chrono::seconds(10)))
      << std::hex << ScreenPixel(centre);

  // Left click, double click, right click: version 0's mouse messages, cursor at the click.
  centre = Centre();
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y), "click", "1"}));
  ASSERT_TRUE(Clicked(2));
  // Past the double-click time first, or the first press would pair with the click before.
  ASSERT_TRUE(Xdotool({"sleep", "0.7", "click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(Clicked(6));
  ASSERT_TRUE(Xdotool({"click", "3"}));
  ASSERT_TRUE(Clicked(8));
  EXPECT_EQ(g_clicks, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                           WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
  for (const POINT &pt : g_cursor) {
    EXPECT_EQ(pt.x, centre.x);
    EXPECT_EQ(pt.y, centre.y);
  }

  data = Data();
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_EQ(tray->XWindowOf(owner, kIconId), 0u);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

// The tray's tooltip window, once it is shown; null when there is none.
HWND ShownTip()
{
  HWND tip = FindWindowW(TOOLTIPS_CLASSW, nullptr);
  return tip && IsWindowVisible(tip) ? tip : nullptr;
}

TEST_F(XTrayTest, TheTipShowsWhileThePointerRestsOnTheIconAndFollowsItsText)
{
  systemTray = std::make_unique<aur::testing::CSystemTray>(m_viewer);
  if (!systemTray->Start())
    GTEST_SKIP() << "trayer is not installed (scripts/setup)";
  HICON green = SolidIcon(RGB(0, 160, 0));
  NOTIFYICONDATAW data = Data(green, L"Aurik Device Discovery");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  DestroyIcon(green);
  ASSERT_TRUE(Docked());
  const POINT centre = Centre();
  EXPECT_EQ(ShownTip(), nullptr) << "no tip before the pointer comes";

  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y)}));
  ASSERT_TRUE(RunUntil([] { return ShownTip() != nullptr; }, std::chrono::seconds(10)));
  HWND tip = ShownTip();
  RECT shown{};
  GetWindowRect(tip, &shown);
  // Near the pointer, below it, and on the screen as the classic info colour.
  EXPECT_GT(shown.top, centre.y);
  EXPECT_LT(shown.top - centre.y, 40);
  EXPECT_LT(std::abs(shown.left - centre.x), 40);
  const POINT inside{(shown.left + shown.right) / 2, shown.top + 2};
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(inside) == 0xFFFFE1; }, std::chrono::seconds(10)))
      << std::hex << ScreenPixel(inside);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(tip, aur::testing::ArtifactPath("tray_icon_tip")));

  // A longer tip replaces the shown text at once: the same window grows to fit it.
  data = Data(nullptr, L"Aurik Device Discovery - 3 devices found");
  data.uFlags = NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  EXPECT_TRUE(RunUntil(
      [&] {
        RECT now{};
        return ShownTip() == tip && GetWindowRect(tip, &now) &&
               now.right - now.left > shown.right - shown.left;
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(tip, aur::testing::ArtifactPath("tray_icon_tip_modified")));

  // The pointer leaving takes the tip away; coming back shows it again, and a click hides it.
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(centre.x + 400), std::to_string(centre.y + 400)}));
  EXPECT_TRUE(RunUntil([] { return ShownTip() == nullptr; }, std::chrono::seconds(10)));
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(centre.x), std::to_string(centre.y)}));
  ASSERT_TRUE(RunUntil([] { return ShownTip() != nullptr; }, std::chrono::seconds(10)));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  EXPECT_TRUE(RunUntil([] { return ShownTip() == nullptr; }, std::chrono::seconds(10)));
  ASSERT_TRUE(Clicked(2));
  // Resting after the click brings no tip back until the pointer leaves and returns.
  RunUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(ShownTip(), nullptr);

  // Deleting the icon takes a shown tip with it.
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(centre.x + 400), std::to_string(centre.y + 400),
                       "mousemove", std::to_string(centre.x), std::to_string(centre.y)}));
  ASSERT_TRUE(RunUntil([] { return ShownTip() != nullptr; }, std::chrono::seconds(10)));
  data = Data();
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_TRUE(RunUntil([] { return ShownTip() == nullptr; }, std::chrono::seconds(10)));
}

TEST_F(XTrayTest, WithoutATrayTheIconWaitsAndDocksWhenOneAppearsOrIsReplaced)
{
  HICON red = SolidIcon(RGB(220, 0, 0));
  NOTIFYICONDATAW data = Data(red);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "no tray runs";
  DestroyIcon(red);
  EXPECT_FALSE(tray->IsDocked(owner, kIconId));
  // Kept all the same: a second add is refused, a delete would work.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));

  systemTray = std::make_unique<aur::testing::CSystemTray>(m_viewer);
  if (!systemTray->Start())
    GTEST_SKIP() << "trayer is not installed (scripts/setup)";
  ASSERT_TRUE(Docked()) << "docked when the tray announced itself";
  const POINT centre = Centre();
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(centre) == 0xDC0000; }, std::chrono::seconds(10)));

  // The tray goes: the icon does not stay on the screen by itself.
  systemTray->Stop();
  EXPECT_TRUE(RunUntil([&] { return !tray->IsDocked(owner, kIconId); }, std::chrono::seconds(10)));
  const ::Window window = tray->XWindowOf(owner, kIconId);
  if (window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_viewer, window, &attributes);
    EXPECT_NE(attributes.map_state, IsViewable);
  }
  // Another tray takes it in again.
  ASSERT_TRUE(systemTray->Start());
  ASSERT_TRUE(Docked());
  const POINT again = Centre();
  EXPECT_TRUE(RunUntil([&] { return ScreenPixel(again) == 0xDC0000; }, std::chrono::seconds(10)));
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(again.x), std::to_string(again.y), "click", "3"}));
  ASSERT_TRUE(Clicked(2));
  EXPECT_EQ(g_clicks.front(), WM_RBUTTONDOWN);
}

} // namespace
