// Handle wrappers of the standard controls and the tooltip control: each names its window
// class and sends the control's messages; TBase is CWindow or a window base derived from it.
#pragma once

#include "atlapp.h"
#include "atlwin.h"
#include "commctrl.h"

#include <cstring>
#include <string>

namespace WTL {

// Adds no data member and no destructor of its own: the handle sits in TBase's m_hWnd, and a call
// acts on whatever window that names at the time. The other control templates here are built the
// same way.
template <class TBase> class CButtonT : public TBase
{
public:
  CButtonT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  // Only swaps the stored handle; the window held before is neither destroyed nor told.
  CButtonT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return L"BUTTON"; }

  // Yields BST_UNCHECKED (0), BST_CHECKED (1) or BST_INDETERMINATE (2), the last for three-state
  // buttons.
  int GetCheck() const { return static_cast<int>(::SendMessageW(this->m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int nCheck) { ::SendMessageW(this->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }
  // A set of bits, not one value: the check state is combined with flags such as BST_PUSHED and
  // BST_FOCUS, so mask it before comparing.
  UINT GetState() const { return static_cast<UINT>(::SendMessageW(this->m_hWnd, BM_GETSTATE, 0, 0)); }
  void SetState(BOOL bHighlight)
  {
    ::SendMessageW(this->m_hWnd, BM_SETSTATE, static_cast<WPARAM>(bHighlight), 0);
  }
  UINT GetButtonStyle() const
  {
    // The low word of a window style belongs to the control class, here the BS_ values; the mask
    // drops the general WS_ bits above it.
    return static_cast<UINT>(::GetWindowLongW(this->m_hWnd, GWL_STYLE)) & 0xFFFF;
  }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE)
  {
    ::SendMessageW(this->m_hWnd, BM_SETSTYLE, nStyle, static_cast<LPARAM>(bRedraw));
  }
  // Returns the bitmap shown before, or null. The button does not delete either one, so the caller
  // has to keep the new bitmap alive while it is shown and dispose of the old.
  HBITMAP SetBitmap(HBITMAP hBitmap)
  {
    return reinterpret_cast<HBITMAP>(
        ::SendMessageW(this->m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
  }
  HICON SetIcon(HICON hIcon)
  {
    return reinterpret_cast<HICON>(
        ::SendMessageW(this->m_hWnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
  }
  // Acts as a press and release of the mouse, so the parent's BN_CLICKED handler has run by the
  // time this returns.
  void Click() { ::SendMessageW(this->m_hWnd, BM_CLICK, 0, 0); }
  HBITMAP GetBitmap() const
  {
    return reinterpret_cast<HBITMAP>(::SendMessageW(this->m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
  }
  HICON GetIcon() const
  {
    return reinterpret_cast<HICON>(::SendMessageW(this->m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0));
  }
  // The BCM_ messages, here and in the methods below, belong to version 6 of the common controls;
  // an older button does not know them and the call yields FALSE.
  BOOL GetIdealSize(LPSIZE lpSize) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(lpSize)));
  }
  BOOL GetTextMargin(LPRECT lpRect) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, BCM_GETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL SetTextMargin(LPRECT lpRect)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, BCM_SETTEXTMARGIN, 0, reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL SetDropDownState(BOOL bDropDown)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, BCM_SETDROPDOWNSTATE, bDropDown, 0));
  }
};
typedef CButtonT<ATL::CWindow> CButton;

// For a picture to appear, the control needs the style that matches it, such as SS_ICON or
// SS_BITMAP.
template <class TBase> class CStaticT : public TBase
{
public:
  CStaticT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CStaticT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return L"STATIC"; }

  // STM_SETICON carries the icon in wParam, unlike STM_SETIMAGE, which has the image type there
  // and the handle in lParam. The previous icon is returned.
  HICON SetIcon(HICON hIcon)
  {
    return reinterpret_cast<HICON>(
        ::SendMessageW(this->m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
  }
  HBITMAP SetBitmap(HBITMAP hBitmap)
  {
    return reinterpret_cast<HBITMAP>(
        ::SendMessageW(this->m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
  }
  HBITMAP GetBitmap() const
  {
    return reinterpret_cast<HBITMAP>(::SendMessageW(this->m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
  }
  HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessageW(this->m_hWnd, STM_GETICON, 0, 0)); }
  // The type, such as IMAGE_BITMAP or IMAGE_ICON, must agree with the handle, as HANDLE itself
  // lets the compiler check nothing.
  HANDLE SetImage(HANDLE hImage, UINT nImageType)
  {
    return reinterpret_cast<HANDLE>(
        ::SendMessageW(this->m_hWnd, STM_SETIMAGE, nImageType, reinterpret_cast<LPARAM>(hImage)));
  }
  HANDLE GetImage(UINT nImageType) const
  {
    return reinterpret_cast<HANDLE>(::SendMessageW(this->m_hWnd, STM_GETIMAGE, nImageType, 0));
  }
};
typedef CStaticT<ATL::CWindow> CStatic;

template <class TBase> class CEditT : public TBase
{
public:
  CEditT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CEditT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return L"EDIT"; }

  // The positions come back through the two pointers because the message's return value has only
  // 16 bits for each. The end is the position after the last selected character, so equal values
  // mean a bare caret.
  void GetSel(int &nStartChar, int &nEndChar) const
  {
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(this->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
  }
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE)
  {
    ::SendMessageW(this->m_hWnd, EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    // EM_SETSEL moves the selection without scrolling to it, so bringing the caret into view takes
    // a second message.
    if (!bNoScroll)
      ::SendMessageW(this->m_hWnd, EM_SCROLLCARET, 0, 0);
  }
  // A start of 0 with an end of -1 is the control's form for the whole text.
  void SetSelAll(BOOL bNoScroll = FALSE) { SetSel(0, -1, bNoScroll); }
  // A start of -1 removes the selection, whatever the end is.
  void SetSelNone(BOOL bNoScroll = FALSE) { SetSel(-1, 0, bNoScroll); }
  // With nothing selected the text is inserted at the caret. By default the change cannot be
  // undone; pass TRUE for bCanUndo to allow it.
  void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE)
  {
    ::SendMessageW(this->m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(bCanUndo),
                   reinterpret_cast<LPARAM>(lpszNewText));
  }
  // The limit applies to what the user enters; text already there, or set by WM_SETTEXT, is not
  // cut to it.
  void SetLimitText(UINT nMax) { ::SendMessageW(this->m_hWnd, EM_SETLIMITTEXT, nMax, 0); }
  UINT GetLimitText() const { return static_cast<UINT>(::SendMessageW(this->m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(bReadOnly), 0));
  }
  // An empty edit control still counts as one line, so the result does not tell whether there is
  // text.
  int GetLineCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, EM_GETLINECOUNT, 0, 0)); }
  void LimitText(int nChars = 0)
  {
    ::SendMessageW(this->m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
  // Gives the character index at which a line starts; -1 stands for the line with the caret. A
  // line past the last yields -1.
  int LineIndex(int nLine = -1) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(nLine), 0));
  }
  // EM_LINELENGTH reads its argument as a character index and measures the line that holds it, so
  // pass a result of LineIndex, not a line number. With -1 it counts the unselected characters on
  // the lines the selection touches.
  int LineLength(int nLine = -1) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(nLine), 0));
  }
  // With -1 the answer is the line of the caret or, if there is a selection, the line where it
  // starts.
  int LineFromChar(int nIndex = -1) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(nIndex), 0));
  }
  // The buffer's size in characters goes into its first WORD, as the message expects.
  int GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const
  {
    if (!lpszBuffer || nMaxLength <= 0)
      return 0;
    // The size must fit a WORD, so a larger buffer is reported as 0xFFFF characters: 100000 goes
    // in as 65535.
    const WORD size = static_cast<WORD>(nMaxLength > 0xFFFF ? 0xFFFF : nMaxLength);
    lpszBuffer[0] = 0;
    ::memcpy(lpszBuffer, &size, sizeof(size));
    // The result is the number of characters copied. The control adds no terminator, so the caller
    // must end the string there, and needs a spare character to do so.
    return static_cast<int>(::SendMessageW(this->m_hWnd, EM_GETLINE, static_cast<WPARAM>(nIndex),
                                           reinterpret_cast<LPARAM>(lpszBuffer)));
  }
  int GetFirstVisibleLine() const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0));
  }
  // The message takes the horizontal amount in wParam and the vertical in lParam, the reverse of
  // the parameter order here.
  void LineScroll(int nLines, int nChars = 0)
  {
    ::SendMessageW(this->m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines);
  }
  void ScrollCaret() { ::SendMessageW(this->m_hWnd, EM_SCROLLCARET, 0, 0); }
  BOOL GetModify() const { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_GETMODIFY, 0, 0)); }
  void SetModify(BOOL bModified = TRUE)
  {
    ::SendMessageW(this->m_hWnd, EM_SETMODIFY, static_cast<WPARAM>(bModified), 0);
  }
  BOOL CanUndo() const { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_CANUNDO, 0, 0)); }
  BOOL Undo() { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_UNDO, 0, 0)); }
  void EmptyUndoBuffer() { ::SendMessageW(this->m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0); }
  // Deletes the selected text only; with no selection there is nothing to remove.
  void Clear() { ::SendMessageW(this->m_hWnd, WM_CLEAR, 0, 0); }
  void Copy() { ::SendMessageW(this->m_hWnd, WM_COPY, 0, 0); }
  void Cut() { ::SendMessageW(this->m_hWnd, WM_CUT, 0, 0); }
  void Paste() { ::SendMessageW(this->m_hWnd, WM_PASTE, 0, 0); }
  void AppendText(LPCWSTR lpstrText, BOOL bNoScroll = FALSE, BOOL bCanUndo = FALSE)
  {
    const int length = ::GetWindowTextLengthW(this->m_hWnd);
    // An empty selection at the end makes ReplaceSel insert there: with 5 characters present, the
    // new text starts at position 5. It has to come first, and the user's own selection is lost by
    // it.
    SetSel(length, length, bNoScroll);
    ReplaceSel(lpstrText, bCanUndo);
  }
  // A character of 0 turns the masking off, and the control shows the text itself.
  void SetPasswordChar(WCHAR ch)
  {
    ::SendMessageW(this->m_hWnd, EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch), 0);
  }
  WCHAR GetPasswordChar() const
  {
    return static_cast<WCHAR>(::SendMessageW(this->m_hWnd, EM_GETPASSWORDCHAR, 0, 0));
  }
  // The flags choose which margins change; the value for a side that is not flagged is ignored.
  // Left goes in the low word and right in the high, so 4 and 6 travel as 0x00060004.
  void SetMargins(UINT nLeft, UINT nRight, WORD wFlags = EC_LEFTMARGIN | EC_RIGHTMARGIN)
  {
    ::SendMessageW(this->m_hWnd, EM_SETMARGINS, wFlags, MAKELONG(nLeft, nRight));
  }
  DWORD GetMargins() const { return static_cast<DWORD>(::SendMessageW(this->m_hWnd, EM_GETMARGINS, 0, 0)); }
  void GetRect(LPRECT lpRect) const
  {
    ::SendMessageW(this->m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(lpRect));
  }
  // Applies to multiline controls only; a null pointer restores the default rectangle.
  void SetRect(LPCRECT lpRect)
  {
    ::SendMessageW(this->m_hWnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(lpRect));
  }
  POINT PosFromChar(UINT nChar) const
  {
    const DWORD packed = static_cast<DWORD>(::SendMessageW(this->m_hWnd, EM_POSFROMCHAR, nChar, 0));
    // The casts to short restore the sign, since text scrolled out of view has negative
    // coordinates: a word of 0xFFF0 is -16, not 65520. An index past the text gives -1 for both.
    return {static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
  }
  int CharFromPos(POINT pt, int *pLine = nullptr) const
  {
    const DWORD packed =
        static_cast<DWORD>(::SendMessageW(this->m_hWnd, EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y)));
    if (pLine)
      *pLine = HIWORD(packed);
    return LOWORD(packed);
  }
  // Shows a prompt while the control is empty. Unless bKeepWithFocus is TRUE, it vanishes as soon
  // as the control gets the focus.
  BOOL SetCueBannerText(LPCWSTR lpstrText, BOOL bKeepWithFocus = FALSE)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_SETCUEBANNER,
                                            static_cast<WPARAM>(bKeepWithFocus),
                                            reinterpret_cast<LPARAM>(lpstrText)));
  }
  BOOL GetCueBannerText(LPWSTR lpstrText, int cchText) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(lpstrText), cchText));
  }
  // The caller sets cbStruct of the record before the call, as the control reads it to learn the
  // layout.
  BOOL ShowBalloonTip(PEDITBALLOONTIP pEditBaloonTip)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(pEditBaloonTip)));
  }
  BOOL HideBalloonTip() { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, EM_HIDEBALLOONTIP, 0, 0)); }
};
typedef CEditT<ATL::CWindow> CEdit;

// Failures arrive as the message's own negative values, CB_ERR (-1) or CB_ERRSPACE (-2), and the
// casts to int keep them negative.
template <class TBase> class CComboBoxT : public TBase
{
public:
  CComboBoxT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CComboBoxT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return L"COMBOBOX"; }

  int GetCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(this->m_hWnd, CB_GETCURSEL, 0, 0)); }
  // An index of -1 clears the selection, and the message then returns CB_ERR although nothing
  // failed. The parent gets no CBN_SELCHANGE for a selection made this way.
  int SetCurSel(int nSelect)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, CB_SETCURSEL, nSelect, 0));
  }
  // In a box with CBS_SORT the string lands at its sorted place, so use the returned index, not
  // the old count, for a following SetItemData.
  int AddString(LPCWSTR lpszString)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
  }
  // Puts the string exactly at nIndex, even in a sorted box; -1 appends it.
  int InsertString(int nIndex, LPCWSTR lpszString)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszString)));
  }
  // Returns the number of items left. The items behind the deleted one move down, so delete
  // several from the highest index to the lowest.
  int DeleteString(UINT nIndex)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, CB_DELETESTRING, nIndex, 0));
  }
  void ResetContent() { ::SendMessageW(this->m_hWnd, CB_RESETCONTENT, 0, 0); }
  // CB_ERR comes back as a value with all bits set, which cannot be told from item data of -1.
  DWORD_PTR GetItemData(int nIndex) const
  {
    return static_cast<DWORD_PTR>(::SendMessageW(this->m_hWnd, CB_GETITEMDATA, nIndex, 0));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_SETITEMDATA, nIndex, static_cast<LPARAM>(dwItemData)));
  }
  // The length leaves out the terminator; see GetLBText for the buffer it calls for.
  int GetLBTextLen(int nIndex) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, CB_GETLBTEXTLEN, nIndex, 0));
  }
  // The message carries no buffer size, so the caller must provide GetLBTextLen + 1 characters: a
  // length of 12 needs 13.
  int GetLBText(int nIndex, LPWSTR lpszText) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_GETLBTEXT, nIndex, reinterpret_cast<LPARAM>(lpszText)));
  }
  // Matches the whole string without regard to case. The search begins after nIndexStart and wraps
  // round, so -1 covers the list from its first item.
  int FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_FINDSTRINGEXACT, nIndexStart, reinterpret_cast<LPARAM>(lpszFind)));
  }
  BOOL GetDroppedState() const
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, CB_GETDROPPEDSTATE, 0, 0));
  }
  void ShowDropDown(BOOL bShowIt = TRUE) { ::SendMessageW(this->m_hWnd, CB_SHOWDROPDOWN, bShowIt, 0); }
  // Matches items that begin with the string, where FindStringExact wants all of it.
  int FindString(int nStartAfter, LPCWSTR lpszString) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_FINDSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszString)));
  }
  // Searches by prefix as FindString does, and also selects the item it finds; on CB_ERR the
  // selection stays as it was.
  int SelectString(int nStartAfter, LPCWSTR lpszString)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_SELECTSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszString)));
  }
  BOOL SetEditSel(int nStartChar, int nEndChar)
  {
    // Both positions share lParam as 16-bit words, start in the low one. The pair 0 and -1 becomes
    // 0xFFFF0000, which selects the whole edit text.
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, CB_SETEDITSEL, 0,
                       MAKELONG(static_cast<WORD>(nStartChar), static_cast<WORD>(nEndChar))));
  }
  DWORD GetEditSel() const { return static_cast<DWORD>(::SendMessageW(this->m_hWnd, CB_GETEDITSEL, 0, 0)); }
  BOOL LimitText(int nMaxChars)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, CB_LIMITTEXT, nMaxChars, 0));
  }
  // An index of -1 means the selection field instead of the list; unless the box is owner-drawn
  // with variable heights, list items share one height, set through index 0.
  int SetItemHeight(int nIndex, UINT cyItemHeight)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, CB_SETITEMHEIGHT, nIndex, MAKELONG(cyItemHeight, 0)));
  }
  int GetItemHeight(int nIndex) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, CB_GETITEMHEIGHT, nIndex, 0));
  }
  // The caller must set cbSize in the record first, or the call fails.
  BOOL GetComboBoxInfo(PCOMBOBOXINFO pComboBoxInfo) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pComboBoxInfo)));
  }
  int GetTopIndex() const { return static_cast<int>(::SendMessageW(this->m_hWnd, CB_GETTOPINDEX, 0, 0)); }
  int SetTopIndex(int nIndex)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, CB_SETTOPINDEX, nIndex, 0));
  }
};
typedef CComboBoxT<ATL::CWindow> CComboBox;

// Failures are LB_ERR (-1) and LB_ERRSPACE (-2). Several messages work with one selection mode
// only: the current-selection calls are for single-selection boxes, SetSel and SelItemRange for
// multiple-selection ones.
template <class TBase> class CListBoxT : public TBase
{
public:
  CListBoxT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CListBoxT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return L"LISTBOX"; }

  int GetCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETCURSEL, 0, 0)); }
  int SetCurSel(int nSelect)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_SETCURSEL, nSelect, 0));
  }
  // With LBS_SORT the item goes to its sorted place, so the returned index is the one to keep.
  int AddString(LPCWSTR lpszItem)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
  }
  int InsertString(int nIndex, LPCWSTR lpszItem)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszItem)));
  }
  int DeleteString(UINT nIndex)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_DELETESTRING, nIndex, 0));
  }
  void ResetContent() { ::SendMessageW(this->m_hWnd, LB_RESETCONTENT, 0, 0); }
  DWORD_PTR GetItemData(int nIndex) const
  {
    return static_cast<DWORD_PTR>(::SendMessageW(this->m_hWnd, LB_GETITEMDATA, nIndex, 0));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_SETITEMDATA, nIndex, static_cast<LPARAM>(dwItemData)));
  }
  int GetTextLen(int nIndex) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETTEXTLEN, nIndex, 0));
  }
  // No size is passed, so the buffer must hold GetTextLen + 1 characters.
  int GetText(int nIndex, LPWSTR lpszBuffer) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_GETTEXT, nIndex, reinterpret_cast<LPARAM>(lpszBuffer)));
  }
  int FindString(int nStartAfter, LPCWSTR lpszItem) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_FINDSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszItem)));
  }
  int FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_FINDSTRINGEXACT, nIndexStart, reinterpret_cast<LPARAM>(lpszFind)));
  }
  int SelectString(int nStartAfter, LPCWSTR lpszItem)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_SELECTSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Works only for a box made with LBS_NODATA, which stores neither strings nor item data and just
  // needs to know how many items there are.
  int SetCount(int cItems) { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_SETCOUNT, cItems, 0)); }
  BOOL SetTabStops(int nTabStops, LPINT rgTabStops)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, LB_SETTABSTOPS, nTabStops, reinterpret_cast<LPARAM>(rgTabStops)));
  }
  // A single value is taken as the spacing of all stops: 32 gives stops at 32, 64, 96 and so on,
  // in dialog units. The message is handled before the call returns, so a temporary may be passed.
  BOOL SetTabStops(const int &cxEachStop)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&cxEachStop)));
  }
  int GetTopIndex() const { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETTOPINDEX, 0, 0)); }
  int SetTopIndex(int nIndex)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_SETTOPINDEX, nIndex, 0));
  }
  int GetItemRect(int nIndex, LPRECT lpRect) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)));
  }
  UINT ItemFromPoint(POINT pt, BOOL &bOutside) const
  {
    const DWORD result =
        static_cast<DWORD>(::SendMessageW(this->m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    // The low word is the nearest item and the high word is 1 when the point lies outside the
    // client area: 0x00010007 is item 7, outside.
    bOutside = static_cast<BOOL>(HIWORD(result));
    return LOWORD(result);
  }
  int GetSel(int nIndex) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETSEL, nIndex, 0));
  }
  // Here the flag travels in wParam and the index in lParam, opposite to most list box messages;
  // an index of -1 applies the flag to all items.
  int SetSel(int nIndex, BOOL bSelect = TRUE)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_SETSEL, bSelect, nIndex));
  }
  int GetSelCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETSELCOUNT, 0, 0)); }
  // Fills at most nMaxItems indexes and returns how many were written; GetSelCount gives the size
  // to allocate.
  int GetSelItems(int nMaxItems, LPINT rgIndex) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_GETSELITEMS, nMaxItems, reinterpret_cast<LPARAM>(rgIndex)));
  }
  // Both ends are included, and each must fit 16 bits: items 2 to 5 are sent as 0x00050002.
  int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_SELITEMRANGE, bSelect,
                       MAKELONG(static_cast<WORD>(nFirstItem), static_cast<WORD>(nLastItem))));
  }
  int GetCaretIndex() const { return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETCARETINDEX, 0, 0)); }
  // bScroll does not turn scrolling off: TRUE scrolls until the item is at least partly visible,
  // FALSE until it is fully visible.
  int SetCaretIndex(int nIndex, BOOL bScroll = TRUE)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_SETCARETINDEX, nIndex, MAKELONG(bScroll, 0)));
  }
  int GetAnchorIndex() const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETANCHORINDEX, 0, 0));
  }
  int SetItemHeight(int nIndex, UINT cyItemHeight)
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, LB_SETITEMHEIGHT, nIndex, MAKELONG(cyItemHeight, 0)));
  }
  int GetItemHeight(int nIndex) const
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, LB_GETITEMHEIGHT, nIndex, 0));
  }
};
typedef CListBoxT<ATL::CWindow> CListBox;

// The tool record of a tooltip call, filled for one tool of a window.
class CToolInfo : public TTTOOLINFOW
{
public:
  // The base is zeroed first, so without lpRect the rectangle stays empty. Only the text pointer
  // is stored, so the string must outlive the use of the record; the default value makes the
  // tooltip ask the tool's window for text when it is needed.
  CToolInfo(UINT nFlags, HWND hWnd, UINT_PTR nIDTool = 0, LPRECT lpRect = nullptr,
            LPWSTR lpstrText = LPSTR_TEXTCALLBACKW, LPARAM lUserParam = 0)
      : TTTOOLINFOW{}
  {
    // The control tells the version of the record by its size.
    cbSize = sizeof(TTTOOLINFOW);
    uFlags = nFlags;
    hwnd = hWnd;
    uId = nIDTool;
    if (lpRect)
      rect = *lpRect;
    lpszText = lpstrText;
    lParam = lUserParam;
  }
  // Lets the object be passed where the calls below take a record; the pointer is good only as
  // long as the object lives.
  operator LPTTTOOLINFOW() { return this; }
};

// Tools are registered with AddTool and known afterwards by the pair of window and identifier in
// their record, so later calls must repeat the same pair.
template <class TBase> class CToolTipCtrlT : public TBase
{
public:
  CToolTipCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CToolTipCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return TOOLTIPS_CLASSW; }

  // The common controls are initialised first, so the class exists.
  HWND Create(HWND hWndParent, ATL::_U_RECT rect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
              DWORD dwExStyle = 0, ATL::_U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
  {
    AtlInitCommonControls(ICC_BAR_CLASSES);
    // The caller's styles are added to, never replaced: a tip is a popup that has to lie above
    // other windows and stay off the taskbar.
    return TBase::Create(GetWndClassName(), hWndParent, rect, szWindowName, dwStyle | WS_POPUP,
                         dwExStyle | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MenuOrID, lpCreateParam);
  }

  // FALSE keeps the tools registered but shows no tips until it is called again with TRUE.
  void Activate(BOOL bActivate) { ::SendMessageW(this->m_hWnd, TTM_ACTIVATE, bActivate, 0); }
  BOOL AddTool(LPTTTOOLINFOW lpToolInfo)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(lpToolInfo)));
  }
  BOOL AddTool(HWND hWnd, LPWSTR text = LPSTR_TEXTCALLBACKW, LPRECT lpRectTool = nullptr,
               UINT_PTR nIDTool = 0)
  {
    // With TTF_SUBCLASS the tooltip watches the tool window's mouse messages itself, so the
    // program need not call RelayEvent.
    UINT flags = TTF_SUBCLASS;
    // Without a rectangle and an identifier the whole window is the tool: its handle becomes the
    // identifier, and its parent the window that gets the notifications. Otherwise the tool is an
    // area inside hWnd.
    if (!lpRectTool && nIDTool == 0) {
      flags |= TTF_IDISHWND;
      // The handle has to be saved here before the next line replaces it with the parent.
      nIDTool = reinterpret_cast<UINT_PTR>(hWnd);
      hWnd = ::GetParent(hWnd);
    }
    CToolInfo info(flags, hWnd, nIDTool, lpRectTool, text);
    return AddTool(&info);
  }
  // For a whole window added by the short AddTool, the record needs the parent as hwnd, the window
  // as uId and TTF_IDISHWND in the flags.
  void DelTool(LPTTTOOLINFOW lpToolInfo)
  {
    ::SendMessageW(this->m_hWnd, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(lpToolInfo));
  }
  int GetToolCount() const { return static_cast<int>(::SendMessageW(this->m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
  // The caller points lpszText at a buffer of cchText characters before the call. A CToolInfo left
  // at its default text holds the callback marker there, which is not a buffer.
  void GetText(LPTTTOOLINFOW lpToolInfo, int cchText = 80) const
  {
    ::SendMessageW(this->m_hWnd, TTM_GETTEXTW, static_cast<WPARAM>(cchText),
                   reinterpret_cast<LPARAM>(lpToolInfo));
  }
  void UpdateTipText(LPTTTOOLINFOW lpToolInfo)
  {
    ::SendMessageW(this->m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(lpToolInfo));
  }
  // Moves the area of a tool, in client coordinates of its window; needed after a layout change,
  // as a stored rectangle does not follow the content.
  void SetToolRect(LPTTTOOLINFOW lpToolInfo)
  {
    ::SendMessageW(this->m_hWnd, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(lpToolInfo));
  }
  // For tools added without TTF_SUBCLASS: pass on the mouse messages from the message loop, or
  // their tips do not appear.
  void RelayEvent(LPMSG lpMsg)
  {
    ::SendMessageW(this->m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
  }
  // The type is one of the TTDT_ values and the time is in milliseconds. Only 16 bits of it are
  // sent, so 70000 would arrive as 4464.
  void SetDelayTime(DWORD dwType, int nTime)
  {
    ::SendMessageW(this->m_hWnd, TTM_SETDELAYTIME, dwType, MAKELPARAM(nTime, 0));
  }
  // Setting a width also lets a tip break into several lines; -1 removes the limit. The previous
  // width is returned.
  int SetMaxTipWidth(int nWidth)
  {
    return static_cast<int>(::SendMessageW(this->m_hWnd, TTM_SETMAXTIPWIDTH, 0, nWidth));
  }
  void Popup() { ::SendMessageW(this->m_hWnd, TTM_POPUP, 0, 0); }
  void Pop() { ::SendMessageW(this->m_hWnd, TTM_POP, 0, 0); }
  void Update() { ::SendMessageW(this->m_hWnd, TTM_UPDATE, 0, 0); }
};
typedef CToolTipCtrlT<ATL::CWindow> CToolTipCtrl;

} // namespace WTL

#include "atlctrls_bars.h"
#include "atlctrls_scroll.h"
#include "atlctrls_listview.h"
#include "atlctrls_treeview.h"
#include "atlctrls_statusbar.h"
#include "atlctrls_datetime.h"
