// The rebar's chevron: a band narrower than its ideal width shows one, and a click on it asks
// the parent to show what does not fit (RBN_CHEVRONPUSHED).
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace aur::testing;

// Holds copies, because the structure behind lParam is only valid while the message is being
// handled. The test clears it before use.
std::vector<NMREBARCHEVRON> g_pushed;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->code == RBN_CHEVRONPUSHED) {
    g_pushed.push_back(*reinterpret_cast<NMREBARCHEVRON *>(lParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Child(HWND parent)
{
  return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr,
                         nullptr);
}

// Gives the chevron's place in the rebar's client coordinates. The structure starts zeroed, so a
// band without a chevron, or a request that fails, gives an empty rectangle.
RECT Chevron(HWND rebar, int band)
{
  REBARBANDINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = RBBIM_CHEVRONLOCATION;
  SendMessageW(rebar, RB_GETBANDINFOW, static_cast<WPARAM>(band), reinterpret_cast<LPARAM>(&info));
  return info.rcChevronLocation;
}

TEST(ReBarChevron, ShownWhileTheBandIsNarrowerThanItsIdealWidth)
{
  g_pushed.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = L"ReBarChevronParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, L"ReBarChevronParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                                nullptr, nullptr, nullptr);
  HWND rebar = CreateWindowExW(0, REBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | RBS_FIXEDORDER, 0, 0, 300, 30,
                               parent, nullptr, nullptr, nullptr);
  ASSERT_NE(rebar, nullptr);
  HWND wide = Child(rebar);
  REBARBANDINFOW band{};
  band.cbSize = sizeof(band);
  // The band asks for 120 while its ideal width is 400, and RBBS_USECHEVRON is set: together these
  // call for a chevron.
  band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_ID;
  band.fStyle = RBBS_NOGRIPPER | RBBS_USECHEVRON;
  band.hwndChild = wide;
  band.cxMinChild = 50;
  band.cyMinChild = 20;
  band.cx = 120;
  band.cxIdeal = 400;
  band.wID = 7;
  ASSERT_TRUE(SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));
  // The structure is reused, so the mask and the minimum child size carry over to the second band.
  // Without RBBS_USECHEVRON it must show no chevron.
  band.hwndChild = Child(rebar);
  band.fStyle = RBBS_NOGRIPPER;
  band.cx = 100;
  band.cxIdeal = 100;
  band.wID = 8;
  ASSERT_TRUE(SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)));

  const RECT chevron = Chevron(rebar, 0);
  ASSERT_GT(chevron.right, chevron.left);
  const RECT none = Chevron(rebar, 1);
  EXPECT_TRUE(IsRectEmpty(&none)); // no chevron asked for
  // The child stops short of the chevron.
  RECT child{};
  GetWindowRect(wide, &child);
  // GetWindowRect answers in screen coordinates and the chevron is in the rebar's, so both corners
  // are converted before they are compared.
  MapWindowPoints(nullptr, rebar, reinterpret_cast<POINT *>(&child), 2);
  EXPECT_LE(child.right, chevron.left);

  Click(rebar, POINT{(chevron.left + chevron.right) / 2, (chevron.top + chevron.bottom) / 2});
  // The parent's procedure runs on this thread, so the messages are handled here before g_pushed
  // is checked.
  PumpUntilIdle();
  // An assert, since the lines below index the first entry.
  ASSERT_EQ(g_pushed.size(), 1u);
  EXPECT_EQ(g_pushed[0].uBand, 0u);
  EXPECT_EQ(g_pushed[0].wID, 7u);
  EXPECT_EQ(g_pushed[0].rc.left, chevron.left);

  // Once the band may be as wide as it wants, the chevron goes.
  band.fMask = RBBIM_IDEALSIZE;
  // The mask names only the ideal width, so the other fields, which still describe the second band
  // (id 8, width 100), leave band 0 alone. An ideal of 60 is below the 120 it asked for.
  band.cxIdeal = 60;
  SendMessageW(rebar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&band));
  const RECT gone = Chevron(rebar, 0);
  EXPECT_TRUE(IsRectEmpty(&gone));
  // Takes the rebar and the band children with it.
  DestroyWindow(parent);
}

} // namespace
