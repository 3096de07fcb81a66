// The template library's DCs and the UI core's drawing scopes in a live window: painting
// through BeginPaint into a memory DC, then reading the window back through its DCs.
#include "framework/app_context.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/core/gdi_select.h"
#include "ui/core/mem_paint_dc.h"
#include "ui/core/std_image_icon.h"

#include <atlgdi.h>
#include <commctrl.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBackground = RGB(30, 90, 150);
constexpr COLORREF kLine = RGB(250, 200, 0);
// The window procedure is a plain callback with no object behind it, so it counts here. Nothing
// resets the count, so the test asks for at least one paint instead of an exact number.
int g_paints = 0;

LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != WM_PAINT)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  ++g_paints;
  // The order of the locals matters. They are destroyed in reverse, so the pen goes first, then
  // the memory DC, and last this DC, whose destructor calls EndPaint. The memory DC must not
  // outlive the DC it was made from.
  WTL::CPaintDC dc(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  CMemPaintDC memory(dc, client);
  WTL::CDCHandle target(memory);
  target.FillSolidRect(&client, kBackground);
  CSelectPen pen(memory, kLine);
  target.MoveTo(0, 10);
  // LineTo leaves out its end point, so ending at client.right still colours the last column,
  // client.right - 1.
  target.LineTo(client.right, 10);
  return 0;
}

class GdiWindow : public testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AurGdiPaintTest";
    // Runs again for each test. A repeated registration fails because the class already exists,
    // and the first one keeps serving, so the result is not checked.
    RegisterClassW(&wc);
    // A popup without a frame has a client area equal to the window, 64 by 32, so the probes at x
    // 40 and y 11 lie inside it.
    m_hwnd = CreateWindowExW(0, L"AurGdiPaintTest", L"paint", WS_POPUP | WS_VISIBLE, 10, 10, 64, 32, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    // Lets the pending paint reach PaintProc before the test body reads pixels.
    ASSERT_TRUE(aur::testing::PumpUntilIdle());
  }
  void TearDown() override
  {
    // TearDown also runs after a fatal failure in SetUp, when there may be no window.
    if (m_hwnd)
      DestroyWindow(m_hwnd);
  }

  HWND m_hwnd = nullptr;
};

} // namespace

TEST_F(GdiWindow, PaintingThroughAMemoryDcReachesTheWindow)
{
  EXPECT_GE(g_paints, 1);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(m_hwnd, &update, FALSE)) << "EndPaint validates the window";
  {
    WTL::CClientDC client(m_hwnd);
    ASSERT_FALSE(client.IsNull());
    EXPECT_EQ(client.GetPixel(5, 5), kBackground);
    EXPECT_EQ(client.GetPixel(40, 10), kLine);
    // One row below the line is background again, so the line is one pixel thick and sits at the
    // right height.
    EXPECT_EQ(client.GetPixel(40, 11), kBackground);
  }
  {
    WTL::CWindowDC window(m_hwnd);
    EXPECT_FALSE(window.IsNull());
  }

  const char *binary = std::getenv("AUR_BINARY_DIR");
  // The variable must be set; without it the test stops here, before it writes a picture.
  ASSERT_NE(binary, nullptr);
  const std::filesystem::path folder = std::filesystem::path(binary) / "ui-artifacts";
  std::filesystem::create_directories(folder);
  const std::filesystem::path picture = folder / "ui_core_memory_paint.png";
  ASSERT_TRUE(aur::testing::CaptureWindowToPng(m_hwnd, picture.string()));
  EXPECT_GT(std::filesystem::file_size(picture), 0u);
}

namespace {

// A stand-in tool bar that answers the two messages the standard-image icons use: its image
// list holds one 16 by 16 image per colour below.
const COLORREF kSetColours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
int g_toolBars = 0;
int g_loadedSet = -1;

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The window owns its image list through its user data, which stays null until TB_LOADIMAGES has
  // stored one.
  auto images = reinterpret_cast<HIMAGELIST>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
  case WM_CREATE:
    ++g_toolBars;
    return 0;
  case TB_LOADIMAGES:
    if (lParam != reinterpret_cast<LPARAM>(HINST_COMMCTRL))
      return 0;
    g_loadedSet = static_cast<int>(wParam);
    images = ImageList_Create(16, 16, ILC_COLOR32, 3, 0);
    for (COLORREF colour : kSetColours) {
      WTL::CDC dc;
      dc.CreateCompatibleDC();
      WTL::CBitmap bitmap;
      bitmap.CreateBitmap(16, 16, 1, 32, nullptr);
      HBITMAP previous = dc.SelectBitmap(bitmap);
      dc.FillSolidRect(0, 0, 16, 16, colour);
      // The bitmap has to leave the DC before ImageList_Add can use it. The list copies the
      // pixels, so the bitmap may be deleted at the end of each pass.
      dc.SelectBitmap(previous);
      ImageList_Add(images, bitmap, nullptr);
    }
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(images));
    return 0;
  case TB_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(images);
  case WM_DESTROY:
    if (images)
      ImageList_Destroy(images);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Draws the icon over black and samples the middle pixel. No set colour is black, so an icon that
// draws nothing cannot match an expected colour.
COLORREF IconColour(HICON icon)
{
  WTL::CDC dc;
  dc.CreateCompatibleDC();
  WTL::CBitmap bitmap;
  bitmap.CreateBitmap(16, 16, 1, 32, nullptr);
  HBITMAP previous = dc.SelectBitmap(bitmap);
  dc.FillSolidRect(0, 0, 16, 16, RGB(0, 0, 0));
  dc.DrawIconEx(0, 0, icon, 16, 16);
  const COLORREF colour = dc.GetPixel(8, 8);
  // The bitmap is destroyed before the DC, and GDI does not delete a bitmap that is still
  // selected.
  dc.SelectBitmap(previous);
  return colour;
}

} // namespace

TEST_F(GdiWindow, StandardImageIconsComeFromOneHiddenToolBarPerSet)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = ToolBarProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  // Taking the common control's own class name makes the tool bars created for the icons run
  // ToolBarProc, which is how they get counted.
  wc.lpszClassName = TOOLBARCLASSNAMEW;
  RegisterClassW(&wc);

  GetAppContext()->SetMainWindow(nullptr);
  EXPECT_EQ(GetStdImageIcon(MAKELONG(1, IDB_STD_SMALL_COLOR)), nullptr) << "no main window, no tool bar";
  EXPECT_EQ(g_toolBars, 0);

  GetAppContext()->SetMainWindow(m_hwnd);
  // The low word is the index of the image and the high word is the set: image 1 of the view set
  // is the second colour, green.
  HICON green = GetStdImageIcon(MAKELONG(1, IDB_VIEW_SMALL_COLOR));
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(g_loadedSet, IDB_VIEW_SMALL_COLOR);
  EXPECT_EQ(IconColour(green), kSetColours[1]);
  HICON blue = GetStdImageIcon(MAKELONG(2, IDB_VIEW_SMALL_COLOR));
  EXPECT_EQ(IconColour(blue), kSetColours[2]);
  EXPECT_EQ(g_toolBars, 1) << "one tool bar per set";
  // The set holds images 0 to 2, so index 7 yields no icon.
  EXPECT_EQ(GetStdImageIcon(MAKELONG(7, IDB_VIEW_SMALL_COLOR)), nullptr);
  DestroyIcon(green);
  DestroyIcon(blue);

  // The tool bars go with the main window; the next main window gets its own.
  DestroyWindow(m_hwnd);
  // Replacing the handle also lets TearDown destroy this window and not the one already gone.
  m_hwnd = CreateWindowExW(0, L"AurGdiPaintTest", L"second", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  GetAppContext()->SetMainWindow(m_hwnd);
  HICON red = GetStdImageIcon(MAKELONG(0, IDB_VIEW_SMALL_COLOR));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(IconColour(red), kSetColours[0]);
  EXPECT_EQ(g_toolBars, 2);
  DestroyIcon(red);
  // Clears the pointer to the window before TearDown destroys it.
  GetAppContext()->SetMainWindow(nullptr);
}
