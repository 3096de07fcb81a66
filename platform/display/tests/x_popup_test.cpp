// Popups on a real X desktop (an Xvfb of the test's own): an open popup menu or drop-down list
// ends at a press on another X client or on the root window, and a menu ends when another
// client takes the keyboard, as a click anywhere outside ends it on Windows. The work area
// follows the root window's _NET_WORKAREA while the program runs.
#include "platform/testing/x11/x11_desktop_test.h"
#include "tests/support/child_process.h"
#include "windows.h"

#include <atomic>
#include <chrono>
#include <commctrl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

constexpr UINT kEndMenuNow = WM_APP + 1;
constexpr UINT kFirstCommand = 100;

std::atomic<bool> g_menuIdle{false};
std::atomic<bool> g_menuLoopLeft{false};
std::vector<UINT> g_commands;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_ENTERIDLE:
    if (wParam == MSGF_MENU)
      g_menuIdle = true;
    break;
  case WM_EXITMENULOOP:
    g_menuLoopLeft = true;
    break;
  case kEndMenuNow:
    EndMenu();
    return 0;
  case WM_COMMAND:
    g_commands.push_back(LOWORD(wParam));
    return 0;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t kOwnerClass[] = L"AurXPopupTestOwner";

// How the test takes the popup away from the program.
enum class Away
{
  ClickOtherClient,
  ClickRoot,
  FocusOtherClient,
};

const char *Name(Away away)
{
  switch (away) {
  case Away::ClickOtherClient:
    return "a click on another X client";
  case Away::ClickRoot:
    return "a click on the root window";
  case Away::FocusOtherClient:
    return "another X client taking the keyboard";
  }
  return "?";
}

class XPopupTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kOwnerClass;
    RegisterClassExW(&wc);
    g_menuIdle = false;
    g_menuLoopLeft = false;
    g_commands.clear();
  }

  void TearDown() override
  {
    for (HWND hwnd : m_windows)
      if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (m_viewer)
      for (Window w : m_foreign)
        XDestroyWindow(m_viewer, w);
    if (m_viewer)
      XSync(m_viewer, False);
    CX11DesktopTest::TearDown();
  }

  // A top-level window of ours that X shows and gives the keyboard to.
  HWND MakeOwner(RECT rect)
  {
    HWND hwnd = CreateWindowExW(0, kOwnerClass, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    m_windows.push_back(hwnd);
    SetForegroundWindow(hwnd);
    EXPECT_NE(0u, Shown(hwnd));
    EXPECT_TRUE(RunUntil([&] { return HasXFocus(hwnd); })) << "X never gave the owner the keyboard";
    return hwnd;
  }

  // A window of another X client (the viewer's connection), shown, that takes the keyboard
  // when asked.
  Window MakeForeign(RECT rect)
  {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask;
    Window w = XCreateWindow(m_viewer, DefaultRootWindow(m_viewer), rect.left, rect.top,
                             static_cast<unsigned>(rect.right - rect.left),
                             static_cast<unsigned>(rect.bottom - rect.top), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(m_viewer, w);
    XSync(m_viewer, False);
    m_foreign.push_back(w);
    EXPECT_TRUE(RunUntil([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(m_viewer, w, &a) && a.map_state == IsViewable;
    }));
    return w;
  }

  // Does what takes the popup away, through real input from another client.
  bool TakeAway(Away away, Window foreign, POINT rootPoint)
  {
    switch (away) {
    case Away::ClickOtherClient:
      return Xdotool({"mousemove", "--window", std::to_string(foreign), "20", "20", "click", "1"});
    case Away::ClickRoot:
      return Xdotool({"mousemove", std::to_string(rootPoint.x), std::to_string(rootPoint.y), "click", "1"});
    case Away::FocusOtherClient:
      return Xdotool({"windowfocus", std::to_string(foreign)});
    }
    return false;
  }

  // Runs open, which starts a menu loop on this thread and returns when it ended, while a
  // driver thread waits for the loop to go idle with all it reported on X, then acts and waits
  // up to 5 s for the loop to end. A loop the act did not end is ended from the driver, so
  // that the test fails rather than hangs. True when the act worked and the loop ended.
  bool EndsWhileOpen(HWND owner, const std::function<bool()> &act, const std::function<void()> &open)
  {
    g_menuIdle = false;
    g_menuLoopLeft = false;
    std::atomic<bool> acted{false};
    std::atomic<bool> ended{false};
    std::thread driver([&] {
      if (WaitUntil([] { return g_menuIdle.load(); }, 10s) && m_presenter->Sync()) {
        acted = act();
        ended = WaitUntil([] { return g_menuLoopLeft.load(); }, 5s);
      }
      if (!g_menuLoopLeft)
        PostMessageW(owner, kEndMenuNow, 0, 0);
    });
    open();
    driver.join();
    EXPECT_TRUE(acted);
    return acted && ended;
  }

  std::vector<HWND> m_windows;
  std::vector<Window> m_foreign;
};

HMENU MakeMenu()
{
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kFirstCommand, L"&Open");
  AppendMenuW(menu, MF_STRING, kFirstCommand + 1, L"&Save");
  AppendMenuW(menu, MF_STRING, kFirstCommand + 2, L"E&xit");
  return menu;
}

// A popup menu of the owner at (200, 150); the command chosen (TPM_RETURNCMD) or TRUE.
UINT TrackMenu(HWND owner, UINT flags)
{
  HMENU menu = MakeMenu();
  const UINT result = static_cast<UINT>(
      TrackPopupMenuEx(menu, flags | TPM_LEFTALIGN | TPM_TOPALIGN, 200, 150, owner, nullptr));
  DestroyMenu(menu);
  return result;
}

TEST_F(XPopupTest, APopupMenuEndsWithNoCommandWhenThePointerOrKeyboardGoesElsewhere)
{
  HWND owner = MakeOwner(RECT{100, 100, 500, 400});
  ASSERT_FALSE(HasFatalFailure());
  // Beside the owner, where the menu does not reach; the root point is covered by nothing.
  const Window foreign = MakeForeign(RECT{650, 120, 850, 320});
  const POINT rootPoint{900, 650};

  for (Away away : {Away::ClickOtherClient, Away::ClickRoot, Away::FocusOtherClient}) {
    SCOPED_TRACE(Name(away));
    // Both forms: the command answered, and the command posted.
    for (UINT flags : {UINT{TPM_RETURNCMD}, UINT{0}}) {
      SetForegroundWindow(owner);
      ASSERT_TRUE(RunUntil([&] { return HasXFocus(owner); }));
      g_commands.clear();
      UINT result = 1;
      EXPECT_TRUE(EndsWhileOpen(
          owner, [&] { return TakeAway(away, foreign, rootPoint); },
          [&] { result = TrackMenu(owner, flags); }))
          << "the menu stayed open";
      EXPECT_EQ(flags ? 0u : 1u, result);
      RunUntil([] { return false; }, std::chrono::seconds(0));
      EXPECT_TRUE(g_commands.empty());
    }
  }
  // With the menus gone the pointer is free again: another client's click reaches it.
  XSync(m_viewer, False);
  for (XEvent skipped; XCheckTypedWindowEvent(m_viewer, foreign, ButtonPress, &skipped);) {
  }
  ASSERT_TRUE(m_presenter->Sync());
  ASSERT_TRUE(Xdotool({"mousemove", "--window", std::to_string(foreign), "30", "30", "click", "1"}));
  XEvent event{};
  EXPECT_TRUE(RunUntil([&] { return XCheckTypedWindowEvent(m_viewer, foreign, ButtonPress, &event); }))
      << "the pointer grab outlived the menu";
}

TEST_F(XPopupTest, WhileThePointerIsGrabbedAClickOnAMenuItemStillChoosesIt)
{
  HWND owner = MakeOwner(RECT{100, 100, 500, 400});
  ASSERT_FALSE(HasFatalFailure());
  HMENU menu = MakeMenu();
  UINT chosen = 0;
  EXPECT_TRUE(EndsWhileOpen(
      owner,
      [&] {
        RECT item{};
        return GetMenuItemRect(owner, menu, 1, &item) &&
               ClickAt(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
      },
      [&] {
        chosen = static_cast<UINT>(
            TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 200, 150, owner, nullptr));
      }));
  DestroyMenu(menu);
  EXPECT_EQ(kFirstCommand + 1, chosen);
}

TEST_F(XPopupTest, AMenuBarsMenuEndsAtAClickOnTheRootWindow)
{
  HWND owner = MakeOwner(RECT{100, 100, 500, 400});
  ASSERT_FALSE(HasFatalFailure());
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(MakeMenu()), L"&File");
  SetMenu(owner, bar);
  ASSERT_NE(0u, Shown(owner));
  RECT item{};
  ASSERT_TRUE(GetMenuItemRect(owner, bar, 0, &item));

  EXPECT_TRUE(EndsWhileOpen(
      owner,
      [&] {
        return ClickAt(POINT{900, 650});
      },
      [&] {
        // The bar's loop runs inside this click's handling, on this thread.
        EXPECT_TRUE(ClickAt(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
        EXPECT_TRUE(RunUntil([] { return g_menuLoopLeft.load(); }));
      }))
      << "the menu stayed open";
  RunUntil([] { return false; }, std::chrono::seconds(0));
  EXPECT_TRUE(g_commands.empty());
}

// A drop-down control of the owner, with what tells that its popup is open and what it holds.
struct DropDown
{
  const char *name;
  HWND (*make)(HWND owner);
  bool (*open)(HWND control);
  std::wstring (*value)(HWND control);
};

HWND MakeCombo(HWND owner)
{
  HWND combo =
      CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 20, 20, 200,
                      200, owner, reinterpret_cast<HMENU>(7), GetModuleHandleW(nullptr), nullptr);
  for (const wchar_t *text : {L"Red", L"Green", L"Blue"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  return combo;
}

HWND MakePicker(HWND owner)
{
  HWND picker = CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20, 200,
                                24, owner, reinterpret_cast<HMENU>(8), GetModuleHandleW(nullptr), nullptr);
  SYSTEMTIME day{2026, 3, 0, 14, 12, 0, 0, 0};
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
  return picker;
}

std::wstring TextOf(HWND hwnd)
{
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return text;
}

const DropDown kDropDowns[] = {
    {"a combo box's list", MakeCombo,
     [](HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; },
     [](HWND combo) {
       return std::to_wstring(SendMessageW(combo, CB_GETCURSEL, 0, 0)) + L" " + TextOf(combo);
     }},
    {"a date picker's calendar", MakePicker,
     [](HWND picker) { return SendMessageW(picker, DTM_GETMONTHCAL, 0, 0) != 0; },
     [](HWND picker) {
       SYSTEMTIME day{};
       SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
       return std::to_wstring(day.wYear) + L"-" + std::to_wstring(day.wMonth) + L"-" +
              std::to_wstring(day.wDay);
     }},
};

TEST_F(XPopupTest, ADropDownClosesUnchangedWhenThePointerGoesElsewhere)
{
  HWND owner = MakeOwner(RECT{100, 100, 500, 400});
  ASSERT_FALSE(HasFatalFailure());
  const Window foreign = MakeForeign(RECT{650, 120, 850, 320});

  for (const DropDown &d : kDropDowns) {
    SCOPED_TRACE(d.name);
    HWND control = d.make(owner);
    ASSERT_NE(nullptr, control);
    const std::wstring before = d.value(control);
    for (Away away : {Away::ClickOtherClient, Away::ClickRoot}) {
      SCOPED_TRACE(Name(away));
      SetFocus(control);
      // Opened by the pointer, as a user does: a click on the control's button.
      RECT r{};
      GetWindowRect(control, &r);
      ASSERT_TRUE(ClickAt(POINT{r.right - 8, (r.top + r.bottom) / 2}));
      ASSERT_TRUE(RunUntil([&] { return d.open(control); }));
      ASSERT_TRUE(m_presenter->Sync());
      ASSERT_TRUE(TakeAway(away, foreign, POINT{900, 650}));
      EXPECT_TRUE(RunUntil([&] { return !d.open(control); }, 5s)) << "the drop-down stayed open";
      SetFocus(owner); // closes one that stayed open
      EXPECT_EQ(before, d.value(control));
    }
    DestroyWindow(control);
  }
}

// A dialog template in memory with no items, DS_CENTER.
std::vector<WORD> CentredTemplate(short cx, short cy)
{
  const DWORD style = DS_CENTER | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  return {LOWORD(style),         HIWORD(style),         0, 0, 0, 0, 0, 0,
          static_cast<WORD>(cx), static_cast<WORD>(cy), 0, 0, 0};
}

INT_PTR CALLBACK EmptyDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
  return message == WM_INITDIALOG;
}

TEST_F(XPopupTest, TheWorkAreaFollowsTheRootWindowWhileTheProgramRuns)
{
  HWND big = MakeOwner(RECT{50, 50, 450, 350});
  ASSERT_FALSE(HasFatalFailure());
  ShowWindow(big, SW_MAXIMIZE);
  const std::vector<WORD> tmpl = CentredTemplate(160, 100);

  // A panel at the bottom, one on the left and the top, and a small area.
  for (const RECT &work : {RECT{0, 0, 1024, 700}, RECT{200, 40, 1024, 768}, RECT{0, 0, 600, 500}}) {
    const std::string value = std::to_string(work.left) + "," + std::to_string(work.top) + "," +
                              std::to_string(work.right - work.left) + "," +
                              std::to_string(work.bottom - work.top);
    SCOPED_TRACE(value);
    const std::string xprop = aur::test::FindProgram("xprop");
    ASSERT_FALSE(xprop.empty()) << "xprop is not installed";
    const aur::test::ChildResult set =
        aur::test::RunChild({xprop, "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", value});
    ASSERT_EQ(0, set.exitCode) << set.err;
    EXPECT_TRUE(RunUntil(
        [&] {
          RECT now{};
          SystemParametersInfoW(SPI_GETWORKAREA, 0, &now, 0);
          return EqualRect(&now, &work) != FALSE;
        },
        5s));

    // A dialog made now is centred in the new work area.
    HWND dialog =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                                   nullptr, EmptyDialogProc, 0);
    ASSERT_NE(nullptr, dialog);
    m_windows.push_back(dialog);
    RECT placed{};
    GetWindowRect(dialog, &placed);
    const int width = placed.right - placed.left, height = placed.bottom - placed.top;
    EXPECT_EQ(work.left + (work.right - work.left - width) / 2, placed.left);
    EXPECT_EQ(work.top + (work.bottom - work.top - height) / 2, placed.top);
    DestroyWindow(dialog);

    // The maximised window fills the new work area (its frame just outside it).
    EXPECT_TRUE(RunUntil(
        [&] {
          RECT client{};
          GetClientRect(big, &client);
          MapWindowPoints(big, nullptr, reinterpret_cast<POINT *>(&client), 2);
          RECT window{};
          GetWindowRect(big, &window);
          return window.left < work.left && window.top < work.top && window.right > work.right &&
                 window.bottom > work.bottom && client.left >= work.left && client.right <= work.right &&
                 client.bottom <= work.bottom;
        },
        5s));
    EXPECT_TRUE(IsZoomed(big));
  }
}

} // namespace
