// Handle wrapper of the status bar control (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

#include <string>

namespace WTL {

// Text, layout, icons and tips of a status bar are read and changed by sending SB_ messages to the
// handle held in m_hWnd. The wrapper caches nothing, so each getter reflects the control's present
// state. Panes are addressed by zero-based index, and SetParts has to create them before their
// text or icons can be set. Construction and assignment only store the handle.
template <class TBase> class CStatusBarCtrlT : public TBase
{
public:
  CStatusBarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CStatusBarCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return STATUSCLASSNAMEW; }

  // The return value is the number of parts in the bar, which may exceed nParts; nParts limits how
  // many edges are written to pParts.
  int GetParts(int nParts, int *pParts) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, SB_GETPARTS, nParts, reinterpret_cast<LPARAM>(pParts)));
  }
  // Despite the parameter's name, the entries are right edges in client coordinates, not widths:
  // {100, 250, -1} makes the second pane 150 wide and runs the third to the bar's right end.
  BOOL SetParts(int nParts, int *pWidths)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, SB_SETPARTS, nParts, reinterpret_cast<LPARAM>(pWidths)));
  }
  int GetTextLength(int nPane, int *pType = nullptr) const
  {
    // The length sits in the low word and the drawing type in the high word, so both come from one
    // message.
    const DWORD result = static_cast<DWORD>(::SendMessageW(this->m_hWnd, SB_GETTEXTLENGTHW, nPane, 0));
    if (pType)
      *pType = static_cast<int>(HIWORD(result));
    return static_cast<int>(LOWORD(result));
  }
  // No buffer size is passed, so lpszText must hold the text plus its terminator; call
  // GetTextLength first and allocate one character more.
  int GetText(int nPane, LPWSTR lpszText, int *pType = nullptr) const
  {
    const DWORD result = static_cast<DWORD>(
        ::SendMessageW(this->m_hWnd, SB_GETTEXTW, nPane, reinterpret_cast<LPARAM>(lpszText)));
    if (pType)
      *pType = static_cast<int>(HIWORD(result));
    return static_cast<int>(LOWORD(result));
  }
  // The pane index occupies the low byte and the type flags the bits above it: pane 1 with
  // SBT_POPOUT (0x0200) sends 0x0201.
  BOOL SetText(int nPane, LPCWSTR lpszText, int nType = 0)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, SB_SETTEXTW, (nPane & 0xFF) | nType,
                                            reinterpret_cast<LPARAM>(lpszText)));
  }
  BOOL GetRect(int nPane, LPRECT lpRect) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, SB_GETRECT, nPane, reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL GetBorders(int *pBorders) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(pBorders)));
  }
  void SetMinHeight(int nMin) { ::SendMessageW(this->m_hWnd, SB_SETMINHEIGHT, nMin, 0); }
  BOOL SetSimple(BOOL bSimple = TRUE)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, SB_SIMPLE, bSimple, 0));
  }
  BOOL IsSimple() const { return static_cast<BOOL>(::SendMessageW(this->m_hWnd, SB_ISSIMPLE, 0, 0)); }
  // Pane and buffer size share one WPARAM, 16 bits each, with the size in the high word.
  void GetTipText(int nPane, LPWSTR lpstrText, int nSize) const
  {
    ::SendMessageW(this->m_hWnd, SB_GETTIPTEXTW, MAKEWPARAM(nPane, nSize),
                   reinterpret_cast<LPARAM>(lpstrText));
  }
  void SetTipText(int nPane, LPCWSTR lpstrText)
  {
    ::SendMessageW(this->m_hWnd, SB_SETTIPTEXTW, nPane, reinterpret_cast<LPARAM>(lpstrText));
  }
  COLORREF SetBkColor(COLORREF clrBk)
  {
    return static_cast<COLORREF>(::SendMessageW(this->m_hWnd, SB_SETBKCOLOR, 0, clrBk));
  }
  HICON GetIcon(int nPane) const
  {
    return reinterpret_cast<HICON>(::SendMessageW(this->m_hWnd, SB_GETICON, nPane, 0));
  }
  BOOL SetIcon(int nPane, HICON hIcon)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, SB_SETICON, nPane, reinterpret_cast<LPARAM>(hIcon)));
  }
};
typedef CStatusBarCtrlT<ATL::CWindow> CStatusBarCtrl;

} // namespace WTL
