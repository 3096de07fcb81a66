// Handle wrapper of the tree-view control (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Tree items are created, queried, walked, selected, edited and sorted through messages to the
// control whose handle is in m_hWnd. The short insert and set methods narrow down to one
// structure-based call each, with a mask stating which fields count. Navigation and selection work
// alike: named methods pass a TVGN_ code to GetNextItem or Select. An HTREEITEM is a plain handle
// owned by the control and becomes invalid once its item is deleted, so stored handles must be
// dropped then.
template <class TBase> class CTreeViewCtrlT : public TBase
{
public:
  CTreeViewCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CTreeViewCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return WC_TREEVIEWW; }

  // --- Items
  HTREEITEM InsertItem(LPTVINSERTSTRUCTW lpInsertStruct)
  {
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
  }
  // With only TVIF_TEXT in the mask, the zeros for images, state and data are placeholders that
  // the control ignores.
  HTREEITEM InsertItem(LPCWSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
  {
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
  }
  HTREEITEM InsertItem(LPCWSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                       HTREEITEM hInsertAfter)
  {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0,
                      hParent, hInsertAfter);
  }
  // The full form the two shorter overloads end in. A value has an effect only if its TVIF_ bit is
  // in nMask, so passing lParam without TVIF_PARAM stores nothing.
  HTREEITEM InsertItem(UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                       UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
  {
    TVINSERTSTRUCTW tvis{};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    // The structure declares pszText as writable because it also serves for reading; an insertion
    // only reads it, so removing const is harmless here.
    tvis.item.pszText = const_cast<LPWSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    // Passing a pointer picks the structure overload, which sends the message. The structure can
    // live on the stack because SendMessageW returns only after it has been processed.
    return InsertItem(&tvis);
  }
  // Child items go with their parent, so handles to the whole subtree become invalid.
  BOOL DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(Send(TVM_DELETEITEM, 0, Item(hItem))); }
  // TVI_ROOT stands for the invisible parent of the top-level items, so deleting it empties the
  // tree.
  BOOL DeleteAllItems() { return static_cast<BOOL>(Send(TVM_DELETEITEM, 0, Item(TVI_ROOT))); }
  BOOL Expand(HTREEITEM hItem, UINT nCode = TVE_EXPAND)
  {
    return static_cast<BOOL>(Send(TVM_EXPAND, nCode, Item(hItem)));
  }
  BOOL GetItem(LPTVITEMW pItem) const { return static_cast<BOOL>(Send(TVM_GETITEMW, 0, Ptr(pItem))); }
  BOOL SetItem(LPTVITEMW pItem) { return static_cast<BOOL>(Send(TVM_SETITEMW, 0, Ptr(pItem))); }
  // Fields not named in nMask keep their present values in the control, which is how the setters
  // below change one property and pass zeros for the others.
  BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
               UINT nStateMask, LPARAM lParam)
  {
    TVITEMW item{};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
  }
  // nLen counts characters including the terminator; a longer caption is cut to fit.
  BOOL GetItemText(HTREEITEM hItem, LPWSTR lpstrText, int nLen) const
  {
    TVITEMW item{};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    item.pszText = lpstrText;
    item.cchTextMax = nLen;
    return GetItem(&item);
  }
  BOOL SetItemText(HTREEITEM hItem, LPCWSTR lpszItem)
  {
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
  }
  DWORD_PTR GetItemData(HTREEITEM hItem) const
  {
    TVITEMW item{};
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    // A failed query also yields 0, so callers that store 0 as data cannot tell the two cases
    // apart.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
  }
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
  {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
  }
  BOOL GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const
  {
    TVITEMW item{};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    const BOOL ok = GetItem(&item);
    // The outputs are written only on success, so the caller's values survive a failed query.
    if (ok) {
      nImage = item.iImage;
      nSelectedImage = item.iSelectedImage;
    }
    return ok;
  }
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
  {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
  }
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const
  {
    return static_cast<UINT>(Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), nStateMask));
  }
  // Only bits in nStateMask change: a bit set in the mask but not in nState is cleared, and bits
  // outside the mask stay as they are.
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
  {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
  }
  // The check box of TVS_CHECKBOXES: state image 2 is checked.
  BOOL GetCheckState(HTREEITEM hItem) const
  {
    // The state image index is held in bits 12 to 15. 0x2000 gives 2 - 1 = 1, checked; 0x1000
    // gives 0, unchecked. With no state image the unsigned subtraction wraps to a large value,
    // which also means FALSE.
    return ((GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) - 1) == 1 ? TRUE : FALSE;
  }
  BOOL SetCheckState(HTREEITEM hItem, BOOL bCheck)
  {
    // Image 1 is the empty box and 2 the ticked one, sent as 0x1000 or 0x2000. The mask confines
    // the change to those bits, so selection and expansion are untouched.
    return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
  }
  BOOL ItemHasChildren(HTREEITEM hItem) const
  {
    TVITEMW item{};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    // cChildren is the item's own indication of having children and may have been set before any
    // were inserted, so TRUE does not guarantee that GetChildItem finds one.
    return GetItem(&item) && item.cChildren != 0 ? TRUE : FALSE;
  }
  UINT GetCount() const { return static_cast<UINT>(Send(TVM_GETCOUNT, 0, 0)); }
  // This is how many items fit fully into the window, not how many are currently shown in it;
  // GetCount gives the total.
  UINT GetVisibleCount() const { return static_cast<UINT>(Send(TVM_GETVISIBLECOUNT, 0, 0)); }

  // --- Navigation
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const
  {
    return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, nCode, Item(hItem)));
  }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  // Visible here means that the parents are expanded; the item found may lie outside the scrolled
  // area.
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
  // Finds the last expanded item of the tree, which need not be within the window.
  HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

  // --- Selection and view
  BOOL Select(HTREEITEM hItem, UINT nCode)
  {
    return static_cast<BOOL>(Send(TVM_SELECTITEM, nCode, Item(hItem)));
  }
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
  BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
  BOOL EnsureVisible(HTREEITEM hItem) { return static_cast<BOOL>(Send(TVM_ENSUREVISIBLE, 0, Item(hItem))); }
  // The message uses one buffer both ways: the item handle is placed at the start of the RECT, and
  // the control overwrites it with the bounds. lpRect must therefore not be null, and on FALSE its
  // contents are not usable coordinates.
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
  {
    *reinterpret_cast<HTREEITEM *>(lpRect) = hItem;
    return static_cast<BOOL>(Send(TVM_GETITEMRECT, bTextOnly, Ptr(lpRect)));
  }
  HTREEITEM HitTest(TVHITTESTINFO *pHitTestInfo) const
  {
    return reinterpret_cast<HTREEITEM>(Send(TVM_HITTEST, 0, Ptr(pHitTestInfo)));
  }
  // The point is in client coordinates, so convert a screen position first. The flags tell which
  // part of the item was hit, and may be skipped by passing null.
  HTREEITEM HitTest(POINT pt, UINT *pFlags) const
  {
    TVHITTESTINFO info{};
    info.pt = pt;
    const HTREEITEM item = HitTest(&info);
    if (pFlags)
      *pFlags = info.flags;
    return item;
  }
  UINT GetIndent() const { return static_cast<UINT>(Send(TVM_GETINDENT, 0, 0)); }
  void SetIndent(UINT nIndent) { Send(TVM_SETINDENT, nIndent, 0); }
  SHORT GetItemHeight() const { return static_cast<SHORT>(Send(TVM_GETITEMHEIGHT, 0, 0)); }
  SHORT SetItemHeight(SHORT cyHeight) { return static_cast<SHORT>(Send(TVM_SETITEMHEIGHT, cyHeight, 0)); }
  HIMAGELIST GetImageList(int nImageListType = TVSIL_NORMAL) const
  {
    return reinterpret_cast<HIMAGELIST>(Send(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType), 0));
  }
  // Returns the previous list of that type. The control does not destroy image lists, so the
  // caller must release them.
  HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageListType = TVSIL_NORMAL)
  {
    return reinterpret_cast<HIMAGELIST>(
        Send(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(hImageList)));
  }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(Send(TVM_GETBKCOLOR, 0, 0)); }
  COLORREF SetBkColor(COLORREF clr) { return static_cast<COLORREF>(Send(TVM_SETBKCOLOR, 0, clr)); }
  COLORREF GetTextColor() const { return static_cast<COLORREF>(Send(TVM_GETTEXTCOLOR, 0, 0)); }
  COLORREF SetTextColor(COLORREF clr) { return static_cast<COLORREF>(Send(TVM_SETTEXTCOLOR, 0, clr)); }
  UINT SetScrollTime(UINT uScrollTime) { return static_cast<UINT>(Send(TVM_SETSCROLLTIME, uScrollTime, 0)); }

  // --- Label editing and sorting
  HWND GetEditControl() const { return reinterpret_cast<HWND>(Send(TVM_GETEDITCONTROL, 0, 0)); }
  // The control needs the TVS_EDITLABELS style and the focus for this to work. The returned edit
  // window exists only while editing lasts.
  HWND EditLabel(HTREEITEM hItem) { return reinterpret_cast<HWND>(Send(TVM_EDITLABELW, 0, Item(hItem))); }
  BOOL EndEditLabelNow(BOOL bCancel) { return static_cast<BOOL>(Send(TVM_ENDEDITLABELNOW, bCancel, 0)); }
  BOOL SortChildren(HTREEITEM hItem, BOOL bRecurse = FALSE)
  {
    return static_cast<BOOL>(Send(TVM_SORTCHILDREN, bRecurse, Item(hItem)));
  }
  // The parent and the comparison function come from pSort. The function receives the items'
  // lParam values, not their handles, so the data must be set before sorting.
  BOOL SortChildrenCB(LPTVSORTCB pSort, BOOL bRecurse = FALSE)
  {
    return static_cast<BOOL>(Send(TVM_SORTCHILDRENCB, bRecurse, Ptr(pSort)));
  }

private:
  static LPARAM Item(HTREEITEM hItem) { return reinterpret_cast<LPARAM>(hItem); }
  // Deduces the pointed-to type, so one helper converts the various structures passed in LPARAM.
  template <class T> static LPARAM Ptr(T *p) { return reinterpret_cast<LPARAM>(p); }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const
  {
    return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
  }
};
typedef CTreeViewCtrlT<ATL::CWindow> CTreeViewCtrl;

} // namespace WTL
