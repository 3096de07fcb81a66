// Painting windows: update areas, WM_PAINT and erasing, clipping of children and siblings,
// the DCs of windows, WM_PRINT, the frame and its hit tests, read back as pixels.
#include "platform/gdi/window_surface.h"
#include "platform/testing/message_pump.h"
#include "platform/user/presenter.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <vector>

namespace {

using aur::testing::PumpUntilIdle;

constexpr const wchar_t *kClass = L"AurPaintTestWindow";
constexpr const wchar_t *kFaceClass = L"AurPaintTestFace";

// What the WM_PAINT handler saw of one window: how many messages came and the rcPaint of the
// latest. Tests compare counts taken before and after a step, since building the windows already
// causes paints.
struct PaintRecord
{
  int paints{0};
  RECT lastPaint{};
};

// Keyed by window handle and shared by the window procedure and the tests; SetUp empties it, so
// counts do not carry over to a new window with a reused handle. Looking up a new handle adds a
// zero record.
std::map<HWND, PaintRecord> &Records()
{
  static std::map<HWND, PaintRecord> records;
  return records;
}

// Each window fills what it paints with its colour (GWLP_USERDATA); no colour paints nothing.
void PaintClient(HWND hwnd, HDC hdc, const RECT &area)
{
  // Zero stands for no colour, so black, which is also 0, cannot be given to a window; the tests
  // draw black through a DC instead.
  const auto colour = static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!colour)
    return;
  HBRUSH brush = CreateSolidBrush(colour & 0xFFFFFF);
  FillRect(hdc, &area, brush);
  DeleteObject(brush);
}

LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // BeginPaint takes over the update region, clips the DC to it and has the background erased if
    // that is pending; rcPaint is the region's bounding box.
    HDC hdc = BeginPaint(hwnd, &ps);
    PaintRecord &record = Records()[hwnd];
    ++record.paints;
    record.lastPaint = ps.rcPaint;
    PaintClient(hwnd, hdc, ps.rcPaint);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // WM_PRINT reaches the client area through this message, with the target DC in wParam. There is
  // no update region, so the whole client area is painted and no paint is counted.
  case WM_PRINTCLIENT: {
    RECT client;
    GetClientRect(hwnd, &client);
    PaintClient(hwnd, reinterpret_cast<HDC>(wParam), client);
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Lists each report made to the presenter, in order of arrival. The mutex guards both lists, and
// the tests take it too before they read or clear them.
class CPaintedAreas : public aur::platform::user::IPresenter
{
public:
  void WindowPainted(HWND topLevel, const RECT &windowArea) override
  {
    std::lock_guard<std::mutex> guard(lock);
    painted.emplace_back(topLevel, windowArea);
  }
  void WindowLayered(HWND hwnd, BYTE alpha) override
  {
    std::lock_guard<std::mutex> guard(lock);
    layered.emplace_back(hwnd, alpha);
  }
  std::mutex lock;
  std::vector<std::pair<HWND, RECT>> painted;
  std::vector<std::pair<HWND, BYTE>> layered;
};

class WindowPaintTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_background = CreateSolidBrush(kBlue);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TestProc;
    wc.hbrBackground = m_background;
    wc.lpszClassName = kClass;
    ASSERT_TRUE(RegisterClassExW(&wc));
    // A system colour is passed as its index plus one cast to a brush, so that index 0 is not
    // taken for a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFaceClass;
    ASSERT_TRUE(RegisterClassExW(&wc));
    m_presenter = std::make_shared<CPaintedAreas>();
    m_previous = aur::platform::user::SetPresenter(m_presenter);
    Records().clear();
  }
  void TearDown() override
  {
    // Destroying the top-level window destroys its children, so later handles in the list may be
    // gone already. A class can be unregistered only once its windows no longer exist, which fixes
    // the order of the steps here.
    for (HWND hwnd : m_windows)
      if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    PumpUntilIdle();
    aur::platform::user::SetPresenter(m_previous);
    UnregisterClassW(kClass, nullptr);
    UnregisterClassW(kFaceClass, nullptr);
    DeleteObject(m_background);
  }

  // Takes edges rather than a size, so {20, 20, 120, 100} makes a window 100 by 80. The colour is
  // stored after creation, so a paint during creation would find none. TearDown destroys what is
  // made here.
  HWND Make(DWORD style, HWND parent, RECT r, COLORREF colour, const wchar_t *cls = kClass,
            const wchar_t *text = L"")
  {
    HWND hwnd = CreateWindowExW(0, cls, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                parent, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    m_windows.push_back(hwnd);
    return hwnd;
  }

  // A top-level window with a caption holding two overlapping children, B above A.
  void MakeTree(DWORD topStyle)
  {
    // In the client coordinates of top, A spans x 20 to 120 and y 20 to 100, and B spans x 60 to
    // 160 and y 50 to 130. They share x 60 to 120 and y 50 to 100, which in A's own coordinates
    // starts at (40, 30).
    top = Make(topStyle, nullptr, RECT{100, 100, 420, 340}, 0, kClass, L"Painting");
    a = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, top, RECT{20, 20, 120, 100}, kRed);
    b = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, top, RECT{60, 50, 160, 130}, kGreen);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(top, SW_SHOW);
    // Runs the pending paints, so that a test starts with nothing invalid and with settled counts.
    ASSERT_TRUE(PumpUntilIdle());
  }

  // A pixel of a window's client area as its top-level window's surface holds it.
  COLORREF At(HWND hwnd, int x, int y)
  {
    // The surface includes the frame, so a client point is turned into screen coordinates and then
    // taken relative to the top-level window's corner.
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    RECT window;
    GetWindowRect(GetAncestor(hwnd, GA_ROOT), &window);
    uint32_t pixel = 0xFEFEFE;
    const RECT one{pt.x - window.left, pt.y - window.top, pt.x - window.left + 1, pt.y - window.top + 1};
    EXPECT_TRUE(aur::platform::gdi::CopyWindowSurface(GetAncestor(hwnd, GA_ROOT), one, &pixel, 1));
    // The surface holds 0xRRGGBB while a COLORREF is 0xBBGGRR: blue is read as 0x0000FF and
    // returned as 0xFF0000.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }

  // Copies the whole window, frame included, row by row from the top; pixel (x, y) is at y * width
  // + x. Values stay 0xRRGGBB and must not be compared with a COLORREF directly.
  std::vector<uint32_t> WindowPixels(HWND topLevel, int &width, int &height)
  {
    RECT r;
    GetWindowRect(topLevel, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFEFEFE);
    EXPECT_TRUE(
        aur::platform::gdi::CopyWindowSurface(topLevel, RECT{0, 0, width, height}, pixels.data(), width));
    return pixels;
  }

  static constexpr COLORREF kRed = RGB(255, 0, 0);
  static constexpr COLORREF kGreen = RGB(0, 255, 0);
  static constexpr COLORREF kBlue = RGB(0, 0, 255);
  static constexpr COLORREF kYellow = RGB(255, 255, 0);
  HWND top{nullptr}, a{nullptr}, b{nullptr};
  std::shared_ptr<CPaintedAreas> m_presenter;

private:
  HBRUSH m_background{nullptr};
  std::shared_ptr<aur::platform::user::IPresenter> m_previous;
  std::vector<HWND> m_windows;
};

TEST_F(WindowPaintTest, ChildrenPaintInTheirPlaceAndNeverOverASiblingAbove)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  EXPECT_EQ(At(top, 5, 5), kBlue) << "erased with the class brush";
  EXPECT_EQ(At(a, 10, 10), kRed);
  EXPECT_EQ(At(b, 90, 70), kGreen);
  // A's lower right is under B.
  EXPECT_EQ(At(a, 70, 50), kGreen);

  // A paints again in full, in a new colour: the part under B stays B's.
  SetWindowLongPtrW(a, GWLP_USERDATA, kYellow);
  InvalidateRect(a, nullptr, TRUE);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(At(a, 10, 10), kYellow);
  // (70, 50) in A is (90, 70) in the parent, inside B.
  EXPECT_EQ(At(a, 70, 50), kGreen);
  // This point is (50, 90) in the parent, left of B's edge at 60, so A shows there.
  EXPECT_EQ(At(a, 30, 70), kYellow);
}

TEST_F(WindowPaintTest, OnlyTheInvalidPartIsPainted)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  const int aPaints = Records()[a].paints, bPaints = Records()[b].paints, topPaints = Records()[top].paints;
  SetWindowLongPtrW(a, GWLP_USERDATA, kYellow);
  const RECT part{0, 0, 10, 10};
  InvalidateRect(a, &part, FALSE);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(a, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &part));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Records()[a].paints, aPaints + 1);
  EXPECT_TRUE(EqualRect(&Records()[a].lastPaint, &part));
  EXPECT_EQ(At(a, 5, 5), kYellow);
  // Right and bottom edges are exclusive, so (10, 10) is the first point outside the part and
  // keeps the old colour.
  EXPECT_EQ(At(a, 10, 10), kRed);
  EXPECT_EQ(At(a, 30, 30), kRed);
  EXPECT_EQ(Records()[b].paints, bPaints);
  EXPECT_EQ(Records()[top].paints, topPaints);

  // The parent clips its children: repainting it leaves them as they are.
  InvalidateRect(top, nullptr, TRUE);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Records()[top].paints, topPaints + 1);
  EXPECT_EQ(Records()[a].paints, aPaints + 1);
  EXPECT_EQ(At(a, 30, 30), kRed);
  EXPECT_EQ(At(top, 5, 5), kBlue);
}

TEST_F(WindowPaintTest, AParentThatDoesNotClipChildrenRepaintsThemAfterItself)
{
  MakeTree(WS_OVERLAPPEDWINDOW);
  const int aPaints = Records()[a].paints, bPaints = Records()[b].paints;
  // In A's coordinates this is (10, 10) to (20, 20), and it ends short of B, so A is the only
  // child that paints again.
  const RECT overA{30, 30, 40, 40};
  InvalidateRect(top, &overA, TRUE);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Records()[a].paints, aPaints + 1);
  EXPECT_EQ(Records()[b].paints, bPaints);
  EXPECT_EQ(At(a, 12, 12), kRed) << "the parent's erase was painted over by the child";
}

TEST_F(WindowPaintTest, UpdateWindowRedrawWindowAndSetRedraw)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  const int paints = Records()[a].paints;
  InvalidateRect(a, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT straight to the window procedure, without the message loop, and so
  // needs no pump.
  UpdateWindow(a);
  EXPECT_EQ(Records()[a].paints, paints + 1) << "UpdateWindow paints at once";
  EXPECT_FALSE(GetUpdateRect(a, nullptr, FALSE));
  UpdateWindow(a);
  EXPECT_EQ(Records()[a].paints, paints + 1) << "nothing is invalid";

  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(Records()[a].paints, paints + 2);

  // With redraw off the window takes no invalidation, and the InvalidateRect below is lost, not
  // kept for later.
  SendMessageW(a, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(a, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(a, nullptr, FALSE));
  SendMessageW(a, WM_SETREDRAW, TRUE, 0);
  // Turning redraw on again marks nothing as invalid, so the area is invalidated explicitly.
  RedrawWindow(a, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(Records()[a].paints, paints + 3);

  HRGN region = CreateRectRgn(2, 3, 12, 13);
  InvalidateRgn(a, region, FALSE);
  // GetUpdateRgn writes into a region that must already exist; this empty one is its target.
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(a, update, FALSE), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(update, region));
  ValidateRgn(a, region);
  EXPECT_EQ(GetUpdateRgn(a, update, FALSE), NULLREGION);
  DeleteObject(region);
  DeleteObject(update);
}

TEST_F(WindowPaintTest, EraseUsesASystemColourNamedByTheClassBrush)
{
  HWND face = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 50, 40}, 0, kFaceClass);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(At(face, 25, 20), GetSysColor(COLOR_BTNFACE));
}

TEST_F(WindowPaintTest, DrawingThroughGetDCLandsInPlaceClippedToWhatShows)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  {
    std::lock_guard<std::mutex> guard(m_presenter->lock);
    m_presenter->painted.clear();
  }
  HDC hdc = GetDC(a);
  ASSERT_TRUE(hdc);
  EXPECT_EQ(WindowFromDC(hdc), a);
  // Larger than the window on each side, so what limits the fill is the DC's visible region and
  // not the rectangle.
  const RECT everywhere{-500, -500, 1000, 1000};
  FillRect(hdc, &everywhere, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(ReleaseDC(a, hdc), 1);
  EXPECT_EQ(At(a, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(At(a, 0, 79), RGB(0, 0, 0)) << "no frame: the whole child is its client area";
  EXPECT_EQ(At(a, 99, 0), RGB(0, 0, 0));
  EXPECT_EQ(At(a, 70, 50), kGreen) << "the sibling above is left alone";
  // A begins at (20, 20) and its right edge is 120, so this point and the next lie just outside
  // it.
  EXPECT_EQ(At(top, 19, 19), kBlue) << "nothing outside the child";
  EXPECT_EQ(At(top, 121, 30), kBlue);
  {
    std::lock_guard<std::mutex> guard(m_presenter->lock);
    ASSERT_EQ(m_presenter->painted.size(), 1u);
    EXPECT_EQ(m_presenter->painted[0].first, top);
    POINT origin{0, 0};
    ClientToScreen(a, &origin);
    RECT window;
    GetWindowRect(top, &window);
    // The report is in coordinates of the window with its frame. It covers all 100 by 80 although
    // B hides a corner, since the visible rest still reaches each side of A.
    const RECT expected{origin.x - window.left, origin.y - window.top, origin.x - window.left + 100,
                        origin.y - window.top + 80};
    EXPECT_TRUE(EqualRect(&m_presenter->painted[0].second, &expected));
  }

  // The window DC starts at the frame.
  HDC windowDC = GetWindowDC(top);
  SetPixel(windowDC, 0, 0, RGB(1, 2, 3));
  ReleaseDC(top, windowDC);
  int w = 0, h = 0;
  EXPECT_EQ(WindowPixels(top, w, h)[0], 0x010203u);

  // The parent's client DC clips the children away.
  HDC parentDC = GetDC(top);
  FillRect(parentDC, &everywhere, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(top, parentDC);
  // A is still black from the fill above, which shows that the white did not enter it.
  EXPECT_EQ(At(a, 5, 5), RGB(0, 0, 0));
  EXPECT_EQ(At(top, 5, 5), RGB(255, 255, 255));

  HDC screen = GetDC(nullptr);
  ASSERT_TRUE(screen);
  EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0) << "released twice";
}

TEST_F(WindowPaintTest, HiddenWindowsDrawNothing)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  ShowWindow(a, SW_HIDE);
  ASSERT_TRUE(PumpUntilIdle());
  // A hidden window's DC has an empty visible region, so the fill has no effect.
  HDC hdc = GetDC(a);
  const RECT all{0, 0, 100, 80};
  FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(a, hdc);
  EXPECT_NE(At(top, 25, 25), RGB(0, 0, 0));
}

TEST_F(WindowPaintTest, PrintingTheTreeGivesThePixelsOfPainting)
{
  MakeTree(WS_OVERLAPPEDWINDOW);
  int width = 0, height = 0;
  const std::vector<uint32_t> painted = WindowPixels(top, width, height);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top, in the same order as WindowPixels gives
  // them.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC memory = CreateCompatibleDC(nullptr);
  uint32_t *bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(memory, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  int differing = 0;
  // The top byte of a 32-bit pixel holds no colour here and is masked off before comparing.
  for (int i = 0; i < width * height; ++i)
    differing += (bits[i] & 0xFFFFFF) != painted[static_cast<size_t>(i)];
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(bits[40 * width + width / 2] & 0xFFFFFF, 0x0000FFu) << "the client area was printed";

  // Without PRF_CHILDREN the children's places hold the parent's background.
  SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
  POINT inA{10, 10};
  // Mapping to a null window gives screen coordinates; less the window's corner they index the
  // bitmap, whose origin is the corner of the frame. The erase has covered A's red from the first
  // print.
  MapWindowPoints(a, nullptr, &inA, 1);
  RECT window;
  GetWindowRect(top, &window);
  EXPECT_EQ(bits[(inA.y - window.top) * width + (inA.x - window.left)] & 0xFFFFFF, 0x0000FFu);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(WindowPaintTest, TheFrameIsDrawnWhereItsHitTestsAre)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  RECT window;
  GetWindowRect(top, &window);
  const int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  // Takes a point relative to the window's corner and adds that corner, because WM_NCHITTEST wants
  // screen coordinates. The last case, at x = -3, lies left of the window.
  auto hit = [&](int x, int y) {
    return static_cast<int>(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(window.left + x, window.top + y)));
  };
  const int width = window.right - window.left, height = window.bottom - window.top;
  struct Case
  {
    int x, y, code;
  } cases[] = {
      {width / 2, frame + caption / 2, HTCAPTION},
      {width - frame - 4, frame + caption / 2, HTCLOSE},
      {1, height / 2, HTLEFT},
      {width - 2, height / 2, HTRIGHT},
      {width / 2, height - 1, HTBOTTOM},
      {0, 0, HTTOPLEFT},
      {width / 2, height / 2, HTCLIENT},
      {-3, 10, HTNOWHERE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hit(c.x, c.y), c.code) << c.x << "," << c.y;

  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = WindowPixels(top, w, h);
  auto colour = [&](int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; };
  auto pixelOf = [](COLORREF c) {
    return (uint32_t{GetRValue(c)} << 16) | (GetGValue(c) << 8) | GetBValue(c);
  };
  EXPECT_EQ(colour(frame + 1, frame + caption - 2), pixelOf(GetSysColor(COLOR_ACTIVECAPTION)))
      << "the caption starts in the active caption colour";
  // The close box is a raised button with a dark cross in the middle.
  const int closeX = width - frame - 2 - GetSystemMetrics(SM_CXSIZE) / 2, closeY = frame + caption / 2;
  int dark = 0;
  // Searches 9 by 9 pixels around the middle of the box, and more than 4 black ones are taken as
  // the cross.
  for (int y = closeY - 4; y <= closeY + 4; ++y)
    for (int x = closeX - 4; x <= closeX + 4; ++x)
      dark += colour(x, y) == 0;
  EXPECT_GT(dark, 4);
  // The caption's text is drawn in the caption text colour somewhere after the left edge.
  int text = 0;
  for (int y = frame; y < frame + caption; ++y)
    for (int x = frame; x < frame + 100; ++x)
      text += colour(x, y) == pixelOf(GetSysColor(COLOR_CAPTIONTEXT));
  EXPECT_GT(text, 10);
  EXPECT_EQ(colour(width / 2, frame + caption + 5), 0x0000FFu) << "the client area starts below the caption";
}

// A window given only its big icon shows it drawn small at the caption's left; a dialog box's
// modal frame shows an icon only when the window itself has one.
TEST_F(WindowPaintTest, TheCaptionShowsTheWindowsIconSmall)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = -32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP colourBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(colourBitmap);
  // Each pixel is magenta with an alpha of 255; the surface later shows it as 0xFF00FF.
  for (int i = 0; i < 32 * 32; ++i)
    static_cast<uint32_t *>(bits)[i] = 0xFFFF00FFu;
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colourBitmap};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect makes its own copies of the bitmaps, so both can go at once.
  DeleteObject(mask);
  DeleteObject(colourBitmap);
  ASSERT_TRUE(icon);

  const struct
  {
    DWORD exStyle;
    bool ownIcon;
    bool shown;
  } cases[] = {
      {0, true, true},
      {0, false, false},
      {WS_EX_DLGMODALFRAME, true, true},
      {WS_EX_DLGMODALFRAME, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "exStyle " << c.exStyle << " own icon " << c.ownIcon);
    HWND window = Make(WS_OVERLAPPEDWINDOW, nullptr, RECT{100, 100, 420, 340}, kBlue, kClass, L"Icon");
    SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(c.exStyle));
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(PumpUntilIdle());
    // Given after the window shows: the caption is painted again with it.
    if (c.ownIcon)
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ASSERT_TRUE(PumpUntilIdle());
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = WindowPixels(window, w, h);
    const int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    const int size = GetSystemMetrics(SM_CXSMICON);
    int inIcon = 0, outside = 0;
    // Looks at the left half of the caption. Magenta less than size + 2 pixels past the frame
    // counts as the icon, and there must be none beyond that.
    for (int y = frame; y < frame + caption; ++y)
      for (int x = frame; x < w / 2; ++x)
        if (pixels[static_cast<size_t>(y * w + x)] == 0xFF00FFu)
          ++(x < frame + 2 + size ? inIcon : outside);
    // A small icon of one solid colour fills its square: with a size of 16 that is 256 pixels.
    EXPECT_EQ(inIcon, c.shown ? size * size : 0);
    EXPECT_EQ(outside, 0) << "drawn small";
    // The window goes before the icon does, since WM_SETICON hands it the handle and not a copy.
    // TearDown skips the destroyed window.
    DestroyWindow(window);
  }
  DestroyIcon(icon);
}

TEST_F(WindowPaintTest, TheFramePaintsWhenTheTextChanges)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  int w = 0, h = 0;
  const std::vector<uint32_t> before = WindowPixels(top, w, h);
  SetWindowTextW(top, L"Another title, longer than the first");
  ASSERT_TRUE(PumpUntilIdle());
  const std::vector<uint32_t> after = WindowPixels(top, w, h);
  const int caption = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  int changed = 0;
  // Rows are stored one after the other, so the first w * caption pixels are the top frame and the
  // caption.
  for (int i = 0; i < w * caption; ++i)
    changed += before[static_cast<size_t>(i)] != after[static_cast<size_t>(i)];
  EXPECT_GT(changed, 20);
}

TEST_F(WindowPaintTest, ScrollingMovesPixelsAndInvalidatesWhatIsUncovered)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  HWND pane = Make(WS_CHILD | WS_VISIBLE, top, RECT{180, 20, 280, 120}, kRed);
  ASSERT_TRUE(PumpUntilIdle());
  HDC hdc = GetDC(pane);
  const RECT mark{0, 0, 10, 10};
  // The mark exists only as pixels; a repaint would give red, so finding it after the scroll shows
  // that it was copied.
  FillRect(hdc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(pane, hdc);
  RECT update{};
  // Moving the content 20 to the right takes the mark to x 20 to 30 and leaves a strip 20 wide to
  // be painted.
  EXPECT_EQ(ScrollWindowEx(pane, 20, 0, nullptr, nullptr, nullptr, &update, SW_INVALIDATE), SIMPLEREGION);
  const RECT uncovered{0, 0, 20, 100};
  EXPECT_TRUE(EqualRect(&update, &uncovered));
  EXPECT_EQ(At(pane, 25, 5), RGB(0, 0, 0)) << "the mark moved right";
  EXPECT_EQ(At(pane, 35, 5), kRed);
  RECT invalid{};
  EXPECT_TRUE(GetUpdateRect(pane, &invalid, FALSE));
  EXPECT_TRUE(EqualRect(&invalid, &uncovered));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(At(pane, 5, 5), kRed);
}

TEST_F(WindowPaintTest, LayeredWindowsAndCursors)
{
  HWND layered = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 40, 40}, kRed);
  EXPECT_FALSE(SetLayeredWindowAttributes(layered, 0, 128, LWA_ALPHA)) << "not a layered window";
  SetWindowLongW(layered, GWL_EXSTYLE, GetWindowLongW(layered, GWL_EXSTYLE) | WS_EX_LAYERED);
  EXPECT_TRUE(SetLayeredWindowAttributes(layered, 0, 128, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  {
    std::lock_guard<std::mutex> guard(m_presenter->lock);
    ASSERT_EQ(m_presenter->layered.size(), 1u);
    EXPECT_EQ(m_presenter->layered[0].first, layered);
    EXPECT_EQ(m_presenter->layered[0].second, 128);
  }

  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), beam = LoadCursorW(nullptr, IDC_IBEAM);
  ASSERT_TRUE(arrow && beam);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(beam), arrow);
  EXPECT_EQ(GetCursor(), beam);
  // Changes the class, and with it each window of kClass, so the cursor is set back to none at the
  // end.
  SetClassLongPtrW(layered, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(arrow));
  // The low word of lParam is the hit code and the high word the mouse message; the hit code
  // decides the cursor.
  EXPECT_TRUE(SendMessageW(layered, WM_SETCURSOR, reinterpret_cast<WPARAM>(layered),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), arrow) << "the class cursor over the client area";
  EXPECT_TRUE(SendMessageW(layered, WM_SETCURSOR, reinterpret_cast<WPARAM>(layered),
                           MAKELPARAM(HTLEFT, WM_MOUSEMOVE)));
  // System cursors are shared, so loading one again gives the same handle and handles can be
  // compared.
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE)) << "a sizing cursor over the left border";
  SetClassLongPtrW(layered, GCLP_HCURSOR, 0);
}

} // namespace

namespace {

TEST_F(WindowPaintTest, AChildThatMovesOrHidesLeavesNoPixelsBehind)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  // Moves B clear of A, to x 200 to 300 and y 120 to 200; SWP_NOZORDER makes the null second
  // argument irrelevant.
  SetWindowPos(b, nullptr, 200, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(At(top, 150, 120), kBlue) << "where B was";
  EXPECT_EQ(At(top, 210, 130), kGreen) << "where B is";
  EXPECT_EQ(At(a, 70, 50), kRed) << "A shows where B covered it";
  ShowWindow(a, SW_HIDE);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(At(top, 30, 30), kBlue);
}

} // namespace

namespace {

TEST_F(WindowPaintTest, TheUpdateAreaIsARegionNotABox)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  SetWindowLongPtrW(a, GWLP_USERDATA, kYellow);
  const RECT first{0, 0, 10, 10}, second{30, 30, 40, 40};
  InvalidateRect(a, &first, FALSE);
  InvalidateRect(a, &second, FALSE);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  // Two separate squares are more than one rectangle, hence COMPLEXREGION; (20, 20) lies between
  // them.
  EXPECT_EQ(GetUpdateRgn(a, update, FALSE), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(update, 20, 20));
  EXPECT_TRUE(PtInRegion(update, 35, 35));
  ASSERT_TRUE(PumpUntilIdle());
  const RECT box{0, 0, 40, 40};
  EXPECT_TRUE(EqualRect(&Records()[a].lastPaint, &box)) << "rcPaint is the bounding box";
  EXPECT_EQ(At(a, 5, 5), kYellow);
  EXPECT_EQ(At(a, 35, 35), kYellow);
  // PaintClient fills the whole bounding box here, and it is the clipping of the paint DC that
  // keeps this point red.
  EXPECT_EQ(At(a, 20, 20), kRed) << "between the two parts nothing was painted";

  // Painting a part leaves the rest to paint.
  InvalidateRect(a, nullptr, FALSE);
  ValidateRect(a, &box);
  RECT rest{};
  // Taking 40 by 40 from the corner of 100 by 80 leaves an L shape whose bounding box is still the
  // whole client area.
  ASSERT_TRUE(GetUpdateRect(a, &rest, FALSE));
  const RECT expected{0, 0, 100, 80};
  EXPECT_TRUE(EqualRect(&rest, &expected));
  EXPECT_EQ(GetUpdateRgn(a, update, FALSE), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(update, 20, 20));
  EXPECT_TRUE(PtInRegion(update, 50, 20));
  // RedrawWindow validates by region too.
  HRGN restRegion = CreateRectRgn(0, 0, 100, 80);
  RedrawWindow(a, nullptr, restRegion, RDW_VALIDATE);
  EXPECT_FALSE(GetUpdateRect(a, nullptr, FALSE));
  DeleteObject(restRegion);
  DeleteObject(update);
}

} // namespace

namespace {

TEST_F(WindowPaintTest, ALockedWindowDrawsNothingAndRepaintsWhenUnlocked)
{
  MakeTree(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  ASSERT_TRUE(LockWindowUpdate(a));
  EXPECT_FALSE(LockWindowUpdate(b)) << "one window at a time";
  HDC hdc = GetDC(a);
  const RECT all{0, 0, 100, 80};
  FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(a, hdc);
  EXPECT_EQ(At(a, 10, 10), kRed);
  // A new colour alone invalidates nothing, so yellow later shows that unlocking caused the paint.
  SetWindowLongPtrW(a, GWLP_USERDATA, kYellow);
  const int paints = Records()[a].paints;
  // Null unlocks; what was drawn on in the meantime becomes invalid, and it is repainted with a
  // single WM_PAINT.
  ASSERT_TRUE(LockWindowUpdate(nullptr));
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(Records()[a].paints, paints + 1);
  EXPECT_EQ(At(a, 10, 10), kYellow);
}

} // namespace
