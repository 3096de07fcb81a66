// The header control by real input: a divider dragged with the track notifications (and one
// that HDN_BEGINTRACKW refuses), a click on an item, a double click on a divider; its items
// and bad indexes through the messages.
#include "list_view_fixture.h"
#include "platform/testing/mouse_gestures.h"

#include <atlctrls.h>

namespace {

using namespace aur::testing;
using aur::test::CListParent;

// Builds a header with three items of 100 pixels each inside a CListParent, which records the
// notifications the tests read back through Of. The dividers therefore lie at x = 100, 200 and
// 300, and the last 100 pixels of the 400-pixel control are empty; the coordinates in the tests
// follow from this. Input goes in as real mouse gestures, and the outcome is read both from the
// item widths and from the recorded notifications.
class HeaderTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_header = m_parent.Add(WC_HEADERW, HDS_BUTTONS | HDS_FULLDRAG, RECT{10, 10, 410, 34}, 7);
    WTL::CHeaderCtrl header(m_header);
    for (const wchar_t *text : {L"Name", L"Size", L"Kind"}) {
      HDITEMW item{};
      item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
      // HDITEMW has a non-const text pointer because the same structure also receives text; adding
      // an item only reads it.
      item.pszText = const_cast<wchar_t *>(text);
      item.cxy = 100;
      item.fmt = HDF_LEFT | HDF_STRING;
      header.AddItem(&item);
    }
    PumpUntilIdle();
  }
  // A failed GetItem is reported here and gives a width of 0.
  int Width(int index)
  {
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    EXPECT_TRUE(WTL::CHeaderCtrl(m_header).GetItem(index, &item));
    return item.cxy;
  }

  CListParent m_parent;
  HWND m_header{nullptr};
};

TEST_F(HeaderTest, DividerDragChangesTheWidthWithTrackNotifications)
{
  ASSERT_TRUE(DragAlong(ScreenPointOf(m_header, POINT{100, 10}),
                        {ScreenPointOf(m_header, POINT{120, 10}), ScreenPointOf(m_header, POINT{140, 12})}));
  // The divider moved from 100 to 140, so item 0 gains 40 pixels. Item 1 keeps its width and is
  // only shifted.
  EXPECT_EQ(Width(0), 140);
  EXPECT_EQ(Width(1), 100);
  const auto begin = m_parent.Of(HDN_BEGINTRACKW);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0].item, 0);
  EXPECT_EQ(begin[0].width, 100);
  const auto track = m_parent.Of(HDN_TRACKW);
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track.back().width, 140);
  const auto end = m_parent.Of(HDN_ENDTRACKW);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].width, 140);
  EXPECT_FALSE(m_parent.Of(HDN_ITEMCHANGEDW).empty());
  // A drag on a divider must not also count as a click on the item.
  EXPECT_TRUE(m_parent.Of(HDN_ITEMCLICKW).empty());
}

TEST_F(HeaderTest, RefusedBeginTrackKeepsTheWidth)
{
  m_parent.answer = [](NMHDR *hdr, LRESULT &result) {
    // TRUE as the answer to HDN_BEGINTRACKW refuses the drag; the return value picks out that
    // notification alone.
    result = TRUE;
    return hdr->code == HDN_BEGINTRACKW;
  };
  // One pixel to the right of the divider at 200 still grabs item 1's divider.
  ASSERT_TRUE(DragAlong(ScreenPointOf(m_header, POINT{201, 10}), {ScreenPointOf(m_header, POINT{260, 10})}));
  EXPECT_EQ(Width(1), 100);
  EXPECT_EQ(m_parent.Of(HDN_BEGINTRACKW).size(), 1u);
  EXPECT_TRUE(m_parent.Of(HDN_TRACKW).empty());
  EXPECT_TRUE(m_parent.Of(HDN_ENDTRACKW).empty());
  EXPECT_TRUE(m_parent.Of(HDN_ITEMCHANGEDW).empty());
}

TEST_F(HeaderTest, ClickAndDividerDoubleClick)
{
  Click(m_header, POINT{150, 10});
  PumpUntilIdle();
  auto clicks = m_parent.Of(HDN_ITEMCLICKW);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 1);
  // One pixel left of 300 hits the divider that ends item 2, so the double click belongs to that
  // item.
  DoubleClick(m_header, POINT{299, 10});
  PumpUntilIdle();
  auto doubles = m_parent.Of(HDN_DIVIDERDBLCLICKW);
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].item, 2);
}

TEST_F(HeaderTest, ItemsAndBadInput)
{
  WTL::CHeaderCtrl header(m_header);
  EXPECT_EQ(header.GetItemCount(), 3);
  wchar_t small[3] = L"xx";
  HDITEMW item{};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = small;
  // The limit counts the terminator, so Kind is cut to two characters.
  item.cchTextMax = 3;
  ASSERT_TRUE(header.GetItem(2, &item));
  EXPECT_STREQ(small, L"Ki");
  item.mask = HDI_FORMAT;
  item.fmt = HDF_RIGHT | HDF_STRING | HDF_SORTUP;
  EXPECT_TRUE(header.SetItem(0, &item));
  EXPECT_FALSE(header.GetItem(3, &item));
  EXPECT_FALSE(header.GetItem(-1, &item));
  EXPECT_FALSE(header.DeleteItem(5));
  RECT r{};
  ASSERT_TRUE(header.GetItemRect(1, &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 200);
  EXPECT_FALSE(header.GetItemRect(9, &r));
  HDHITTESTINFO hit{};
  hit.pt = POINT{250, 5};
  EXPECT_EQ(header.HitTest(&hit), 2);
  EXPECT_EQ(hit.flags, static_cast<UINT>(HHT_ONHEADER));
  // Two pixels before 200 still count as item 1's divider, while 250 is the middle of item 2 and
  // 350 is past the last item.
  hit.pt = POINT{198, 5};
  EXPECT_EQ(header.HitTest(&hit), 1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(HHT_ONDIVIDER));
  hit.pt = POINT{350, 5};
  EXPECT_EQ(header.HitTest(&hit), -1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(HHT_NOWHERE));
  RECT room{0, 0, 300, 200};
  WINDOWPOS pos{};
  HDLAYOUT layout{&room, &pos};
  ASSERT_TRUE(header.Layout(&layout));
  EXPECT_GT(pos.cy, 10);
  // Layout takes the header's height off the top of the room, leaving the rest for the content
  // below it.
  EXPECT_EQ(room.top, pos.cy);
  EXPECT_TRUE(header.DeleteItem(0));
  EXPECT_EQ(header.GetItemCount(), 2);
}

} // namespace
