// The handle wrapper of the rich edit control (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "richedit.h"

namespace WTL {

// Forwards text, selection, formatting and streaming calls to a rich edit control, with SendToRich
// as the one place that uses m_hWnd. Overloads with plain numbers pack them into a structure on
// the stack and pass its address, which works because the send finishes before the method returns.
// Positions are zero-based character indexes, and a range ends just before its second number. The
// library named by GetLibraryName must be loaded before a window of this class can be created.
template <class TBase> class CRichEditCtrlT : public TBase
{
public:
  CRichEditCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CRichEditCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return RICHEDIT_CLASSW; }
  static LPCWSTR GetLibraryName() { return L"MSFTEDIT.DLL"; }

  // Text and selection
  int GetTextLength() const { return static_cast<int>(SendToRich(WM_GETTEXTLENGTH)); }
  int GetTextLengthEx(DWORD dwFlags = GTL_DEFAULT, UINT uCodePage = 1200) const
  {
    GETTEXTLENGTHEX how{dwFlags, uCodePage};
    return static_cast<int>(SendToRich(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how)));
  }
  // ST_DEFAULT replaces the whole text and discards the undo history; ST_SELECTION in dwFlags
  // replaces just the selection. A result of 0 means failure.
  int SetTextEx(LPCWSTR lpstrText, DWORD dwFlags = ST_DEFAULT, UINT uCodePage = 1200)
  {
    SETTEXTEX how{dwFlags, uCodePage};
    return static_cast<int>(
        SendToRich(EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(lpstrText)));
  }
  void GetSel(CHARRANGE &cr) const { SendToRich(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }
  void GetSel(LONG &nStartChar, LONG &nEndChar) const
  {
    CHARRANGE cr{};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
  }
  int SetSel(CHARRANGE &cr)
  {
    return static_cast<int>(SendToRich(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)));
  }
  int SetSel(LONG nStartChar, LONG nEndChar)
  {
    CHARRANGE cr{nStartChar, nEndChar};
    return SetSel(cr);
  }
  // A start of 0 with an end of -1 is the control's notation for the entire text.
  int SetSelAll() { return SetSel(0, -1); }
  int SetSelNone() { return SetSel(-1, 0); }
  // No buffer size is passed, so the caller must provide room for the selection and a terminator:
  // a selection from 3 to 7 needs 4 + 1 = 5 characters. GetSel gives the two numbers.
  LONG GetSelText(LPWSTR lpstrBuff) const
  {
    return static_cast<LONG>(SendToRich(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(lpstrBuff)));
  }
  // The buffer needs nEndChar - nStartChar + 1 characters, the last for the terminator. The result
  // doesn't count the terminator.
  int GetTextRange(LONG nStartChar, LONG nEndChar, LPWSTR lpstrText) const
  {
    TEXTRANGEW range{{nStartChar, nEndChar}, lpstrText};
    return static_cast<int>(SendToRich(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
  }
  // By default the replacement can't be undone; pass TRUE for edits the user should be able to
  // take back.
  void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE)
  {
    SendToRich(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
  }
  // The value 0 selects the control's default limit and does not lift it.
  void LimitText(LONG nChars = 0) { SendToRich(EM_EXLIMITTEXT, 0, nChars); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendToRich(EM_SETREADONLY, bReadOnly)); }
  int GetLineCount() const { return static_cast<int>(SendToRich(EM_GETLINECOUNT)); }
  // The default of -1 asks for the line with the caret. The result is the position of the line's
  // first character, or -1 if there is no such line.
  int LineIndex(int nLine = -1) const
  {
    return static_cast<int>(SendToRich(EM_LINEINDEX, static_cast<WPARAM>(nLine)));
  }
  BOOL CanUndo() const { return static_cast<BOOL>(SendToRich(EM_CANUNDO)); }
  BOOL Undo() { return static_cast<BOOL>(SendToRich(EM_UNDO)); }

  // Formats
  DWORD GetDefaultCharFormat(CHARFORMAT2W &cf) const
  {
    // The control tells the versions of the structure apart by cbSize, so it is set here and
    // callers needn't do so.
    cf.cbSize = sizeof(cf);
    return static_cast<DWORD>(SendToRich(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  }
  // After the call, dwMask shows which attributes are the same throughout the selection; the
  // others are mixed and their fields shouldn't be relied on.
  DWORD GetSelectionCharFormat(CHARFORMAT2W &cf) const
  {
    cf.cbSize = sizeof(cf);
    return static_cast<DWORD>(SendToRich(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
  }
  // The caller must set dwMask, because attributes not named there are left unchanged.
  BOOL SetCharFormat(CHARFORMAT2W &cf, WORD wFlags)
  {
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(SendToRich(EM_SETCHARFORMAT, wFlags, reinterpret_cast<LPARAM>(&cf)));
  }
  BOOL SetDefaultCharFormat(CHARFORMAT2W &cf) { return SetCharFormat(cf, SCF_DEFAULT); }
  BOOL SetSelectionCharFormat(CHARFORMAT2W &cf) { return SetCharFormat(cf, SCF_SELECTION); }
  // With an empty selection the format goes to the word at the insertion point.
  BOOL SetWordCharFormat(CHARFORMAT2W &cf) { return SetCharFormat(cf, SCF_SELECTION | SCF_WORD); }
  // The unused second parameter keeps this from clashing with a base class's own virtual
  // SetBackgroundColor(COLORREF) (the toolkit's window base has one).
  COLORREF SetBackgroundColor(COLORREF cr, int = 0)
  {
    // The 0 in wParam makes the control take the colour from lParam; the overload without
    // parameters sends 1, and lParam is then ignored.
    return static_cast<COLORREF>(SendToRich(EM_SETBKGNDCOLOR, 0, cr));
  }
  // The system's window colour again.
  COLORREF SetBackgroundColor() { return static_cast<COLORREF>(SendToRich(EM_SETBKGNDCOLOR, 1, 0)); }

  // Events, links, find, streams
  DWORD GetEventMask() const { return static_cast<DWORD>(SendToRich(EM_GETEVENTMASK)); }
  // Replaces the whole mask and returns the old one. To add an event, combine it with
  // GetEventMask(); link notifications, for instance, need ENM_LINK.
  DWORD SetEventMask(DWORD dwEventMask)
  {
    return static_cast<DWORD>(SendToRich(EM_SETEVENTMASK, 0, dwEventMask));
  }
  BOOL SetAutoURLDetect(BOOL bAutoDetect = TRUE)
  {
    // This message reports success as 0, so the result is turned round to give TRUE on success.
    return SendToRich(EM_AUTOURLDETECT, bAutoDetect ? AURL_ENABLEURL : 0) == 0 ? TRUE : FALSE;
  }
  BOOL GetAutoURLDetect() const { return static_cast<BOOL>(SendToRich(EM_GETAUTOURLDETECT)); }
  // Besides returning the start of the match, or -1, this overload fills in chrgText with the
  // range found, ready for SetSel.
  LONG FindText(DWORD dwFlags, FINDTEXTEXW &ft) const
  {
    return static_cast<LONG>(SendToRich(EM_FINDTEXTEXW, dwFlags, reinterpret_cast<LPARAM>(&ft)));
  }
  LONG FindText(DWORD dwFlags, FINDTEXTW &ft) const
  {
    return static_cast<LONG>(SendToRich(EM_FINDTEXTW, dwFlags, reinterpret_cast<LPARAM>(&ft)));
  }
  // The control calls the callback in es repeatedly to fetch data. Check es.dwError afterwards,
  // since the returned character count alone doesn't reveal a failed read.
  int StreamIn(UINT uFormat, EDITSTREAM &es)
  {
    return static_cast<int>(SendToRich(EM_STREAMIN, uFormat, reinterpret_cast<LPARAM>(&es)));
  }
  int StreamOut(UINT uFormat, EDITSTREAM &es)
  {
    return static_cast<int>(SendToRich(EM_STREAMOUT, uFormat, reinterpret_cast<LPARAM>(&es)));
  }

private:
  LRESULT SendToRich(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
  {
    return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
  }
};
typedef CRichEditCtrlT<ATL::CWindow> CRichEditCtrl;

} // namespace WTL
