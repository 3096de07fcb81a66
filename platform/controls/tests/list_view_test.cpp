// The list view's report view through real input and through its messages: selection by
// clicks with Shift and Ctrl (LVN_ITEMCHANGED old and new states), the keyboard and
// type-ahead, check boxes by click and space, the hit test at several indents, owner data of a
// million rows, the custom-draw stages, label editing, and bad input.
#include "list_view_fixture.h"
#include "platform/controls/list_view/list_view.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/mouse_gestures.h"

#include <atlctrls.h>
#include <set>

namespace {

using namespace aur::testing;
using aur::test::CListParent;
using aur::test::Notice;

// Checks a list view in report mode, and its index-range store directly, against selections,
// notifications, geometry and pixels. Make builds the list with three columns and clears the
// parent's record, then a test sends input or messages and pumps before it looks. Clicks find
// their row by asking the control for its rectangle, so they follow scrolling. A test steers the
// control through the parent's answer callback, which runs inside the control's own calls,
// painting included; whatever it captures has to outlive those calls. Notices add up until they
// are cleared.
HIMAGELIST SolidImages(int count, int size)
{
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR24, count, 0);
  HDC screen = GetDC(nullptr);
  for (int i = 0; i < count; ++i) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    // The old bitmap is kept so that it can be selected back below: a bitmap must be out of its
    // device context before the image list reads it.
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, size, size};
    // The index shifts the colour so that images can be told apart: image 0 is (0, 120, 255) and
    // image 1 is (40, 120, 205).
    HBRUSH brush = CreateSolidBrush(RGB(40 * i, 120, 255 - 50 * i));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The image list stores its own copy of the pixels, so the bitmap can be deleted right away.
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, screen);
  return list;
}

// The owner-data selection as ranges: merging, splitting, and the shift of a deleted index.
TEST(ListViewRanges, AddRemoveAndErase)
{
  // Both ends of a range belong to it. After the three calls 10..25 holds 16 indices and 5..7
  // holds 3, together 19.
  aur::platform::controls::IndexRanges r;
  r.Add(10, 20);
  r.Add(21, 25); // adjacent: one range
  r.Add(5, 7);
  EXPECT_EQ(r.Count(), 19);
  EXPECT_TRUE(r.Contains(25));
  EXPECT_FALSE(r.Contains(8));
  // Cutting two indices out of the middle leaves 10..11 and 14..25, so the count drops from 19 to
  // 17.
  r.Remove(12, 13); // split
  EXPECT_FALSE(r.Contains(12));
  EXPECT_TRUE(r.Contains(14));
  EXPECT_EQ(r.Count(), 17);
  // The answer is the next index strictly after the argument, across gaps: 7 leads to 10, 11 to
  // 14, and nothing follows 25.
  EXPECT_EQ(r.NextAfter(7), 10);
  EXPECT_EQ(r.NextAfter(11), 14);
  EXPECT_EQ(r.NextAfter(25), -1);
  // Erase removes the index and moves the later ones down by one, as when a row is deleted; Remove
  // only deselects.
  r.Erase(6); // 5..6, 9..10, 13..24
  EXPECT_TRUE(r.Contains(6));
  EXPECT_FALSE(r.Contains(7));
  EXPECT_TRUE(r.Contains(24));
  EXPECT_FALSE(r.Contains(25));
  // A range that covers the others absorbs them, so no index is counted twice: 0 to 1,000,000 is
  // 1,000,001 indices.
  r.Add(0, 1'000'000);
  EXPECT_EQ(r.Count(), 1'000'001);
  // The argument is a row count, so 0 to 499 remain and 499 is the last answer.
  r.Truncate(500);
  EXPECT_EQ(r.Count(), 500);
  EXPECT_EQ(r.NextAfter(498), 499);
  EXPECT_EQ(r.NextAfter(499), -1);
}

class ListViewTest : public ::testing::Test
{
protected:
  // The columns span 0..150, 150..250 and 250..330, and the tests compute their positions from
  // these widths. The rows argument has no effect with LVS_OWNERDATA, where the test sets a count
  // itself.
  HWND Make(DWORD style, DWORD exStyle, int rows)
  {
    m_list = m_parent.Add(WC_LISTVIEWW, LVS_REPORT | style, RECT{10, 10, 410, 260});
    WTL::CListViewCtrl list(m_list);
    list.SetExtendedListViewStyle(exStyle);
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150);
    list.InsertColumn(1, L"Value", LVCFMT_LEFT, 100);
    list.InsertColumn(2, L"Kind", LVCFMT_RIGHT, 80);
    if (!(style & LVS_OWNERDATA))
      for (int i = 0; i < rows; ++i) {
        // Even rows read "alpha N" and odd rows "beta N", so searches can pick out a row by its
        // prefix and number.
        const std::wstring name = (i % 2 ? L"beta " : L"alpha ") + std::to_wstring(i);
        list.InsertItem(i, name.c_str());
        list.SetItemText(i, 1, (L"v" + std::to_wstring(i)).c_str());
        list.SetItemText(i, 2, L"k");
      }
    PumpUntilIdle();
    // The insertions send notifications of their own, which would spoil the exact counts in the
    // tests.
    m_parent.notices.clear();
    return m_list;
  }
  // The default x falls in the first column's label, to the right of a check box.
  POINT RowPoint(int row, int x = 60)
  {
    RECT r{};
    // LVM_GETITEMRECT takes the wanted part from the left field of the rectangle it then fills.
    r.left = LVIR_BOUNDS;
    SendMessageW(m_list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    return POINT{x, (r.top + r.bottom) / 2};
  }
  std::set<int> Selected()
  {
    std::set<int> out;
    // The search starts after the given row, so -1 begins at row 0 and the answer -1 ends the
    // loop.
    for (int i = -1; (i = WTL::CListViewCtrl(m_list).GetNextItem(i, LVNI_SELECTED)) >= 0;)
      out.insert(i);
    return out;
  }
  void ClickRow(int row, std::initializer_list<UINT> modifiers = {}, int x = 60)
  {
    for (UINT m : modifiers)
      KeyDown(m);
    Click(m_list, RowPoint(row, x));
    for (UINT m : modifiers)
      KeyUp(m);
    // A failed assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(PumpUntilIdle());
  }

  CListParent m_parent;
  // A plain handle: the parent window owns the list and destroys it.
  HWND m_list{nullptr};
};

TEST_F(ListViewTest, ClicksSelectWithShiftAndCtrlRanges)
{
  Make(0, LVS_EX_FULLROWSELECT, 8);
  WTL::CListViewCtrl list(m_list);
  ClickRow(1);
  EXPECT_EQ(Selected(), (std::set<int>{1}));
  auto changes = m_parent.Of(LVN_ITEMCHANGED);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].item, 1);
  EXPECT_EQ(changes[0].oldState, 0u);
  // The new state can carry the focus bit as well, so only the selection bit is compared.
  EXPECT_EQ(changes[0].newState & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
  ClickRow(4, {VK_SHIFT});
  EXPECT_EQ(Selected(), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
  // The loop below should find the Ctrl click's deselection and not one from an earlier step.
  m_parent.notices.clear();
  ClickRow(2, {VK_CONTROL});
  EXPECT_EQ(Selected(), (std::set<int>{1, 3, 4}));
  changes = m_parent.Of(LVN_ITEMCHANGED);
  // Searched for among all changes, since other rows may report a change of focus in the same
  // click.
  bool sawDeselect = false;
  for (const Notice &n : changes)
    if (n.item == 2 && (n.oldState & LVIS_SELECTED) && !(n.newState & LVIS_SELECTED))
      sawDeselect = true;
  EXPECT_TRUE(sawDeselect);
  // Row 2 was deselected by the Ctrl click but became the mark, so the Shift range runs from 2 to
  // 6 and takes it in again.
  ClickRow(6, {VK_SHIFT});
  EXPECT_EQ(Selected(), (std::set<int>{2, 3, 4, 5, 6})); // from the mark, the Ctrl-clicked row
  ClickRow(0);
  EXPECT_EQ(Selected(), (std::set<int>{0}));
  // A click below the last row clears the selection.
  Click(m_list, POINT{60, 220});
  PumpUntilIdle();
  EXPECT_TRUE(Selected().empty());
  EXPECT_FALSE(m_parent.Of(NM_CLICK).empty());
}

// Expected rows are computed from the measured page size, so the test does not depend on the
// font's row height.
TEST_F(ListViewTest, KeyboardNavigationAndTypeAhead)
{
  Make(0, 0, 40);
  WTL::CListViewCtrl list(m_list);
  SetFocus(m_list);
  ClickRow(0);
  const int page = list.GetCountPerPage();
  // Row 3 has to lie above the last visible row, or the first Page Down would scroll and not just
  // move within the page.
  ASSERT_GT(page, 3);
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{2}));
  PressKey(VK_DOWN, {VK_SHIFT});
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{2, 3}));
  // The first press goes to the last visible row, the second moves on by a page less one. With 12
  // rows a page, that is row 11 and then row 22.
  PressKey(VK_NEXT);
  PumpUntilIdle();
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), page - 1);
  PressKey(VK_NEXT);
  PumpUntilIdle();
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2 * page - 2);
  EXPECT_GT(list.GetTopIndex(), 0);
  PressKey(VK_END);
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{39}));
  // The last page is full, so with 12 rows a page the top row is 28.
  EXPECT_EQ(list.GetTopIndex(), 40 - page);
  PressKey(VK_HOME);
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{0}));
  EXPECT_EQ(list.GetTopIndex(), 0);
  // The letters form one search text. Several rows start with "beta 1", and the first one after
  // row 0 is row 1.
  TypeText(L"beta 1");
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{1}));
  PumpFor(1100); // the search starts afresh after a pause
  TypeText(L"beta 3");
  PumpUntilIdle();
  EXPECT_EQ(Selected(), (std::set<int>{3}));
}

TEST_F(ListViewTest, CheckBoxesByClickOnTheStateIconAndBySpace)
{
  Make(0, LVS_EX_CHECKBOXES, 5);
  WTL::CListViewCtrl list(m_list);
  EXPECT_FALSE(list.GetCheckState(1));
  ClickRow(1, {}, 8); // the state icon is the first 16 pixels of the row
  EXPECT_TRUE(list.GetCheckState(1));
  // The click on the state icon toggles the box and leaves the selection alone.
  EXPECT_TRUE(Selected().empty());
  auto changes = m_parent.Of(LVN_ITEMCHANGED);
  // Exactly one change: the toggle itself, with no selection or focus change beside it.
  ASSERT_EQ(changes.size(), 1u);
  // State images are numbered from 1 and stored in their own bits of the state: 1 is the empty box
  // and 2 the checked one.
  EXPECT_EQ(changes[0].oldState & LVIS_STATEIMAGEMASK, static_cast<UINT>(INDEXTOSTATEIMAGEMASK(1)));
  EXPECT_EQ(changes[0].newState & LVIS_STATEIMAGEMASK, static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)));
  // At the default x the click lands on the label and focuses row 3 without toggling it; Space
  // then acts on the focused row.
  ClickRow(3);
  PressKey(VK_SPACE);
  PumpUntilIdle();
  EXPECT_TRUE(list.GetCheckState(3));
  PressKey(VK_SPACE);
  PumpUntilIdle();
  EXPECT_FALSE(list.GetCheckState(3));
  // Toggling row 3 twice has left the box of row 1 as it was.
  EXPECT_TRUE(list.GetCheckState(1));
}

// Walks over the pixel borders between state icon, icon and label, with the indent moving all
// three to the right.
TEST_F(ListViewTest, HitTestTableAtSeveralIndents)
{
  Make(0, 0, 0);
  WTL::CListViewCtrl list(m_list);
  // Two image lists, because the icon and the state icon have separate columns of 16 pixels each.
  list.SetImageList(SolidImages(3, 16), LVSIL_SMALL);
  list.SetImageList(SolidImages(2, 16), LVSIL_STATE);
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_INDENT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = i;
    // The row number doubles as the indent. Row 2 therefore starts its state icon at 32, its icon
    // at 48 and its label at 64.
    item.iIndent = i;
    item.iImage = 0;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.pszText = const_cast<wchar_t *>(L"row");
    list.InsertItem(&item);
    list.SetItemText(i, 1, L"sub");
  }
  struct Case
  {
    int row, x;
    UINT flags;
    int item, subItem;
  };
  // Indent i x 16, then 16 state pixels, 16 icon pixels, the label to 150; sub-items after.
  const Case cases[] = {
      {0, 0, LVHT_ONITEMSTATEICON, 0, 0},  {0, 15, LVHT_ONITEMSTATEICON, 0, 0},
      {0, 16, LVHT_ONITEMICON, 0, 0},      {0, 31, LVHT_ONITEMICON, 0, 0},
      {0, 32, LVHT_ONITEMLABEL, 0, 0},     {1, 15, LVHT_NOWHERE, -1, -1},
      {1, 16, LVHT_ONITEMSTATEICON, 1, 0}, {1, 31, LVHT_ONITEMSTATEICON, 1, 0},
      {1, 32, LVHT_ONITEMICON, 1, 0},      {1, 48, LVHT_ONITEMLABEL, 1, 0},
      {2, 31, LVHT_NOWHERE, -1, -1},       {2, 32, LVHT_ONITEMSTATEICON, 2, 0},
      {2, 48, LVHT_ONITEMICON, 2, 0},      {2, 64, LVHT_ONITEMLABEL, 2, 0},
      {2, 149, LVHT_ONITEMLABEL, 2, 0},    {1, 160, LVHT_ONITEMLABEL, 1, 1},
      {1, 260, LVHT_ONITEMLABEL, 1, 2},    {1, 340, LVHT_NOWHERE, -1, -1},
  };
  for (const Case &c : cases) {
    LVHITTESTINFO info{};
    info.pt = RowPoint(c.row, c.x);
    // The answer is the row, or -1 for a miss; the sub-item comes back in the structure.
    const int sub = list.SubItemHitTest(&info);
    EXPECT_EQ(sub, c.item) << c.row << "," << c.x;
    EXPECT_EQ(info.flags, c.flags) << c.row << "," << c.x;
    // After a miss the sub-item is not checked, since there is no row it could belong to.
    if (c.item >= 0) {
      EXPECT_EQ(info.iSubItem, c.subItem) << c.row << "," << c.x;
    }
    // Without sub-items a point in another column hits nothing (no full-row select).
    LVHITTESTINFO plain{};
    plain.pt = info.pt;
    const int item = list.HitTest(&plain);
    // The point at x 160 in row 1 shows the difference: the sub-item test finds row 1, column 1,
    // while this one answers -1.
    EXPECT_EQ(item, c.subItem > 0 ? -1 : c.item) << c.row << "," << c.x;
  }
  LVHITTESTINFO below{};
  below.pt = POINT{40, 240};
  EXPECT_EQ(list.HitTest(&below), -1);
  EXPECT_EQ(below.flags, static_cast<UINT>(LVHT_NOWHERE));
  // The flag depends on the client area: y 240 is still inside it, under the rows, but y 400 lies
  // past its bottom edge.
  below.pt = POINT{40, 400};
  list.HitTest(&below);
  EXPECT_EQ(below.flags, static_cast<UINT>(LVHT_BELOW));
  below.pt = POINT{-5, 40};
  list.HitTest(&below);
  EXPECT_EQ(below.flags, static_cast<UINT>(LVHT_TOLEFT));
}

TEST_F(ListViewTest, OwnerDataOfAMillionRowsAsksOnlyForVisibleRows)
{
  Make(LVS_OWNERDATA, LVS_EX_FULLROWSELECT, 0);
  WTL::CListViewCtrl list(m_list);
  // The list reads the text after the callback has returned, so the storage cannot be a local of
  // the callback.
  static std::wstring answer;
  bool nullText = false;
  m_parent.answer = [&](NMHDR *hdr, LRESULT &result) {
    if (hdr->code == LVN_GETDISPINFOW) {
      auto *di = reinterpret_cast<NMLVDISPINFOW *>(hdr);
      // The mask names the parts the list wants; the text is written only when it asked for one.
      if (di->item.mask & LVIF_TEXT) {
        if (nullText) {
          di->item.pszText = nullptr;
        } else {
          // A pointer into storage that is rewritten right after: the list copies at once.
          answer = L"row " + std::to_wstring(di->item.iItem) + L"." + std::to_wstring(di->item.iSubItem);
          di->item.pszText = answer.data();
        }
      }
      return true;
    }
    // An owner-data list has no texts to search, so the owner answers with the row index it found.
    if (hdr->code == LVN_ODFINDITEMW) {
      result = 999'999;
      return true;
    }
    return false;
  };
  list.SetItemCount(1'000'000);
  EXPECT_EQ(list.GetItemCount(), 1'000'000);
  ASSERT_TRUE(list.EnsureVisible(999'999, FALSE));
  const int page = list.GetCountPerPage();
  EXPECT_EQ(list.GetTopIndex(), 1'000'000 - page);
  // Cleared between the scroll and the paint, so what follows is the request pattern of one
  // repaint.
  m_parent.notices.clear();
  UpdateWindow(m_list);
  PumpUntilIdle();
  const auto asked = m_parent.Of(LVN_GETDISPINFOW);
  ASSERT_FALSE(asked.empty());
  for (const Notice &n : asked) {
    // A request outside the last page would mean that the cost of a paint grows with the number of
    // rows.
    EXPECT_GE(n.item, 1'000'000 - page);
    EXPECT_LE(n.item, 999'999);
  }
  const auto hints = m_parent.Of(LVN_ODCACHEHINT);
  // One hint covers the whole visible range before the rows are read, so an owner can load them in
  // one go.
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].from2, 1'000'000 - page);
  EXPECT_EQ(hints[0].to, 999'999);
  wchar_t text[64] = {};
  // Reading a text by message goes through the same callback, hence row and column in the answer.
  list.GetItemText(999'998, 1, text, 64);
  EXPECT_STREQ(text, L"row 999998.1");
  // Clicking and keys work on the virtual rows: End, then Home scrolls back.
  ClickRow(1'000'000 - page + 1);
  EXPECT_EQ(Selected(), (std::set<int>{1'000'000 - page + 1}));
  PressKey(VK_HOME);
  PumpUntilIdle();
  EXPECT_EQ(list.GetTopIndex(), 0);
  EXPECT_EQ(Selected(), (std::set<int>{0}));
  // Repainting one row asks for that row only: a dirty band ending at a row's bottom edge
  // does not reach into the next one.
  RECT row2{};
  list.GetItemRect(2, &row2, LVIR_BOUNDS);
  m_parent.notices.clear();
  InvalidateRect(m_list, &row2, TRUE);
  UpdateWindow(m_list);
  const auto one = m_parent.Of(LVN_ODCACHEHINT);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].from2, 2);
  EXPECT_EQ(one[0].to, 2);
  for (const Notice &n : m_parent.Of(LVN_GETDISPINFOW))
    EXPECT_EQ(n.item, 2);
  // Type-ahead asks the owner.
  TypeText(L"r");
  PumpUntilIdle();
  // One letter gives one question, and the callback's answer of row 999,999 becomes the selection.
  EXPECT_EQ(m_parent.Of(LVN_ODFINDITEMW).size(), 1u);
  EXPECT_EQ(Selected(), (std::set<int>{999'999}));
  // A Shift range over the whole million is one LVN_ODSTATECHANGED and cheap to keep.
  PressKey(VK_HOME);
  PumpUntilIdle();
  m_parent.notices.clear();
  PressKey(VK_END, {VK_SHIFT});
  PumpUntilIdle();
  EXPECT_EQ(list.GetSelectedCount(), 1'000'000u);
  // A single notification for the range, where one per row would mean a million.
  ASSERT_EQ(m_parent.Of(LVN_ODSTATECHANGED).size(), 1u);
  EXPECT_EQ(list.GetNextItem(500'000, LVNI_SELECTED), 500'001);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 999'999);
  // Chosen relative to the top row because End has scrolled the list; the plain click reduces the
  // selection to this row.
  ClickRow(list.GetTopIndex() + 2);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), list.GetTopIndex() + 2);
  // A null text pointer in the answer is an empty text.
  nullText = true;
  // The old content makes the check meaningful: the call has to write an empty string, not merely
  // answer 0.
  wcscpy(text, L"stale");
  EXPECT_EQ(list.GetItemText(5, 0, text, 64), 0);
  EXPECT_STREQ(text, L"");
  // Paints while the owner still answers with null texts, so drawing goes through that case too.
  UpdateWindow(m_list);
  // Fewer rows drop the states beyond the end.
  list.SetItemCount(10);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetTopIndex(), 0);
}

// Records the order of the drawing stages. Row 1 is drawn by the parent alone, and rows 0 and 2
// ask for the finer stages.
TEST_F(ListViewTest, CustomDrawStagesAndSkipDefault)
{
  Make(0, 0, 3);
  m_parent.answer = [](NMHDR *hdr, LRESULT &result) {
    auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(hdr);
    // Other senders of NM_CUSTOMDRAW reach this callback as well. One that reports no rows, such
    // as a header, is left to draw itself.
    if (hdr->code != NM_CUSTOMDRAW || SendMessageW(hdr->hwndFrom, LVM_GETITEMCOUNT, 0, 0) == 0)
      return false;
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      result = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      return true;
    case CDDS_ITEMPREPAINT:
      if (cd->nmcd.dwItemSpec == 1) {
        FillRect(cd->nmcd.hdc, &cd->nmcd.rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Skipping the default drawing also drops the row's sub-item and post-paint stages, so the
        // expected list has just one entry for row 1.
        result = CDRF_SKIPDEFAULT;
      } else {
        result = CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      }
      return true;
    default:
      result = CDRF_DODEFAULT;
      return true;
    }
  };
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen and not with dc, because a new memory context holds a
  // monochrome bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 250);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Draws into the bitmap during the call itself, so the stages are complete when it returns and
  // no pump is needed.
  SendMessageW(m_list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  std::vector<std::pair<DWORD, int>> stages;
  for (const Notice &n : m_parent.Of(NM_CUSTOMDRAW))
    if (n.from == m_list)
      stages.emplace_back(n.stage, (n.stage & CDDS_ITEM) ? n.item * 10 + std::max(0, n.subItem) : -1);
  const DWORD item = CDDS_ITEMPREPAINT, sub = CDDS_ITEMPREPAINT | CDDS_SUBITEM, post = CDDS_ITEMPOSTPAINT;
  const std::vector<std::pair<DWORD, int>> expected = {
      {CDDS_PREPAINT, -1}, {item, 0}, {sub, 0},  {sub, 1},  {sub, 2},   {post, 0},           {item, 10},
      {item, 20},          {sub, 20}, {sub, 21}, {sub, 22}, {post, 20}, {CDDS_POSTPAINT, -1}};
  EXPECT_EQ(stages, expected);
  // The skipped row shows only what the owner painted; the others the list's own background.
  EXPECT_EQ(GetPixel(dc, 140, RowPoint(1).y), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 140, RowPoint(0).y), GetSysColor(COLOR_WINDOW));
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(ListViewTest, AutoSizeMeasuresEachCellInTheFontCustomDrawChooses)
{
  Make(0, 0, 3);
  WTL::CListViewCtrl list(m_list);
  // The width in the list's own font, which the last step has to reach again.
  list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  const int plain = list.GetColumnWidth(0);
  LOGFONTW description{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
  // A negative height gives the character size, so -11 becomes -26: more than double, and
  // different enough to widen the column.
  description.lfHeight = description.lfHeight * 2 - 4;
  description.lfWeight = FW_BOLD;
  HFONT big = CreateFontIndirectW(&description);
  std::vector<int> asked;
  // Only the second row is drawn in the big font, as a parent that shows a running row bold.
  m_parent.answer = [&](NMHDR *hdr, LRESULT &result) {
    auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(hdr);
    if (hdr->code != NM_CUSTOMDRAW)
      return false;
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      result = CDRF_NOTIFYITEMDRAW;
      return true;
    case CDDS_ITEMPREPAINT:
      result = CDRF_NOTIFYSUBITEMDRAW;
      return true;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      // Uses row times ten plus column, so 0, 10 and 20 stand for column 0 of the three rows.
      asked.push_back(static_cast<int>(cd->nmcd.dwItemSpec) * 10 + cd->iSubItem);
      if (cd->nmcd.dwItemSpec == 1) {
        // The font is changed in the context of this cell, and CDRF_NEWFONT tells the list to
        // measure with it.
        SelectObject(cd->nmcd.hdc, big);
        result = CDRF_NEWFONT;
      } else {
        result = CDRF_DODEFAULT;
      }
      return true;
    default:
      return false;
    }
  };
  list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  const int wide = list.GetColumnWidth(0);
  EXPECT_EQ(asked, (std::vector<int>{0, 10, 20})) << "each row's first cell is asked once";
  HDC dc = GetDC(m_list);
  HGDIOBJ old = SelectObject(dc, big);
  SIZE bigText{};
  // "beta 1" is the text of the row in the big font, so the column must be at least as wide as
  // this.
  GetTextExtentPoint32W(dc, L"beta 1", 6, &bigText);
  SelectObject(dc, old);
  ReleaseDC(m_list, dc);
  EXPECT_GT(wide, plain);
  EXPECT_GE(wide, bigText.cx) << "the widest cell is the one in the big font";
  // The callback refers to locals of this test, among them the font that is deleted below, so it
  // is removed first.
  m_parent.answer = nullptr;
  list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  EXPECT_EQ(list.GetColumnWidth(0), plain) << "the list's own font again, nothing left selected";
  DeleteObject(big);
}

TEST_F(ListViewTest, LabelEditByF2AndSecondClick)
{
  Make(LVS_EDITLABELS, LVS_EX_FULLROWSELECT, 4);
  WTL::CListViewCtrl list(m_list);
  // Answers only the end of an edit, where TRUE accepts the new text. The beginning stays
  // unanswered, and the resulting 0 lets the editor open.
  m_parent.answer = [](NMHDR *hdr, LRESULT &result) {
    result = TRUE;
    return hdr->code == LVN_ENDLABELEDITW;
  };
  // F2 edits the focused row, so the click decides which label opens.
  ClickRow(2);
  PressKey(VK_F2);
  PumpUntilIdle();
  HWND edit = list.GetEditControl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetFocus(), edit);
  ASSERT_EQ(m_parent.Of(LVN_BEGINLABELEDITW).size(), 1u);
  EXPECT_EQ(m_parent.Of(LVN_BEGINLABELEDITW)[0].text, L"alpha 2");
  // Typing replaces the old text because the editor opens with all of it selected.
  TypeText(L"renamed");
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(list.GetEditControl(), nullptr);
  auto ends = m_parent.Of(LVN_ENDLABELEDITW);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].text, L"renamed");
  wchar_t text[32] = {};
  list.GetItemText(2, 0, text, 32);
  EXPECT_STREQ(text, L"renamed");
  EXPECT_EQ(GetFocus(), m_list);
  // A second click on the selected row begins it too (not a double click); Esc cancels.
  PumpFor(GetDoubleClickTime() + 50);
  ClickRow(2);
  // The editor opens only after the double-click time has passed without another click, so the
  // test waits a little longer.
  PumpFor(GetDoubleClickTime() + 150);
  ASSERT_NE(list.GetEditControl(), nullptr);
  TypeText(L"lost");
  PressKey(VK_ESCAPE);
  PumpUntilIdle();
  ends = m_parent.Of(LVN_ENDLABELEDITW);
  // The record was not cleared since the first edit, so the cancelled one is the second entry.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1].text, L"<null>");
  list.GetItemText(2, 0, text, 32);
  EXPECT_STREQ(text, L"renamed");
  // A refusing LVN_BEGINLABELEDITW keeps the editor closed.
  m_parent.answer = [](NMHDR *hdr, LRESULT &result) {
    // For LVN_BEGINLABELEDITW the same TRUE means refusal, the opposite of its effect at the end
    // of an edit.
    result = TRUE;
    return hdr->code == LVN_BEGINLABELEDITW;
  };
  EXPECT_EQ(list.EditLabel(1), nullptr);
  EXPECT_EQ(list.GetEditControl(), nullptr);
}

TEST_F(ListViewTest, LabelEditSavedWhenTheFocusLeavesAndWantsEveryKey)
{
  Make(LVS_EDITLABELS, 0, 3);
  WTL::CListViewCtrl list(m_list);
  m_parent.answer = [](NMHDR *hdr, LRESULT &result) {
    result = TRUE;
    return hdr->code == LVN_ENDLABELEDITW;
  };
  HWND edit = list.EditLabel(1);
  ASSERT_NE(edit, nullptr);
  PumpUntilIdle();
  // Inside a dialog, keys such as Tab, Enter and Esc would otherwise go to the dialog and not to
  // the editor.
  EXPECT_NE(SendMessageW(edit, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTALLKEYS, 0);
  TypeText(L"moved");
  PumpUntilIdle();
  // Moving the focus away ends the edit as Enter does: the text is offered to the parent and kept,
  // not thrown away.
  SetFocus(m_list);
  PumpUntilIdle();
  EXPECT_EQ(list.GetEditControl(), nullptr);
  const auto ends = m_parent.Of(LVN_ENDLABELEDITW);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].text, L"moved");
  wchar_t text[32] = {};
  list.GetItemText(1, 0, text, 32);
  EXPECT_STREQ(text, L"moved");
}

TEST_F(ListViewTest, ItemsColumnsAndBadInput)
{
  Make(0, 0, 3);
  WTL::CListViewCtrl list(m_list);
  // Filled beforehand so that the result must come from the call. Of "alpha 0", a buffer of four
  // takes three characters and the terminator.
  wchar_t small[4] = L"xyz";
  EXPECT_EQ(list.GetItemText(0, 0, small, 4), 3);
  EXPECT_STREQ(small, L"alp");
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = 7;
  item.pszText = small;
  item.cchTextMax = 4;
  EXPECT_FALSE(list.GetItem(&item));
  EXPECT_FALSE(list.SetItemState(9, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_FALSE(list.DeleteItem(3));
  EXPECT_FALSE(list.EnsureVisible(-2, FALSE));
  RECT r{};
  EXPECT_FALSE(list.GetItemRect(5, &r, LVIR_BOUNDS));
  EXPECT_EQ(list.GetColumnWidth(8), 0);
  EXPECT_FALSE(list.DeleteColumn(8));
  // An index beyond the end is cut back to the count, so the row is appended as number 3.
  EXPECT_EQ(list.InsertItem(99, L"appended"), 3);
  EXPECT_EQ(list.GetItemCount(), 4);
  // Sub-items keep their mapping when a column before them goes.
  list.DeleteColumn(1);
  LVCOLUMNW col{};
  col.mask = LVCF_SUBITEM;
  ASSERT_TRUE(list.GetColumn(1, &col));
  EXPECT_EQ(col.iSubItem, 2);
  // Select all and clear through item -1.
  list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 4u);
  // The mask limits the change to the selection bit; the other states stay.
  list.SetItemState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 0u);
  LVFINDINFOW find{};
  find.flags = LVFI_STRING;
  // The text is compared without regard to case, and row 1 reads "beta 1".
  find.psz = L"BETA 1";
  EXPECT_EQ(list.FindItem(&find), 1);
  find.psz = L"none";
  EXPECT_EQ(list.FindItem(&find), -1);
  // The header's divider width reaches the list's columns.
  EXPECT_EQ(list.GetColumnWidth(0), 150);
  list.SetColumnWidth(0, 90);
  EXPECT_EQ(list.GetColumnWidth(0), 90);
  // Texts given as LPSTR_TEXTCALLBACKW are asked for each time.
  m_parent.answer = [](NMHDR *hdr, LRESULT &) {
    if (hdr->code != LVN_GETDISPINFOW)
      return false;
    auto *di = reinterpret_cast<NMLVDISPINFOW *>(hdr);
    // Writes into the buffer that the list supplies, within its stated size, unlike the owner-data
    // test, which hands over its own pointer.
    swprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), L"asked %d.%d", di->item.iItem,
             di->item.iSubItem);
    return true;
  };
  list.SetItemText(1, 0, LPSTR_TEXTCALLBACKW);
  list.SetItemText(1, 2, LPSTR_TEXTCALLBACKW);
  wchar_t text[32] = {};
  list.GetItemText(1, 0, text, 32);
  EXPECT_STREQ(text, L"asked 1.0");
  list.GetItemText(1, 2, text, 32);
  EXPECT_STREQ(text, L"asked 1.2");
  // Row 0 keeps its stored text: the callback applies per cell and not to a whole column.
  list.GetItemText(0, 2, text, 32);
  EXPECT_STREQ(text, L"k");
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  // One notification for each of the four rows. The failed deletion of row 3 earlier in this test
  // added none.
  EXPECT_EQ(m_parent.Of(LVN_DELETEITEM).size(), 4u);
}

TEST_F(ListViewTest, ScrollingByRowsAndPixels)
{
  Make(0, 0, 60);
  WTL::CListViewCtrl list(m_list);
  // The columns now add up to 150 + 100 + 400 = 650 pixels, wider than the list, so there is
  // something to scroll sideways.
  list.SetColumnWidth(2, 400);
  ASSERT_TRUE(list.Scroll(0, 5 * 17));
  // The distance is given in pixels, so the test only asks that the top row moved and measures
  // further steps from there.
  EXPECT_GT(list.GetTopIndex(), 0);
  const int top = list.GetTopIndex();
  SendMessageW(m_list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list.GetTopIndex(), top + 1);
  SendMessageW(m_list, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(list.GetTopIndex(), top);
  list.Scroll(30, 0);
  RECT r{};
  list.GetSubItemRect(0, 1, LVIR_BOUNDS, &r);
  // Column 1 spans 150..250 unscrolled and 120..220 after 30 pixels to the right.
  EXPECT_EQ(r.left, 150 - 30);
  EXPECT_EQ(r.right, 250 - 30);
  RECT whole{};
  // For sub-item 0 the bounds cover the whole row, -30 to 620; only the label part ends with the
  // first column at 120.
  list.GetSubItemRect(0, 0, LVIR_BOUNDS, &whole);
  EXPECT_EQ(whole.left, -30);
  EXPECT_EQ(whole.right, 150 + 100 + 400 - 30);
  list.GetSubItemRect(0, 0, LVIR_LABEL, &whole);
  EXPECT_EQ(whole.right, 150 - 30);
  RECT header;
  GetWindowRect(list.GetHeader(), &header);
  // GetWindowRect answers in screen coordinates, which have to be converted before they compare
  // with the list's own.
  POINT origin{header.left, header.top};
  ScreenToClient(m_list, &origin);
  EXPECT_EQ(origin.x, -30);
  list.EnsureVisible(0, FALSE);
  EXPECT_EQ(list.GetTopIndex(), 0);
  // With WM_SETREDRAW off the list does not paint while items change; on again, it does.
  PumpUntilIdle();
  m_parent.notices.clear();
  // Everything between here and the matching TRUE changes items without drawing; the absence of
  // custom-draw notices shows that.
  SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
  list.InsertItem(0, L"quiet");
  list.SetItemText(0, 1, L"still");
  UpdateWindow(m_list);
  PumpUntilIdle();
  EXPECT_TRUE(m_parent.Of(NM_CUSTOMDRAW).empty());
  SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
  UpdateWindow(m_list);
  PumpUntilIdle();
  EXPECT_FALSE(m_parent.Of(NM_CUSTOMDRAW).empty());
  // The row inserted while drawing was off is there: 60 rows and one more.
  EXPECT_EQ(list.GetItemCount(), 61);
}

TEST_F(ListViewTest, HeaderOfTheListResizesAndSortsColumns)
{
  Make(0, 0, 3);
  WTL::CListViewCtrl list(m_list);
  HWND header = list.GetHeader();
  ASSERT_TRUE(IsWindowVisible(header));
  // The point lies in the second column, which spans 150..250, so column 1 is reported.
  Click(header, POINT{200, 8});
  PumpUntilIdle();
  const auto clicks = m_parent.Of(LVN_COLUMNCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].subItem, 1);
  // Starts on the divider between the first two columns. Moving it 40 pixels widens column 0 from
  // 150 to 190.
  ASSERT_TRUE(DragAlong(ScreenPointOf(header, POINT{150, 8}), {ScreenPointOf(header, POINT{190, 8})}));
  EXPECT_EQ(list.GetColumnWidth(0), 190);
  RECT r{};
  list.GetSubItemRect(0, 1, LVIR_BOUNDS, &r);
  EXPECT_EQ(r.left, 190);
  EXPECT_EQ(m_parent.Of(HDN_ENDTRACKW).size(), 1u); // the header's notifications reach the list's parent
  // A double click on a divider that the parent leaves alone sizes the column to its texts.
  DoubleClick(header, POINT{190, 8});
  PumpUntilIdle();
  // The fitted width depends on the font, so it is only bounded: narrower than before, but not
  // collapsed.
  EXPECT_LT(list.GetColumnWidth(0), 190);
  EXPECT_GT(list.GetColumnWidth(0), 20);
}

TEST_F(ListViewTest, DragBeginsAndRightClickAsksForTheContextMenu)
{
  Make(0, LVS_EX_FULLROWSELECT, 5);
  // The drag starts on a row that was not selected; the press selects it, and passing over rows 2
  // and 3 adds nothing.
  ASSERT_TRUE(DragAlong(ScreenPointOf(m_list, RowPoint(1)), {ScreenPointOf(m_list, RowPoint(3))}));
  const auto drags = m_parent.Of(LVN_BEGINDRAG);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].item, 1);
  EXPECT_EQ(Selected(), (std::set<int>{1}));
  m_parent.notices.clear();
  Click(m_list, RowPoint(3), MouseButton::Right);
  PumpUntilIdle();
  // A right click on an unselected row selects it, so a context menu refers to the row under the
  // pointer.
  EXPECT_EQ(Selected(), (std::set<int>{3}));
  const auto rclicks = m_parent.Of(NM_RCLICK);
  ASSERT_EQ(rclicks.size(), 1u);
  EXPECT_EQ(rclicks[0].item, 3);
  // A plain press on one of several selected rows keeps them all for the drag; a plain click
  // on one of them selects it alone when the button goes up.
  ClickRow(0);
  ClickRow(2, {VK_SHIFT});
  m_parent.notices.clear();
  ASSERT_TRUE(DragAlong(ScreenPointOf(m_list, RowPoint(1)), {ScreenPointOf(m_list, RowPoint(4))}));
  ASSERT_EQ(m_parent.Of(LVN_BEGINDRAG).size(), 1u);
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 2}));
  // The press moves the focus to row 1 although the selection of three rows stays as it was.
  EXPECT_EQ(WTL::CListViewCtrl(m_list).GetNextItem(-1, LVNI_FOCUSED), 1);
  ClickRow(1, {}, 120); // away from the drag's press, so not a double click
  EXPECT_EQ(Selected(), (std::set<int>{1}));
}

TEST_F(ListViewTest, HotTrackingAndInfoTips)
{
  Make(0, LVS_EX_INFOTIP | LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE, 5);
  WTL::CListViewCtrl list(m_list);
  HWND tip = list.GetToolTips();
  ASSERT_NE(tip, nullptr);
  m_parent.answer = [](NMHDR *hdr, LRESULT &) {
    if (hdr->code != LVN_GETINFOTIPW)
      return false;
    auto *info = reinterpret_cast<NMLVGETINFOTIPW *>(hdr);
    // The remaining room is the buffer size less the text already there and less one for the
    // terminator.
    wcsncat(info->pszText, L" (more)", static_cast<size_t>(info->cchTextMax) - wcslen(info->pszText) - 1);
    return true;
  };
  MoveMouseTo(m_list, RowPoint(2));
  PumpUntilIdle();
  // A second move within the same row, so that the list has seen the pointer come to rest there.
  MoveMouseTo(m_list, RowPoint(2, 62));
  PumpUntilIdle();
  EXPECT_EQ(list.GetHotItem(), 2);
  // The tip appears after a delay, so the test waits for it, for at most three seconds.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 3000));
  const auto asked = m_parent.Of(LVN_GETINFOTIPW);
  ASSERT_FALSE(asked.empty());
  wchar_t text[64] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The tool is looked up by window and id together; the text is copied into the buffer given in
  // lpszText.
  tool.hwnd = m_list;
  tool.uId = 1;
  tool.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"alpha 2 (more)");
  // One click activates the hot item.
  ClickRow(2, {}, 62);
  const auto activated = m_parent.Of(LVN_ITEMACTIVATE);
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0].item, 2);
  // Replaces the whole set of extended styles, and without the info-tip style the list no longer
  // has a tool tip.
  list.SetExtendedListViewStyle(0);
  EXPECT_EQ(list.GetToolTips(), nullptr);
}

TEST_F(ListViewTest, PictureOfAReportView)
{
  Make(LVS_EDITLABELS | LVS_SHOWSELALWAYS, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, 8);
  WTL::CListViewCtrl list(m_list);
  list.SetImageList(SolidImages(3, 16), LVSIL_SMALL);
  for (int i = 0; i < 8; ++i) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    // Cycles through the three images, so row 4 shows image 1.
    item.iImage = i % 3;
    list.SetItem(&item);
  }
  list.SetCheckState(1, TRUE);
  list.SetCheckState(4, TRUE);
  HDITEMW sort{};
  sort.mask = HDI_FORMAT;
  // The format is set as a whole, so the string flag has to be repeated beside the arrow.
  sort.fmt = HDF_STRING | HDF_SORTUP;
  list.GetHeader().SetItem(0, &sort);
  // Two rows are selected but only one has the focus, so the picture shows the focus frame on one
  // of them.
  list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  SetFocus(m_list);
  ASSERT_NE(list.EditLabel(5), nullptr);
  // Paints the list, its header and the open editor at once, so the picture holds no half-drawn
  // state.
  RedrawWindow(m_parent.hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(m_parent.hwnd(), ArtifactPath("list_view_report")));
  // And with the focus back in the list: the selection in the highlight colour, the focus frame.
  list.CancelEditLabel();
  SetFocus(m_list);
  RedrawWindow(m_parent.hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpUntilIdle();
  EXPECT_EQ(list.GetEditControl(), nullptr);
  EXPECT_TRUE(CaptureWindowToPng(m_parent.hwnd(), ArtifactPath("list_view_report_focused")));
}

// A report view with more rows than fit, narrowed after it was shown: the vertical bar spans the
// list's whole height beside the header, and the header's part past the last column is an
// empty item.
TEST_F(ListViewTest, PictureOfAScrolledReportViewBesideItsHeader)
{
  Make(0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, 40);
  SetWindowLongW(m_list, GWL_EXSTYLE, GetWindowLongW(m_list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  // First larger, then smaller below: the narrowing is what makes the header give way to the
  // scroll bar.
  SetWindowPos(m_list, nullptr, 0, 0, 420, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  PumpUntilIdle();
  SetWindowPos(m_list, nullptr, 0, 0, 380, 200, SWP_NOMOVE | SWP_NOZORDER);
  RedrawWindow(m_parent.hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpUntilIdle();
  EXPECT_TRUE(CaptureWindowToPng(m_parent.hwnd(), ArtifactPath("list_view_scrolled_header")));
  HWND header = WTL::CListViewCtrl(m_list).GetHeader();
  RECT client, headerRect;
  GetClientRect(m_list, &client);
  // A rectangle is converted as two points, and a null target means screen coordinates, the same
  // as GetWindowRect uses.
  MapWindowPoints(m_list, nullptr, reinterpret_cast<POINT *>(&client), 2);
  GetWindowRect(header, &headerRect);
  EXPECT_LE(headerRect.right, client.right);
  EXPECT_TRUE(GetWindowLongW(m_list, GWL_STYLE) & WS_VSCROLL);
  // Widened again, the filler reaches the new right end in the face colour, nothing left
  // unpainted beside it.
  SetWindowPos(m_list, nullptr, 0, 0, 430, 220, SWP_NOMOVE | SWP_NOZORDER);
  PumpUntilIdle();
  GetClientRect(m_list, &client);
  MapWindowPoints(m_list, m_parent.hwnd(), reinterpret_cast<POINT *>(&client), 2);
  GetWindowRect(header, &headerRect);
  RECT parentWindow;
  GetWindowRect(m_parent.hwnd(), &parentWindow);
  // Four pixels in from the right end and halfway down the header, which is beyond the last column
  // and inside the filler item.
  POINT probe{client.right - 4, client.top + (headerRect.bottom - headerRect.top) / 2};
  ClientToScreen(m_parent.hwnd(), &probe);
  // The surface is addressed from the outer corner of the window, frame included, so the window's
  // screen position is subtracted.
  const RECT at{probe.x - parentWindow.left, probe.y - parentWindow.top, probe.x - parentWindow.left + 1,
                probe.y - parentWindow.top + 1};
  uint32_t pixel = 0;
  ASSERT_TRUE(aur::platform::gdi::CopyWindowSurface(m_parent.hwnd(), at, &pixel, 1));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF keeps red in the lowest byte, while the surface keeps blue there, so the channels
  // are reassembled: (240, 200, 16) becomes 0xF0C810.
  EXPECT_EQ(pixel, static_cast<uint32_t>((GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face)));
}

// A live list that only grows repaints its new rows, and scrolling paints only the rows that
// scroll in: what stays in view moves as pixels.
TEST_F(ListViewTest, GrowingAndScrollingRepaintOnlyWhatChanged)
{
  Make(LVS_OWNERDATA, LVS_EX_FULLROWSELECT, 0);
  WTL::CListViewCtrl list(m_list);
  // This flag stops the list from invalidating everything on a new count, which is the behaviour
  // under test.
  list.SetItemCountEx(3, LVSICF_NOINVALIDATEALL);
  UpdateWindow(m_list);
  RECT third{}, update{};
  third.left = LVIR_BOUNDS;
  // Row 2 is the last of the three rows already shown; its bottom edge is where new painting may
  // begin.
  ASSERT_TRUE(SendMessageW(m_list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third)));
  RECT client;
  GetClientRect(m_list, &client);
  enum class Paints
  {
    NewRows,
    Whole, // the vertical bar appears, so the client area narrows
    Nothing,
  };
  struct Case
  {
    const char *name;
    int count;
    Paints paints;
  };
  // The cases build on each other: each starts from the count the one before it left, so their
  // order matters.
  const Case growth[] = {{"two more rows", 5, Paints::NewRows},
                         {"rows past the page", 5000, Paints::Whole},
                         {"more rows past the page", 6000, Paints::Nothing},
                         {"no change", 6000, Paints::Nothing}};
  for (const Case &c : growth) {
    SCOPED_TRACE(c.name);
    // Empties the update region first, so that what is pending afterwards comes from the new count
    // alone.
    UpdateWindow(m_list);
    const int before = list.GetItemCount();
    list.SetItemCountEx(c.count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // Only looks at the region; with FALSE nothing is erased.
    const bool pending = GetUpdateRect(m_list, &update, FALSE) != FALSE;
    EXPECT_EQ(pending, c.paints != Paints::Nothing);
    if (c.paints == Paints::NewRows) {
      // From the first new row down, never the rows already shown.
      RECT first{};
      first.left = LVIR_BOUNDS;
      // The old count is also the index of the first new row: with three rows before, that is row
      // 3.
      SendMessageW(m_list, LVM_GETITEMRECT, before, reinterpret_cast<LPARAM>(&first));
      EXPECT_EQ(update.top, first.top);
      EXPECT_GE(update.top, third.bottom);
    }
  }
  GetClientRect(m_list, &client);
  // One line down: the rows that stay move, and the strip at the bottom is all that paints.
  UpdateWindow(m_list);
  SendMessageW(m_list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list.GetTopIndex(), 1);
  ASSERT_TRUE(GetUpdateRect(m_list, &update, FALSE));
  const int rowHeight = third.bottom - third.top;
  // Two row heights, because the bottom of the client area can show a cut-off row that must be
  // completed beside the one that scrolled in.
  EXPECT_GE(update.top, client.bottom - 2 * rowHeight);
  EXPECT_EQ(update.bottom, client.bottom);
  // What scrolling leaves on screen is what a full repaint draws, whichever way it went.
  list.SetItemState(7, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  RECT window;
  GetWindowRect(m_parent.hwnd(), &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const auto shown = [&] {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    EXPECT_TRUE(aur::platform::gdi::CopyWindowSurface(m_parent.hwnd(), RECT{0, 0, width, height},
                                                      pixels.data(), width));
    return pixels;
  };
  // The list stands at row 1 here. Downward steps come before the upward ones, so both directions
  // have room to scroll.
  for (WORD code : {SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP}) {
    SCOPED_TRACE(code);
    SendMessageW(m_list, WM_VSCROLL, code, 0);
    // Paints only what the scroll left open; the picture taken next is therefore mostly moved
    // pixels.
    UpdateWindow(m_list);
    const std::vector<uint32_t> scrolled = shown();
    RedrawWindow(m_list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // Takes a second picture after the full repaint and compares all pixels of the parent window.
    EXPECT_TRUE(scrolled == shown());
  }
}

} // namespace
