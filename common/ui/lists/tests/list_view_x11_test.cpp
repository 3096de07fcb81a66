// The list views under an X server of the test's own, worked as a user works them: rows picked
// with plain, Ctrl and Shift clicks, the selection moved and stretched with the keys, a column
// sorted by clicking its header, and an owner-data list of a million rows walked end to end.
#include "list_fixture.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/window_finder.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "ui/lists/virtual_tree_list_view.h"

#include <algorithm>
#include <commctrl.h>
#include <set>
#include <thread>

namespace {

using namespace lists_test;

// Sends real pointer and key input through the X server and checks what the list views make of it.
// Each test builds a view, hands it to Show, which places it on the desktop and waits for the
// keyboard focus, and then alternates between input and waiting. Input arrives some time after the
// call that sends it, so an expected state is waited for with RunUntil or WaitSelection before the
// next step builds on it. Positions are taken from the live control and turned into screen points.
class ListViewX11Test : public aur::testing::CX11DesktopTest
{
protected:
  ListViewX11Test() : CX11DesktopTest("800x600x24") {}

  // The host and its view go first, while the base fixture that they run on is still in place.
  void TearDown() override
  {
    host.reset();
    CX11DesktopTest::TearDown();
  }

  // The host shown on the X desktop with the keyboard given to it.
  void Show(CAurListView *view)
  {
    // The window is 440 x 280 at (60, 60), which is where the rectangle {60, 60, 500, 340} of the
    // saved pictures comes from.
    host = std::make_unique<Host>(440, 280);
    ::SetWindowPos(host->top, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    host->Add(view, 4, 4, 420, 260);
    ASSERT_NE(Shown(host->top), 0u);
    ::SetForegroundWindow(host->top);
    ::SetFocus(view->GetHwnd());
    // The X focus is granted asynchronously, and keys sent before it arrives would not reach the
    // list. A failed assertion here ends only Show, not the test that called it.
    ASSERT_TRUE(RunUntil([&] { return HasXFocus(host->top); }));
  }

  // The middle of a row's label as a screen point.
  static POINT RowPoint(CAurListView *view, int row)
  {
    // Valid only for the current scroll position and layout, so callers ask for it again for each
    // click.
    RECT r{};
    EXPECT_TRUE(view->GetItemRect(row, &r, LVIR_LABEL));
    POINT at{r.left + 20, (r.top + r.bottom) / 2};
    ::ClientToScreen(view->GetHwnd(), &at);
    return at;
  }

  // Builds one command, such as mousemove, keydown ctrl, click 1, keyup ctrl, so that the modifier
  // is held during the click and released after it. Success says nothing about the list's
  // reaction: callers wait for that.
  bool ClickRow(CAurListView *view, int row, const char *modifier = nullptr)
  {
    const POINT at = RowPoint(view, row);
    std::vector<std::string> arguments{"mousemove", std::to_string(at.x), std::to_string(at.y)};
    if (modifier)
      arguments.insert(arguments.end(), {"keydown", modifier});
    arguments.insert(arguments.end(), {"click", "1"});
    if (modifier)
      arguments.insert(arguments.end(), {"keyup", modifier});
    return Xdotool(arguments);
  }

  static std::set<int> Selected(CAurListView *view)
  {
    std::set<int> rows;
    // Starts before the first row with -1 and goes from one selected row to the next until the
    // control answers -1.
    for (int i = view->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = view->GetNextItem(i, LVNI_SELECTED))
      rows.insert(i);
    return rows;
  }

  // Runs messages until the list shows exactly that selection with the focus on the row.
  bool WaitSelection(CAurListView *view, const std::set<int> &rows, int focused)
  {
    // Selection and focus are compared together because they can differ: a Ctrl click that
    // deselects a row still leaves the focus on it.
    return RunUntil([&] { return Selected(view) == rows && view->GetNextItem(-1, LVNI_FOCUSED) == focused; },
                    std::chrono::seconds(10));
  }

  std::unique_ptr<Host> host;
};

TEST_F(ListViewX11Test, ClicksAndKeysSelectRowsAndTheHeaderSorts)
{
  auto *view = new CAurListView;
  view->SetShowHeader(true);
  view->SetSingleSelection(false);
  view->GetColumns().Add(new CAurListViewColumn(L"Gateway", 160, 1));
  view->GetColumns().Add(new CAurListViewColumn(L"Address", 120, 0));
  view->GetColumns().Add(new CAurListViewColumn(L"Serial", 80, 0));
  Show(view);
  const wchar_t *names[] = {L"Pump", L"Bench", L"Dock", L"Alpha", L"Hoist", L"Crane", L"Gate", L"East"};
  const int serials[] = {40107, 40102, 40100, 40105, 40101, 40106, 40104, 40103};
  for (int i = 0; i < 8; ++i) {
    view->InsertItem(i, names[i]);
    view->SetItemText(i, 1, (L"127.0.0." + std::to_wstring(10 + i)).c_str());
    view->SetItemText(i, 2, std::to_wstring(serials[i]).c_str());
    view->SetItemData(i, static_cast<DWORD_PTR>(serials[i]));
  }
  ArgsRecorder selections;
  selections.Attach(view->SelectionChanged);
  // Column widths arrive with a posted update, so the rows are clicked only once the layout is
  // there.
  ASSERT_TRUE(RunUntil([&] { return view->GetColumnWidth(0) > 0; }));

  // Plain, Ctrl and Shift clicks: one row, one more, then the range from the last one clicked.
  ASSERT_TRUE(ClickRow(view, 1));
  EXPECT_TRUE(WaitSelection(view, {1}, 1));
  ASSERT_TRUE(ClickRow(view, 3, "ctrl"));
  EXPECT_TRUE(WaitSelection(view, {1, 3}, 3));
  ASSERT_TRUE(ClickRow(view, 5, "shift"));
  // The last Ctrl click made row 3 the anchor. The Shift click selects 3 to 5 and drops row 1.
  EXPECT_TRUE(WaitSelection(view, {3, 4, 5}, 5));
  ASSERT_TRUE(ClickRow(view, 3, "ctrl"));
  EXPECT_TRUE(WaitSelection(view, {4, 5}, 3)) << "a Ctrl click takes a selected row out";
  EXPECT_GT(selections.count, 0);

  // The keys move the focus and the selection; Shift stretches it from the anchor.
  ASSERT_TRUE(Keys({"Down"}));
  // Down starts from the focused row 3, although that row is not selected, and replaces the whole
  // selection.
  EXPECT_TRUE(WaitSelection(view, {4}, 4));
  ASSERT_TRUE(Keys({"shift+Down", "shift+Down"}));
  EXPECT_TRUE(WaitSelection(view, {4, 5, 6}, 6));
  ASSERT_TRUE(Keys({"Home"}));
  EXPECT_TRUE(WaitSelection(view, {0}, 0));
  ASSERT_TRUE(Keys({"shift+End"}));
  EXPECT_TRUE(WaitSelection(view, {0, 1, 2, 3, 4, 5, 6, 7}, 7));
  ASSERT_TRUE(Keys({"Up"}));
  EXPECT_TRUE(WaitSelection(view, {6}, 6));
  // Cleared so that the last entry read below can only come from Ctrl+A.
  selections.count = 0;
  selections.wParams.clear();
  ASSERT_TRUE(Keys({"ctrl+a"}));
  ASSERT_TRUE(RunUntil([&] { return Selected(view).size() == 8; }, std::chrono::seconds(10)));
  ASSERT_FALSE(selections.wParams.empty());
  EXPECT_EQ(selections.wParams.back(), 7u) << "select-all reports the last row once it is done";

  // The view's own menu on a right click: its first entry selects every row, its second
  // clears the selection. A helper answers the menu while the test's thread runs it.
  auto chooseFromMenu = [&](int row, std::vector<std::string> keys) {
    // An open menu runs its own message loop on the test's thread, so the keys that answer it must
    // come from another thread. The helper gets its own copy of the keys and only looks for the
    // menu and types.
    std::thread answer([this, keys] {
      const bool shown = WaitUntil(
          [] {
            // #32768 is the system's window class for menus.
            return aur::testing::FindWindowMatching(
                       {std::wstring(L"#32768"), std::nullopt, std::nullopt, true}) != nullptr;
          },
          std::chrono::seconds(10));
      EXPECT_TRUE(shown) << "no menu";
      Keys(keys);
    });
    const POINT at = RowPoint(view, row);
    // Button 3 is the right button in X.
    EXPECT_TRUE(ClickAt(at, 1, "3"));
    const bool closed = RunUntil(
        [] {
          return !aur::testing::FindWindowMatching(
              {std::wstring(L"#32768"), std::nullopt, std::nullopt, true});
        },
        std::chrono::seconds(15));
    // Joined before returning, as the helper uses the fixture.
    answer.join();
    return closed;
  };
  ASSERT_TRUE(ClickRow(view, 2));
  ASSERT_TRUE(WaitSelection(view, {2}, 2));
  ASSERT_TRUE(chooseFromMenu(4, {"Down", "Return"}));
  EXPECT_TRUE(RunUntil([&] { return Selected(view).size() == 8; }, std::chrono::seconds(10))) << "Select All";
  ASSERT_TRUE(chooseFromMenu(4, {"Down", "Down", "Return"}));
  EXPECT_TRUE(RunUntil([&] { return Selected(view).empty(); }, std::chrono::seconds(10)))
      << "Clear Selection";

  // A click on a column's header sorts the rows by it; a second click turns the order round.
  ArgsRecorder clicks;
  clicks.onRaise = [&](const CAurListView::CArgs &args) {
    CAurListViewColumn *column = view->GetColumns().FindByHeaderIndex(static_cast<int>(args.wParam));
    ASSERT_NE(column, nullptr);
    // A column without an arrow, or with a down arrow, is sorted upwards. One with an up arrow is
    // turned round. This is read before the arrows are cleared.
    const bool up = (column->GetFormat() & HDF_SORTUP) == 0;
    // Each entry holds the sort key and all the cells of a row. The texts have to be copied out
    // before DeleteAllItems empties the list.
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> rows;
    for (int i = 0; i < view->GetItemCount(); ++i) {
      std::vector<std::wstring> cells(3);
      for (int c = 0; c < 3; ++c) {
        aur::tstring text;
        view->GetItemText(i, c, text);
        cells[c] = text;
      }
      rows.emplace_back(cells[args.wParam], cells);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
      // The descending case swaps the operands rather than negating the result, so equal keys
      // still compare as equal and keep their order. Keys compare as text, which matches the
      // number order here because all serials have five digits.
      return up ? a.first < b.first : b.first < a.first;
    });
    view->DeleteAllItems();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      view->InsertItem(i, rows[i].second[0].c_str());
      for (int c = 1; c < 3; ++c)
        view->SetItemText(i, c, rows[i].second[c].c_str());
    }
    // Clearing the arrows on all columns first leaves one sort column, and the format read in the
    // next line no longer carries the opposite arrow.
    view->GetColumns().ClearFormatBits(HDF_SORTUP | HDF_SORTDOWN);
    column->SetFormat(column->GetFormat() | (up ? HDF_SORTUP : HDF_SORTDOWN));
  };
  clicks.Attach(view->ColumnClick);
  RECT headerItem{};
  ASSERT_TRUE(
      ::SendMessageW(view->GetHeader().m_hWnd, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&headerItem)));
  const POINT serialHeader{(headerItem.left + headerItem.right) / 2,
                           (headerItem.top + headerItem.bottom) / 2};
  auto headerFormat = [&](int index) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    ::SendMessageW(view->GetHeader().m_hWnd, HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return item.fmt;
  };
  auto column = [&](int c) {
    std::vector<std::wstring> cells;
    for (int i = 0; i < view->GetItemCount(); ++i) {
      aur::tstring text;
      view->GetItemText(i, c, text);
      cells.push_back(text);
    }
    return cells;
  };
  ASSERT_TRUE(Click(view->GetHeader().m_hWnd, serialHeader));
  // Waits for the arrow as well as the count, since the recorder counts before it runs the handler
  // and the arrow is the handler's last step.
  ASSERT_TRUE(RunUntil([&] { return clicks.count == 1 && (headerFormat(2) & HDF_SORTUP); }));
  EXPECT_EQ(clicks.wParams[0], 2u);
  std::vector<std::wstring> serialsShown = column(2);
  EXPECT_TRUE(std::is_sorted(serialsShown.begin(), serialsShown.end()));
  // Dock has the lowest serial, 40100, so it leads an ascending order.
  EXPECT_EQ(column(0).front(), L"Dock") << "whole rows move with their key";
  EXPECT_EQ(headerFormat(0) & (HDF_SORTUP | HDF_SORTDOWN), 0);
  ASSERT_TRUE(SaveScreenPng(RECT{60, 60, 500, 340}, "list_view_sorted_x11"));

  ASSERT_TRUE(Click(view->GetHeader().m_hWnd, serialHeader));
  ASSERT_TRUE(RunUntil([&] { return clicks.count == 2 && (headerFormat(2) & HDF_SORTDOWN); }));
  serialsShown = column(2);
  // Sorted when read backwards means descending.
  EXPECT_TRUE(std::is_sorted(serialsShown.rbegin(), serialsShown.rend()));
  EXPECT_EQ(headerFormat(2) & HDF_SORTUP, 0);
}

TEST_F(ListViewX11Test, TreeRowsFoldByGlyphClicksAndArrowKeys)
{
  using Item = CAurTreeListViewEx::CItem;
  auto *view = new CAurTreeListViewEx;
  view->SetShowHeader(true);
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Name", 200, 1, 0));
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Value", 100, 0, 0));
  // The tree is Bus with Frames (0x100, 0x200) and Errors, followed by Second bus. Rows count only
  // visible items, so folding Frames leaves 4 of 6.
  Item *bus = view->GetRoot()->AddChildItem(L"Bus");
  Item *frames = bus->AddChildItem(L"Frames");
  Item *first = frames->AddChildItem(L"0x100");
  frames->AddChildItem(L"0x200");
  Item *errors = bus->AddChildItem(L"Errors");
  view->GetRoot()->AddChildItem(L"Second bus");
  frames->Collapse(false);
  Show(view);
  ASSERT_TRUE(RunUntil([&] { return view->GetItemCount() == 4; })) << "Bus, Frames, Errors, Second bus";

  // A click on the glyph of a folded row opens it and leaves the selection alone.
  ASSERT_TRUE(ClickRow(view, 3));
  EXPECT_TRUE(WaitSelection(view, {3}, 3));
  LVHITTESTINFO probe{};
  RECT bounds{};
  view->GetItemRect(frames->GetRow(), &bounds, LVIR_BOUNDS);
  POINT onGlyph{-1, (bounds.top + bounds.bottom) / 2};
  // The glyph's position is found by hit testing from the left edge instead of being assumed. The
  // first hit is its left border, and 4 pixels more puts the click inside it.
  for (int x = bounds.left; x < bounds.left + 80 && onGlyph.x < 0; ++x) {
    probe = LVHITTESTINFO{};
    probe.pt = POINT{x, onGlyph.y};
    ::SendMessageW(view->GetHwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&probe));
    if (probe.iItem == frames->GetRow() && probe.flags == LVHT_ONITEMSTATEICON)
      onGlyph.x = x + 4;
  }
  ASSERT_GE(onGlyph.x, 0) << "the row has a glyph area";
  ASSERT_TRUE(Click(view->GetHwnd(), onGlyph));
  ASSERT_TRUE(RunUntil([&] { return frames->IsExpanded() && view->GetItemCount() == 6; }));
  // Opening Frames puts two rows above Second bus, so its row changes from 3 to 5. The selection
  // belongs to the item and not to the row number.
  EXPECT_EQ(Selected(view), std::set<int>{5}) << "the selected row moved down with its item";
  EXPECT_EQ(first->GetRow(), 2);

  // Right on an open row goes to its first child, Left on a leaf to its parent, Left again folds.
  ASSERT_TRUE(ClickRow(view, frames->GetRow()));
  ASSERT_TRUE(WaitSelection(view, {frames->GetRow()}, frames->GetRow()));
  ASSERT_TRUE(Keys({"Right"}));
  ASSERT_TRUE(WaitSelection(view, {first->GetRow()}, first->GetRow()));
  ASSERT_TRUE(Keys({"Left"}));
  ASSERT_TRUE(WaitSelection(view, {frames->GetRow()}, frames->GetRow()));
  ASSERT_TRUE(Keys({"Left"}));
  ASSERT_TRUE(RunUntil([&] { return !frames->IsExpanded() && view->GetItemCount() == 4; }));
  // An item inside a folded parent has no row and answers -1. Errors moves up from row 4 to 2 at
  // the same time.
  EXPECT_EQ(first->GetRow(), -1);
  EXPECT_EQ(errors->GetRow(), 2);
  ASSERT_TRUE(Keys({"Down"}));
  EXPECT_TRUE(WaitSelection(view, {errors->GetRow()}, errors->GetRow()));
}

// Rows are filled on demand, so the cost must follow what is visible and not the row count or the
// size of the selection. The cache size is checked after jumping to the end and again after
// selecting nearly everything.
TEST_F(ListViewX11Test, AMillionOwnerDataRowsWalkedWithTheKeys)
{
  auto *view = new CAurVirtualTreeListViewEx;
  view->SetShowHeader(true);
  view->SetSingleSelection(false);
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Time", 140, 0, 0));
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Id", 80, 1, 0));
  std::set<int> filled;
  // Called when a row's content is needed. Recording the row numbers shows which rows were really
  // asked for.
  view->FillItem = [&](CAurTreeListViewEx::CItem *item) {
    filled.insert(item->GetRow());
    item->SetText(L"t" + std::to_wstring(item->GetRow()), 0);
    item->SetText(L"id" + std::to_wstring(item->GetRow() % 2048), 1);
  };
  Show(view);
  view->SetItemCountEx(1000000, 0);
  ASSERT_TRUE(RunUntil([&] { return !filled.empty(); }));

  ASSERT_TRUE(ClickRow(view, 2));
  EXPECT_TRUE(WaitSelection(view, {2}, 2));
  ASSERT_TRUE(Keys({"End"}));
  EXPECT_TRUE(WaitSelection(view, {999999}, 999999));
  ASSERT_TRUE(RunUntil([&] { return filled.count(999999) == 1; })) << "the last row is shown";
  const int page = view->GetCountPerPage();
  // The bounds leave room for one row, as the window may show a partly visible row beyond the full
  // page.
  EXPECT_GE(view->GetTopIndex(), 999999 - page);
  EXPECT_LE(view->GetCacheSize(), static_cast<size_t>(page + 1));

  ASSERT_TRUE(Keys({"Prior"}));
  ASSERT_TRUE(RunUntil([&] {
    const int focused = view->GetNextItem(-1, LVNI_FOCUSED);
    // The exact target depends on the window's height, so a range is accepted: above the last row,
    // but by no more than a page.
    return focused < 999999 && focused >= 999999 - page;
  }));
  // Stretches the selection from the row reached by Page Up to row 0. That is just under a million
  // rows, hence the lower bound instead of an exact count.
  ASSERT_TRUE(Keys({"shift+Home"}));
  ASSERT_TRUE(RunUntil([&] {
    return view->GetNextItem(-1, LVNI_FOCUSED) == 0 && view->GetTopIndex() == 0 &&
           view->GetSelectedCount() > 999000u;
  }));
  std::vector<CAurTreeListViewEx::CItem *> items;
  // Row 500000 is not on screen, so its item has to be produced on request. The items returned
  // together must be distinct objects, not one reused for each row.
  ASSERT_TRUE(view->GetItemsForRows({0, 1, 500000}, items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->GetRow(), 500000);
  EXPECT_NE(items[0], items[1]);
  EXPECT_LE(view->GetCacheSize(), static_cast<size_t>(page + 1)) << "a million selected rows cost no items";
}

// The scroll bar's arrows beside the header take real clicks, and what the screen shows after
// each scroll (rows moved as pixels, the rest painted) is what a full repaint shows.
TEST_F(ListViewX11Test, ScrollArrowsBesideTheHeaderScrollAndTheScreenMatchesARepaint)
{
  auto *view = new CAurListView;
  view->SetShowHeader(true);
  view->GetColumns().Add(new CAurListViewColumn(L"Frame", 160, 1));
  view->GetColumns().Add(new CAurListViewColumn(L"Data", 160, 0));
  Show(view);
  for (int i = 0; i < 200; ++i) {
    view->InsertItem(i, (L"Frame " + std::to_wstring(i)).c_str());
    view->SetItemText(i, 1, (L"0x" + std::to_wstring(1000 + i)).c_str());
  }
  const HWND list = view->GetHwnd();
  // The scroll bar changes the client width, so positions are measured only after it has appeared.
  ASSERT_TRUE(RunUntil([&] { return (::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) != 0; }));
  RECT client;
  ::GetClientRect(list, &client);
  ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT *>(&client), 2);
  const int arrow = ::GetSystemMetrics(SM_CYVSCROLL);
  // The bar lies just outside the client area, so its middle is half a bar width to the right of
  // the client's edge. The top arrow sits at the header's height.
  const POINT up{client.right + ::GetSystemMetrics(SM_CXVSCROLL) / 2, client.top + arrow / 2};
  const POINT down{up.x, client.bottom - arrow / 2};
  // Samples of the list's screen pixels once the screen has settled on what the window drew.
  const auto screen = [&] {
    RECT window;
    ::GetWindowRect(host->top, &window);
    // A grid of every 9th pixel in every 5th line covers both 160-pixel columns without reading
    // the whole screen.
    std::vector<POINT> points;
    for (int y = client.top; y < client.bottom; y += 5)
      for (int x = client.left + 3; x < client.left + 330; x += 9)
        points.push_back(POINT{x, y});
    std::vector<unsigned long> seen;
    const bool settled = RunUntil([&] {
      seen.clear();
      for (const POINT &p : points) {
        uint32_t drawn = 0;
        // A single pixel, converted from screen coordinates to the window's own.
        const RECT at{p.x - window.left, p.y - window.top, p.x - window.left + 1, p.y - window.top + 1};
        if (!aur::platform::gdi::CopyWindowSurface(host->top, at, &drawn, 1))
          return false;
        const unsigned long shown = ScreenPixel(p);
        // The screen may lag behind the drawing. One difference ends this pass, and RunUntil
        // starts again from an empty list of samples.
        if (shown != drawn)
          return false;
        seen.push_back(shown);
      }
      return true;
    });
    EXPECT_TRUE(settled) << "the screen shows what the window drew";
    return seen;
  };
  // The up arrow shows: its glyph is dark, not the header's face.
  bool glyph = false;
  // Looks for a black pixel in a 5 x 5 square round the arrow's centre, so the glyph may be off by
  // a pixel or two.
  for (int dy = -2; dy <= 2 && !glyph; ++dy)
    for (int dx = -2; dx <= 2 && !glyph; ++dx)
      glyph = ScreenPixel(POINT{up.x + dx, up.y + dy}) == 0;
  EXPECT_TRUE(glyph) << "the header covers the up arrow";
  struct Step
  {
    POINT at;
    int top;
  };
  // The list starts at row 0, and each click moves it by one row: 1, 2, back to 1, then 2. This
  // covers both scroll directions and a change between them.
  for (const Step &step : {Step{down, 1}, Step{down, 2}, Step{up, 1}, Step{down, 2}}) {
    SCOPED_TRACE(step.top);
    ASSERT_TRUE(ClickAt(step.at));
    // A quick second click is a double click to X: it scrolls as well.
    ASSERT_TRUE(RunUntil([&] { return view->GetTopIndex() == step.top; }, std::chrono::seconds(10)))
        << "top " << view->GetTopIndex();
    // Sampled before the forced repaint. If scrolling had moved pixels wrongly or left a strip
    // unpainted, the samples taken after the repaint would differ.
    const std::vector<unsigned long> scrolled = screen();
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(scrolled == screen());
  }
  ASSERT_TRUE(SaveScreenPng(RECT{60, 60, 500, 340}, "list_view_scrolled_x11"));
}

} // namespace
