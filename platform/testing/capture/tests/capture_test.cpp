// Pictures of windows: what the file holds is what the window painted.
#include "artifacts.h"
#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

using namespace aur::testing;
namespace gdi = aur::platform::gdi;

// Fills the client area with the colour kept in GWLP_USERDATA and centres a label on it. WM_PAINT
// and WM_PRINTCLIENT run the same painting code, so a window that prints itself gives the same
// client picture as one that paints on the screen.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto paint = [hwnd](HDC hdc) {
    RECT r;
    GetClientRect(hwnd, &r);
    const auto colour = static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
    SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, L"Panel", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region. Without it the window would stay marked as
    // dirty and WM_PAINT would keep coming.
    paint(BeginPaint(hwnd, &ps));
    EndPaint(hwnd, &ps);
    return 0;
  }
  // DefWindowProcW answers WM_PRINT by sending this message with the target DC in wParam. Without
  // this case a hidden panel would print no client content beyond its class background.
  case WM_PRINTCLIENT:
    paint(reinterpret_cast<HDC>(wParam));
    return 0;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

std::shared_ptr<gdi::Surface> ReadBack(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration. A file that cannot be opened gives an empty vector.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return gdi::ReadPng(data.data(), data.size());
}

// Registers the panel class before each test. Afterwards the windows go first and the class last,
// because a class cannot be unregistered while a window of it still exists.
class CaptureTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PanelProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = L"AurCapturePanel";
    RegisterClassExW(&wc);
  }
  void TearDown() override
  {
    for (HWND hwnd : windows)
      DestroyWindow(hwnd);
    PumpUntilIdle();
    UnregisterClassW(L"AurCapturePanel", nullptr);
  }
  // The edges in r include the frame, and for a child they count from the parent's client area:
  // {10, 10, 190, 200} gives a window 180 wide and 190 high. The colour is stored after creation,
  // in time for the first WM_PAINT, which reads it. Only windows without a parent are recorded,
  // since DestroyWindow takes the children along.
  HWND Make(DWORD exStyle, DWORD style, HWND parent, RECT r, COLORREF colour, const wchar_t *text = L"")
  {
    HWND hwnd = CreateWindowExW(exStyle, L"AurCapturePanel", text, style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    if (!parent)
      windows.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> windows;
};

TEST_F(CaptureTest, TheFileHoldsThePaintedWindowWithItsChildren)
{
  HWND top = Make(0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, nullptr, RECT{50, 50, 450, 330},
                  GetSysColor(COLOR_BTNFACE), L"Window tree");
  HWND left = Make(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, top, RECT{10, 10, 190, 200},
                   RGB(255, 255, 255));
  Make(0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, top, RECT{200, 10, 380, 200},
       RGB(200, 220, 255));
  Make(0, WS_CHILD | WS_VISIBLE, left, RECT{20, 20, 100, 60}, RGB(255, 200, 200));
  ShowWindow(top, SW_SHOW);
  // Nothing pumped: the capture paints what is pending itself.
  const std::string path = ArtifactPath("window_tree");
  ASSERT_TRUE(CaptureWindowToPng(top, path));
  std::shared_ptr<gdi::Surface> picture = ReadBack(path);
  ASSERT_TRUE(picture);
  RECT r;
  GetWindowRect(top, &r);
  ASSERT_EQ(picture->Width(), r.right - r.left);
  ASSERT_EQ(picture->Height(), r.bottom - r.top);
  std::vector<uint32_t> painted(static_cast<size_t>(picture->Width() * picture->Height()));
  ASSERT_TRUE(gdi::CopyWindowSurface(top, RECT{0, 0, picture->Width(), picture->Height()}, painted.data(),
                                     picture->Width()));
  // Counts the pixels whose colour differs. The mask drops the top byte of the file's pixel, while
  // the window's pixel is compared whole, so its top byte must be zero to match.
  int differing = 0;
  for (int y = 0; y < picture->Height(); ++y)
    for (int x = 0; x < picture->Width(); ++x)
      differing +=
          (picture->Row32(y)[x] & 0xFFFFFF) != painted[static_cast<size_t>(y * picture->Width() + x)];
  EXPECT_EQ(differing, 0);

  // A child alone: its own rectangle of the same pixels.
  const std::string childPath = ArtifactPath("window_tree_left_pane");
  ASSERT_TRUE(CaptureWindowToPng(left, childPath));
  std::shared_ptr<gdi::Surface> child = ReadBack(childPath);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Width(), 180);
  EXPECT_EQ(child->Height(), 190);
  // The client origin in screen coordinates, less the window's corner, is the thickness of the
  // client edge. Five pixels further in lies the pane's own white, clear of the child that starts
  // at 20, 20 and of the centred label.
  POINT origin{0, 0};
  MapWindowPoints(left, nullptr, &origin, 1);
  RECT leftRect;
  GetWindowRect(left, &leftRect);
  const int cx = 5 + (origin.x - leftRect.left), cy = 5 + (origin.y - leftRect.top);
  EXPECT_EQ(child->Row32(cy)[cx] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(CaptureTest, ADialogLikeWindowAndAHiddenOne)
{
  HWND dialog = Make(WS_EX_DLGMODALFRAME, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, nullptr,
                     RECT{100, 100, 420, 260}, GetSysColor(COLOR_BTNFACE), L"Settings");
  Make(0, WS_CHILD | WS_VISIBLE | WS_BORDER, dialog, RECT{12, 12, 200, 40}, RGB(255, 255, 255));
  ASSERT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("dialog_with_caption")));

  // Without WS_VISIBLE and never shown, this window makes the capture take the WM_PRINT path.
  HWND hidden = Make(0, WS_POPUP | WS_BORDER, nullptr, RECT{0, 0, 60, 40}, RGB(10, 200, 30));
  const std::string path = ArtifactPath("hidden_window");
  ASSERT_TRUE(CaptureWindowToPng(hidden, path));
  std::shared_ptr<gdi::Surface> picture = ReadBack(path);
  ASSERT_TRUE(picture);
  // COLORREF keeps red in the lowest byte, the picture keeps it in the third: RGB(10, 200, 30)
  // reads back as 0A C8 1E. The point 5, 5 is inside the border and outside the label.
  EXPECT_EQ(picture->Row32(5)[5] & 0xFFFFFF, 0x0AC81Eu) << "printed through WM_PRINT";
  EXPECT_EQ(picture->Row32(0)[0] & 0xFFFFFF, 0u) << "with its border";

  EXPECT_FALSE(CaptureWindowToPng(reinterpret_cast<HWND>(0x7FFF0001), ArtifactPath("nothing")));
  // ArtifactPath creates ui-artifacts but not the folder "no" below it, so the path cannot be
  // opened for writing.
  const std::filesystem::path nowhere =
      std::filesystem::path(ArtifactPath("x")).parent_path() / "no" / "such.png";
  EXPECT_FALSE(CaptureWindowToPng(dialog, nowhere.string()));
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

} // namespace
