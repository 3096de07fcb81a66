// The combo box through real clicks and keys: the drop-down list opened by click and by
// Alt+Down, chosen by arrows and Enter or by a click, cancelled by Esc and by a click outside
// (no CBN_SELCHANGE then), type-ahead and the wheel on a closed list, the editable combo's text
// and its notifications, the colours the children ask of the combo, and bad arguments.
#include "control_test_parent.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <algorithm>
#include <atlctrls.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace aur::testing;
using aur::test::CControlTestParent;

// The id that Codes and Count filter by. LooksClassic gives its further combos kId + 1 to kId + 3,
// so their notifications stay apart.
constexpr int kId = 300;

// Each test makes its combo, sends input, pumps until idle and then reads the combo's state and
// the codes its parent recorded. The combo lives on the test thread, so input has no effect until
// that thread pumps.
class ComboBoxTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    // GetKeyState is negative while a key is down. A modifier left down by one test would turn the
    // next test's plain keys into Alt, Ctrl or Shift combinations.
    for (UINT vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
      if (GetKeyState(static_cast<int>(vk)) < 0)
        KeyUp(vk);
    PumpUntilIdle();
  }

  WTL::CComboBox Make(DWORD style)
  {
    // The wrapper only holds the window handle. The combo belongs to the parent window and goes
    // when that is destroyed, so copies can be returned freely.
    WTL::CComboBox combo(
        parent.Add(L"ComboBox", L"", WS_VSCROLL | WS_TABSTOP | style, {20, 20, 220, 160}, kId));
    // Deliberately not in alphabetical order: without CBS_SORT row 0 is Gateway and row 2 is
    // Bridge, with it row 2 is Device.
    for (const wchar_t *row : {L"Gateway", L"Adapter", L"Bridge", L"Device", L"Emulator"})
      combo.AddString(row);
    combo.SetFocus();
    PumpUntilIdle();
    // Drops what creation and taking the focus sent, so each test counts only the codes its own
    // actions cause.
    parent.Clear();
    return combo;
  }

  std::vector<UINT> Codes() const { return parent.Commands(kId); }
  int Count(UINT code) const
  {
    const std::vector<UINT> codes = Codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  // The dropped list is not a child of the combo, so it is asked for through COMBOBOXINFO. cbSize
  // must be set first, as a wrong size is refused.
  static HWND ListOf(WTL::CComboBox &combo)
  {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(combo.GetComboBoxInfo(&info));
    return info.hwndList;
  }
  static std::wstring Text(HWND hwnd)
  {
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
  }

  // Declared in the fixture, so it outlives every combo wrapper and local record in a test body.
  CControlTestParent parent;
};

TEST_F(ComboBoxTest, DropDownListOpenedByClickAndChosenByClick)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST | CBS_SORT);
  RECT window{};
  combo.GetWindowRect(&window);
  // Make asked for a height of 140, which for a drop-down combo covers the open list as well as
  // the field.
  EXPECT_LT(window.bottom - window.top, 40) << "a drop-down combo is as high as its field";

  Click(combo, {50, 10});
  PumpUntilIdle();
  ASSERT_TRUE(combo.GetDroppedState());
  HWND list = ListOf(combo);
  EXPECT_TRUE(IsWindowVisible(list));
  // With the capture the list also gets clicks made outside it, which is how such a click can
  // close it.
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_DROPDOWN}));
  ASSERT_TRUE(CaptureWindowToPng(list, ArtifactPath("combo_box_dropped_list")));
  // Make passes WS_VSCROLL for every combo; a drop-down combo hands the style on to its list.
  EXPECT_EQ(combo.GetStyle() & WS_VSCROLL, 0u) << "the scroll bar is the list's";

  // Sorted: Adapter, Bridge, Device, Emulator, Gateway. Row 2 is "Device".
  const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  // Aims at the middle of row 2. With rows 16 high that is y = 2 * 16 + 8 = 40, inside the row's
  // 32 to 47.
  Click(list, {30, row * 2 + row / 2});
  PumpUntilIdle();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(Text(combo), L"Device");
  // One click gives one of each code: a second CBN_SELCHANGE would make a program act on the same
  // choice twice.
  EXPECT_EQ(Count(CBN_SELENDOK), 1);
  EXPECT_EQ(Count(CBN_CLOSEUP), 1);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
}

TEST_F(ComboBoxTest, AltDownArrowsAndEnterChoose)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST);
  combo.SetCurSel(0);
  EXPECT_EQ(Count(CBN_SELCHANGE), 0) << "a change by message is not notified";
  PressKey(VK_DOWN, {VK_MENU});
  PumpUntilIdle();
  ASSERT_TRUE(combo.GetDroppedState());
  // Two steps down from row 0 reach row 2, still without a CBN_SELCHANGE; Enter then sends exactly
  // one for the whole move.
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  PumpUntilIdle();
  EXPECT_EQ(Count(CBN_SELCHANGE), 0) << "moving in the open list is not yet a choice";
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  const std::vector<UINT> codes = Codes();
  // The opening must be announced before anything else, so that a program can fill the list in
  // time.
  EXPECT_EQ(codes.front(), static_cast<UINT>(CBN_DROPDOWN));

  // On the closed list the arrows change the selection at once.
  parent.Clear();
  // From the chosen row 2 up to row 1, with the earlier codes cleared so that only this step is
  // counted.
  PressKey(VK_UP);
  PumpUntilIdle();
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  EXPECT_FALSE(combo.GetDroppedState());
}

TEST_F(ComboBoxTest, EscapeAndAClickOutsideCancel)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST);
  combo.SetCurSel(1);
  struct Cancel
  {
    const char *name;
    bool byClick;
  };
  // Both ways of cancelling run the same steps on the same combo. The second round also relies on
  // the first having restored row 1.
  for (const Cancel c : {Cancel{"escape", false}, Cancel{"click outside", true}}) {
    parent.Clear();
    PressKey(VK_F4);
    PumpUntilIdle();
    ASSERT_TRUE(combo.GetDroppedState()) << c.name;
    // Moves the mark in the open list from row 1 to row 3, so that cancelling has something to
    // undo.
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    // The click lands in the parent's client area at x = 350, well to the right of the combo,
    // which ends at 220.
    if (c.byClick)
      Click(parent.hwnd(), {350, 250});
    else
      PressKey(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_FALSE(combo.GetDroppedState()) << c.name;
    EXPECT_EQ(combo.GetCurSel(), 1) << c.name << ": the selection is what it was";
    EXPECT_EQ(Count(CBN_SELCHANGE), 0) << c.name;
    EXPECT_EQ(Count(CBN_SELENDCANCEL), 1) << c.name;
    EXPECT_EQ(Count(CBN_CLOSEUP), 1) << c.name;
    // A list that kept the capture after closing would go on swallowing the mouse input of other
    // windows.
    EXPECT_NE(GetCapture(), ListOf(combo)) << c.name;
  }
}

TEST_F(ComboBoxTest, TypeAheadAndWheelOnTheClosedList)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST);
  TypeText(L"br");
  PumpUntilIdle();
  // Typed letters gather into one prefix: "b" and then "br" both lead to Bridge. If each letter
  // started a new search, the "r" would match no row.
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(Text(combo), L"Bridge");
  // At least one, because the second letter may or may not notify again for the same row.
  EXPECT_GE(Count(CBN_SELCHANGE), 1);
  parent.Clear();
  // One notch towards the user moves one row down, from Bridge at 2 to Device at 3.
  TurnWheel(combo, {30, 8}, -1);
  PumpUntilIdle();
  EXPECT_EQ(combo.GetCurSel(), 3);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
}

TEST_F(ComboBoxTest, EditableComboTextAndNotifications)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  // In an editable combo this is a child edit window; without one, hwndItem would be the combo
  // itself. Focus given to the combo is passed on to the edit.
  HWND edit = info.hwndItem;
  ASSERT_NE(edit, static_cast<HWND>(combo));
  EXPECT_EQ(GetFocus(), edit);

  TypeText(L"udp:1");
  PumpUntilIdle();
  EXPECT_EQ(Text(combo), L"udp:1");
  // Five characters typed, with one CBN_EDITUPDATE and one CBN_EDITCHANGE for each.
  EXPECT_EQ(Count(CBN_EDITCHANGE), 5);
  EXPECT_EQ(Count(CBN_EDITUPDATE), 5);
  // Typing does not select a row, so the combo has text but no selection.
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);

  // Choosing a row writes the edit without an edit notification.
  parent.Clear();
  PressKey(VK_DOWN, {VK_MENU});
  // With no row selected, the first Down goes to row 0, Gateway.
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(combo.GetCurSel(), 0);
  EXPECT_EQ(Text(combo), L"Gateway");
  EXPECT_EQ(Count(CBN_EDITCHANGE), 0);
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);

  EXPECT_TRUE(combo.SetEditSel(1, 3));
  // Start and end come packed into one value, the start in the low word and the end in the high
  // word.
  const DWORD sel = combo.GetEditSel();
  EXPECT_EQ(LOWORD(sel), 1);
  EXPECT_EQ(HIWORD(sel), 3);
  combo.LimitText(4);
  // The edit still holds "Gateway", already longer than the new limit of 4. Emptied first, it
  // takes "abcd" and refuses the last two letters.
  SetWindowTextW(edit, L"");
  TypeText(L"abcdef");
  PumpUntilIdle();
  EXPECT_EQ(Text(combo), L"abcd");
}

TEST_F(ComboBoxTest, SimpleComboListChosenByClick)
{
  WTL::CComboBox combo = Make(CBS_SIMPLE);
  HWND list = ListOf(combo);
  ASSERT_NE(list, nullptr);
  RECT row{};
  // The rectangle comes in the list's own client coordinates, which is what the mouse helpers take
  // together with the list's handle.
  SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  // Moving over the always shown list chooses nothing; a click chooses and tells at once.
  MoveMouseTo(list, POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2});
  PumpUntilIdle();
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  Click(list, POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2});
  PumpUntilIdle();
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(Text(combo), L"Bridge");
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  EXPECT_TRUE(IsWindowVisible(list));
}

// The children ask the combo for their colours; the combo asks its parent.
TEST_F(ComboBoxTest, ChildrenAskTheComboForColours)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWN);
  HWND list = ListOf(combo);
  std::vector<std::pair<UINT, HWND>> asked;
  // The replacement window procedure cannot capture anything, so it reaches the test's vector and
  // the old procedure through statics.
  static std::vector<std::pair<UINT, HWND>> *g_asked = nullptr;
  g_asked = &asked;
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent.hwnd(), GWLP_WNDPROC));
  static WNDPROC g_old = nullptr;
  // Must be set before the new procedure is installed, since the very next message already calls
  // through it.
  g_old = old;
  SetWindowLongPtrW(
      parent.hwnd(), GWLP_WNDPROC,
      reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX)
          g_asked->push_back({message, reinterpret_cast<HWND>(lParam)});
        return CallWindowProcW(g_old, hwnd, message, wParam, lParam);
      }));
  combo.ShowDropDown(TRUE);
  // Colours are asked for while painting. Invalidating the edit and updating both windows makes
  // them paint now, so the requests arrive while the replacement procedure is in place.
  InvalidateRect(GetWindow(combo, GW_CHILD), nullptr, TRUE);
  UpdateWindow(list);
  UpdateWindow(GetWindow(combo, GW_CHILD));
  PumpUntilIdle();
  combo.ShowDropDown(FALSE);
  PumpUntilIdle();
  // The old procedure goes back before the vector leaves scope; the parent lives on, and a later
  // colour request would otherwise write to a dead vector.
  SetWindowLongPtrW(parent.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  const auto has = [&](UINT message, HWND from) {
    return std::find(asked.begin(), asked.end(), std::make_pair(message, from)) != asked.end();
  };
  // lParam names the child that is painting, so matching its handle shows the request came for the
  // list or the edit and not for the combo itself.
  EXPECT_TRUE(has(WM_CTLCOLORLISTBOX, list));
  EXPECT_TRUE(has(WM_CTLCOLOREDIT, GetWindow(combo, GW_CHILD)));
}

TEST_F(ComboBoxTest, BadArgumentsGetTheWindowsAnswers)
{
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST);
  wchar_t text[16] = {};
  struct Case
  {
    const char *name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
  };
  // The combo has five rows, 0 to 4, so index 5 is the first one past the end. "Gate" is only the
  // beginning of "Gateway", and an exact search wants the whole text.
  const Case cases[] = {
      {"text past the end", CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text), CB_ERR},
      {"text without a buffer", CB_GETLBTEXT, 0, 0, CB_ERR},
      {"length past the end", CB_GETLBTEXTLEN, 9, 0, CB_ERR},
      {"delete past the end", CB_DELETESTRING, 5, 0, CB_ERR},
      {"data past the end", CB_GETITEMDATA, static_cast<WPARAM>(-2), 0, CB_ERR},
      {"select past the end", CB_SETCURSEL, 5, 0, CB_ERR},
      {"edit selection of a drop-down list", CB_SETEDITSEL, 0, MAKELONG(0, 1), CB_ERR},
      {"find nothing", CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Gate"),
       CB_ERR},
      {"item height zero", CB_SETITEMHEIGHT, 0, 0, CB_ERR},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SendMessageW(combo, c.message, c.wParam, c.lParam), c.answer) << c.name;
  // Still five rows: the refused delete removed nothing.
  EXPECT_EQ(combo.GetCount(), 5);
  // Exact means the whole string, but upper and lower case count as the same.
  EXPECT_EQ(combo.FindStringExact(-1, L"gateway"), 0);
  EXPECT_EQ(SetWindowTextW(combo, L"Bridge"), TRUE);
  EXPECT_EQ(combo.GetCurSel(), 2) << "the text of a drop-down list selects its row";
  COMBOBOXINFO small{};
  small.cbSize = sizeof(small) - 4;
  EXPECT_FALSE(GetComboBoxInfo(combo, &small));
}

// Owner-drawn rows are drawn by the combo's parent: the field with ODS_COMBOBOXEDIT, the rows
// of the dropped list under the combo's id.
TEST_F(ComboBoxTest, OwnerDrawnRowsAreAskedOfTheParent)
{
  // CBS_HASSTRINGS makes the combo keep the text of owner-drawn rows. Without it the rows hold
  // only item data, and GetLBText could not return "Adapter".
  WTL::CComboBox combo = Make(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
  combo.SetCurSel(1);
  UpdateWindow(combo);
  PumpUntilIdle();
  std::vector<aur::test::ParentRecord> drawn = parent.Records(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().id, kId);
  // The field's drawing comes from the combo window itself, so the newest record must carry its
  // handle.
  EXPECT_EQ(drawn.back().from, static_cast<HWND>(combo));
  EXPECT_NE(drawn.back().itemState & 0x1000u, 0u) << "the field is drawn as the combo's edit";
  wchar_t text[16] = {};
  // The answer is the length without the terminator: "Adapter" has 7 characters.
  EXPECT_EQ(combo.GetLBText(1, text), 7);
  EXPECT_STREQ(text, L"Adapter");

  parent.Clear();
  combo.ShowDropDown(TRUE);
  // Makes the list paint at once. The records were cleared before it opened, so the field's
  // earlier drawing does not count towards its five rows.
  UpdateWindow(ListOf(combo));
  PumpUntilIdle();
  drawn = parent.Records(WM_DRAWITEM);
  // A lower bound, because a row may be drawn again when its selection or focus changes.
  EXPECT_GE(drawn.size(), 5u) << "every row of the dropped list";
  for (const auto &record : drawn)
    EXPECT_EQ(record.id, kId);
  combo.ShowDropDown(FALSE);
  PumpUntilIdle();
}

TEST_F(ComboBoxTest, LooksClassic)
{
  WTL::CComboBox list = Make(CBS_DROPDOWNLIST);
  list.SetCurSel(0);
  // The caption given at creation becomes the edit's text, with no row selected.
  WTL::CComboBox edit(
      parent.Add(L"ComboBox", L"COM3", CBS_DROPDOWN | WS_VSCROLL, {20, 60, 220, 200}, kId + 1));
  edit.AddString(L"COM3");
  WTL::CComboBox simple(parent.Add(L"ComboBox", L"", CBS_SIMPLE, {240, 20, 380, 140}, kId + 2));
  for (const wchar_t *row : {L"one", L"two", L"three"})
    simple.AddString(row);
  simple.SetCurSel(1);
  WTL::CComboBox disabled(parent.Add(L"ComboBox", L"", CBS_DROPDOWNLIST | WS_DISABLED | WS_VSCROLL,
                                     {20, 100, 220, 200}, kId + 3));
  disabled.AddString(L"Disabled");
  disabled.SetCurSel(0);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(CaptureWindowToPng(parent.hwnd(), ArtifactPath("combo_box")));
  EXPECT_EQ(Text(edit), L"COM3") << "the window text of an editable combo is its edit's";
  // The focused drop-down list shows its selection in the highlight colour.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  list.GetComboBoxInfo(&info);
  HDC hdc = GetDC(list);
  // Samples near the right end of the field, past the short text, so the pixel is background. The
  // highlight depends on the focus that Make gave this combo and that the later ones do not take.
  EXPECT_EQ(GetPixel(hdc, info.rcItem.right - 4, (info.rcItem.top + info.rcItem.bottom) / 2),
            GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(list, hdc);
}

} // namespace
