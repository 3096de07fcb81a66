// A parent window for the list-view and header tests: it records the notifications it gets
// (with the parts of them the tests look at) and answers them as the test says.
#pragma once

#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <commctrl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace aur::test {

// Hosts a child control and keeps a record of the WM_NOTIFY messages that arrive from it. The
// window procedure copies selected values into a Notice and appends it before the test's callback
// runs, so the record shows what the control sent and not what the callback wrote back. Tests then
// filter the record by code and clear it when they want to count a single action. The window holds
// the object's address, so the object cannot be copied and has to live as long as the window.
struct Notice
{
  UINT code;
  HWND from;
  // Here and below, -1 means that this kind of notification did not supply the value.
  int item{-1};
  int subItem{-1};
  UINT oldState{0};
  UINT newState{0};
  int width{-1};         // header: HDITEMW::cxy when given
  DWORD stage{0};        // custom draw
  // The hinted row range, both ends included.
  int from2{-1}, to{-1}; // cache hint
  std::wstring text;     // label edit end: the text, or "<null>"
};

class CListParent
{
public:
  // Answers a notification: return true with result set to answer it.
  std::function<bool(NMHDR *, LRESULT &)> answer;
  std::vector<Notice> notices;

  CListParent()
  {
    m_hwnd =
        MakeParentWindow(L"ListTestParent", Proc, L"Lists", WS_OVERLAPPEDWINDOW, {30, 30, 490, 370}, this);
    // Synthesized input goes to the foreground window, so the parent is brought there before a
    // test starts.
    SetForegroundWindow(m_hwnd);
    aur::testing::PumpUntilIdle();
  }
  // Destroying the parent destroys its child windows too, so handles from Add need no cleanup.
  ~CListParent() { DestroyWindow(m_hwnd); }
  CListParent(const CListParent &) = delete;
  CListParent &operator=(const CListParent &) = delete;

  HWND hwnd() const { return m_hwnd; }

  HWND Add(const wchar_t *cls, DWORD style, RECT r, int id = 100)
  {
    return AddChildControl(m_hwnd, cls, L"", WS_TABSTOP | style, r, id);
  }

  // Returns copies in order of arrival, which stay valid after notices is cleared.
  std::vector<Notice> Of(UINT code) const
  {
    std::vector<Notice> out;
    for (const Notice &n : notices)
      if (n.code == code)
        out.push_back(n);
    return out;
  }

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    // The creation parameter is stored as early as possible. Messages that come before it find a
    // null pointer and go to the default procedure.
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<CListParent *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_NOTIFY) {
      auto *hdr = reinterpret_cast<NMHDR *>(lParam);
      Notice n{};
      n.code = hdr->code;
      n.from = hdr->hwndFrom;
      const UINT code = hdr->code;
      // The code decides which structure lParam points to; reading a different layout would pick
      // up unrelated memory.
      if (code == LVN_ITEMCHANGED || code == LVN_ITEMCHANGING || code == LVN_COLUMNCLICK ||
          code == LVN_BEGINDRAG || code == LVN_DELETEITEM || code == LVN_INSERTITEM) {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(lParam);
        n.item = nm->iItem;
        n.subItem = nm->iSubItem;
        n.oldState = nm->uOldState;
        n.newState = nm->uNewState;
      } else if (code == NM_CLICK || code == NM_DBLCLK || code == NM_RCLICK || code == LVN_ITEMACTIVATE) {
        auto *nm = reinterpret_cast<NMITEMACTIVATE *>(lParam);
        n.item = nm->iItem;
        n.subItem = nm->iSubItem;
      } else if (code >= HDN_TRACKW && code <= HDN_ITEMCHANGINGW) {
        auto *nm = reinterpret_cast<NMHEADERW *>(lParam);
        n.item = nm->iItem;
        // The width is meaningful only when the item's mask says so.
        if (nm->pitem && (nm->pitem->mask & HDI_WIDTH))
          n.width = nm->pitem->cxy;
      } else if (code == NM_CUSTOMDRAW) {
        auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(lParam);
        n.stage = cd->nmcd.dwDrawStage;
        n.item = static_cast<int>(cd->nmcd.dwItemSpec);
        // iSubItem exists only in the list view's larger structure and is read in sub-item stages
        // alone; a header sends the shorter one.
        n.subItem = (cd->nmcd.dwDrawStage & CDDS_SUBITEM) ? cd->iSubItem : -1;
      } else if (code == LVN_GETDISPINFOW) {
        auto *di = reinterpret_cast<NMLVDISPINFOW *>(lParam);
        n.item = di->item.iItem;
        n.subItem = di->item.iSubItem;
      } else if (code == LVN_ODCACHEHINT) {
        auto *hint = reinterpret_cast<NMLVCACHEHINT *>(lParam);
        n.from2 = hint->iFrom;
        n.to = hint->iTo;
      } else if (code == LVN_BEGINLABELEDITW || code == LVN_ENDLABELEDITW) {
        auto *di = reinterpret_cast<NMLVDISPINFOW *>(lParam);
        n.item = di->item.iItem;
        // A cancelled edit sends a null text, and a wstring must not be built from a null pointer.
        n.text = di->item.pszText ? di->item.pszText : L"<null>";
      }
      self->notices.push_back(n);
      LRESULT result = 0;
      // Without a callback, or when it declines by returning false, the control gets 0.
      if (self->answer && self->answer(hdr, result))
        return result;
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND m_hwnd{nullptr};
};

} // namespace aur::test
