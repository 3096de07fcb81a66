// Combo boxes and list boxes in live windows: items with their values, finding and selecting,
// events for the user's changes only, the drop-down by keys and mouse, the wheel, and a list
// of 200,000 lines.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/list_box.h"
#include "ui/controls/tests/host.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_controls_test::Host;

// Collects the names of the events in the order in which they are raised, so a test can check
// their sequence as well as their number. The handlers ignore their arguments, and the recorder
// has to live as long as events may still reach it.
struct Recorder
{
  std::vector<std::string> events;
  void DropDown(const CWin32Args &) { events.push_back("dropdown"); }
  void Selection(const CWin32Args &) { events.push_back("selection"); }
  void Edit(const CWin32Args &) { events.push_back("edit"); }
  void DoubleClick(const CWin32Args &) { events.push_back("double"); }
};

// Adds a combo to the host's panel with three items whose values are ten times their position
// counted from one. The window must exist before AddItem is called, which is why host.Add comes
// first. The expected results 0, 1 and 2 show that items keep the order in which they were added.
template <class Combo> Combo *FilledCombo(Host &host, int x = 10, int height = 150)
{
  auto *combo = host.Add(new Combo, x, 10, 120, height);
  EXPECT_EQ(combo->AddItem(L"Ten", 10), 0);
  EXPECT_EQ(combo->AddItem(L"Twenty", 20), 1);
  EXPECT_EQ(combo->AddItem(L"Thirty", 30), 2);
  return combo;
}

TEST(ComboBox, DefaultsAndTheEditableKey)
{
  CAurComboBox combo;
  // The low two bits of the style are one number, not separate flags: CBS_DROPDOWN is 2 and
  // CBS_DROPDOWNLIST is 3. They have to be compared as a whole, since testing for the CBS_DROPDOWN
  // bit would also match a drop-down list.
  EXPECT_EQ(combo.GetStyle() & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
  EXPECT_NE(combo.GetStyle() & WS_VSCROLL, 0u);
  EXPECT_NE(combo.GetStyle() & WS_TABSTOP, 0u);
  EXPECT_EQ(combo.GetStyle() & CBS_SORT, 0u);
  combo.Measure();
  EXPECT_EQ(combo.GetDesiredSize().cx, 80);
  EXPECT_EQ(combo.GetDesiredSize().cy, 21);
  int value = -1;
  ASSERT_TRUE(combo.GetIntProperty(32, &value));
  EXPECT_EQ(value, 0);
  // Setting the property changes the style at once, as there is no window yet. The style is what
  // the window will later be created with.
  combo.SetIntProperty(32, 1);
  combo.GetIntProperty(32, &value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(combo.GetStyle() & 3, static_cast<DWORD>(CBS_DROPDOWN));
  combo.SetIntProperty(32, 0);
  EXPECT_EQ(combo.GetStyle() & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
  combo.SetIntProperty(85, 1);
  combo.GetIntProperty(85, &value);
  EXPECT_EQ(value, 1);
  std::vector<std::pair<int, char>> schema;
  combo.GetPropertySchema(schema);
  ASSERT_GE(schema.size(), 2u);
  // The combo's own two properties come last in the schema, after whatever was listed before them.
  // Only the tail is checked, so entries ahead of them may change.
  EXPECT_EQ(schema[schema.size() - 2], std::make_pair(32, 'b'));
  EXPECT_EQ(schema.back(), std::make_pair(85, 'b'));
}

TEST(ComboBox, ItemsWithValuesAndSelection)
{
  Host host(400, 300);
  auto *combo = FilledCombo<CAurComboBox>(host);
  DWORD value = 0;
  aur::tstring text = L"untouched";
  // Without a selection the getters return false and leave the output as it was, so a caller's
  // default survives.
  EXPECT_FALSE(combo->GetSelectedText(text));
  EXPECT_EQ(text, L"untouched");
  EXPECT_FALSE(combo->GetSelectedData(value));
  EXPECT_EQ(combo->SelectByData(20), 1);
  EXPECT_EQ(combo->SelectByData(40), -1);
  EXPECT_EQ(combo->GetCurSel(), 1) << "a value that matches nothing keeps the selection";
  ASSERT_TRUE(combo->GetSelectedData(value));
  EXPECT_EQ(value, 20u);
  EXPECT_EQ(combo->SelectByText(L"THIRTY"), 2) << "found without regard to case";
  ASSERT_TRUE(combo->GetSelectedText(text));
  EXPECT_EQ(text, L"Thirty");
  EXPECT_EQ(combo->SelectByText(L"Thirt"), -1) << "whole texts only";
  EXPECT_EQ(combo->GetCurSel(), 2);
  // Three items have the indexes 0 to 2, so 3 and -1 are the nearest values outside the range on
  // either side.
  EXPECT_FALSE(combo->GetItemText(3, text));
  EXPECT_FALSE(combo->GetItemText(-1, text));
  EXPECT_FALSE(combo->GetItemData(3, value));
  ASSERT_TRUE(combo->GetItemText(0, text));
  EXPECT_EQ(text, L"Ten");
  EXPECT_EQ(combo->GetComboText(), L"Thirty");
  combo->ResetContent();
  EXPECT_EQ(combo->GetCount(), 0);
}

// The window procedure that both replacements below pass messages on to. There is one slot for
// both, so only one window may be subclassed at a time, and each test puts the old procedure back
// before it ends.
WNDPROC g_previous = nullptr;
int g_parentWheels = 0;

// Makes a combo fail as if it had run out of memory, for added strings only; all other messages
// take their usual way.
LRESULT CALLBACK RefuseAdds(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == CB_ADDSTRING)
    return CB_ERRSPACE;
  return ::CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

// Counts the wheel messages that reach the window and then lets the old procedure handle them as
// before.
LRESULT CALLBACK CountWheel(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_MOUSEWHEEL)
    ++g_parentWheels;
  return ::CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

TEST(ComboBox, AFailedAddIsReportedAndTouchesNoItem)
{
  CAurComboBox unmade;
  EXPECT_EQ(unmade.AddItem(L"lost", 1), CB_ERR) << "no window, no item";
  EXPECT_EQ(unmade.SelectByData(1), -1);

  Host host(400, 300);
  auto *combo = FilledCombo<CAurComboBox>(host);
  // A list that refuses every new item: the add fails and no item's value changes.
  g_previous = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(combo->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RefuseAdds)));
  EXPECT_EQ(combo->AddItem(L"Forty", 40), CB_ERRSPACE);
  ::SetWindowLongPtrW(combo->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  // CB_ERRSPACE is negative and no valid index. If the new value 40 were stored in spite of the
  // failed add, it could land on an existing item, so all three values are checked against 10, 20
  // and 30.
  for (int i = 0; i < 3; ++i) {
    DWORD value = 0;
    ASSERT_TRUE(combo->GetItemData(i, value));
    EXPECT_EQ(value, static_cast<DWORD>((i + 1) * 10)) << "item " << i;
  }
}

TEST(ComboBox, UserChangesRaiseEventsAndKeysOpenTheList)
{
  Host host(400, 300);
  auto *combo = FilledCombo<CAurComboBox>(host);
  Recorder recorder;
  combo->DropDown.Add(aur::MakeEventHandler(&recorder, &Recorder::DropDown));
  combo->SelectionChanged.Add(aur::MakeEventHandler(&recorder, &Recorder::Selection));
  // Both ways of selecting from code are tried with the handlers already attached, so silence here
  // means that no event was raised. They leave item 2 selected, which the key tests below start
  // from.
  combo->SetCurSel(0);
  combo->SelectByData(30);
  EXPECT_TRUE(recorder.events.empty()) << "programmatic selection raises nothing";

  ::SetFocus(combo->GetHwnd());
  // Keys go to the window that has the focus, hence the SetFocus before. The pump lets the combo
  // process them before its state is read.
  aur::testing::PressKey(VK_F4);
  aur::testing::PumpUntilIdle(2000);
  // For this control QueryParent tells whether the list is dropped down: it is true while the list
  // is open and false once it has closed.
  EXPECT_TRUE(combo->QueryParent()) << "F4 opens the list";
  EXPECT_EQ(recorder.events, std::vector<std::string>{"dropdown"});
  aur::testing::PressKey(VK_ESCAPE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(combo->QueryParent()) << "Escape closes it";
  EXPECT_EQ(combo->GetCurSel(), 2) << "and keeps the selection";

  recorder.events.clear();
  aur::testing::PressKey(VK_DOWN, {VK_MENU});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(combo->QueryParent()) << "Alt+Down opens the list";
  // Up moves the selection from item 2 to item 1 in the open list, and Return accepts it and
  // closes the list.
  aur::testing::PressKey(VK_UP);
  aur::testing::PressKey(VK_RETURN);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(combo->QueryParent());
  EXPECT_EQ(combo->GetCurSel(), 1);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.front(), "dropdown");
  // Two keys were pressed but one choice was made, so exactly one selection event may arrive. The
  // sequence is not compared as a whole here, only its first entry and this count.
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "selection"), 1);

  // Choosing with the mouse: open, then click the first item of the list.
  recorder.events.clear();
  aur::testing::Click(combo->GetHwnd());
  aur::testing::PumpUntilIdle(2000);
  ASSERT_TRUE(combo->QueryParent());
  // The open list is a window of its own and not a part of the combo's, so its handle has to be
  // asked for. GetComboBoxInfo fails unless cbSize is set.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(::GetComboBoxInfo(combo->GetHwnd(), &info));
  ASSERT_TRUE(::IsWindow(info.hwndList));
  // A point 4 pixels below the top of the list lies in its first item, which has index 0.
  aur::testing::Click(info.hwndList, POINT{10, 4});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_FALSE(combo->QueryParent());
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"dropdown", "selection"}));
}

TEST(ComboBox, TypingIntoAnEditableComboRaisesEditChanged)
{
  Host host(400, 300);
  auto *combo = new CAurComboBox;
  // This must precede host.Add: the kind of a combo box is fixed when its window is created.
  combo->SetEditable(true);
  host.Add(combo, 10, 10, 120, 150);
  Recorder recorder;
  combo->EditChanged.Add(aur::MakeEventHandler(&recorder, &Recorder::Edit));
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  // In an editable combo the typing goes to the edit window inside it, so the focus is set to
  // hwndItem and not to the combo itself.
  ASSERT_TRUE(::GetComboBoxInfo(combo->GetHwnd(), &info));
  ::SetFocus(info.hwndItem);
  ASSERT_TRUE(aur::testing::TypeText(L"2C"));
  aur::testing::PumpUntilIdle(2000);
  // One event for each typed character: two characters, two events.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"edit", "edit"}));
  EXPECT_EQ(combo->GetComboText(), L"2C");
}

TEST(ComboBox, TheWheelOfAClosedListScrollsTheParent)
{
  Host host(400, 300);
  auto *combo = FilledCombo<CAurComboBox>(host);
  combo->SetCurSel(1);
  g_parentWheels = 0;
  // The panel is the combo's parent, so counting there shows what the closed combo passes on.
  g_previous = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(host.panel->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountWheel)));
  ::SetFocus(combo->GetHwnd());
  // A turn of two notches is expected at the parent as one message. Item 1 has a neighbour on
  // either side, so a combo that used the wheel itself would show a changed selection.
  aur::testing::TurnWheel(combo->GetHwnd(), POINT{20, 10}, -2);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(g_parentWheels, 1);
  EXPECT_EQ(combo->GetCurSel(), 1) << "the selection stays";
  ::SendMessageW(combo->GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
  aur::testing::PumpUntilIdle(2000);
  ::SendMessageW(combo->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  // The message sent before this went straight to the combo with the list open, with the turn in
  // the high word of wParam. The count is still 1 from the first turn, so nothing was passed on.
  EXPECT_EQ(g_parentWheels, 1) << "an open list swallows the wheel";
  ::SendMessageW(combo->GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
  ::SetWindowLongPtrW(host.panel->GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

TEST(ComboBox, ArrangedToItsPreferredOrDropHeight)
{
  Host host(400, 600);
  auto *combo = FilledCombo<CAurComboBox>(host, 10, 100);
  RECT rect{};
  ::GetWindowRect(combo->GetHwnd(), &rect);
  // Add asked for a height of 100, and neither combo takes it: the plain one is set to its
  // preferred 21 pixels, the owner-drawn one below to 400.
  EXPECT_EQ(rect.bottom - rect.top, 21);
  auto *drawn = FilledCombo<CAurComboBoxOwnerDrawn>(host, 200, 100);
  ::GetWindowRect(drawn->GetHwnd(), &rect);
  EXPECT_EQ(rect.bottom - rect.top, 400);
  EXPECT_NE(::GetWindowLongW(drawn->GetHwnd(), GWL_STYLE) & CBS_OWNERDRAWVARIABLE, 0);
  // The owner-drawn combo keeps its items' values and shows their texts.
  EXPECT_EQ(drawn->SelectByText(L"twenty"), 1);
  DWORD value = 0;
  ASSERT_TRUE(drawn->GetSelectedData(value));
  EXPECT_EQ(value, 20u);
}

TEST(ListBox, DefaultsAndItemOperations)
{
  CAurListBox unmade;
  // WS_VISIBLE is masked out and the rest is compared as one number, so a style bit added or lost
  // by mistake shows up whichever it is.
  EXPECT_EQ(unmade.GetStyle() & ~WS_VISIBLE, 0x44210101u);
  EXPECT_TRUE(unmade.HasClientEdge());
  unmade.Measure();
  EXPECT_EQ(unmade.GetDesiredSize().cx, 150);
  EXPECT_EQ(unmade.GetDesiredSize().cy, 100);
  EXPECT_EQ(unmade.AddString(L"lost"), LB_ERR) << "no window, no item";
  EXPECT_EQ(unmade.GetCount(), 0);
  // A failed read gives an empty text, the same as for an empty item, so callers have to tell the
  // two apart by GetCount.
  EXPECT_EQ(unmade.GetText(0), L"");

  Host host(400, 300);
  auto *list = host.Add(new CAurListBox, 10, 10, 200, 150);
  for (const wchar_t *text : {L"Alpha", L"beta one", L"", L"Beta"})
    list->AddString(text);
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(list->GetText(2), L"") << "an empty item";
  EXPECT_EQ(list->GetText(9), L"") << "past the end";
  // The search goes by prefix, ignores case and takes the first hit, so "BETA" removes "beta one"
  // at index 1 and not the exact "Beta" at index 3. The result 3 is the number of items left, not
  // an index.
  EXPECT_EQ(list->RemoveString(L"BETA"), 3) << "the earlier item that begins with it goes";
  EXPECT_EQ(list->GetText(0), L"Alpha");
  EXPECT_EQ(list->GetText(1), L"");
  EXPECT_EQ(list->GetText(2), L"Beta");
  EXPECT_LT(list->RemoveString(L"Gamma"), 0);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->DeleteString(7), LB_ERR);
  // Success returns the number of items left, here 2 of 3, while an index past the end gives
  // LB_ERR and removes nothing.
  EXPECT_EQ(list->DeleteString(1), 2);
}

TEST(ListBox, UserSelectionAndDoubleClicksRaiseEvents)
{
  Host host(400, 300);
  auto *list = host.Add(new CAurListBox, 10, 10, 200, 150);
  for (int i = 0; i < 5; ++i)
    list->AddString(L"Line " + std::to_wstring(i));
  Recorder recorder;
  list->SelectionChanged.Add(aur::MakeEventHandler(&recorder, &Recorder::Selection));
  list->DoubleClicked.Add(aur::MakeEventHandler(&recorder, &Recorder::DoubleClick));
  EXPECT_EQ(list->SetCurSel(1), 1);
  EXPECT_TRUE(recorder.events.empty()) << "SetCurSel raises nothing";
  const int itemHeight = static_cast<int>(::SendMessageW(list->GetHwnd(), LB_GETITEMHEIGHT, 0, 0));
  // Aims 2 pixels below the top of item 3, whatever the font: with items 13 pixels high that is y
  // = 41, in the rows 39 to 51. This holds because the list has not been scrolled.
  aur::testing::Click(list->GetHwnd(), POINT{20, itemHeight * 3 + 2});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(list->GetCurSel(), 3);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"selection"});
  recorder.events.clear();
  aur::testing::DoubleClick(list->GetHwnd(), POINT{20, itemHeight * 3 + 2});
  aur::testing::PumpUntilIdle(2000);
  // Only the double-click events are counted, since the single clicks that make up a double click
  // may raise selection events too.
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "double"), 1);
  recorder.events.clear();
  // The clicks have given the list the focus, so the key reaches it and moves the selection from
  // item 3 to item 4, the last of the five.
  aur::testing::PressKey(VK_DOWN);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(list->GetCurSel(), 4);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"selection"});
}

TEST(ListBox, WantReturnClaimsEnter)
{
  Host host;
  auto *list = host.Add(new CAurListBox, 10, 10, 200, 100);
  EXPECT_FALSE(list->GetWantReturn());
  // The key being asked about travels in wParam, so the control can answer differently for each
  // key.
  EXPECT_EQ(::SendMessageW(list->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS, 0);
  list->SetWantReturn(true);
  EXPECT_EQ(::SendMessageW(list->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0), DLGC_WANTALLKEYS);
  // Tab is left to the dialog even when Enter is claimed, so moving between controls by keyboard
  // still works.
  EXPECT_EQ(::SendMessageW(list->GetHwnd(), WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTALLKEYS, 0);
}

// The window log's form: an owner-drawn list without data whose count grows as lines arrive,
// scrolled to its end after each batch; the owner draws the lines it is asked for.
class LogList : public CAurListBox
{
public:
  // The indexes of the lines painted, in painting order and with repeats. It grows with each
  // paint, so a test clears it before the paint it wants to look at.
  std::vector<int> drawn;

  // Windows sends WM_DRAWITEM to the parent, and the panel reflects it back as OCM_DRAWITEM, which
  // is where the drawing is done. The handler stands before the chain, so it comes first, and all
  // else goes on to CAurListBox.
  BEGIN_MSG_MAP(LogList)
  MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
  CHAIN_MSG_MAP(CAurListBox)
  END_MSG_MAP()

private:
  LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    drawn.push_back(static_cast<int>(item->itemID));
    // The text is made from the index alone, because the list stores neither strings nor data for
    // its lines.
    const std::wstring text = L"line " + std::to_wstring(item->itemID);
    // DrawTextW takes a rectangle it may write to, and the one in the message is const here, so a
    // copy is passed.
    RECT rect = item->rcItem;
    ::DrawTextW(item->hDC, text.c_str(), -1, &rect, DT_SINGLELINE | DT_NOPREFIX);
    return TRUE;
  }
};

TEST(ListBox, TwoHundredThousandLinesFillAndScroll)
{
  Host host(400, 300);
  auto *list = new LogList;
  // The styles must be in place before host.Add creates the window. LBS_NODATA works only together
  // with LBS_OWNERDRAWFIXED, and LB_SETCOUNT below only with LBS_NODATA.
  list->SetStyle(list->GetStyle() | LBS_OWNERDRAWFIXED | LBS_USETABSTOPS | LBS_DISABLENOSCROLL | LBS_NODATA);
  host.Add(list, 0, 0, 300, 200);
  constexpr int kLines = 200000;
  // Grows the list in 200 steps of 1000 lines and scrolls to the end after each, as a log does
  // while it fills. Only the count is set; no line is ever added as an item.
  for (int count = 1000; count <= kLines; count += 1000) {
    ::SendMessageW(list->GetHwnd(), LB_SETCOUNT, static_cast<WPARAM>(count), 0);
    ::SendMessageW(list->GetHwnd(), WM_VSCROLL, SB_BOTTOM, 0);
  }
  EXPECT_EQ(list->GetCount(), kLines);
  // Drops what was painted while the list filled, so that the checks below see one full repaint
  // only.
  list->drawn.clear();
  ::InvalidateRect(list->GetHwnd(), nullptr, TRUE);
  ::UpdateWindow(list->GetHwnd());
  aur::testing::PumpUntilIdle(5000);
  const auto top = static_cast<int>(::SendMessageW(list->GetHwnd(), LB_GETTOPINDEX, 0, 0));
  const int itemHeight = static_cast<int>(::SendMessageW(list->GetHwnd(), LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  ::GetClientRect(list->GetHwnd(), &client);
  // The integer division gives the number of whole lines that fit: with 196 pixels and lines of 13
  // that is 15, so the top index is 199985.
  EXPECT_EQ(top, kLines - client.bottom / itemHeight) << "the last line is in view";
  ASSERT_FALSE(list->drawn.empty());
  EXPECT_EQ(*std::max_element(list->drawn.begin(), list->drawn.end()), kLines - 1);
  // Had the list painted lines above the view as well, the smallest index would fall below the top
  // one.
  EXPECT_GE(*std::min_element(list->drawn.begin(), list->drawn.end()), top) << "only lines in view are drawn";
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(list->GetHwnd(), SB_VERT, &info));
  // The full range must reach the scroll bar: 199999 does not fit in 16 bits and would be cut to
  // 3391.
  EXPECT_EQ(info.nMax, kLines - 1);
  ::SetFocus(list->GetHwnd());
  // From the far end, Home must both select the first line and scroll it into view.
  aur::testing::PressKey(VK_HOME);
  aur::testing::PumpUntilIdle(5000);
  EXPECT_EQ(::SendMessageW(list->GetHwnd(), LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(list->GetCurSel(), 0);
}

} // namespace
