// The drag image of image lists: drawn over the locked window, following moves, hidden and
// shown again, and what it covered put back when it leaves.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class ImageListDragTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"ImageListDragTest";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"ImageListDragTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 120, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Clear();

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
  }

  void Clear()
  {
    HDC dc = GetWindowDC(window);
    RECT all{0, 0, 120, 120};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
  }
  COLORREF At(int x, int y)
  {
    HDC dc = GetWindowDC(window);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window, dc);
    return colour;
  }

  HWND window = nullptr;
  HIMAGELIST list = nullptr;
};

TEST_F(ImageListDragTest, ImageFollowsTheMovesAndRestoresWhatItCovered)
{
  ASSERT_EQ(At(20, 20), kWhite);
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 4, 4));
  // One drag at a time; the image must exist.
  EXPECT_FALSE(ImageList_BeginDrag(list, 0, 0, 0));
  ASSERT_TRUE(ImageList_DragEnter(window, 20, 20));
  EXPECT_EQ(At(16, 16), kRed);
  EXPECT_EQ(At(31, 31), kRed);
  EXPECT_EQ(At(32, 32), kWhite);

  ASSERT_TRUE(ImageList_DragMove(70, 70));
  EXPECT_EQ(At(16, 16), kWhite);
  EXPECT_EQ(At(70, 70), kRed);
  POINT position{};
  POINT hotspot{};
  EXPECT_NE(ImageList_GetDragImage(&position, &hotspot), nullptr);
  EXPECT_EQ(position.x, 70);
  EXPECT_EQ(hotspot.x, 4);

  ASSERT_TRUE(ImageList_DragShowNolock(FALSE));
  EXPECT_EQ(At(70, 70), kWhite);
  // Moving while hidden moves without drawing.
  ASSERT_TRUE(ImageList_DragMove(40, 40));
  EXPECT_EQ(At(40, 40), kWhite);
  ASSERT_TRUE(ImageList_DragShowNolock(TRUE));
  EXPECT_EQ(At(40, 40), kRed);

  EXPECT_FALSE(ImageList_DragLeave(GetDesktopWindow()));
  ASSERT_TRUE(ImageList_DragLeave(window));
  EXPECT_EQ(At(40, 40), kWhite);
  ImageList_EndDrag();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  // The list given to the drag is the caller's still.
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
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
  // Ending without leaving still puts the window back.
  ImageList_EndDrag();
  EXPECT_EQ(At(8, 8), kWhite);
}

} // namespace
