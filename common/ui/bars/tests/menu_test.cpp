// The menu model: order and separators of the built entries, entries following their actions,
// merging and unmerging, command routing, and popups shown through the command bar with real
// keys and clicks while the menu is open.
#include "framework/app_context.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "resources/bars_test_ids.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/menu.h"

#include <atomic>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace aur::testing;

// The entries of a menu handle: command ids, "-" for separators, "P:" + text for popups.
std::vector<std::wstring> Entries(HMENU menu)
{
  std::vector<std::wstring> entries;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    if (info.fType & MFT_SEPARATOR)
      entries.push_back(L"-");
    else if (info.hSubMenu)
      entries.push_back(std::wstring(L"P:") + text);
    else
      entries.push_back(std::to_wstring(info.wID) + L":" + text);
  }
  return entries;
}

CAurMenuItem *Item(int command, const wchar_t *text, int order = 100)
{
  auto *item = new CAurMenuItem(nullptr, command);
  item->SetText(text);
  item->SetOrder(order);
  return item;
}

class Recorder
{
public:
  void Opened(const CWin32Args &) { ++opened; }
  void Closed(const CWin32Args &) { ++closed; }
  void Clicked(const CWin32Args &args) { clicks.push_back(args.value1); }
  int opened = 0;
  int closed = 0;
  std::vector<uint32_t> clicks;
};

TEST(MenuModel, ChildrenSortedByOrderAndBuiltInThatOrder)
{
  CAurPopupMenu popup;
  popup.Add(Item(1, L"a"), true);
  popup.Add(Item(2, L"b", 1000), true);
  popup.Add(Item(3, L"c"), true); // equal order: after the first
  popup.Add(Item(4, L"d", 50), true);
  popup.Create();
  EXPECT_EQ(Entries(popup.GetHandle()), (std::vector<std::wstring>{L"4:d", L"1:a", L"3:c", L"2:b"}));
  // Added while the handle exists: the entry goes to its place at once.
  popup.Add(Item(5, L"e", 100), true);
  EXPECT_EQ(Entries(popup.GetHandle()), (std::vector<std::wstring>{L"4:d", L"1:a", L"3:c", L"5:e", L"2:b"}));
  CAurMenu *removed = popup.GetChild(1);
  EXPECT_TRUE(popup.Remove(removed, true));
  EXPECT_EQ(removed->GetParent(), nullptr);
  EXPECT_EQ(Entries(popup.GetHandle()), (std::vector<std::wstring>{L"4:d", L"3:c", L"5:e", L"2:b"}));
  EXPECT_FALSE(popup.Remove(removed, true)); // no longer a child: nothing changes
  delete removed;
}

TEST(MenuModel, SeparatorsStandOnlyBetweenEntriesAndNeverTwice)
{
  struct Case
  {
    const char *name;
    bool before[3];
    bool after[3];
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {"first before, last after", {true, false, false}, {false, false, true}, {L"1:a", L"2:b", L"3:c"}},
      {"flags meet", {false, true, false}, {true, false, false}, {L"1:a", L"-", L"2:b", L"3:c"}},
      {"both gaps", {false, true, true}, {false, false, false}, {L"1:a", L"-", L"2:b", L"-", L"3:c"}},
      {"none", {false, false, false}, {false, false, false}, {L"1:a", L"2:b", L"3:c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CAurPopupMenu popup;
    const wchar_t *texts[] = {L"a", L"b", L"c"};
    for (int i = 0; i < 3; ++i) {
      CAurMenuItem *item = Item(i + 1, texts[i]);
      item->SetSeparatorBefore(c.before[i]);
      item->SetSeparatorAfter(c.after[i]);
      popup.Add(item, true);
    }
    popup.Create();
    EXPECT_EQ(Entries(popup.GetHandle()), c.expected);
    // Taking the middle entry out leaves no doubled separator behind.
    CAurMenu *middle = popup.GetChild(1);
    popup.Remove(middle, true);
    delete middle;
    const auto entries = Entries(popup.GetHandle());
    for (size_t i = 1; i < entries.size(); ++i)
      EXPECT_FALSE(entries[i] == L"-" && entries[i - 1] == L"-");
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.front(), L"-");
    EXPECT_NE(entries.back(), L"-");
  }
}

TEST(MenuModel, EntriesFollowTheirActions)
{
  CAurAction open(40, kAurNoTextId, -1, false);
  open.SetText(L"&Open\nOpens a file");
  CAurAction check(41, kAurNoTextId, -1, true);
  check.SetText(L"&Wrap");
  CAurPopupMenu popup;
  auto *openItem = new CAurMenuItem(&open, 0);
  auto *checkItem = new CAurMenuItem(&check, 0);
  popup.Add(openItem, true);
  popup.Add(checkItem, true);
  auto *mark = Item(42, L"@Default");
  popup.Add(mark, true);
  popup.Create();
  HMENU menu = popup.GetHandle();
  EXPECT_EQ(openItem->GetCommandId(), 40u);
  EXPECT_EQ(Entries(menu), (std::vector<std::wstring>{L"40:&Open", L"41:&Wrap", L"42:Default"}));
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 42u);

  // A shortcut shows after a tab; changes reach the entry while it exists.
  open.SetShortcutModifiers(FVIRTKEY | FCONTROL);
  open.SetShortcutKey('O');
  wchar_t text[64] = {};
  GetMenuStringW(menu, 40, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::wstring(text), L"&Open\t" + open.GetShortcutText());
  EXPECT_EQ(open.GetShortcutText().back(), L'O');

  open.SetEnabled(false);
  EXPECT_TRUE(GetMenuState(menu, 40, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(openItem->IsEnabled());
  open.SetEnabled(true);
  EXPECT_FALSE(GetMenuState(menu, 40, MF_BYCOMMAND) & MF_GRAYED);

  EXPECT_FALSE(GetMenuState(menu, 41, MF_BYCOMMAND) & MF_CHECKED);
  check.SetChecked(true);
  EXPECT_TRUE(GetMenuState(menu, 41, MF_BYCOMMAND) & MF_CHECKED);
  // A non-checkable action never shows a check mark.
  open.SetChecked(true);
  EXPECT_EQ(openItem->GetTypeFlags(), 0u);
  EXPECT_EQ(checkItem->GetTypeFlags(), static_cast<UINT>(MF_CHECKED));

  // A popup's caption and enabled state reach its entry in the parent.
  CAurPopupMenu root;
  auto *sub = new CAurPopupMenu(IDS_EDIT);
  EXPECT_EQ(sub->GetText(), L"&Edit");
  root.Add(sub, true);
  sub->Add(Item(50, L"x"), true);
  root.Create();
  sub->SetText(L"&Tools");
  sub->SetEnabled(false);
  EXPECT_EQ(Entries(root.GetHandle()), (std::vector<std::wstring>{L"P:&Tools"}));
  EXPECT_TRUE(GetMenuState(root.GetHandle(), 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(sub->GetCaptionId(), -1);

  // Destroying the action leaves the item disabled, unchecked and without a command id.
  auto *gone = new CAurAction(43, kAurNoTextId, -1, true);
  gone->SetText(L"Gone");
  CAurMenuItem orphan(gone, 0);
  EXPECT_EQ(orphan.GetText(), L"Gone"); // built from the action and kept
  gone->SetChecked(true);
  delete gone;
  EXPECT_EQ(orphan.GetAction(), nullptr);
  EXPECT_EQ(orphan.GetCommandId(), 0u);
  EXPECT_FALSE(orphan.IsEnabled());
  EXPECT_FALSE(orphan.IsChecked());
  EXPECT_EQ(orphan.GetText(), L"Gone");
}

// An item whose action goes while its entry exists greys that entry, and taking the item out
// removes its own entry, not the separator that shares the id 0 it now reports.
TEST(MenuModel, AnItemWhoseActionWentRemovesItsOwnEntry)
{
  auto *gone = new CAurAction(44, kAurNoTextId, -1, false);
  gone->SetText(L"Gone");
  CAurPopupMenu popup;
  popup.Add(Item(1, L"a"), true);
  auto *orphan = new CAurMenuItem(gone, 0);
  orphan->SetSeparatorBefore(true);
  popup.Add(orphan, true);
  popup.Add(Item(2, L"b"), true);
  popup.Create();
  HMENU menu = popup.GetHandle();
  ASSERT_EQ(Entries(menu), (std::vector<std::wstring>{L"1:a", L"-", L"44:Gone", L"2:b"}));
  delete gone;
  EXPECT_TRUE(GetMenuState(menu, 44, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(popup.Remove(orphan, false));
  delete orphan;
  EXPECT_EQ(Entries(menu), (std::vector<std::wstring>{L"1:a", L"-", L"2:b"}));
}

TEST(MenuModel, UnmergeTakesOutOnlyWhatMergeAdded)
{
  Recorder host, guest;
  CAurMenuBar bar;
  auto *file = new CAurPopupMenu(IDS_FILE);
  bar.Add(file, true);
  CAurMenuItem *own = Item(7, L"own seven");
  file->Add(own, true);
  auto *ownTools = new CAurPopupMenu();
  ownTools->SetText(L"Tools");
  bar.Add(ownTools, true);
  ownTools->Add(Item(20, L"own tool"), true);
  bar.Create();

  CAurPopupMenu other;
  other.Opening.Add(aur::MakeEventHandler(&guest, &Recorder::Opened));
  other.Closed.Add(aur::MakeEventHandler(&guest, &Recorder::Closed));
  auto *otherFile = new CAurPopupMenu(IDS_FILE);
  other.Add(otherFile, true);
  otherFile->Add(Item(7, L"guest seven"), true);
  otherFile->Add(Item(8, L"guest eight"), true);
  auto *help = new CAurPopupMenu(IDS_HELP);
  other.Add(help, true);
  help->Add(Item(9, L"about"), true);
  auto *otherTools = new CAurPopupMenu();
  otherTools->SetText(L"Tools");
  other.Add(otherTools, true);
  otherTools->Add(Item(21, L"guest tool"), true);

  bar.Merge(&other);
  bar.Merge(&other); // the second merge adds no items, but clones the handlers again
  EXPECT_EQ(Entries(file->GetHandle()), (std::vector<std::wstring>{L"7:own seven", L"8:guest eight"}));
  ASSERT_NE(bar.FindPopupByText(L"&Help"), nullptr);
  EXPECT_TRUE(bar.FindPopupByText(L"&Help")->IsMergedCopy());
  EXPECT_EQ(Entries(ownTools->GetHandle()), (std::vector<std::wstring>{L"20:own tool", L"21:guest tool"}));
  bar.RaiseOpening();
  EXPECT_EQ(guest.opened, 2);

  bar.Unmerge(&other);
  // The host's own item with the merged id is the same object, still in its menu.
  EXPECT_EQ(file->FindItemById(7), own);
  EXPECT_EQ(Entries(file->GetHandle()), (std::vector<std::wstring>{L"7:own seven"}));
  EXPECT_EQ(bar.FindPopupByText(L"&Help"), nullptr);  // a merged copy left empty goes
  EXPECT_EQ(bar.FindPopupByText(L"Tools"), ownTools); // the host's own popup stays
  EXPECT_EQ(Entries(ownTools->GetHandle()), (std::vector<std::wstring>{L"20:own tool"}));
  EXPECT_EQ(Entries(bar.GetHandle()), (std::vector<std::wstring>{L"P:&File", L"P:Tools"}));
  bar.RaiseOpening();
  EXPECT_EQ(guest.opened, 2); // one unmerge removed every equal handler
  other.RaiseOpening();
  EXPECT_EQ(guest.opened, 3); // the other popup keeps its own

  // Bad arguments change nothing.
  bar.Merge(nullptr);
  bar.Merge(own);
  bar.Unmerge(nullptr);
  bar.Merge(&bar);
  EXPECT_EQ(bar.GetChildCount(), 2);
}

TEST(MenuModel, APopupWithoutAnEntryNeverTouchesEntryZero)
{
  CAurPopupMenu root;
  root.Add(Item(1, L"first"), true);
  auto *nested = new CAurPopupMenu();
  nested->SetText(L"nested");
  root.Add(nested, true);
  nested->Add(Item(2, L"inner"), true);
  // The nested popup gets its handle before the root has one, so it is never inserted.
  nested->Create();
  root.Create();
  EXPECT_EQ(root.IndexOf(nested), -1);
  nested->SetText(L"renamed");
  nested->SetEnabled(false);
  EXPECT_EQ(Entries(root.GetHandle()), (std::vector<std::wstring>{L"1:first"}));
  EXPECT_FALSE(GetMenuState(root.GetHandle(), 0, MF_BYPOSITION) & MF_GRAYED);
  nested->Destroy();
  EXPECT_EQ(Entries(root.GetHandle()), (std::vector<std::wstring>{L"1:first"}));
}

TEST(MenuModel, CommandsRunClickHandlersOrEnabledActions)
{
  Recorder recorder;
  CAurAction action(60, kAurNoTextId, -1, false);
  action.SetText(L"act");
  std::vector<int> runs;
  action.ExecuteHandler = [&](CAurAction *a) { runs.push_back(a->GetExecuteArgs().kind); };
  CAurPopupMenu root;
  auto *sub = new CAurPopupMenu();
  root.Add(sub, true);
  sub->Add(new CAurMenuItem(&action, 0), true);
  CAurMenuItem *clicked = Item(61, L"click");
  clicked->Click.Add(aur::MakeEventHandler(&recorder, &Recorder::Clicked));
  root.Add(clicked, true);

  int result = 0;
  EXPECT_TRUE(root.OnCommand(61, &result, nullptr));
  EXPECT_EQ(recorder.clicks, (std::vector<uint32_t>{61}));
  EXPECT_TRUE(root.OnCommand(60, &result, nullptr)); // found in the nested popup
  const POINT at{5, 6};
  EXPECT_TRUE(root.OnCommand(60, &result, &at));
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  action.SetEnabled(false);
  EXPECT_FALSE(root.OnCommand(60, &result, nullptr));
  EXPECT_FALSE(root.OnCommand(99, &result, nullptr));
  EXPECT_EQ(runs.size(), 2u);

  // Copies share the action: deleting a copy leaves it alone.
  {
    CAurMenuItem original(&action, 0);
    CAurMenuItem copy(original);
    EXPECT_EQ(copy.GetAction(), &action);
  }
  action.SetEnabled(true);
  EXPECT_TRUE(root.OnCommand(60, &result, nullptr));
}

TEST(MenuModel, InitMenuPopupRaisesOnlyThatPopupsOpening)
{
  Recorder top, middle, bottom;
  CAurMenuBar bar;
  auto *one = new CAurPopupMenu();
  auto *two = new CAurPopupMenu();
  bar.Add(one, true);
  one->Add(two, true);
  two->Add(Item(1, L"leaf"), true);
  one->Opening.Add(aur::MakeEventHandler(&top, &Recorder::Opened));
  two->Opening.Add(aur::MakeEventHandler(&bottom, &Recorder::Opened));
  bar.Create();
  EXPECT_TRUE(bar.OnInitMenuPopup(two->GetHandle()));
  EXPECT_EQ(top.opened, 0);
  EXPECT_EQ(bottom.opened, 1);
  EXPECT_FALSE(bar.OnInitMenuPopup(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0x7777))));
  EXPECT_TRUE(CAurMenuBar::RemoveRecursive(&bar, two));
  EXPECT_EQ(one->GetChildCount(), 0);
  EXPECT_FALSE(CAurMenuBar::RemoveRecursive(&bar, two));
  delete two;
}

// ---- shown through the command bar ----

struct Steps
{
  std::deque<std::function<void()>> steps;
  WNDPROC previous = nullptr;
};
Steps g_steps;

// Gives the next input each time the open menu's loop goes idle; ends a menu with no input left.
bool Step(UINT message)
{
  if (message != WM_ENTERIDLE)
    return false;
  if (!g_steps.steps.empty()) {
    auto step = std::move(g_steps.steps.front());
    g_steps.steps.pop_front();
    step();
  } else {
    EndMenu();
  }
  return true;
}

LRESULT CALLBACK StepProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return Step(message) ? 0 : CallWindowProcW(g_steps.previous, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return Step(message) ? 0 : DefWindowProcW(hwnd, message, wParam, lParam);
}

class TrackedMenuTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g_steps = Steps{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = L"BarsMenuTestHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassW(&wc);
    m_host = CreateWindowExW(0, L"BarsMenuTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500,
                             300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_host, nullptr);
    m_bar = new CAurCommandBar;
    m_bar->SetVisible(false); // the hidden bar of a program without a main menu
    ASSERT_NE(m_bar->Create(m_host), nullptr);
    g_steps.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_bar->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StepProc)));
    GetAppContext()->SetMenuBar(m_bar);
    SetFocus(m_host);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    SetWindowLongPtrW(m_bar->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_steps.previous));
    m_bar->Destroy();
    EXPECT_EQ(GetAppContext()->GetMenuBar(), nullptr);
    DestroyWindow(m_host);
    PumpUntilIdle();
  }

  HWND m_host = nullptr;
  CAurCommandBar *m_bar = nullptr;
};

TEST_F(TrackedMenuTest, ChosenItemRunsAtThePointAndDismissalRunsNothing)
{
  Recorder recorder;
  CAurAction open(70, kAurNoTextId, IDB_OPEN, false);
  open.SetText(L"&Open");
  std::vector<POINT> runs;
  open.ExecuteHandler = [&](CAurAction *a) {
    runs.push_back(POINT{a->GetExecuteArgs().x, a->GetExecuteArgs().y});
  };
  CAurPopupMenu context;
  context.Add(new CAurMenuItem(&open, 0), true);
  CAurMenuItem *select = Item(71, L"Select All\tCtrl+A");
  select->Click.Add(aur::MakeEventHandler(&recorder, &Recorder::Clicked));
  context.Add(select, true);
  context.Opening.Add(aur::MakeEventHandler(&recorder, &Recorder::Opened));
  context.Closed.Add(aur::MakeEventHandler(&recorder, &Recorder::Closed));

  g_steps.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(context.TrackPopup(m_host, POINT{20, 30}, true, true), 70u);
  POINT screen{20, 30};
  ClientToScreen(m_host, &screen);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].x, screen.x);
  EXPECT_EQ(runs[0].y, screen.y);
  EXPECT_EQ(m_bar->FindCommandImage(70), 0); // the action's image went to the bar first

  g_steps.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(context.TrackPopup(m_host, POINT{20, 30}, true, false), 71u);
  EXPECT_EQ(recorder.clicks, (std::vector<uint32_t>{71}));
  EXPECT_EQ(runs.size(), 1u); // the click handler ran instead of an action

  g_steps.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_ESCAPE); }};
  EXPECT_EQ(context.TrackPopup(m_host, POINT{20, 30}, true, false), 0u);
  // A click outside the menu dismisses it as well.
  g_steps.steps = {[this] {
    POINT far{480, 280};
    ClientToScreen(m_host, &far);
    MoveMouseTo(far);
    PressMouse(MouseButton::Left, far);
    ReleaseMouse(MouseButton::Left, far);
  }};
  EXPECT_EQ(context.TrackPopup(m_host, POINT{20, 30}, true, false), 0u);
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(recorder.opened, 4);
  EXPECT_EQ(recorder.closed, 4);
  // The bar gave the entries back after each showing.
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoW(context.GetHandle(), 0, TRUE, &info));
  EXPECT_FALSE(info.fType & MFT_OWNERDRAW);
  EXPECT_EQ(info.dwItemData, 0u);
}

TEST_F(TrackedMenuTest, NoRegisteredBarStillShowsTheMenu)
{
  GetAppContext()->SetMenuBar(nullptr);
  CAurPopupMenu context;
  context.Add(Item(80, L"only"), true);
  g_steps.steps = {[] { PressKey(VK_DOWN); }, [] { PressKey(VK_RETURN); }};
  EXPECT_EQ(context.TrackPopup(m_host, POINT{10, 10}, true, false), 80u);
  GetAppContext()->SetMenuBar(m_bar);
}

TEST_F(TrackedMenuTest, TrackingABadHandleAnswersZero)
{
  EXPECT_EQ(m_bar->TrackPopupMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0x5151)), TPM_RETURNCMD, 0, 0,
                                  nullptr),
            0u);
  EXPECT_EQ(m_bar->TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, nullptr), 0u);
}

} // namespace
