// Handle wrappers of the tool bar and the rebar (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Tool bar and rebar wrappers whose typed methods funnel through a small Send helper that posts
// nothing and waits for the control's answer. Neither class holds state beyond the handle in
// m_hWnd, so buttons, bands and image lists belong to the control's side. The main thing to watch
// is addressing: some calls take a zero-based position and others a command or band identifier,
// and CommandToIndex and IdToIndex translate between them. For a tool bar, the button structure
// size is announced first, then images and buttons are added.
template <class TBase> class CToolBarCtrlT : public TBase
{
public:
  CToolBarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CToolBarCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return TOOLBARCLASSNAMEW; }

  // The defaults let messages without parameters be sent by name alone. It is const so that
  // getters can use it, although the message itself may change the control.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
  {
    return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
  }

  // Send this before adding buttons: the control uses the size to tell which version of TBBUTTON
  // the caller was built with.
  void SetButtonStructSize(int nSize = sizeof(TBBUTTON)) { Send(TB_BUTTONSTRUCTSIZE, nSize); }
  int GetButtonCount() const { return static_cast<int>(Send(TB_BUTTONCOUNT)); }
  BOOL GetButton(int nIndex, LPTBBUTTON lpButton) const
  {
    return static_cast<BOOL>(Send(TB_GETBUTTON, nIndex, reinterpret_cast<LPARAM>(lpButton)));
  }
  // lpButtons must point to at least nNumButtons consecutive entries, because the control walks
  // the array by the announced structure size.
  BOOL AddButtons(int nNumButtons, LPCTBBUTTON lpButtons)
  {
    return static_cast<BOOL>(Send(TB_ADDBUTTONSW, nNumButtons, reinterpret_cast<LPARAM>(lpButtons)));
  }
  // The new button goes in front of the one at nIndex, so that button and its successors move up
  // by one.
  BOOL InsertButton(int nIndex, LPCTBBUTTON lpButton)
  {
    return static_cast<BOOL>(Send(TB_INSERTBUTTONW, nIndex, reinterpret_cast<LPARAM>(lpButton)));
  }
  // Takes a position, not a command identifier. Later buttons move down by one, so delete from the
  // highest index when removing several.
  BOOL DeleteButton(int nIndex) { return static_cast<BOOL>(Send(TB_DELETEBUTTON, nIndex)); }
  // Returns -1 when no button has this command, so test the result before passing it to
  // GetItemRect or DeleteButton.
  int CommandToIndex(UINT nID) const { return static_cast<int>(Send(TB_COMMANDTOINDEX, nID)); }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const
  {
    return static_cast<BOOL>(Send(TB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)));
  }
  // Looks the button up by command identifier, whereas GetItemRect expects its position.
  BOOL GetRect(int nID, LPRECT lpRect) const
  {
    return static_cast<BOOL>(Send(TB_GETRECT, nID, reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL EnableButton(int nID, BOOL bEnable = TRUE)
  {
    return static_cast<BOOL>(Send(TB_ENABLEBUTTON, nID, bEnable));
  }
  BOOL CheckButton(int nID, BOOL bCheck = TRUE)
  {
    return static_cast<BOOL>(Send(TB_CHECKBUTTON, nID, bCheck));
  }
  BOOL PressButton(int nID, BOOL bPress = TRUE)
  {
    return static_cast<BOOL>(Send(TB_PRESSBUTTON, nID, bPress));
  }
  // A hidden button stays in the bar and keeps its index, so CommandToIndex and GetButtonCount
  // still take it into account.
  BOOL HideButton(int nID, BOOL bHide = TRUE) { return static_cast<BOOL>(Send(TB_HIDEBUTTON, nID, bHide)); }
  BOOL IsButtonEnabled(int nID) const { return static_cast<BOOL>(Send(TB_ISBUTTONENABLED, nID)); }
  BOOL IsButtonChecked(int nID) const { return static_cast<BOOL>(Send(TB_ISBUTTONCHECKED, nID)); }
  // Returns -1 for an unknown command; check for that before testing TBSTATE_ bits, since -1 has
  // every bit set.
  int GetState(int nID) const { return static_cast<int>(Send(TB_GETSTATE, nID)); }
  // Replaces the whole state, so to change one flag combine it with the result of GetState.
  // EnableButton, CheckButton and the like change a single flag.
  BOOL SetState(int nID, UINT nState)
  {
    return static_cast<BOOL>(Send(TB_SETSTATE, nID, MAKELPARAM(nState, 0)));
  }
  // The caller sets cbSize and dwMask beforehand. The result is the button's index, or -1 on
  // failure, so 0 is a success here.
  int GetButtonInfo(int nID, LPTBBUTTONINFOW lptbbi) const
  {
    return static_cast<int>(Send(TB_GETBUTTONINFOW, nID, reinterpret_cast<LPARAM>(lptbbi)));
  }
  BOOL SetButtonInfo(int nID, LPTBBUTTONINFOW lptbbi)
  {
    return static_cast<BOOL>(Send(TB_SETBUTTONINFOW, nID, reinterpret_cast<LPARAM>(lptbbi)));
  }
  // The caption's length without a buffer; with one, the caption copied (it must hold it).
  int GetButtonText(int nID, LPWSTR lpstrText) const
  {
    return static_cast<int>(Send(TB_GETBUTTONTEXTW, nID, reinterpret_cast<LPARAM>(lpstrText)));
  }
  // Width goes into the low word and height into the high word: 16 by 16 is sent as 0x00100010.
  BOOL SetBitmapSize(int cx, int cy)
  {
    return static_cast<BOOL>(Send(TB_SETBITMAPSIZE, 0, MAKELONG(cx, cy)));
  }
  BOOL SetButtonSize(int cx, int cy)
  {
    return static_cast<BOOL>(Send(TB_SETBUTTONSIZE, 0, MAKELONG(cx, cy)));
  }
  // Undoes the same packing: 0x00160018 becomes a width of 24 and a height of 22.
  SIZE GetButtonSize() const
  {
    const DWORD size = static_cast<DWORD>(Send(TB_GETBUTTONSIZE));
    return SIZE{LOWORD(size), HIWORD(size)};
  }
  BOOL GetMaxSize(LPSIZE lpSize) const
  {
    return static_cast<BOOL>(Send(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(lpSize)));
  }
  void AutoSize() { Send(TB_AUTOSIZE); }
  HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(Send(TB_GETIMAGELIST)); }
  // Returns the list that was set before. The tool bar does not destroy image lists, so the caller
  // remains responsible for both the old and the new one.
  HIMAGELIST SetImageList(HIMAGELIST hImageList)
  {
    return reinterpret_cast<HIMAGELIST>(Send(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
  }
  HIMAGELIST GetHotImageList() const { return reinterpret_cast<HIMAGELIST>(Send(TB_GETHOTIMAGELIST)); }
  HIMAGELIST SetHotImageList(HIMAGELIST hImageList)
  {
    return reinterpret_cast<HIMAGELIST>(Send(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
  }
  HIMAGELIST GetDisabledImageList() const
  {
    return reinterpret_cast<HIMAGELIST>(Send(TB_GETDISABLEDIMAGELIST));
  }
  HIMAGELIST SetDisabledImageList(HIMAGELIST hImageList)
  {
    return reinterpret_cast<HIMAGELIST>(
        Send(TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList)));
  }
  // Adds a standard image set (IDB_STD_SMALL_COLOR ...); the number of images in the list.
  int LoadStdImages(int nBitmapID)
  {
    // HINST_COMMCTRL makes the control take nBitmapID as one of its built-in sets instead of a
    // resource of the calling module.
    return static_cast<int>(Send(TB_LOADIMAGES, nBitmapID, reinterpret_cast<LPARAM>(HINST_COMMCTRL)));
  }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(Send(TB_GETTOOLTIPS)); }
  void SetToolTips(HWND hWndToolTip) { Send(TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(hWndToolTip)); }
  DWORD GetStyle() const { return static_cast<DWORD>(Send(TB_GETSTYLE)); }
  // There is no mask, so styles left out of dwStyle are cleared; start from GetStyle to keep them.
  void SetStyle(DWORD dwStyle) { Send(TB_SETSTYLE, 0, dwStyle); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(TB_GETEXTENDEDSTYLE)); }
  // The message takes the mask first, the reverse of this parameter order. A mask of 0 applies
  // dwStyle as a whole; otherwise only the masked bits change.
  DWORD SetExtendedStyle(DWORD dwStyle, DWORD dwMask = 0)
  {
    return static_cast<DWORD>(Send(TB_SETEXTENDEDSTYLE, dwMask, dwStyle));
  }
  int GetHotItem() const { return static_cast<int>(Send(TB_GETHOTITEM)); }
  // Expects an index, not a command; -1 leaves no item hot. The previous hot index is returned.
  int SetHotItem(int nItem) { return static_cast<int>(Send(TB_SETHOTITEM, nItem)); }
  int GetRows() const { return static_cast<int>(Send(TB_GETROWS)); }
  BOOL ChangeBitmap(int nID, int nBitmap) { return static_cast<BOOL>(Send(TB_CHANGEBITMAP, nID, nBitmap)); }
  int GetBitmap(int nID) const { return static_cast<int>(Send(TB_GETBITMAP, nID)); }
};
typedef CToolBarCtrlT<ATL::CWindow> CToolBarCtrl;

// Bands are addressed by their current position, which changes when bands are inserted, deleted or
// dragged by the user. Code that keeps a reference to a band should store its identifier and call
// IdToIndex just before each use.
template <class TBase> class CReBarCtrlT : public TBase
{
public:
  CReBarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CReBarCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return REBARCLASSNAMEW; }

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
  {
    return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
  }

  UINT GetBandCount() const { return static_cast<UINT>(Send(RB_GETBANDCOUNT)); }
  // cbSize and fMask must be set before the call; to read the caption, lpText and cch must also
  // describe a buffer.
  BOOL GetBandInfo(int nBand, LPREBARBANDINFOW lprbbi) const
  {
    return static_cast<BOOL>(Send(RB_GETBANDINFOW, nBand, reinterpret_cast<LPARAM>(lprbbi)));
  }
  BOOL SetBandInfo(int nBand, LPREBARBANDINFOW lprbbi)
  {
    return static_cast<BOOL>(Send(RB_SETBANDINFOW, nBand, reinterpret_cast<LPARAM>(lprbbi)));
  }
  // An nBand of -1 appends the band at the end.
  BOOL InsertBand(int nBand, LPREBARBANDINFOW lprbbi)
  {
    return static_cast<BOOL>(Send(RB_INSERTBANDW, nBand, reinterpret_cast<LPARAM>(lprbbi)));
  }
  BOOL DeleteBand(int nBand) { return static_cast<BOOL>(Send(RB_DELETEBAND, nBand)); }
  BOOL GetBarInfo(LPREBARINFO lprbi) const
  {
    return static_cast<BOOL>(Send(RB_GETBARINFO, 0, reinterpret_cast<LPARAM>(lprbi)));
  }
  BOOL SetBarInfo(LPREBARINFO lprbi)
  {
    return static_cast<BOOL>(Send(RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(lprbi)));
  }
  UINT GetRowCount() const { return static_cast<UINT>(Send(RB_GETROWCOUNT)); }
  UINT GetRowHeight(int nBand) const { return static_cast<UINT>(Send(RB_GETROWHEIGHT, nBand)); }
  UINT GetBarHeight() const { return static_cast<UINT>(Send(RB_GETBARHEIGHT)); }
  BOOL GetRect(int nBand, LPRECT lpRect) const
  {
    return static_cast<BOOL>(Send(RB_GETRECT, nBand, reinterpret_cast<LPARAM>(lpRect)));
  }
  // Returns -1 when no band carries the identifier.
  int IdToIndex(UINT uBandID) const { return static_cast<int>(Send(RB_IDTOINDEX, uBandID)); }
  BOOL ShowBand(int nBand, BOOL bShow) { return static_cast<BOOL>(Send(RB_SHOWBAND, nBand, bShow)); }
  // With bIdeal set, the band grows to its ideal width (cxIdeal) instead of taking as much room as
  // possible.
  void MaximizeBand(int nBand, BOOL bIdeal = FALSE) { Send(RB_MAXIMIZEBAND, nBand, bIdeal); }
  void MinimizeBand(int nBand) { Send(RB_MINIMIZEBAND, nBand); }
  COLORREF SetBkColor(COLORREF clr) { return static_cast<COLORREF>(Send(RB_SETBKCOLOR, 0, clr)); }
  // The RECT receives the border thickness on each side, not a position; use GetRect for the
  // band's bounds.
  void GetBandBorders(int nBand, LPRECT lpRect) const
  {
    Send(RB_GETBANDBORDERS, nBand, reinterpret_cast<LPARAM>(lpRect));
  }
};
typedef CReBarCtrlT<ATL::CWindow> CReBarCtrl;

} // namespace WTL
