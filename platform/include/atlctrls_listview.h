// Handle wrappers of the header control and the list-view control (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Wraps a header control and a list view, each reached through messages to the handle in m_hWnd;
// the list view funnels its calls through Send. Its convenience overloads build a zeroed LVITEMW
// or LVCOLUMNW, set a mask naming the valid fields and pass it to the overload that takes a
// structure. Items are inserted first, since other columns of a row can be filled with SetItemText
// only once the row exists. GetHeader links the two types by wrapping the handle of the list
// view's own header.
template <class TBase> class CHeaderCtrlT : public TBase
{
public:
  CHeaderCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CHeaderCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_HEADERW; }

  int GetItemCount() const { return (int)::SendMessageW(this->m_hWnd, HDM_GETITEMCOUNT, 0, 0); }
  BOOL GetItem(int nIndex, LPHDITEMW pItem) const
  {
    return (BOOL)::SendMessageW(this->m_hWnd, HDM_GETITEMW, nIndex, (LPARAM)pItem);
  }
  BOOL SetItem(int nIndex, LPHDITEMW pItem)
  {
    return (BOOL)::SendMessageW(this->m_hWnd, HDM_SETITEMW, nIndex, (LPARAM)pItem);
  }
  int InsertItem(int nIndex, LPHDITEMW phdi)
  {
    return (int)::SendMessageW(this->m_hWnd, HDM_INSERTITEMW, nIndex, (LPARAM)phdi);
  }
  // The present count serves as the index, so the new item lands after the last one.
  int AddItem(LPHDITEMW phdi) { return InsertItem(GetItemCount(), phdi); }
  BOOL DeleteItem(int nIndex) { return (BOOL)::SendMessageW(this->m_hWnd, HDM_DELETEITEM, nIndex, 0); }
  BOOL GetItemRect(int nIndex, LPRECT lpItemRect) const
  {
    return (BOOL)::SendMessageW(this->m_hWnd, HDM_GETITEMRECT, nIndex, (LPARAM)lpItemRect);
  }
  // Both pointers inside the structure must be set by the caller: the control reads the available
  // rectangle through one and writes the header's proposed size and position through the other.
  // The header is not moved by this call.
  BOOL Layout(HDLAYOUT *pHeaderLayout)
  {
    return (BOOL)::SendMessageW(this->m_hWnd, HDM_LAYOUT, 0, (LPARAM)pHeaderLayout);
  }
  int HitTest(LPHDHITTESTINFO lpHitTestInfo) const
  {
    return (int)::SendMessageW(this->m_hWnd, HDM_HITTEST, 0, (LPARAM)lpHitTestInfo);
  }
  HIMAGELIST SetImageList(HIMAGELIST hImageList)
  {
    return (HIMAGELIST)::SendMessageW(this->m_hWnd, HDM_SETIMAGELIST, 0, (LPARAM)hImageList);
  }
  HIMAGELIST GetImageList() const { return (HIMAGELIST)::SendMessageW(this->m_hWnd, HDM_GETIMAGELIST, 0, 0); }
};
typedef CHeaderCtrlT<ATL::CWindow> CHeaderCtrl;

template <class TBase> class CListViewCtrlT : public TBase
{
public:
  CListViewCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CListViewCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return WC_LISTVIEWW; }

  // Being const, it serves getters and setters alike, and the zero defaults suit messages without
  // parameters. The LRESULT is left for the caller to cast to the message's real result type.
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, m, w, l); }

  // Items
  int GetItemCount() const { return (int)Send(LVM_GETITEMCOUNT); }
  BOOL SetItemCount(int nItems) { return (BOOL)Send(LVM_SETITEMCOUNT, nItems, 0); }
  // The flags matter only to a list with LVS_OWNERDATA, where the count defines how many virtual
  // items exist. For an ordinary list the count merely reserves memory and adds no rows.
  BOOL SetItemCountEx(int nItems, DWORD dwFlags) { return (BOOL)Send(LVM_SETITEMCOUNT, nItems, dwFlags); }
  int InsertItem(const LVITEMW *pItem) { return (int)Send(LVM_INSERTITEMW, 0, (LPARAM)pItem); }
  // Returns the index actually given, or -1 on failure. In a sorted list it can differ from nItem,
  // so use the result for later calls on the row.
  int InsertItem(int nItem, LPCWSTR lpszItem)
  {
    LVITEMW lvi{};
    lvi.mask = LVIF_TEXT;
    lvi.iItem = nItem;
    lvi.pszText = (LPWSTR)lpszItem;
    return InsertItem(&lvi);
  }
  int InsertItem(int nItem, LPCWSTR lpszItem, int nImage)
  {
    LVITEMW lvi{};
    lvi.mask = LVIF_TEXT | LVIF_IMAGE;
    lvi.iItem = nItem;
    lvi.pszText = (LPWSTR)lpszItem;
    lvi.iImage = nImage;
    return InsertItem(&lvi);
  }
  // Only fields named in nMask reach the item; a state, for example, needs LVIF_STATE as well as
  // its bits in nStateMask. iSubItem stays 0, as an insert requires.
  int InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                 LPARAM lParam)
  {
    LVITEMW lvi{};
    lvi.mask = nMask;
    lvi.iItem = nItem;
    lvi.pszText = (LPWSTR)lpszItem;
    lvi.state = nState;
    lvi.stateMask = nStateMask;
    lvi.iImage = nImage;
    lvi.lParam = lParam;
    return InsertItem(&lvi);
  }
  BOOL GetItem(LPLVITEMW pItem) const { return (BOOL)Send(LVM_GETITEMW, 0, (LPARAM)pItem); }
  BOOL SetItem(const LVITEMW *pItem) { return (BOOL)Send(LVM_SETITEMW, 0, (LPARAM)pItem); }
  BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCWSTR lpszItem, int nImage, UINT nState,
               UINT nStateMask, LPARAM lParam)
  {
    LVITEMW lvi{};
    lvi.mask = nMask;
    lvi.iItem = nItem;
    lvi.iSubItem = nSubItem;
    lvi.stateMask = nStateMask;
    lvi.state = nState;
    lvi.pszText = (LPWSTR)lpszItem;
    lvi.iImage = nImage;
    lvi.lParam = lParam;
    return SetItem(&lvi);
  }
  // With LVIF_TEXT as the only mask bit, the trailing zeros are ignored and the image, state and
  // data stay as they are.
  BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
  {
    return SetItem(nItem, nSubItem, LVIF_TEXT, lpszText, 0, 0, 0, 0);
  }
  // The row goes in wParam, so iItem is left unset; only the column and the buffer are read from
  // the structure. nLen counts characters including the terminator, and the result is the number
  // of characters copied.
  int GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const
  {
    LVITEMW lvi{};
    lvi.iSubItem = nSubItem;
    lvi.cchTextMax = nLen;
    lvi.pszText = lpszText;
    return (int)Send(LVM_GETITEMTEXTW, nItem, (LPARAM)&lvi);
  }
  // The result 0 is ambiguous: it stands for a failed read as well as for an item whose stored
  // value is 0.
  DWORD_PTR GetItemData(int nItem) const
  {
    LVITEMW lvi{};
    lvi.iItem = nItem;
    lvi.mask = LVIF_PARAM;
    return GetItem(&lvi) ? (DWORD_PTR)lvi.lParam : 0;
  }
  // The value belongs to the row as a whole, so the subitem is fixed at 0.
  BOOL SetItemData(int nItem, DWORD_PTR dwData)
  {
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, (LPARAM)dwData);
  }
  UINT GetItemState(int nItem, UINT nMask) const { return (UINT)Send(LVM_GETITEMSTATE, nItem, nMask); }
  // Only bits set in nStateMask change; a bit in nState outside the mask has no effect. Index -1
  // applies the change to all items.
  BOOL SetItemState(int nItem, UINT nState, UINT nStateMask)
  {
    LVITEMW lvi{};
    lvi.state = nState;
    lvi.stateMask = nStateMask;
    return (BOOL)Send(LVM_SETITEMSTATE, nItem, (LPARAM)&lvi);
  }
  BOOL GetCheckState(int nIndex) const
  {
    return ((GetItemState(nIndex, LVIS_STATEIMAGEMASK) >> 12) - 1) != 0;
  }
  BOOL SetCheckState(int nItem, BOOL bCheck)
  {
    // The check box is a state image held in bits 12 to 15: image 2 is checked and gives 0x2000,
    // image 1 is unchecked and gives 0x1000. The mask limits the change to those bits, so
    // selection and focus survive.
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  // A negative index removes the selection from all items but leaves the focus alone. Otherwise
  // the item is selected, focused and scrolled fully into view, and FALSE means one of these steps
  // failed. In a multiple-selection list, rows already selected stay selected.
  BOOL SelectItem(int nIndex)
  {
    if (nIndex < 0)
      return SetItemState(-1, 0, LVIS_SELECTED);
    BOOL ok = SetItemState(nIndex, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (ok)
      ok = EnsureVisible(nIndex, FALSE);
    return ok;
  }
  BOOL DeleteItem(int nItem) { return (BOOL)Send(LVM_DELETEITEM, nItem); }
  BOOL DeleteAllItems() { return (BOOL)Send(LVM_DELETEALLITEMS); }
  // The search begins after nItem and leaves it out, so -1 starts at the first item. Passing each
  // result back in walks through the matches until -1 is returned.
  int GetNextItem(int nItem, int nFlags) const
  {
    return (int)Send(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0));
  }
  UINT GetSelectedCount() const { return (UINT)Send(LVM_GETSELECTEDCOUNT); }
  // Gives the first selected row, or -1 if there is none; in a multiple selection, continue with
  // GetNextItem.
  int GetSelectedIndex() const { return GetNextItem(-1, LVNI_ALL | LVNI_SELECTED); }
  int GetSelectionMark() const { return (int)Send(LVM_GETSELECTIONMARK); }
  int SetSelectionMark(int nIndex) { return (int)Send(LVM_SETSELECTIONMARK, 0, nIndex); }
  int FindItem(LVFINDINFOW *pFindInfo, int nStart = -1) const
  {
    return (int)Send(LVM_FINDITEMW, nStart, (LPARAM)pFindInfo);
  }
  int GetHotItem() const { return (int)Send(LVM_GETHOTITEM); }
  int SetHotItem(int nIndex) { return (int)Send(LVM_SETHOTITEM, nIndex); }

  // Columns
  int InsertColumn(int nCol, const LVCOLUMNW *pColumn)
  {
    return (int)Send(LVM_INSERTCOLUMNW, nCol, (LPARAM)pColumn);
  }
  // The value -1 means "not given" for width and subitem: the field is left out of the mask and
  // the control applies its own default.
  int InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1)
  {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = (LPWSTR)lpszColumnHeading;
    column.fmt = nFormat;
    if (nWidth != -1) {
      column.mask |= LVCF_WIDTH;
      column.cx = nWidth;
    }
    if (nSubItem != -1) {
      column.mask |= LVCF_SUBITEM;
      column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
  }
  int AddColumn(LPCWSTR strItem, int nItem, int nSubItem = -1,
                int nMask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, int nFmt = LVCFMT_LEFT)
  {
    LVCOLUMNW lvc{};
    lvc.mask = (UINT)nMask;
    lvc.fmt = nFmt;
    lvc.pszText = (LPWSTR)strItem;
    // The column is made as wide as its heading in the control's current font plus 15 pixels of
    // room, so a heading 60 pixels wide gives 75. Set the font first, as a later change doesn't
    // recalculate this.
    lvc.cx = GetStringWidth(lvc.pszText) + 15;
    // Without an explicit subitem the column shows the one with its own index: AddColumn with
    // nItem 2 gives subitem 2.
    if (nMask & LVCF_SUBITEM)
      lvc.iSubItem = (nSubItem != -1) ? nSubItem : nItem;
    return InsertColumn(nItem, &lvc);
  }
  BOOL GetColumn(int nCol, LVCOLUMNW *pColumn) const
  {
    return (BOOL)Send(LVM_GETCOLUMNW, nCol, (LPARAM)pColumn);
  }
  BOOL SetColumn(int nCol, const LVCOLUMNW *pColumn)
  {
    return (BOOL)Send(LVM_SETCOLUMNW, nCol, (LPARAM)pColumn);
  }
  BOOL DeleteColumn(int nCol) { return (BOOL)Send(LVM_DELETECOLUMN, nCol); }
  int GetColumnWidth(int nCol) const { return (int)Send(LVM_GETCOLUMNWIDTH, nCol); }
  BOOL SetColumnWidth(int nCol, int cx) { return (BOOL)Send(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0)); }
  CHeaderCtrlT<ATL::CWindow> GetHeader() const
  {
    return CHeaderCtrlT<ATL::CWindow>((HWND)Send(LVM_GETHEADER));
  }
  int GetStringWidth(LPCWSTR lpsz) const { return (int)Send(LVM_GETSTRINGWIDTHW, 0, (LPARAM)lpsz); }

  // Geometry and view
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
  {
    // The rectangle is input as well as output: the control reads the LVIR_ code of the wanted
    // part from left before overwriting it. A null pointer would crash here.
    lpRect->left = (LONG)nCode;
    return (BOOL)Send(LVM_GETITEMRECT, nItem, (LPARAM)lpRect);
  }
  BOOL GetSubItemRect(int nItem, int nSubItem, int nFlag, LPRECT lpRect) const
  {
    // The request is passed inside the rectangle, with the subitem in top and the LVIR_ code in
    // left, so both must be written before sending.
    lpRect->top = nSubItem;
    lpRect->left = nFlag;
    return (BOOL)Send(LVM_GETSUBITEMRECT, nItem, (LPARAM)lpRect);
  }
  int HitTest(LVHITTESTINFO *pHitTestInfo) const { return (int)Send(LVM_HITTEST, 0, (LPARAM)pHitTestInfo); }
  // Takes a point in client coordinates and returns the item index or -1. The flags are copied
  // even on a miss, where they tell where the point lies; pFlags may be null.
  int HitTest(POINT pt, UINT *pFlags) const
  {
    LVHITTESTINFO hti{};
    hti.pt = pt;
    const int nRes = HitTest(&hti);
    if (pFlags)
      *pFlags = hti.flags;
    return nRes;
  }
  // Unlike HitTest, this also fills in iSubItem, which identifies the column in report view.
  int SubItemHitTest(LVHITTESTINFO *pInfo) const { return (int)Send(LVM_SUBITEMHITTEST, 0, (LPARAM)pInfo); }
  int GetTopIndex() const { return (int)Send(LVM_GETTOPINDEX); }
  int GetCountPerPage() const { return (int)Send(LVM_GETCOUNTPERPAGE); }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return (BOOL)Send(LVM_ENSUREVISIBLE, nItem, bPartialOK); }
  BOOL Scroll(int cx, int cy) { return (BOOL)Send(LVM_SCROLL, cx, cy); }
  BOOL Scroll(SIZE size) { return Scroll(size.cx, size.cy); }
  // Both ends are included. The items are only marked for repainting, which happens with the next
  // paint message.
  BOOL RedrawItems(int nFirst, int nLast) { return (BOOL)Send(LVM_REDRAWITEMS, nFirst, nLast); }
  BOOL Update(int nItem) { return (BOOL)Send(LVM_UPDATE, nItem); }
  DWORD GetView() const { return (DWORD)Send(LVM_GETVIEW); }
  // Success is 1 and failure is -1, so a plain test for nonzero would take a failure for success.
  int SetView(DWORD dwView) { return (int)Send(LVM_SETVIEW, dwView); }

  // Appearance
  DWORD GetExtendedListViewStyle() const { return (DWORD)Send(LVM_GETEXTENDEDLISTVIEWSTYLE); }
  // A mask of 0 makes dwExStyle replace the whole set of extended styles. To switch one style and
  // keep the others, pass its bit in dwExMask. The previous styles are returned.
  DWORD SetExtendedListViewStyle(DWORD dwExStyle, DWORD dwExMask = 0)
  {
    return (DWORD)Send(LVM_SETEXTENDEDLISTVIEWSTYLE, dwExMask, dwExStyle);
  }
  HIMAGELIST GetImageList(int nImageList) const { return (HIMAGELIST)Send(LVM_GETIMAGELIST, nImageList); }
  // Unless the control has LVS_SHAREIMAGELISTS, it destroys its current image lists along with
  // itself. The list replaced here is returned to the caller.
  HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageList)
  {
    return (HIMAGELIST)Send(LVM_SETIMAGELIST, nImageList, (LPARAM)hImageList);
  }
  COLORREF GetBkColor() const { return (COLORREF)Send(LVM_GETBKCOLOR); }
  BOOL SetBkColor(COLORREF cr) { return (BOOL)Send(LVM_SETBKCOLOR, 0, cr); }
  COLORREF GetTextColor() const { return (COLORREF)Send(LVM_GETTEXTCOLOR); }
  BOOL SetTextColor(COLORREF cr) { return (BOOL)Send(LVM_SETTEXTCOLOR, 0, cr); }
  COLORREF GetTextBkColor() const { return (COLORREF)Send(LVM_GETTEXTBKCOLOR); }
  BOOL SetTextBkColor(COLORREF cr) { return (BOOL)Send(LVM_SETTEXTBKCOLOR, 0, cr); }
  COLORREF SetOutlineColor(COLORREF cr) { return (COLORREF)Send(LVM_SETOUTLINECOLOR, 0, cr); }
  UINT GetCallbackMask() const { return (UINT)Send(LVM_GETCALLBACKMASK); }
  BOOL SetCallbackMask(UINT nMask) { return (BOOL)Send(LVM_SETCALLBACKMASK, nMask); }

  // Editing
  HWND EditLabel(int nItem) { return (HWND)Send(LVM_EDITLABELW, nItem); }
  HWND GetEditControl() const { return (HWND)Send(LVM_GETEDITCONTROL); }
  void CancelEditLabel() { Send(LVM_CANCELEDITLABEL); }
  HWND GetToolTips() const { return (HWND)Send(LVM_GETTOOLTIPS); }
};
typedef CListViewCtrlT<ATL::CWindow> CListViewCtrl;

} // namespace WTL
