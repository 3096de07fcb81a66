// The list view and its column model in live windows, driven by the mouse and the keyboard.
#include "list_fixture.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/mouse_gestures.h"

#include <commctrl.h>

namespace {

using namespace lists_test;

// Exercises a list view and its column model, partly as plain objects without a window and partly
// live inside a host window. The windowed tests share one path: build a ListHost, set styles,
// columns or images on the view, call Create, add rows, then act through direct calls, sent
// messages or simulated input. Handlers are attached after the setup whose events should not
// count. Simulated input and column updates travel through the message queue, so checks that
// depend on them come after Settle, while checks after a sent message can follow at once.
struct ListHost
{
  // The view exists from here on but has no window until Create, which lets a test set
  // creation-time styles and add columns first.
  explicit ListHost(int width = 420, int height = 240) : host(width, height)
  {
    view = new CAurListView;
    view->SetShowHeader(true);
  }
  // The client edge takes 2 pixels on each side, so 4 are added to the width to make the client
  // area exactly as wide as asked: the default 401 gives a 405-pixel window and a 401-pixel
  // client. The height is passed on as it is.
  void Create(int x = 0, int y = 0, int width = 401, int height = 200)
  {
    host.Add(view, x, y, width + 4, height);
    // Creating the view posts column updates. Running them here gives the tests final widths and
    // an empty update queue to start from.
    Settle();
  }
  int ClientWidth() const
  {
    RECT r{};
    ::GetClientRect(view->GetHwnd(), &r);
    // A client rectangle starts at 0, so its right edge is the width. A vertical scroll bar is
    // already left out of it.
    return r.right;
  }
  // Asks the header control itself rather than the column model, so a test sees what was really
  // inserted. The index counts shown columns only, as hidden ones have no header item.
  std::wstring HeaderText(int index) const
  {
    // Zeroed so that a failed query reads as an empty string. Titles longer than 63 characters
    // would be cut.
    wchar_t text[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    ::SendMessageW(view->GetHeader().m_hWnd, HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
  }
  bool UpdateQueued() const
  {
    MSG msg{};
    // The filter lets only the column update message for this view match, and PM_NOREMOVE leaves
    // it queued, so asking does not stop the update from running in a later Settle.
    return ::PeekMessageW(&msg, view->GetHwnd(), WM_AUR_LIST_COLUMNS_UPDATE, WM_AUR_LIST_COLUMNS_UPDATE,
                          PM_NOREMOVE) != 0;
  }

  Host host;
  CAurListView *view = nullptr;
};

TEST(ListViewColumns, OrderOwnershipAndTracking)
{
  // A null view makes this a pure model: the calls below work with no window or header behind
  // them.
  CAurListViewColumnList list(nullptr);
  auto *five = list.Add(new CAurListViewColumn(L"Five", 50, 0));
  auto *two = list.Add(new CAurListViewColumn(L"Two", 50, 0));
  five->SetOrder(5);
  two->SetOrder(2);
  // Without a list view nothing is sorted; a refresh through a view does it (below).
  auto *tagged = new CAurListViewColumn(L"Tag", CAurListViewColumn::kFitHeader, 0);
  tagged->SetTag(7);
  list.Add(tagged);
  EXPECT_EQ(list.FindByTag(7), tagged);
  EXPECT_EQ(list.FindByTitle(L"Two"), two);
  EXPECT_EQ(list.FindByTitle(L"two"), nullptr) << "titles match exactly";
  // Three columns occupy indices 0 to 2, so 3 is the first index past the end. Both out-of-range
  // directions give null.
  EXPECT_EQ(list.GetAt(3), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);

  CAurListViewColumnList other(nullptr);
  // Add returns the column even when it refuses it, so the return value does not tell a caller
  // whether the column was taken. Count does.
  EXPECT_EQ(other.Add(two), two);
  EXPECT_EQ(other.Count(), 0) << "a column of another list is left where it is";
  // Remove likewise hands back a column that it does not hold, and the list that does hold it
  // keeps all three.
  EXPECT_EQ(other.Remove(two), two);
  EXPECT_EQ(list.Count(), 3);

  tagged->SetResizable(false);
  // The refused attempt comes first on purpose: it must leave both the tracked column and
  // automatic fitting as they were, which can only be seen before an accepted BeginTrack switches
  // fitting off.
  EXPECT_FALSE(list.BeginTrack(tagged));
  EXPECT_EQ(list.GetTrackedColumn(), nullptr);
  EXPECT_TRUE(list.GetAutoFit());
  EXPECT_TRUE(list.BeginTrack(five));
  EXPECT_FALSE(list.GetAutoFit()) << "a manual resize without callbacks ends automatic fitting";
  int ended = 0;
  // Set only after BeginTrack, because a list with tracking callbacks would not show the rule
  // checked just above.
  list.OnEndTrack = [&](CAurListViewColumn *) { ++ended; };
  // Remove gives the column back to the caller, which is why five is deleted by hand at the end.
  // EndTrack is called before that delete and finds nothing tracked.
  EXPECT_EQ(list.Remove(five), five);
  list.EndTrack();
  EXPECT_EQ(ended, 0) << "removing the tracked column ends the tracking";
  delete five;

  // The sort column is not stored separately: it is the column whose format carries a sort bit.
  // Clearing those bits therefore also clears the sort column, while the justification bit in the
  // same value stays.
  two->SetFormat(HDF_SORTUP | HDF_RIGHT);
  EXPECT_EQ(list.GetSortColumn(), two);
  list.ClearFormatBits(HDF_SORTUP | HDF_SORTDOWN);
  EXPECT_EQ(list.GetSortColumn(), nullptr);
  EXPECT_EQ(two->GetFormat(), static_cast<uint32_t>(HDF_RIGHT));
}

TEST(ListViewColumns, PreferredWidthIsCachedUntilTheTitleChanges)
{
  CAurListViewColumn column(L"Gateway", CAurListViewColumn::kFitHeader, 0);
  // Measuring needs a window only for its font and device context, so the desktop window serves
  // and no list view has to be created.
  HWND window = ::GetDesktopWindow();
  const int first = column.GetPreferredWidth(window);
  EXPECT_GT(first, 25);
  // Setting an equal title must not change the result. The longer title below must, or a stale
  // width would be used to lay out the header.
  column.SetTitle(L"Gateway");
  EXPECT_EQ(column.GetPreferredWidth(window), first);
  column.SetTitle(L"A much longer gateway title");
  EXPECT_GT(column.GetPreferredWidth(window), first) << "a new title is measured again";
  LVCOLUMNW info{};
  // The column keeps its format in header (HDF) terms, and FillColumnInfo has to deliver it in
  // list view (LVCFMT) terms.
  column.SetFormat(HDF_CENTER);
  column.FillColumnInfo(info);
  EXPECT_EQ(info.fmt, LVCFMT_CENTER);
  EXPECT_STREQ(info.pszText, L"A much longer gateway title");
}

TEST(ListView, DefaultsAndStyleKeys)
{
  CAurListView view;
  // 0x10000 is double buffering and 0x20 is full row select, which GetFullRowSelect confirms
  // below.
  EXPECT_EQ(view.GetExtendedStyle(), 0x10020u);
  // 1 is the report view.
  EXPECT_EQ(view.GetView(), 1);
  EXPECT_TRUE(view.GetFullRowSelect());
  EXPECT_TRUE(view.GetSingleSelection());
  EXPECT_TRUE(view.GetShowSelectionAlways());
  EXPECT_FALSE(view.GetShowHeader());
  EXPECT_FALSE(view.GetGridLines());
  EXPECT_FALSE(view.GetCheckBoxes());
  EXPECT_TRUE(view.HasClientEdge());
  EXPECT_TRUE(view.IsTabStop());
  EXPECT_EQ(view.GetPreferredWidth(), 150);
  EXPECT_EQ(view.GetPreferredHeight(), 200);
  // WS_VISIBLE is masked out so that visibility does not matter here. The expected value has no
  // LVS_REPORT bit although GetView answers 1, so the view mode has to be read from GetView and
  // not from this style.
  EXPECT_EQ(view.GetStyle() & ~WS_VISIBLE,
            static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_AUTOARRANGE |
                               LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOCOLUMNHEADER));
  const DWORD before = view.GetExtendedStyle();
  // One property drives two extended style bits together: 0x10020 becomes 0x10860. Setting it to 0
  // must take both away again and leave the other bits alone, hence the comparison with the saved
  // value.
  view.SetIntProperty(71, 1);
  EXPECT_EQ(view.GetExtendedStyle(), before | 0x840);
  int value = 0;
  view.GetIntProperty(71, &value);
  EXPECT_EQ(value, 1);
  view.SetIntProperty(71, 0);
  EXPECT_EQ(view.GetExtendedStyle(), before);
  // The style starts with LVS_NOCOLUMNHEADER and LVS_SINGLESEL. Property 76 is expressed as
  // showing the header, so setting it to 1 removes a style bit, while setting 81 to 0 removes the
  // single-selection bit.
  view.SetIntProperty(76, 1);
  view.SetIntProperty(81, 0);
  EXPECT_TRUE(view.GetShowHeader());
  EXPECT_FALSE(view.GetSingleSelection());
  std::vector<std::pair<int, char>> schema;
  view.GetPropertySchema(schema);
  // Only the last ten entries are compared, so entries listed before them may change freely. The
  // order of these ten is part of the check.
  const std::vector<std::pair<int, char>> tail(schema.end() - 10, schema.end());
  const std::vector<std::pair<int, char>> expected{{38, 'b'}, {39, 'b'}, {41, 'b'}, {76, 'b'}, {77, 'b'},
                                                   {81, 'b'}, {71, 'b'}, {23, 'b'}, {33, 'b'}, {108, 'b'}};
  EXPECT_EQ(tail, expected);
}

// Each setter is called after the window exists and is checked by asking the control, since a
// setter that only stored its value would pass a check through the view's own getter.
TEST(ListView, StyleSettersReachTheLiveWindow)
{
  ListHost h;
  h.Create();
  HWND w = h.view->GetHwnd();
  h.view->SetGridLines(true);
  EXPECT_TRUE(::SendMessageW(w, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES);
  h.view->SetSingleSelection(false);
  EXPECT_FALSE(::GetWindowLongW(w, GWL_STYLE) & LVS_SINGLESEL);
  h.view->SetShowHeader(false);
  EXPECT_TRUE(::GetWindowLongW(w, GWL_STYLE) & LVS_NOCOLUMNHEADER);
  h.view->SetHeaderFullDrag(false);
  // Full drag is a style of the header's own window, so the view has to pass it on to a second
  // window.
  EXPECT_FALSE(::GetWindowLongW(h.view->GetHeader().m_hWnd, GWL_STYLE) & HDS_FULLDRAG);
  // With this style the control does not destroy its image lists when it is destroyed. Without it,
  // lists the view releases itself would be freed twice.
  EXPECT_TRUE(::GetWindowLongW(w, GWL_STYLE) & LVS_SHAREIMAGELISTS) << "the view owns its image lists";
  EXPECT_EQ(static_cast<COLORREF>(::SendMessageW(w, LVM_GETBKCOLOR, 0, 0)), ::GetSysColor(COLOR_WINDOW));
}

// Follows the link between a column object and its header index while columns are hidden,
// reordered and removed. Code that keeps an index across such a change would address the wrong
// sub-item.
TEST(ListView, ColumnsAddedRemovedAndReorderedKeepTheirSubItems)
{
  ListHost h;
  CAurListViewColumnList &columns = h.view->GetColumns();
  auto *name = columns.Add(new CAurListViewColumn(L"Name", 80, 1));
  auto *address = columns.Add(new CAurListViewColumn(L"Address", 80, 1));
  auto *serial = columns.Add(new CAurListViewColumn(L"Serial", 80, 0));
  h.Create();
  ASSERT_EQ(h.view->GetHeader().GetItemCount(), 3) << "columns made before the window appear with it";
  EXPECT_EQ(h.HeaderText(2), L"Serial");
  EXPECT_EQ(serial->GetHeaderIndex(), 2);

  // Hiding takes the item out of the header instead of giving it zero width, so later columns move
  // up: Serial goes from index 2 to 1, and the hidden column answers -1.
  address->SetVisible(false);
  EXPECT_EQ(h.view->GetHeader().GetItemCount(), 2);
  EXPECT_EQ(h.HeaderText(1), L"Serial");
  EXPECT_EQ(address->GetHeaderIndex(), -1);
  EXPECT_EQ(serial->GetHeaderIndex(), 1);
  EXPECT_EQ(columns.FindByHeaderIndex(1), serial);

  // The new orders turn Name, Address, Serial into Serial, Name, Address. Address is still hidden
  // while the orders change and must come back at its new place, last, not at its old one in the
  // middle.
  serial->SetOrder(0);
  name->SetOrder(1);
  address->SetOrder(2);
  address->SetVisible(true);
  EXPECT_EQ(h.HeaderText(0), L"Serial");
  EXPECT_EQ(h.HeaderText(1), L"Name");
  EXPECT_EQ(h.HeaderText(2), L"Address");
  // The model's own index follows the order too, so GetAt and the header agree while every column
  // is visible.
  EXPECT_EQ(columns.GetAt(0), serial);
  EXPECT_EQ(name->GetHeaderIndex(), 1);

  serial->SetFormat(HDF_SORTDOWN | HDF_RIGHT);
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  ::SendMessageW(h.view->GetHeader().m_hWnd, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The mask 0x603 covers both sort bits (0x600) and the justification field (0x003). It leaves
  // out other format flags of the item and would reveal a leftover up arrow.
  EXPECT_EQ(item.fmt & 0x603, HDF_SORTDOWN | HDF_RIGHT) << "sort arrow and justification reach the header";

  // Removing the column also takes its header item away at once. The caller owns the returned
  // column and deletes it.
  delete columns.Remove(address);
  EXPECT_EQ(h.view->GetHeader().GetItemCount(), 2);
  columns.Clear();
  EXPECT_EQ(h.view->GetHeader().GetItemCount(), 0);
}

// The base widths add up to 300 of 401 pixels, so 101 are spare. A and B have weight 1 each and
// get 50, the odd pixel goes to B, and C with weight 0 keeps its 100. 150 + 151 + 100 fills the
// client exactly.
TEST(ListView, SpareWidthIsSharedByWeight)
{
  ListHost h;
  CAurListViewColumnList &columns = h.view->GetColumns();
  columns.Add(new CAurListViewColumn(L"A", 100, 1));
  columns.Add(new CAurListViewColumn(L"B", 100, 1));
  columns.Add(new CAurListViewColumn(L"C", 100, 0));
  h.Create();
  // Asserted first, because the widths below are worked out from this number.
  ASSERT_EQ(h.ClientWidth(), 401);
  EXPECT_EQ(h.view->GetColumnWidth(0), 150);
  EXPECT_EQ(h.view->GetColumnWidth(1), 151);
  EXPECT_EQ(h.view->GetColumnWidth(2), 100);
}

TEST(ListView, ColumnUpdatesAreCoalescedAndSameValuesChangeNothing)
{
  ListHost h;
  auto *a = h.view->GetColumns().Add(new CAurListViewColumn(L"A", 100, 1));
  int resized = 0;
  h.view->OnColumnsResized = [&] { ++resized; };
  h.Create();
  // Create has already resized the columns through the same callback, so the count starts again
  // here.
  resized = 0;
  a->SetWidth(100);
  EXPECT_FALSE(h.UpdateQueued()) << "the value it already has";
  // Each of these asks for an update, but the first message stays queued and serves them all.
  // Nothing is resized until the queue runs, so the callback fires once with the final values.
  a->SetWidth(120);
  a->SetWeight(2);
  h.view->PostColumnsUpdate(true, true, false);
  EXPECT_TRUE(h.UpdateQueued());
  Settle();
  EXPECT_EQ(resized, 1) << "three changes in a row give one width update";

  // The gateway dialog's way of replacing every column: one rebuild, one measuring update.
  CAurListViewColumnList &columns = h.view->GetColumns();
  // Clear and the two Adds would each rebuild the header. Inside the bracket they change only the
  // model, so the header still shows the single old column until EndUpdate.
  columns.BeginUpdate();
  // Switched off before EndUpdate, which would otherwise post a width update of its own.
  columns.SetAutoFit(false);
  columns.Clear();
  columns.Add(new CAurListViewColumn(L"Gateway", CAurListViewColumn::kFitHeader, 0));
  columns.Add(new CAurListViewColumn(L"Address", CAurListViewColumn::kFitContents, 0));
  EXPECT_EQ(h.view->GetHeader().GetItemCount(), 1) << "no rebuild inside the bracket";
  columns.EndUpdate();
  EXPECT_EQ(h.view->GetHeader().GetItemCount(), 2);
  EXPECT_FALSE(h.UpdateQueued()) << "auto fit is off";
  // Fitting has to be on again before the refresh is posted, since a refresh with it off would
  // leave the widths alone.
  columns.SetAutoFit(true);
  columns.PostRefresh(false);
  // Reset after posting and before pumping: the update has not run yet, so the one count seen
  // afterwards belongs to it.
  resized = 0;
  Settle();
  EXPECT_EQ(resized, 1);
  EXPECT_GE(h.view->GetColumnWidth(0), h.view->GetStringWidth(L"Gateway"));
}

TEST(ListView, ItemTextOfAnyLength)
{
  ListHost h;
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  // Longer than a 256-character buffer, so a read with one fixed buffer of that size would come
  // back cut.
  const std::wstring longText(300, L'x');
  h.view->InsertItem(0, longText.c_str());
  aur::tstring text;
  ASSERT_TRUE(h.view->GetItemText(0, 0, text));
  EXPECT_EQ(text, longText);
  // Success here does not mean that the row exists. Callers that need to know must check the row
  // count.
  ASSERT_TRUE(h.view->GetItemText(5, 0, text)) << "a missing row reads as empty, as the control answers";
  EXPECT_TRUE(text.empty());
  ArgsRecorder unused;
  Recorder<CListViewItemTextArgs> query;
  // The handler writes its answer through the pointer in the record. GetItemTextEx then returns
  // that answer although the row still holds the 300 characters.
  query.onRaise = [](const CListViewItemTextArgs &args) { *args.text = L"asked"; };
  query.Attach(h.view->QueryItemText);
  EXPECT_TRUE(h.view->GetItemTextEx(0, 0, text));
  EXPECT_EQ(text, L"asked");
}

// Selection changes made by code differ from the control's raw behaviour in two ways checked here:
// a bulk change is reported once, and row numbers outside the list are ignored.
TEST(ListView, SelectionHelpers)
{
  ListHost h;
  h.view->SetSingleSelection(false);
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 3);
  ArgsRecorder selection, changed;
  selection.Attach(h.view->SelectionChanged);
  changed.Attach(h.view->ItemChanged);
  EXPECT_TRUE(h.view->SelectAll(true));
  EXPECT_EQ(selection.count, 1);
  // The single report names the last row, 2 of 0 to 2, and carries 0 in lParam. A click passes a
  // pointer to the notification there, so a handler that reads it must check for 0 first.
  EXPECT_EQ(selection.wParams.back(), 2u);
  EXPECT_EQ(selection.lParams.back(), 0);
  EXPECT_EQ(changed.count, 3) << "the control still reports every item";
  EXPECT_EQ(h.view->GetSelectedCount(), 3u);
  // SelectItem adds its row to the selection and moves the focus and the mark to it. To select one
  // row alone on a multiple-selection list, clear the selection first.
  h.view->SelectItem(1);
  EXPECT_EQ(h.view->GetSelectionMark(), 1);
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(h.view->GetSelectedCount(), 3u) << "other selected items stay selected";
  h.view->ClearSelection();
  EXPECT_EQ(h.view->GetSelectedCount(), 0u);
  // The control takes row -1 in a state change to mean all rows, so passing it through would
  // select everything. Row 3 is just past the end and is ignored as well.
  h.view->SelectItem(-1);
  h.view->SelectItem(3);
  EXPECT_EQ(h.view->GetSelectedCount(), 0u) << "no row, nothing selected (not every row)";
  EXPECT_EQ(h.view->GetSelectionMark(), -1);
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_FOCUSED), -1);
  h.view->SetItemData(2, 77);
  EXPECT_EQ(h.view->FindItemByData(77), 2);

  // This view is single-selection by default and has no window, so SelectAll reports failure and
  // raises no event.
  CAurListView single;
  Recorder<CAurListView::CArgs> none;
  none.Attach(single.SelectionChanged);
  EXPECT_FALSE(single.SelectAll(true));
  EXPECT_EQ(none.count, 0);
}

TEST(ListView, ClicksReportOldAndNewStates)
{
  ListHost h;
  h.view->SetSingleSelection(false);
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 6);
  std::vector<std::pair<int, std::pair<UINT, UINT>>> changes;
  Recorder<CAurListView::CArgs> selection;
  selection.onRaise = [&](const CAurListView::CArgs &args) {
    const auto *info = reinterpret_cast<const NMLISTVIEW *>(args.lParam);
    // Masked to the selected bit so that focus changes carried in the same notification do not
    // affect the comparison.
    changes.push_back({info->iItem, {info->uOldState & LVIS_SELECTED, info->uNewState & LVIS_SELECTED}});
  };
  selection.Attach(h.view->SelectionChanged);
  RECT row{};
  // The point lies 10 pixels into the label, which keeps it clear of any icon or check box. The
  // rectangle is read anew on each call.
  auto centreOf = [&](int item) {
    h.view->GetItemRect(item, &row, LVIR_LABEL);
    return POINT{row.left + 10, (row.top + row.bottom) / 2};
  };
  aur::testing::Click(h.view->GetHwnd(), centreOf(1));
  Settle();
  ASSERT_FALSE(changes.empty());
  // Only the last change is compared, so an earlier notification for the same click does no harm.
  EXPECT_EQ(changes.back(), (std::pair<int, std::pair<UINT, UINT>>{1, {0, LVIS_SELECTED}}));
  aur::testing::KeyDown(VK_SHIFT);
  aur::testing::Click(h.view->GetHwnd(), centreOf(3));
  aur::testing::KeyUp(VK_SHIFT);
  Settle();
  EXPECT_EQ(h.view->GetSelectedCount(), 3u) << "shift-click selects the range 1..3";
  // Emptied so that the next click can be held to exactly one change. Row 2 lies inside 1..3, and
  // taking it out leaves 1 and 3.
  changes.clear();
  aur::testing::KeyDown(VK_CONTROL);
  aur::testing::Click(h.view->GetHwnd(), centreOf(2));
  aur::testing::KeyUp(VK_CONTROL);
  Settle();
  EXPECT_EQ(h.view->GetSelectedCount(), 2u);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.back(), (std::pair<int, std::pair<UINT, UINT>>{2, {LVIS_SELECTED, 0}}));
}

// A stand-alone push button that only counts its clicks, so the view's key handling can be tested
// without a real button window.
struct Button : IAurPushButton
{
  int clicks = 0;
  bool handlers = true;
  bool IsDefault() override { return false; }
  void SetDefault(bool) override {}
  int GetId() override { return 0; }
  bool HasClickHandlers() override { return handlers; }
  void Click(WPARAM, LPARAM) override { ++clicks; }
};

// Enter has two meanings: without a default button it acts as a double click on the selected row,
// and with one it clicks the button instead. The first case therefore has to run before the
// buttons are set.
TEST(ListView, KeyboardCommands)
{
  ListHost h;
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 4);
  ArgsRecorder doubleClick;
  doubleClick.Attach(h.view->DoubleClick);
  ::SetFocus(h.view->GetHwnd());
  h.view->SelectItem(2);
  aur::testing::PressKey(VK_RETURN);
  Settle();
  ASSERT_EQ(doubleClick.count, 1);
  EXPECT_EQ(doubleClick.wParams[0], 0u) << "from the keyboard: no click point";
  EXPECT_EQ(doubleClick.lParams[0], 2);

  Button ok, remove;
  // The setters return the view, so they can be chained.
  h.view->SetDefaultButton(&ok)->SetDeleteButton(&remove);
  aur::testing::PressKey(VK_RETURN);
  aur::testing::PressKey(VK_SPACE);
  aur::testing::PressKey(VK_DELETE);
  Settle();
  EXPECT_EQ(ok.clicks, 2) << "Enter and Space click the default button";
  EXPECT_EQ(remove.clicks, 1);
  // Still 1: with a default button set, neither Enter nor Space raised a double click.
  EXPECT_EQ(doubleClick.count, 1);
  // A dialog asks this before it handles Enter itself. The answer keeps the key coming to the
  // list.
  EXPECT_EQ(::SendMessageW(h.view->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS,
            DLGC_WANTALLKEYS);

  // Navigation keys keep working under the view's own handling.
  aur::testing::PressKey(VK_DOWN);
  Settle();
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_SELECTED), 3);
  aur::testing::PressKey(VK_HOME);
  Settle();
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_SELECTED), 0);
}

TEST(ListView, WantReturnKeepsNavigationKeys)
{
  ListHost h;
  h.view->SetWantReturn(true);
  h.view->SetSingleSelection(false);
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  // More rows than fit the window, so that End really scrolls and Page Up has somewhere to go.
  AddRows(*h.view, 30);
  ::SetFocus(h.view->GetHwnd());
  h.view->SelectItem(0);
  EXPECT_EQ(::SendMessageW(h.view->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS,
            DLGC_WANTALLKEYS);
  aur::testing::PressKey(VK_DOWN);
  Settle();
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_FOCUSED), 1) << "the arrow keys reach the control";
  aur::testing::PressKey(VK_END);
  Settle();
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_FOCUSED), 29);
  EXPECT_GT(h.view->GetTopIndex(), 0);
  aur::testing::PressKey(VK_PRIOR);
  Settle();
  EXPECT_LT(h.view->GetNextItem(-1, LVNI_FOCUSED), 29);
  aur::testing::PressKey('A', {VK_CONTROL});
  Settle();
  EXPECT_EQ(h.view->GetSelectedCount(), 30u) << "Ctrl+A selects all on a multiple-selection list";

  // A key-down handler that leaves a key unhandled gets the control's processing after it.
  Recorder<CWin32Args> keys;
  // Only Enter is marked as handled. Up is seen by the handler as well but stays unhandled, so the
  // control moves the focus from 5 to 4.
  keys.onRaise = [](const CWin32Args &args) { args.handled = args.value1 == VK_RETURN; };
  keys.Attach(h.view->KeyDownEvent);
  h.view->SelectItem(5);
  // Row -1 addresses all rows and clears what Ctrl+A selected. SelectItem alone would have left
  // the other 29 selected, so row 5 is selected again afterwards.
  h.view->SetItemState(-1, 0, LVIS_SELECTED);
  h.view->SelectItem(5);
  aur::testing::PressKey(VK_UP);
  Settle();
  EXPECT_EQ(keys.count, 1);
  EXPECT_EQ(h.view->GetNextItem(-1, LVNI_FOCUSED), 4);
}

// A point of (-1, -1) marks a menu opened from the keyboard, where the view has to find a position
// itself: the selected row's cell, or the client area's corner when nothing is selected. Points
// are in screen coordinates.
TEST(ListView, ContextMenuEventPoints)
{
  ListHost h;
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 4);
  ArgsRecorder menu;
  menu.Attach(h.view->ContextMenu);
  HWND w = h.view->GetHwnd();
  ::SendMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(-1, -1));
  ASSERT_EQ(menu.count, 1);
  EXPECT_EQ(static_cast<int>(menu.wParams[0]), -1) << "nothing selected";
  const POINT origin = aur::testing::ScreenPointOf(w, POINT{0, 0});
  EXPECT_EQ(menu.lParams[0], MAKELPARAM(origin.x, origin.y));
  h.view->SelectItem(2);
  ::SendMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(-1, -1));
  RECT cell{};
  h.view->GetSubItemRect(2, 0, cell, LVIR_BOUNDS);
  const POINT centre =
      aur::testing::ScreenPointOf(w, POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
  EXPECT_EQ(static_cast<int>(menu.wParams[1]), 2);
  EXPECT_EQ(menu.lParams[1], MAKELPARAM(centre.x, centre.y));
  RECT row{};
  h.view->GetItemRect(1, &row, LVIR_LABEL);
  // Row 2 is still selected, but the event must name row 1: a real point goes before the
  // selection.
  const POINT over = aur::testing::ScreenPointOf(w, POINT{row.left + 5, row.top + 3});
  ::SendMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(over.x, over.y));
  EXPECT_EQ(static_cast<int>(menu.wParams[2]), 1) << "the item under a real point";
}

TEST(ListView, OwnerDataCheckClickIsLeftToTheOwner)
{
  ListHost h;
  // Owner data is a creation-time style that a live list view cannot take on, so it is set before
  // Create.
  h.view->SetOwnerData(true);
  h.view->SetCheckBoxes(true);
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  // The callback mask makes the control ask the owner for the check image, as it stores no state
  // for the rows itself.
  EXPECT_TRUE(::SendMessageW(h.view->GetHwnd(), LVM_GETCALLBACKMASK, 0, 0) & LVIS_STATEIMAGEMASK);
  h.view->SetItemCount(10);
  ArgsRecorder check;
  check.Attach(h.view->CheckChanged);
  RECT icon{};
  h.view->GetItemRect(3, &icon, LVIR_ICON);
  RECT bounds{};
  h.view->GetItemRect(3, &bounds, LVIR_BOUNDS);
  // The state icon sits left of the small-icon area.
  LVHITTESTINFO hit{};
  POINT statePoint{bounds.left + 8, (bounds.top + bounds.bottom) / 2};
  hit.pt = statePoint;
  ::SendMessageW(h.view->GetHwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Confirms that the point hits the state icon before it is clicked. Otherwise a changed layout
  // would look like a missing event.
  ASSERT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
  aur::testing::Click(h.view->GetHwnd(), statePoint);
  Settle();
  ASSERT_EQ(check.count, 1);
  // The event names row 3 and carries no new state: the owner has to change its own data.
  EXPECT_EQ(check.wParams[0], 3u);
  EXPECT_EQ(check.lParams[0], 0);
}

TEST(ListView, DividerDragAndItsRefusal)
{
  ListHost h;
  CAurListViewColumnList &columns = h.view->GetColumns();
  auto *first = columns.Add(new CAurListViewColumn(L"First", 100, 0));
  auto *second = columns.Add(new CAurListViewColumn(L"Second", 100, 0));
  second->SetResizable(false);
  std::vector<int> tracked;
  int begun = 0, ended = 0;
  // Adds 1 only if the callback names the first column, so a drag reported for the wrong column
  // fails the count below.
  columns.OnBeginTrack = [&](CAurListViewColumn *c) { begun += c == first; };
  columns.OnTrack = [&](CAurListViewColumn *, int width) { tracked.push_back(width); };
  columns.OnEndTrack = [&](CAurListViewColumn *) { ++ended; };
  h.Create();
  HWND header = h.view->GetHeader().m_hWnd;
  RECT item{};
  ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  const int y = (item.top + item.bottom) / 2;
  // One pixel inside the right edge lies within the divider's grab area and still belongs to this
  // column.
  const POINT from = aur::testing::ScreenPointOf(header, POINT{item.right - 1, y});
  ASSERT_TRUE(aur::testing::DragAlong(from, {POINT{from.x + 20, from.y}, POINT{from.x + 40, from.y}}));
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  ASSERT_FALSE(tracked.empty());
  EXPECT_GT(tracked.back(), 100);

  ::SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  // The item rectangle was read again just before, because the first drag moved the second column
  // to the right.
  const int before = h.view->GetColumnWidth(1);
  const POINT divider = aur::testing::ScreenPointOf(header, POINT{item.right - 1, y});
  tracked.clear();
  ASSERT_TRUE(aur::testing::DragAlong(divider, {POINT{divider.x + 30, divider.y}}));
  EXPECT_TRUE(tracked.empty()) << "a column that is not resizable refuses the drag";
  EXPECT_EQ(h.view->GetColumnWidth(1), before);
  // A divider double click normally fits the column to its contents, which would get round the
  // refused drag.
  aur::testing::DoubleClick(header, POINT{item.right - 1, y});
  Settle();
  EXPECT_EQ(h.view->GetColumnWidth(1), before) << "nor does a divider double click size it";
}

// With no tracking callbacks set, the first manual resize switches automatic fitting off.
// Otherwise the next update would stretch the weighted column back over the user's width.
TEST(ListView, UntrackedDividerDragEndsAutoFit)
{
  ListHost h;
  auto *first = h.view->GetColumns().Add(new CAurListViewColumn(L"First", 100, 1));
  h.Create();
  HWND header = h.view->GetHeader().m_hWnd;
  RECT item{};
  ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  const POINT from = aur::testing::ScreenPointOf(header, POINT{item.right - 1, (item.top + item.bottom) / 2});
  // Dragged to the left because the weighted column already fills the client area.
  ASSERT_TRUE(aur::testing::DragAlong(from, {POINT{from.x - 100, from.y}}));
  EXPECT_FALSE(h.view->GetColumns().GetAutoFit());
  const int width = h.view->GetColumnWidth(0);
  EXPECT_LT(width, item.right);
  // A new title asks for an update that would refit the column if fitting were still on.
  first->SetTitle(L"Renamed");
  Settle();
  EXPECT_EQ(h.view->GetColumnWidth(0), width) << "the user's width stays until auto fit is back";
}

TEST(ListView, LabelEditEvents)
{
  ListHost h;
  h.view->SetEditLabels(true);
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 3);
  std::vector<std::wstring> ended;
  Recorder<CAurListView::CArgs> begin, end;
  end.onRaise = [&](const CAurListView::CArgs &args) {
    // A null lParam means that the edit was cancelled, so it must be checked before being read as
    // text.
    ended.push_back(args.lParam ? reinterpret_cast<const wchar_t *>(args.lParam) : L"<cancelled>");
    args.result = 1;
  };
  begin.Attach(h.view->BeginLabelEdit);
  end.Attach(h.view->EndLabelEdit);
  ::SetFocus(h.view->GetHwnd());
  // The list has to own the focus before editing starts, which is why the focus is set first.
  HWND edit = h.view->EditLabel(1);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(h.view->IsEditingLabel());
  EXPECT_EQ(begin.count, 1);
  EXPECT_EQ(begin.wParams[0], 1u);
  aur::testing::TypeText(L"Renamed");
  aur::testing::PressKey(VK_RETURN);
  Settle();
  EXPECT_FALSE(h.view->IsEditingLabel());
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], L"Renamed");
  aur::tstring text;
  h.view->GetItemText(1, 0, text);
  EXPECT_EQ(text, L"Renamed") << "a non-zero result accepts the text";

  h.view->EditLabel(2);
  aur::testing::PressKey(VK_ESCAPE);
  Settle();
  ASSERT_EQ(ended.size(), 2u);
  // Escape raises the end event as well. The handler still returns 1, yet the row keeps its text
  // because there is none to accept.
  EXPECT_EQ(ended[1], L"<cancelled>");
  h.view->GetItemText(2, 0, text);
  EXPECT_EQ(text, L"Row 2");

  // The two events read their result in opposite ways: non-zero refuses at the beginning and
  // accepts at the end.
  begin.onRaise = [](const CAurListView::CArgs &args) { args.result = 1; };
  EXPECT_EQ(h.view->EditLabel(0), nullptr) << "a begin handler can refuse the edit";
  EXPECT_FALSE(h.view->IsEditingLabel());
}

TEST(ListView, InfoTipIsCutToTheBuffer)
{
  ListHost h;
  h.Create();
  Recorder<CListViewInfoTipArgs> tips;
  tips.onRaise = [](const CListViewInfoTipArgs &args) { args.text = L"A tip much longer than eight"; };
  tips.Attach(h.view->GetInfoTip);
  wchar_t buffer[8];
  // Filled with a visible character, so that a missing terminator or an untouched buffer shows up
  // in the comparison.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  NMLVGETINFOTIPW info{};
  info.hdr.hwndFrom = h.view->GetHwnd();
  info.hdr.code = LVN_GETINFOTIPW;
  info.pszText = buffer;
  info.cchTextMax = 8;
  // The list has no rows. The notification is built by hand and sent in its reflected form, as a
  // container would pass it on.
  info.iItem = 0;
  ::SendMessageW(h.view->GetHwnd(), OCM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  // Seven characters and the terminator fill the 8 places exactly.
  EXPECT_EQ(std::wstring(buffer), L"A tip m");
}

// Row stages and cell stages reach two different events. The repaint is forced through
// UpdateWindow, which paints before it returns, so no pumping is needed.
TEST(ListView, CustomDrawEventsPerStage)
{
  ListHost h;
  h.view->GetColumns().Add(new CAurListViewColumn(L"One", 100, 0));
  h.view->GetColumns().Add(new CAurListViewColumn(L"Two", 100, 0));
  h.Create();
  AddRows(*h.view, 3, 2);
  std::vector<std::pair<int, int>> items, cells;
  Recorder<CAurListView::CArgs> item, sub;
  item.onRaise = [&](const CAurListView::CArgs &args) {
    const auto *cd = reinterpret_cast<const NMLVCUSTOMDRAW *>(args.lParam);
    items.push_back({static_cast<int>(cd->nmcd.dwItemSpec), -1});
  };
  sub.onRaise = [&](const CAurListView::CArgs &args) {
    const auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(args.lParam);
    cells.push_back({static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem});
    // Skipping the default drawing applies to the one cell: both cells of row 1 still appear in
    // the list below.
    if (cd->nmcd.dwItemSpec == 1)
      args.result = CDRF_SKIPDEFAULT;
  };
  item.Attach(h.view->CustomDraw);
  sub.Attach(h.view->SubItemCustomDraw);
  ::InvalidateRect(h.view->GetHwnd(), nullptr, TRUE);
  ::UpdateWindow(h.view->GetHwnd());
  ASSERT_EQ(items.size(), 3u) << "one item stage per row";
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

TEST(ListView, ImageListsBySlot)
{
  // The image lists work without a window, as they belong to the view.
  CAurListView view;
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(view.AddImage(bitmap, LVSIL_SMALL), 0);
  EXPECT_EQ(view.AddImage(bitmap, LVSIL_SMALL), 1);
  EXPECT_EQ(view.AddImage(bitmap, 7), -1) << "no such slot";
  int cx = 0, cy = 0;
  // Uses the small list when the normal slot has none.
  ImageList_GetIconSize(view.GetImageListOf(LVSIL_NORMAL) ? view.GetImageListOf(LVSIL_NORMAL)
                                                          : view.GetImageListOf(LVSIL_SMALL),
                        &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_TRUE(view.AddOverlayImage(bitmap, 1, LVSIL_SMALL));
  HIMAGELIST shared = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
  view.SetSharedImageList(shared, LVSIL_STATE);
  view.RemoveImageList(LVSIL_STATE);
  EXPECT_EQ(view.GetImageListOf(LVSIL_STATE), nullptr);
  // RemoveImageList only lets go of a shared list. Counting and adding through the old handle show
  // that it still exists, and the test that made it destroys it.
  EXPECT_EQ(ImageList_GetImageCount(shared), 0) << "a shared list survives its release";
  EXPECT_EQ(ImageList_Add(shared, bitmap, nullptr), 0);
  ImageList_Destroy(shared);
  // Index -1 appends instead of replacing, so the first image of the newly made list gets index 0.
  EXPECT_EQ(view.ReplaceImage(-1, bitmap, LVSIL_NORMAL), 0);
  ImageList_GetIconSize(view.GetImageListOf(LVSIL_NORMAL), &cx, &cy);
  EXPECT_EQ(cx, 32) << "the normal slot makes 32 x 32 images";
  ::DeleteObject(bitmap);
}

TEST(ListView, ScrollToIndexAndHeaderRect)
{
  ListHost h;
  h.view->GetColumns().Add(new CAurListViewColumn(L"Text", 100, 1));
  h.Create();
  AddRows(*h.view, 100);
  const int page = h.view->GetCountPerPage();
  h.view->ScrollToIndex(50);
  // Scrolling down brings row index + page into view as the last full row. With a page of 8 that
  // is row 58, which puts row 51 at the top. Scrolling up, as below, puts the index itself at the
  // top.
  EXPECT_EQ(h.view->GetTopIndex() + page - 1, 50 + page) << "a page past the index is brought into view";
  h.view->ScrollToIndex(10);
  EXPECT_EQ(h.view->GetTopIndex(), 10);
  RECT header{};
  ASSERT_TRUE(h.view->GetHeaderRect(header));
  EXPECT_EQ(header.top, 0);
  EXPECT_GT(header.bottom, 10);
  EXPECT_EQ(header.right - header.left, h.ClientWidth());
  // Without a window there is no header to measure and no row to search, so both calls report
  // failure.
  CAurListView unborn;
  EXPECT_FALSE(unborn.GetHeaderRect(header));
  EXPECT_EQ(unborn.FindItemByData(1), -1);
}

// A report view with images, check boxes, grid lines, a selection and an open label editor.
TEST(ListView, ReportViewPicture)
{
  ListHost h(420, 200);
  h.view->SetCheckBoxes(true);
  h.view->SetGridLines(true);
  h.view->SetEditLabels(true);
  h.view->SetSingleSelection(false);
  CAurListViewColumnList &columns = h.view->GetColumns();
  columns.Add(new CAurListViewColumn(L"Gateway", 140, 1));
  columns.Add(new CAurListViewColumn(L"Address", 120, 0));
  columns.Add(new CAurListViewColumn(L"Serial", 90, 0));
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  const COLORREF colours[] = {RGB(0x20, 0x80, 0x20), RGB(0xC0, 0x40, 0x20)};
  for (COLORREF colour : colours) {
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
    // The old bitmap is put back before AddImage, because a bitmap still selected into a device
    // context cannot be added to an image list.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // An opaque ExtTextOut without text fills the rectangle with the background colour, so no
    // brush is needed: first the whole image, then a 10 x 10 square inside it.
    RECT all{0, 0, 16, 16};
    ::SetBkColor(dc, RGB(0, 255, 255));
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    RECT inner{3, 3, 13, 13};
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &inner, nullptr, 0, nullptr);
    ::SelectObject(dc, old);
    h.view->AddImage(bitmap, LVSIL_SMALL);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  h.Create(0, 0, 410, 190);
  const wchar_t *names[] = {L"Gateway North", L"Gateway South", L"Bench rig", L"Test stand"};
  for (int i = 0; i < 4; ++i) {
    // The two images got indices 0 and 1 in the order they were added, so the rows alternate
    // between them.
    h.view->InsertItem(i, names[i], i % 2);
    h.view->SetItemText(i, 1, (L"127.0.0." + std::to_wstring(10 + i)).c_str());
    h.view->SetItemText(i, 2, std::to_wstring(40100 + i).c_str());
  }
  h.view->SetCheckState(0, TRUE);
  h.view->SetCheckState(2, TRUE);
  h.view->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  h.view->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  ::SetFocus(h.view->GetHwnd());
  // The editor is left open on purpose so that it appears in the picture.
  ASSERT_NE(h.view->EditLabel(3), nullptr);
  Settle();
  const auto path = ArtefactFolder() / "list_view_report.png";
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(h.host.top, path.string()));
  // Only guards against a missing or nearly empty picture. The pixels are not compared with
  // anything.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

} // namespace
