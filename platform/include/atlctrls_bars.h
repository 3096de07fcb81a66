// Handle wrappers of the progress bar, the track bar and the tab control (included by
// atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Turns method calls on a progress bar, a track bar or a tab control into messages sent with
// SendMessageW to the handle in m_hWnd, a member that comes from TBase. The wrappers keep no copy
// of range, position or tabs, so a getter asks the control at the moment of the call. A handle has
// to be stored before the calls have an effect; with a null handle SendMessageW fails and returns
// 0, which a getter passes on like a real 0. The send returns after the control has handled the
// message, so structures on the caller's stack live long enough.
template <class TBase> class CProgressBarCtrlT : public TBase
{
public:
  // The this-> is required because m_hWnd lives in a base that depends on TBase, where a plain
  // name would not be looked up. The constructor is not explicit, so an HWND converts to the
  // wrapper implicitly.
  CProgressBarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CProgressBarCtrlT &operator=(HWND hWnd)
  {
    // Only the stored handle changes; the window held before is not destroyed or notified here.
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return PROGRESS_CLASSW; }

  // Both limits travel as 16-bit halves of one LPARAM, so larger values wrap: 70000 arrives as
  // 70000 - 65536 = 4464. The previous limits come back packed the same way, the lower one in the
  // low word.
  DWORD SetRange(int nLower, int nUpper)
  {
    return static_cast<DWORD>(::SendMessageW(
        this->m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(nLower), static_cast<WORD>(nUpper))));
  }
  // Gives each limit a message parameter of its own, so 0 to 70000 arrives intact. The result
  // still packs the previous limits into two 16-bit words.
  int SetRange32(int nMin, int nMax)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_SETRANGE32, nMin, nMax));
  }
  // Both limits are written to the structure as full integers. The message's own result, which
  // TRUE makes the lower limit, is dropped.
  void GetRange(PPBRANGE pPBRange) const
  {
    ::SendMessageW(this->m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(pPBRange));
  }
  int GetPos() const { return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_GETPOS, 0, 0)); }
  int SetPos(int nPos) { return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_SETPOS, nPos, 0)); }
  // Moves relative to the current position and returns the position before the move: at 30 in a
  // range of 0 to 100, OffsetPos(5) returns 30 and leaves 35.
  int OffsetPos(int nPos) { return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_DELTAPOS, nPos, 0)); }
  int SetStep(int nStep) { return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_SETSTEP, nStep, 0)); }
  // Advances by the amount set through SetStep and returns the old position, not the new one.
  int StepIt() { return static_cast<int>(::SendMessageW(this->m_hWnd, PBM_STEPIT, 0, 0)); }
  COLORREF SetBarColor(COLORREF clr)
  {
    return static_cast<COLORREF>(::SendMessageW(this->m_hWnd, PBM_SETBARCOLOR, 0, clr));
  }
  COLORREF SetBkColor(COLORREF clr)
  {
    return static_cast<COLORREF>(::SendMessageW(this->m_hWnd, PBM_SETBKCOLOR, 0, clr));
  }
};
typedef CProgressBarCtrlT<ATL::CWindow> CProgressBarCtrl;

template <class TBase> class CTrackBarCtrlT : public TBase
{
public:
  CTrackBarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CTrackBarCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return TRACKBAR_CLASSW; }

  int GetPos() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETPOS, 0, 0)); }
  // Here wParam is the redraw flag and lParam the position, while the progress bar takes its
  // position in wParam.
  void SetPos(int nPos) { ::SendMessageW(this->m_hWnd, TBM_SETPOS, TRUE, nPos); }
  int GetRangeMin() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETRANGEMIN, 0, 0)); }
  int GetRangeMax() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETRANGEMAX, 0, 0)); }
  void GetRange(int &nMin, int &nMax) const
  {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
  }
  // The minimum is sent with redraw off, so the control repaints at most once, after the second
  // message, when both limits are in place. Two messages also keep the limits out of the 16-bit
  // packing that a single TBM_SETRANGE would need.
  void SetRange(int nMin, int nMax, BOOL bRedraw = TRUE)
  {
    ::SendMessageW(this->m_hWnd, TBM_SETRANGEMIN, FALSE, nMin);
    ::SendMessageW(this->m_hWnd, TBM_SETRANGEMAX, bRedraw, nMax);
  }
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE)
  {
    ::SendMessageW(this->m_hWnd, TBM_SETRANGEMIN, bRedraw, nMin);
  }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE)
  {
    ::SendMessageW(this->m_hWnd, TBM_SETRANGEMAX, bRedraw, nMax);
  }
  int GetPageSize() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETPAGESIZE, 0, 0)); }
  int SetPageSize(int nSize)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_SETPAGESIZE, 0, nSize));
  }
  int GetLineSize() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETLINESIZE, 0, 0)); }
  int SetLineSize(int nSize)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_SETLINESIZE, 0, nSize));
  }
  BOOL SetTic(int nTic) { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, TBM_SETTIC, 0, nTic)); }
  // Takes effect only on a track bar created with TBS_AUTOTICKS; without that style, tick marks
  // are placed one by one with SetTic.
  void SetTicFreq(int nFreq) { ::SendMessageW(this->m_hWnd, TBM_SETTICFREQ, nFreq, 0); }
  void ClearTics(BOOL bRedraw = FALSE) { ::SendMessageW(this->m_hWnd, TBM_CLEARTICS, bRedraw, 0); }
  int GetNumTics() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETNUMTICS, 0, 0)); }
  // The start is stored silently and the end carries bRedraw, as in SetRange. The control needs
  // the TBS_ENABLESELRANGE style to have a selection range.
  void SetSelection(int nMin, int nMax, BOOL bRedraw = TRUE)
  {
    ::SendMessageW(this->m_hWnd, TBM_SETSELSTART, FALSE, nMin);
    ::SendMessageW(this->m_hWnd, TBM_SETSELEND, bRedraw, nMax);
  }
  void GetSelection(int &nMin, int &nMax) const
  {
    nMin = static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETSELSTART, 0, 0));
    nMax = static_cast<int>(::SendMessageW(this->m_hWnd, TBM_GETSELEND, 0, 0));
  }
  void ClearSel(BOOL bRedraw = FALSE) { ::SendMessageW(this->m_hWnd, TBM_CLEARSEL, bRedraw, 0); }
  void GetThumbRect(LPRECT lprc) const
  {
    ::SendMessageW(this->m_hWnd, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc));
  }
  void GetChannelRect(LPRECT lprc) const
  {
    ::SendMessageW(this->m_hWnd, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc));
  }
};
typedef CTrackBarCtrlT<ATL::CWindow> CTrackBarCtrl;

template <class TBase> class CTabCtrlT : public TBase
{
public:
  CTabCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CTabCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_TABCONTROLW; }

  HIMAGELIST GetImageList() const
  {
    return reinterpret_cast<HIMAGELIST>(::SendMessageW(this->m_hWnd, TCM_GETIMAGELIST, 0, 0));
  }
  // Returns the list that was set before. The tab control does not destroy its image list, so the
  // caller keeps ownership of both.
  HIMAGELIST SetImageList(HIMAGELIST hImageList)
  {
    return reinterpret_cast<HIMAGELIST>(
        ::SendMessageW(this->m_hWnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
  }
  int GetItemCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TCM_GETITEMCOUNT, 0, 0)); }
  // The caller fills in mask first, since it selects the fields to fetch; for TCIF_TEXT, pszText
  // and cchTextMax must describe a buffer too.
  BOOL GetItem(int nItem, LPTCITEMW pTabCtrlItem) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, TCM_GETITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  BOOL SetItem(int nItem, LPTCITEMW pTabCtrlItem)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, TCM_SETITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  int InsertItem(int nItem, LPTCITEMW pTabCtrlItem)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, TCM_INSERTITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  // Fields that mask doesn't name are ignored by the control, so callers can pass 0 for them.
  int InsertItem(int nItem, UINT mask, LPCWSTR lpszItem, int nImage, LPARAM lParam)
  {
    TCITEMW item{};
    item.mask = mask;
    // The structure is shared with TCM_GETITEMW and so has a writable pointer; an insert only
    // reads the text, which makes the cast harmless.
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(nItem, &item);
  }
  int InsertItem(int nItem, LPCWSTR lpszItem) { return InsertItem(nItem, TCIF_TEXT, lpszItem, 0, 0); }
  // The count is the index just past the last tab: with 3 tabs at 0 to 2, the new one goes to 3.
  // The result is the new index, or -1 on failure.
  int AddItem(LPCWSTR lpszItem) { return InsertItem(GetItemCount(), lpszItem); }
  BOOL DeleteItem(int nItem)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, TCM_DELETEITEM, nItem, 0));
  }
  BOOL DeleteAllItems() { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, TCM_DELETEALLITEMS, 0, 0)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, TCM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TCM_GETCURSEL, 0, 0)); }
  // Returns the previously selected index, or -1. The control sends no TCN_SELCHANGE for this
  // message, so the caller has to switch the visible page itself.
  int SetCurSel(int nItem) { return static_cast<int>(::SendMessageW(this->m_hWnd, TCM_SETCURSEL, nItem, 0)); }
  int HitTest(TCHITTESTINFO *pHitTestInfo) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  // Converts the rectangle in place. TRUE goes from a wanted display area to the window size it
  // needs; FALSE goes from a window rectangle to the area left for the page.
  void AdjustRect(BOOL bLarger, LPRECT lpRect)
  {
    ::SendMessageW(this->m_hWnd, TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect));
  }
  HWND GetTooltips() const
  {
    return reinterpret_cast<HWND>(::SendMessageW(this->m_hWnd, TCM_GETTOOLTIPS, 0, 0));
  }
  int GetRowCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TCM_GETROWCOUNT, 0, 0)); }
};
typedef CTabCtrlT<ATL::CWindow> CTabCtrl;

} // namespace WTL
