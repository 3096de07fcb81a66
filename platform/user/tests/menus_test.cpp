// Menus: the HMENU model and its failure answers, TrackPopupMenu driven by real input while
// the menu is open (each step runs when the loop goes idle), and the menu bar of a frame.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/user/display_input.h"

#include <algorithm>
#include <atluser.h>
#include <atomic>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using namespace aur::testing;

struct Record
{
  std::vector<UINT> messages; // the menu messages in order
  std::vector<UINT> commands;
  std::vector<UINT> measured, drawn;
  std::vector<UINT> drawnStates;
  std::deque<std::function<void()>> steps; // input to give while the menu is open
  std::vector<WPARAM> selects;
};
Record g;
std::vector<std::shared_ptr<std::function<void()>>> g_waits; // kept while steps refer to them

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_ENTERMENULOOP:
  case WM_EXITMENULOOP:
  case WM_INITMENUPOPUP:
  case WM_UNINITMENUPOPUP:
  case WM_INITMENU:
    g.messages.push_back(message);
    return 0;
  case WM_MENUSELECT:
    g.selects.push_back(wParam);
    return 0;
  case WM_ENTERIDLE:
    if (!g.steps.empty()) {
      auto step = std::move(g.steps.front());
      g.steps.pop_front();
      step();
    } else {
      EndMenu(); // a test that gave all its input ends, never waits
    }
    return 0;
  case WM_COMMAND:
    g.commands.push_back(LOWORD(wParam));
    return 0;
  case WM_MEASUREITEM: {
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    g.measured.push_back(m->itemID);
    m->itemWidth = 120;
    m->itemHeight = 30;
    return TRUE;
  }
  case WM_DRAWITEM: {
    auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
    g.drawn.push_back(d->itemID);
    g.drawnStates.push_back(d->itemState);
    FillRect(d->hDC, &d->rcItem,
             GetSysColorBrush((d->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_INFOBK));
    return TRUE;
  }
  case WM_MENUCHAR:
    g.messages.push_back(message);
    return MAKELRESULT(0, MNC_IGNORE);
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void ClickAt(POINT screen)
{
  MoveMouseTo(screen);
  PressMouse(MouseButton::Left, screen);
  ReleaseMouse(MouseButton::Left, screen);
}

enum : UINT
{
  kOpen = 101,
  kSave = 102,
  kDisabled = 103,
  kChecked = 104,
  kSubFirst = 201,
  kSubSecond = 202,
  kExit = 301,
};

// File: Open, Save, (disabled), (checked), ---, More > {First, Second}
HMENU MakeFileMenu()
{
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, kSubFirst, L"&First");
  AppendMenuW(sub, MF_STRING, kSubSecond, L"S&econd");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kOpen, L"&Open...\tCtrl+O");
  AppendMenuW(menu, MF_STRING, kSave, L"&Save\tCtrl+S");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, kDisabled, L"&Disabled");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, kChecked, L"&Checked");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&More");
  return menu;
}

class MenuTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = Record{};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"MenuTestOwner";
    RegisterClassExW(&wc);
    m_menu = MakeFileMenu();
    m_owner = CreateWindowExW(0, L"MenuTestOwner", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_owner, nullptr);
    SetFocus(m_owner);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    DestroyWindow(m_owner);
    DestroyMenu(m_menu);
    PumpUntilIdle();
  }
  // The screen centre of an item of an open menu.
  POINT ItemCentre(HMENU menu, UINT index)
  {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(m_owner, menu, index, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  UINT Track(UINT flags = TPM_RETURNCMD)
  {
    return static_cast<UINT>(TrackPopupMenuEx(m_menu, flags, 150, 150, m_owner, nullptr));
  }

  HMENU m_menu{nullptr};
  HWND m_owner{nullptr};
};

TEST(MenuModel, BadInputGivesTheFailureAnswer)
{
  HMENU bogus = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0x1234));
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 7, L"Seven");

  SetLastError(0);
  EXPECT_FALSE(AppendMenuW(bogus, MF_STRING, 1, L"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_EQ(GetMenuItemCount(bogus), -1);
  EXPECT_EQ(GetMenuItemID(menu, 5), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuItemID(menu, -1), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(menu, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(CheckMenuItem(menu, 3, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(bogus, 7, MF_GRAYED), -1);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  EXPECT_FALSE(RemoveMenu(menu, 9, MF_BYPOSITION));
  EXPECT_FALSE(DestroyMenu(bogus));
  EXPECT_FALSE(IsMenu(bogus));
  EXPECT_FALSE(AppendMenuW(menu, MF_POPUP, 0x999, L"not a menu"));

  MENUITEMINFOW info{};
  info.cbSize = 12; // no Windows size
  info.fMask = MIIM_ID;
  SetLastError(0);
  EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_FALSE(InsertMenuItemW(menu, 0, TRUE, &info));
  EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, nullptr));
  info.cbSize = sizeof(info);
  EXPECT_FALSE(GetMenuItemInfoW(menu, 4, TRUE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));

  EXPECT_FALSE(TrackPopupMenu(bogus, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, reinterpret_cast<HWND>(0x4321), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyMenu(menu);
}

TEST(MenuModel, ItemInfoStatesAndSubmenus)
{
  HMENU menu = MakeFileMenu();
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  HMENU sub = GetSubMenu(menu, 5);
  ASSERT_TRUE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemID(menu, 5), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(menu, 5, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (2 << 8)));
  EXPECT_EQ(GetMenuState(menu, kDisabled, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));

  // By command reaches into submenus; the answers are the previous states.
  EXPECT_EQ(CheckMenuItem(menu, kSubSecond, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(menu, kSubSecond, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(menu, kSubFirst, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, kSubFirst, MF_ENABLED), MF_GRAYED);

  ASSERT_TRUE(CheckMenuRadioItem(menu, kOpen, kChecked, kSave, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(menu, kSave, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, kChecked, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_FALSE(CheckMenuRadioItem(menu, kOpen, kSubFirst, kSave, MF_BYCOMMAND)); // two menus

  // The text is cut to the buffer with its terminator; cch tells the whole length.
  wchar_t buffer[5] = {L'x', L'x', L'x', L'x', L'x'};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE;
  info.dwTypeData = buffer;
  info.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_EQ(std::wstring(buffer), L"&Ope");
  EXPECT_EQ(info.cch, 15u);
  EXPECT_EQ(info.wID, static_cast<UINT>(kOpen));

  MENUITEMINFOW set{};
  set.cbSize = offsetof(MENUITEMINFOW, hbmpItem); // the older size is accepted
  set.fMask = MIIM_STRING | MIIM_STATE;
  set.dwTypeData = const_cast<LPWSTR>(L"&Open now");
  set.fState = MFS_DEFAULT;
  ASSERT_TRUE(SetMenuItemInfoW(menu, kOpen, FALSE, &set));
  wchar_t text[32];
  EXPECT_EQ(GetMenuStringW(menu, kOpen, text, 32, MF_BYCOMMAND), 9);
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 0u);

  // Deleting a popup item destroys its submenu; removing one keeps it.
  ASSERT_TRUE(DeleteMenu(menu, 5, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemCount(menu), 5);
  DestroyMenu(menu);
}

TEST(MenuModel, TheOwningWrapperDestroysItsMenuAndTheHandleDoesNot)
{
  HMENU kept = nullptr, owned = nullptr;
  {
    WTL::CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    owned = menu;
    WTL::CMenuHandle sub;
    sub.CreatePopupMenu();
    kept = sub;
    EXPECT_TRUE(menu.AppendMenu(MF_STRING, 5, L"Five"));
    EXPECT_EQ(menu.GetMenuItemID(0), 5u);
    WTL::CMenuHandle copy = sub;
    EXPECT_TRUE(copy.IsMenu());
  }
  EXPECT_FALSE(IsMenu(owned));
  EXPECT_TRUE(IsMenu(kept));
  DestroyMenu(kept);
}

TEST_F(MenuTest, ReturnsTheIdChosenByKeyboardAndSendsTheLoopMessages)
{
  // Down selects Open, Down Save, Enter chooses; the disabled item never executes.
  g.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(Track(), static_cast<UINT>(kSave));
  EXPECT_EQ(g.messages, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP,
                                           WM_UNINITMENUPOPUP, WM_EXITMENULOOP}));
  ASSERT_GE(g.selects.size(), 3u);
  EXPECT_EQ(LOWORD(g.selects[0]), static_cast<UINT>(kOpen));
  EXPECT_EQ(LOWORD(g.selects[1]), static_cast<UINT>(kSave));
  EXPECT_EQ(HIWORD(g.selects.back()), 0xFFFFu); // the menu closed
  PumpUntilIdle();
  EXPECT_TRUE(g.commands.empty()); // TPM_RETURNCMD: no WM_COMMAND
}

TEST_F(MenuTest, MouseClickChoosesAndClickOutsideAnswersZero)
{
  g.steps = {[this] { ClickAt(ItemCentre(m_menu, 1)); }};
  EXPECT_EQ(Track(), static_cast<UINT>(kSave));

  g.steps = {[this] { ClickAt(ItemCentre(m_menu, 2)); }, // disabled: stays open
             [] {
               ClickAt(POINT{5, 5});
             }};
  EXPECT_EQ(Track(), 0u);

  // Without TPM_RETURNCMD the choice comes as WM_COMMAND; with TPM_NONOTIFY nothing is sent.
  g.steps = {[this] { ClickAt(ItemCentre(m_menu, 0)); }};
  EXPECT_TRUE(Track(0));
  PumpUntilIdle();
  EXPECT_EQ(g.commands, std::vector<UINT>{kOpen});
}

// A click on the desktop ends the menu of an owner that is not active (a notification-area
// icon's menu): the menu's capture gets it. A step that still runs saw the menu open.
TEST_F(MenuTest, AClickOnTheDesktopEndsTheMenuOfAnInactiveOwner)
{
  SetActiveWindow(nullptr);
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  bool stillOpen = false;
  // The posted message wakes the loop, so that an open menu goes idle again.
  g.steps = {[this] {
               ClickAt(POINT{5, 5});
               PostMessageW(m_owner, WM_NULL, 0, 0);
             },
             [&] {
               stillOpen = true;
               EndMenu();
             }};
  EXPECT_EQ(Track(), 0u);
  EXPECT_FALSE(stillOpen);
}

// The display giving the keyboard to another program ends the menu at once, with no command:
// the loop does not wait for further input to notice.
TEST_F(MenuTest, LosingTheActivationToAnotherProgramEndsTheMenuAtOnce)
{
  ASSERT_EQ(GetActiveWindow(), m_owner);
  bool stillOpen = false;
  g.steps = {[this] {
               aur::platform::user::DeactivateFromDisplay(m_owner);
               SetTimer(m_owner, 1, 2000, nullptr); // wakes a loop that would go on waiting
             },
             [&] {
               stillOpen = true;
               EndMenu();
             }};
  EXPECT_EQ(Track(0), TRUE);
  KillTimer(m_owner, 1);
  PumpUntilIdle();
  EXPECT_FALSE(stillOpen);
  EXPECT_TRUE(g.commands.empty());
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Another thread (a test driving the program) finds the items of an open menu and clicks one.
TEST_F(MenuTest, ItemRectanglesAreKnownOnEveryThread)
{
  BOOL here = FALSE, there = FALSE, closedSubmenu = TRUE;
  RECT hereRect{}, thereRect{}, popupRect{};
  g.steps = {[&] {
    here = GetMenuItemRect(m_owner, m_menu, 1, &hereRect);
    GetWindowRect(FindWindowW(L"#32768", nullptr), &popupRect);
    std::thread([&] {
      RECT unused{};
      closedSubmenu = GetMenuItemRect(m_owner, GetSubMenu(m_menu, 5), 0, &unused);
      there = GetMenuItemRect(m_owner, m_menu, 1, &thereRect);
      if (there)
        ClickAt(POINT{(thereRect.left + thereRect.right) / 2, (thereRect.top + thereRect.bottom) / 2});
      PostMessageW(m_owner, WM_NULL, 0, 0); // wakes the loop, to end it when nothing was clicked
    }).join();
  }};
  EXPECT_EQ(Track(), static_cast<UINT>(kSave));
  EXPECT_TRUE(here);
  ASSERT_TRUE(there);
  EXPECT_TRUE(EqualRect(&hereRect, &thereRect));
  RECT inside{};
  EXPECT_TRUE(IntersectRect(&inside, &thereRect, &popupRect) && EqualRect(&inside, &thereRect));
  EXPECT_FALSE(closedSubmenu);
  // Closed, the menu's items are nowhere, for any thread.
  BOOL afterwards = TRUE;
  std::thread([&] {
    RECT unused{};
    afterwards = GetMenuItemRect(m_owner, m_menu, 1, &unused);
  }).join();
  EXPECT_FALSE(afterwards);
}

TEST_F(MenuTest, ArrowsIntoASubmenuAndEscapeBackOut)
{
  // Up from nothing selects the last item (More); Right opens it with First selected; Down
  // selects Second; Left closes it; Right and Enter choose First.
  g.steps = {[] { PressKey(VK_UP); },   [] { PressKey(VK_RIGHT); }, [] { PressKey(VK_DOWN); },
             [] { PressKey(VK_LEFT); }, [] { PressKey(VK_RIGHT); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(Track(), static_cast<UINT>(kSubFirst));
  int inits = 0;
  for (UINT m : g.messages)
    inits += m == WM_INITMENUPOPUP;
  EXPECT_EQ(inits, 3);

  g.steps = {[] { PressKey(VK_UP); }, [] { PressKey(VK_RIGHT); }, [] { PressKey(VK_ESCAPE); },
             [] { PressKey(VK_ESCAPE); }};
  EXPECT_EQ(Track(), 0u);
}

TEST_F(MenuTest, MnemonicsChooseAndUnknownLettersAskTheOwner)
{
  g.steps = {[] { TypeText(L"m"); }, [] { TypeText(L"e"); }};
  EXPECT_EQ(Track(), static_cast<UINT>(kSubSecond));
  g.messages.clear();
  g.steps = {[] { TypeText(L"q"); }, [] { PressKey(VK_ESCAPE); }};
  EXPECT_EQ(Track(), 0u);
  EXPECT_NE(std::find(g.messages.begin(), g.messages.end(), static_cast<UINT>(WM_MENUCHAR)),
            g.messages.end());
  // A disabled item's letter does nothing.
  g.steps = {[] { TypeText(L"d"); }, [] { PressKey(VK_ESCAPE); }};
  EXPECT_EQ(Track(), 0u);
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawn)
{
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_OWNERDRAW, 501, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(0xABC)));
  AppendMenuW(menu, MF_OWNERDRAW | MF_CHECKED, 502, nullptr);
  g.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD, 150, 150, m_owner, nullptr)), 502u);
  EXPECT_EQ(g.measured, (std::vector<UINT>{501, 502}));
  ASSERT_GE(g.drawn.size(), 2u);
  bool sawCheckedSelected = false;
  for (size_t i = 0; i < g.drawn.size(); ++i)
    sawCheckedSelected |= g.drawn[i] == 502 &&
                          (g.drawnStates[i] & (ODS_CHECKED | ODS_SELECTED)) == (ODS_CHECKED | ODS_SELECTED);
  EXPECT_TRUE(sawCheckedSelected);
  DestroyMenu(menu);
}

// The picture is taken on another thread: capturing waits for the menu's thread to be idle.
void CaptureWhileOpen(std::vector<std::pair<HWND, std::string>> shots)
{
  auto done = std::make_shared<std::atomic<bool>>(false);
  const DWORD menuThread = GetCurrentThreadId();
  std::thread([shots, done, menuThread] {
    for (const auto &[hwnd, name] : shots)
      EXPECT_TRUE(CaptureWindowToPng(hwnd, ArtifactPath(name)));
    *done = true;
    PostThreadMessageW(menuThread, WM_NULL, 0, 0); // wakes the loop for the next step
  }).detach();
  auto wait = std::make_shared<std::function<void()>>();
  // Each wait ends in the loop's idle wait; once the picture is taken the next step runs at
  // once, since the wait itself gave no input that would wake the loop again.
  std::weak_ptr<std::function<void()>> self = wait;
  *wait = [done, self] {
    if (!*done) {
      if (auto again = self.lock())
        g.steps.push_front(*again);
    } else if (!g.steps.empty()) {
      auto next = std::move(g.steps.front());
      g.steps.pop_front();
      next();
    }
  };
  g.steps.push_front(*wait);
  g_waits.push_back(wait);
}

TEST_F(MenuTest, PictureOfAnOpenMenuWithItsSubmenu)
{
  g.steps = {[] { PressKey(VK_UP); }, [] { PressKey(VK_RIGHT); },
             [] {
               HWND sub = nullptr, top = nullptr;
               for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
                    w = FindWindowExW(nullptr, w, L"#32768", nullptr))
                 (top ? sub : top) = w;
               ASSERT_NE(sub, nullptr);
               RECT a{}, b{};
               GetWindowRect(top, &a);
               GetWindowRect(sub, &b);
               if (b.left < a.left) { // the newest popup is found first: the submenu
                 std::swap(top, sub);
                 std::swap(a, b);
               }
               EXPECT_GE(b.left, a.right - 6); // beside its parent, not over it
               CaptureWhileOpen({{top, "menu_popup"}, {sub, "menu_popup_submenu"}});
             },
             [] { PressKey(VK_ESCAPE); }, [] { PressKey(VK_ESCAPE); }};
  EXPECT_EQ(Track(), 0u);
}

class MenuBarTest : public MenuTest
{
protected:
  void SetUp() override
  {
    MenuTest::SetUp();
    m_bar = CreateMenu();
    AppendMenuW(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(MakeFileMenu()), L"&File");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, kExit, L"E&xit");
    AppendMenuW(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
    RECT before{};
    GetClientRect(m_owner, &before);
    ASSERT_TRUE(SetMenu(m_owner, m_bar));
    RECT after{};
    GetClientRect(m_owner, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU)); // the bar takes its row
    EXPECT_EQ(GetMenu(m_owner), m_bar);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    SetMenu(m_owner, nullptr);
    DestroyMenu(m_bar);
    MenuTest::TearDown();
  }
  POINT BarItem(UINT index)
  {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(m_owner, m_bar, index, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<UINT> CommandsAfter(const std::function<void()> &enter)
  {
    g.commands.clear();
    enter();
    PumpUntilIdle();
    return g.commands;
  }
  HMENU m_bar{nullptr};
};

TEST_F(MenuBarTest, OpenedByClickAltF10AndMnemonic)
{
  // A click on Help opens it; a click on Exit chooses.
  g.steps = {[this] { ClickAt(ItemCentre(GetSubMenu(m_bar, 1), 0)); }};
  EXPECT_EQ(CommandsAfter([this] { ClickAt(BarItem(1)); }), std::vector<UINT>{kExit});

  // Alt alone selects File; Right moves to Help; Down opens it; Enter chooses Exit.
  g.steps = {[] { PressKey(VK_RIGHT); }, [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(CommandsAfter([] { PressKey(VK_MENU); }), std::vector<UINT>{kExit});

  // F10 as well; Down opens File with Open selected, Right goes on into Help's popup.
  g.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_RIGHT); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(CommandsAfter([] { PressKey(VK_F10); }), std::vector<UINT>{kExit});

  // Alt+F opens File; S chooses Save.
  g.steps = {[] { TypeText(L"s"); }};
  EXPECT_EQ(CommandsAfter([] { PressKey('F', {VK_MENU}); }), std::vector<UINT>{kSave});

  // Esc closes the popup, Esc again leaves the bar: nothing chosen.
  g.steps = {[] { PressKey(VK_ESCAPE); }, [] { PressKey(VK_ESCAPE); }};
  EXPECT_TRUE(CommandsAfter([] { PressKey('H', {VK_MENU}); }).empty());
}

TEST_F(MenuTest, SystemMenuFromAltSpaceAndTheCaptionIcon)
{
  // Alt+Space shows the system menu; its entries follow the window's state.
  g.steps = {[] { TypeText(L"n"); }};
  PressKey(VK_SPACE, {VK_MENU});
  ASSERT_TRUE(PumpUntil([this] { return IsIconic(m_owner) != FALSE; }, 5000));
  HMENU system = GetSystemMenu(m_owner, FALSE);
  EXPECT_TRUE(GetMenuState(system, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED); // as it was shown
  ShowWindow(m_owner, SW_RESTORE);
  PumpUntilIdle();

  // A click on the caption's icon shows it as well; Escape chooses nothing.
  RECT window{};
  GetWindowRect(m_owner, &window);
  POINT icon{-1, -1};
  for (int x = window.left; x < window.left + 40 && icon.x < 0; ++x)
    for (int y = window.top; y < window.top + 30 && icon.x < 0; ++y)
      if (SendMessageW(m_owner, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTSYSMENU)
        icon = POINT{x, y};
  ASSERT_GE(icon.x, 0);
  bool shown = false;
  g.steps = {[&shown] {
    shown = FindWindowW(L"#32768", nullptr) != nullptr;
    PressKey(VK_ESCAPE);
  }};
  g.messages.clear();
  ClickAt(icon);
  PumpUntilIdle();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(IsIconic(m_owner));
  EXPECT_NE(std::find(g.messages.begin(), g.messages.end(), static_cast<UINT>(WM_INITMENUPOPUP)),
            g.messages.end());
}

TEST_F(MenuTest, AltSpaceOpensTheSystemMenuOnItsFirstItem)
{
  // Maximised, Restore is the first entry and enabled: Enter alone chooses it.
  ShowWindow(m_owner, SW_MAXIMIZE);
  PumpUntilIdle();
  ASSERT_TRUE(IsZoomed(m_owner));
  g.steps = {[] { PressKey(VK_RETURN); }};
  PressKey(VK_SPACE, {VK_MENU});
  EXPECT_TRUE(PumpUntil([this] { return IsZoomed(m_owner) == FALSE; }, 5000));
  ShowWindow(m_owner, SW_RESTORE);
  PumpUntilIdle();
}

TEST_F(MenuBarTest, PictureOfAFrameWithItsMenuOpen)
{
  g.steps = {[this] {
               CaptureWhileOpen({{m_owner, "menu_bar_frame"}});
             },
             [] { PressKey(VK_ESCAPE); }, [] { PressKey(VK_ESCAPE); }};
  ClickAt(BarItem(0));
  PumpUntilIdle();
}

} // namespace
