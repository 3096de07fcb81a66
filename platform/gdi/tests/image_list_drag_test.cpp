// The drag image of image lists: a popup of its own placed relative to the lock window's window
// rectangle, following moves, hidden and shown again, gone when the drag leaves, and never
// in the way of the pointer: hit-testing and presses reach the windows below it.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
// The lock window has a caption, so that its window and client origins differ.
constexpr RECT kLockRect{200, 150, 360, 330};

int g_presses = 0;

LRESULT CALLBACK LockProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_LBUTTONDOWN)
    ++g_presses;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ImageListDragTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_presses = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LockProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"ImageListDragTest";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"ImageListDragTest", L"Lock", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                             kLockRect.left, kLockRect.top, kLockRect.right - kLockRect.left,
                             kLockRect.bottom - kLockRect.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);

    list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 16, 16};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(memory, &all, red);
    DeleteObject(red);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(ImageList_Add(list, bitmap, nullptr), 0);
    DeleteObject(bitmap);
  }
  void TearDown() override
  {
    ImageList_EndDrag();
    ImageList_Destroy(list);
    DestroyWindow(window);
    aur::testing::PumpUntilIdle();
  }

  static HWND Popup() { return FindWindowW(L"AurDragImage", nullptr); }
  static RECT PopupRect()
  {
    RECT rect{};
    GetWindowRect(Popup(), &rect);
    return rect;
  }
  static void ExpectPopupAt(int left, int top)
  {
    const RECT rect = PopupRect();
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right - rect.left, 16);
    EXPECT_EQ(rect.bottom - rect.top, 16);
  }
  static COLORREF PopupPixel(int x, int y)
  {
    HWND popup = Popup();
    UpdateWindow(popup);
    HDC dc = GetWindowDC(popup);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(popup, dc);
    return colour;
  }
  COLORREF LockPixel(int x, int y) const
  {
    HDC dc = GetWindowDC(window);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window, dc);
    return colour;
  }

  HWND window = nullptr;
  HIMAGELIST list = nullptr;
};

TEST_F(ImageListDragTest, ImageFollowsTheMovesRelativeToTheLockWindow)
{
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 4, 6));
  // One drag at a time; the image shows only once entered.
  EXPECT_FALSE(ImageList_BeginDrag(list, 0, 0, 0));
  EXPECT_EQ(Popup(), nullptr);
  ASSERT_TRUE(ImageList_DragEnter(window, 20, 30));
  ASSERT_NE(Popup(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Popup()));
  ExpectPopupAt(kLockRect.left + 20 - 4, kLockRect.top + 30 - 6);
  EXPECT_EQ(PopupPixel(0, 0), kRed);
  EXPECT_EQ(PopupPixel(15, 15), kRed);
  // The image is drawn into no window of the program's own.
  EXPECT_EQ(LockPixel(20, 30), kWhite);
  // It takes neither the activation nor the focus.
  EXPECT_NE(GetForegroundWindow(), Popup());
  EXPECT_NE(GetFocus(), Popup());

  ASSERT_TRUE(ImageList_DragMove(70, 80));
  ExpectPopupAt(kLockRect.left + 70 - 4, kLockRect.top + 80 - 6);
  POINT position{};
  POINT hotspot{};
  EXPECT_NE(ImageList_GetDragImage(&position, &hotspot), nullptr);
  EXPECT_EQ(position.x, 70);
  EXPECT_EQ(position.y, 80);
  EXPECT_EQ(hotspot.x, 4);
  EXPECT_EQ(hotspot.y, 6);

  ASSERT_TRUE(ImageList_DragShowNolock(FALSE));
  EXPECT_FALSE(IsWindowVisible(Popup()));
  // Moving while hidden shows it at the new place when shown again.
  ASSERT_TRUE(ImageList_DragMove(40, 50));
  EXPECT_FALSE(IsWindowVisible(Popup()));
  ASSERT_TRUE(ImageList_DragShowNolock(TRUE));
  EXPECT_TRUE(IsWindowVisible(Popup()));
  ExpectPopupAt(kLockRect.left + 40 - 4, kLockRect.top + 50 - 6);

  EXPECT_FALSE(ImageList_DragLeave(GetDesktopWindow()));
  ASSERT_TRUE(ImageList_DragLeave(window));
  EXPECT_EQ(Popup(), nullptr);
  ImageList_EndDrag();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  // The list given to the drag is the caller's still.
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
}

TEST_F(ImageListDragTest, OverTheDesktopPositionsAreScreenPositions)
{
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 8, 8));
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 300, 200));
  ExpectPopupAt(300 - 8, 200 - 8);
  ASSERT_TRUE(ImageList_DragMove(kLockRect.left + 50, kLockRect.top + 60));
  ExpectPopupAt(kLockRect.left + 50 - 8, kLockRect.top + 60 - 8);
  // A null lock window and the desktop are the same lock.
  ASSERT_TRUE(ImageList_DragLeave(GetDesktopWindow()));
  EXPECT_EQ(Popup(), nullptr);
}

TEST_F(ImageListDragTest, ThePointerGoesThroughTheImage)
{
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 8, 8));
  const POINT under{kLockRect.left + 60, kLockRect.top + 70};
  ASSERT_TRUE(ImageList_DragEnter(nullptr, under.x, under.y));
  const RECT image = PopupRect();
  ASSERT_TRUE(PtInRect(&image, under));
  EXPECT_EQ(WindowFromPoint(under), window);
  // Over the bare desktop the image does not stand in for it either.
  ASSERT_TRUE(ImageList_DragMove(20, 20));
  EXPECT_EQ(WindowFromPoint(POINT{20, 20}), GetDesktopWindow());

  ASSERT_TRUE(ImageList_DragMove(under.x, under.y));
  aur::testing::PressMouse(aur::testing::MouseButton::Left, under);
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, under);
  aur::testing::PumpUntilIdle();
  EXPECT_EQ(g_presses, 1);
  EXPECT_NE(GetForegroundWindow(), Popup());
}

TEST_F(ImageListDragTest, CallsOutOfOrderFailCleanly)
{
  EXPECT_FALSE(ImageList_DragEnter(window, 0, 0));
  EXPECT_FALSE(ImageList_DragMove(1, 1));
  EXPECT_FALSE(ImageList_DragShowNolock(TRUE));
  EXPECT_FALSE(ImageList_DragLeave(window));
  ImageList_EndDrag();
  EXPECT_FALSE(ImageList_BeginDrag(list, 1, 0, 0));
  EXPECT_FALSE(ImageList_BeginDrag(list, -1, 0, 0));
  EXPECT_FALSE(ImageList_BeginDrag(nullptr, 0, 0, 0));
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 0, 0));
  EXPECT_FALSE(ImageList_DragMove(1, 1));
  ASSERT_TRUE(ImageList_DragEnter(window, 5, 5));
  EXPECT_FALSE(ImageList_DragEnter(window, 5, 5));
  // Ending without leaving takes the image away too.
  ImageList_EndDrag();
  EXPECT_EQ(Popup(), nullptr);
  // A lock window that is gone leaves positions on the screen.
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 0, 0));
  HWND gone = window;
  DestroyWindow(gone);
  window = nullptr;
  ASSERT_TRUE(ImageList_DragEnter(gone, 30, 40));
  ExpectPopupAt(30, 40);
}

} // namespace
