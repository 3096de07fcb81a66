// Drag and drop between two windows of the toolkit, driven by real mouse input: the order of
// the drag messages, the drop after the button-up handling, cancellation, claims, the process
// guard and the drag image.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/drag_drop.h"
#include "window_test_classes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;
int g_inButtonUp = 0;

HIMAGELIST MakeDragImage()
{
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  ImageList_Add(list, bitmap, nullptr);
  DeleteObject(bitmap);
  return list;
}

} // namespace

class CDragTestWindow : public CAurDragDropWindowImpl<CDragTestWindow>
{
  typedef CAurDragDropWindowImpl<CDragTestWindow> Base;

public:
  explicit CDragTestWindow(std::string name) : m_name(std::move(name)) {}

  HWND CreateNativeWindow(HWND parent) override
  {
    RECT rc{m_origin.x, m_origin.y, m_origin.x + 100, m_origin.y + 100};
    return Base::Create(parent, rc, nullptr, WS_POPUP | WS_VISIBLE, 0);
  }

  void OnDragEnter(CAurDragDrop *) override { g_log.push_back(m_name + ":enter"); }
  void OnDragOver(CAurDragDrop *drag) override
  {
    g_log.push_back(m_name + ":over");
    drag->SetCanDrop(acceptDrops);
  }
  void OnDragLeave(CAurDragDrop *) override { g_log.push_back(m_name + ":leave"); }
  void OnDrop(CAurDragDrop *drag) override
  {
    g_log.push_back(m_name + ":drop" + (g_inButtonUp ? "-inside-button-up" : ""));
    dropPosition = drag->GetPosition();
  }

  LRESULT OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    auto *drag = new CAurDragDrop(nullptr);
    drag->OnTargetChanged = [this](HWND window) {
      g_log.push_back(std::string("changed:") + (window == m_hWnd ? m_name : "other"));
    };
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(&point);
    drag->Start(point);
    if (startDragging)
      drag->SetDragImage(withImage ? MakeDragImage() : nullptr);
    ::SetCapture(m_hWnd);
    HoldDrag(drag);
    return 0;
  }
  LRESULT OnDragEnded(UINT, WPARAM, LPARAM, BOOL &)
  {
    g_log.push_back(m_name + ":ended");
    return 0;
  }
  LRESULT OnClaim(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    g_log.push_back(m_name + ":claimed");
    *reinterpret_cast<bool *>(lParam) = holdClaim;
    return 0;
  }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override
  {
    // Marks the button-up handling, so that a drop inside it shows.
    const bool buttonUp = uMsg == WM_LBUTTONUP;
    g_inButtonUp += buttonUp ? 1 : 0;
    const BOOL result = ProcessMap(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    g_inButtonUp -= buttonUp ? 1 : 0;
    return result;
  }

  void SetOrigin(POINT origin) { m_origin = origin; }
  using Base::GetHeldDrag;

  bool startDragging = true;
  bool withImage = false;
  bool acceptDrops = true;
  bool holdClaim = false;
  POINT dropPosition{};

private:
  BOOL ProcessMap(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult, DWORD dwMsgMapID)
  {
    BOOL bHandled = TRUE;
    if (dwMsgMapID == 0) {
      MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
      MESSAGE_HANDLER(WM_AUR_DRAG_ENDED, OnDragEnded)
      MESSAGE_HANDLER(WM_AUR_DRAG_CLAIM, OnClaim)
    }
    return Base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  }

  std::string m_name;
  POINT m_origin{};
};

namespace {

class DragDropTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_log.clear();
    a.SetOrigin(POINT{0, 0});
    b.SetOrigin(POINT{300, 0});
    ASSERT_NE(a.Create(nullptr), nullptr);
    ASSERT_NE(b.Create(nullptr), nullptr);
  }

  static POINT InA(int x = 50, int y = 50) { return POINT{x, y}; }
  static POINT InB(int x = 50, int y = 50) { return POINT{300 + x, y}; }

  void Pump() { ASSERT_TRUE(aur::testing::PumpUntilIdle()); }

  CDragTestWindow a{"A"};
  CDragTestWindow b{"B"};
};

TEST_F(DragDropTest, DragFromOneWindowToAnotherDropsAfterTheButtonUp)
{
  a.withImage = true;
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  ASSERT_NE(a.GetHeldDrag(), nullptr);
  ASSERT_TRUE(a.GetHeldDrag()->IsDragging());
  EXPECT_NE(ImageList_GetDragImage(nullptr, nullptr), nullptr);

  aur::testing::MoveMouseTo(InA(60, 50));
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:enter", "changed:A", "A:over"}));
  g_log.clear();
  aur::testing::MoveMouseTo(InA(70, 50));
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"A:over"});
  g_log.clear();
  aur::testing::MoveMouseTo(InB());
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:leave", "B:enter", "changed:other", "B:over"}));
  EXPECT_TRUE(a.GetHeldDrag()->CanDrop());
  EXPECT_EQ(a.GetHeldDrag()->GetTarget(), b.GetHwnd());
  POINT imagePosition{};
  EXPECT_NE(ImageList_GetDragImage(&imagePosition, nullptr), nullptr);
  EXPECT_EQ(imagePosition.x, InB().x);

  g_log.clear();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"B:drop"});
  EXPECT_EQ(b.dropPosition.x, InB().x);
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  // The drag object took its image list with it.
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
}

TEST_F(DragDropTest, ReleasingAnArmedDragSendsNothing)
{
  a.startDragging = false;
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  ASSERT_NE(a.GetHeldDrag(), nullptr);
  EXPECT_TRUE(a.GetHeldDrag()->IsArmed());
  aur::testing::MoveMouseTo(InB());
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
}

TEST_F(DragDropTest, LosingTheCaptureCancelsTheDrag)
{
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  ASSERT_FALSE(g_log.empty());
  ASSERT_EQ(g_log.back(), "B:over");
  g_log.clear();
  SetCapture(b.GetHwnd());
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
  EXPECT_EQ(a.GetHeldDrag(), nullptr);
  ReleaseCapture();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
}

TEST_F(DragDropTest, WindowThatIsNoTargetClearsTheDropFlag)
{
  RegisterRecordingControlClass();
  HWND plain = CreateWindowExW(0, L"AurTestRecordingControl", L"", WS_POPUP | WS_VISIBLE, 600, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, InA());
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  ASSERT_TRUE(a.GetHeldDrag()->CanDrop());
  g_log.clear();
  aur::testing::MoveMouseTo(POINT{650, 50});
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"B:leave", "changed:other"}));
  EXPECT_FALSE(a.GetHeldDrag()->CanDrop());
  EXPECT_EQ(a.GetHeldDrag()->GetTarget(), plain);
  g_log.clear();
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, POINT{650, 50});
  Pump();
  // The drop went to the plain window, which ignores it.
  EXPECT_TRUE(g_log.empty());
  DestroyWindow(plain);
}

TEST_F(DragDropTest, SecondClaimWaitsUntilTheFirstLetsGo)
{
  CAurDragDrop drag(nullptr);
  drag.Start(InA());
  drag.SetDragImage(nullptr);
  EXPECT_TRUE(drag.SetOrigin(a.GetHwnd()));
  EXPECT_TRUE(drag.SetOrigin(a.GetHwnd()));
  a.holdClaim = true;
  EXPECT_FALSE(drag.SetOrigin(b.GetHwnd()));
  EXPECT_EQ(drag.GetClaimant(), a.GetHwnd());
  a.holdClaim = false;
  EXPECT_TRUE(drag.SetOrigin(b.GetHwnd()));
  drag.EndDrag(false);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:claimed", "A:claimed", "B:ended"}));
}

TEST_F(DragDropTest, TargetsActOnlyOnTheirOwnProcessAndOwnDrops)
{
  CAurDragDrop drag(nullptr);
  const WPARAM other = GetCurrentProcessId() + 1;
  EXPECT_EQ(SendMessageW(b.GetHwnd(), WM_AUR_DRAG_ENTER, other, reinterpret_cast<LPARAM>(&drag)), 0);
  EXPECT_EQ(SendMessageW(b.GetHwnd(), WM_AUR_DROP, GetCurrentProcessId(), 0), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(
      SendMessageW(b.GetHwnd(), WM_AUR_DRAG_OVER, GetCurrentProcessId(), reinterpret_cast<LPARAM>(&drag)), 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"B:over"});
  // A completion that the origin did not post is not trusted.
  g_log.clear();
  PostMessageW(a.GetHwnd(), WM_AUR_DRAG_COMPLETE, 0, reinterpret_cast<LPARAM>(&drag));
  Pump();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(DragDropTest, DestroyingTheOriginCancelsAHeldDrag)
{
  auto *origin = new CDragTestWindow("C");
  origin->SetOrigin(POINT{0, 200});
  ASSERT_NE(origin->Create(nullptr), nullptr);
  aur::testing::PressMouse(aur::testing::MouseButton::Left, POINT{50, 250});
  Pump();
  aur::testing::MoveMouseTo(InB());
  Pump();
  ASSERT_NE(origin->GetHeldDrag(), nullptr);
  g_log.clear();
  origin->Destroy();
  EXPECT_EQ(g_log, std::vector<std::string>{"B:leave"});
  aur::testing::ReleaseMouse(aur::testing::MouseButton::Left, InB());
  Pump();
}

} // namespace
