// Handle wrappers of the scroll bar control and the up-down control (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Two thin wrappers let callers drive a scroll bar control and an up-down control through methods
// instead of raw Win32 calls. Both keep only the window handle in m_hWnd, which comes from TBase,
// so positions and ranges live in the control and are fetched again on every query. Construction
// and assignment just store a handle; they create no window and destroy none. A valid handle must
// therefore be in place before the other non-static methods are used.
template <class TBase> class CScrollBarT : public TBase
{
public:
  CScrollBarT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CScrollBarT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return WC_SCROLLBARW; }

  int GetScrollPos() const { return ::GetScrollPos(this->m_hWnd, SB_CTL); }
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE)
  {
    return ::SetScrollPos(this->m_hWnd, SB_CTL, nPos, bRedraw);
  }
  void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const
  {
    ::GetScrollRange(this->m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
  }
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE)
  {
    ::SetScrollRange(this->m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
  }
  // The caller fills in cbSize and fMask first, since fMask selects which fields are retrieved.
  BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo) const
  {
    return ::GetScrollInfo(this->m_hWnd, SB_CTL, lpScrollInfo);
  }
  int SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE)
  {
    return ::SetScrollInfo(this->m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
  }
  // The highest position the page allows.
  int GetScrollLimit() const
  {
    // Page and range are requested together because the limit depends on both. The zeroed fields
    // make the result 0 if the call fails.
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ::GetScrollInfo(this->m_hWnd, SB_CTL, &info);
    // A page of n units covers n positions, so the last reachable start is nMax - (n - 1): range
    // 0..100 with page 11 gives 90. A page of 0 or 1 takes nothing off.
    const int limit = info.nMax - (info.nPage > 1 ? static_cast<int>(info.nPage) - 1 : 0);
    // A page larger than the range would push the limit below nMin, so it is clamped there.
    return limit > info.nMin ? limit : info.nMin;
  }
  void ShowScrollBar(BOOL bShow = TRUE) { ::ShowScrollBar(this->m_hWnd, SB_CTL, bShow); }
  BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH)
  {
    return ::EnableScrollBar(this->m_hWnd, SB_CTL, nArrowFlags);
  }
};
typedef CScrollBarT<ATL::CWindow> CScrollBar;

template <class TBase> class CUpDownCtrlT : public TBase
{
public:
  CUpDownCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CUpDownCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  static LPCWSTR GetWndClassName() { return UPDOWN_CLASSW; }

  HWND SetBuddy(HWND hWndBuddy)
  {
    return reinterpret_cast<HWND>(
        ::SendMessageW(this->m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hWndBuddy), 0));
  }
  HWND GetBuddy() const { return reinterpret_cast<HWND>(::SendMessageW(this->m_hWnd, UDM_GETBUDDY, 0, 0)); }
  BOOL SetAccel(int nAccel, const UDACCEL *pAccel)
  {
    return static_cast<BOOL>(::SendMessageW(this->m_hWnd, UDM_SETACCEL, static_cast<WPARAM>(nAccel),
                                            reinterpret_cast<LPARAM>(pAccel)));
  }
  UINT GetAccel(int nAccel, UDACCEL *pAccel) const
  {
    return static_cast<UINT>(::SendMessageW(this->m_hWnd, UDM_GETACCEL, static_cast<WPARAM>(nAccel),
                                            reinterpret_cast<LPARAM>(pAccel)));
  }
  int SetBase(int nBase) { return static_cast<int>(::SendMessageW(this->m_hWnd, UDM_SETBASE, nBase, 0)); }
  UINT GetBase() const { return static_cast<UINT>(::SendMessageW(this->m_hWnd, UDM_GETBASE, 0, 0)); }
  // The message packs both ends into 16 bits each, upper bound in the low word: SetRange(0, 100)
  // sends 0x00000064. Bounds outside the 16-bit range need SetRange32.
  void SetRange(int nLower, int nUpper)
  {
    ::SendMessageW(this->m_hWnd, UDM_SETRANGE, 0,
                   MAKELPARAM(static_cast<WORD>(nUpper), static_cast<WORD>(nLower)));
  }
  void SetRange32(int nLower, int nUpper) { ::SendMessageW(this->m_hWnd, UDM_SETRANGE32, nLower, nUpper); }
  void GetRange32(int &nLower, int &nUpper) const
  {
    ::SendMessageW(this->m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower),
                   reinterpret_cast<LPARAM>(&nUpper));
  }
  // Only the low 16 bits of nPos travel, and the previous position comes back as a signed 16-bit
  // value.
  int SetPos(int nPos)
  {
    return static_cast<SHORT>(::SendMessageW(this->m_hWnd, UDM_SETPOS, 0, MAKELPARAM(nPos, 0)));
  }
  int GetPos(LPBOOL lpbError = nullptr) const
  {
    // One result carries two answers: the position in the low word and an error indicator in the
    // high word.
    const LRESULT result = ::SendMessageW(this->m_hWnd, UDM_GETPOS, 0, 0);
    if (lpbError)
      *lpbError = HIWORD(result) != 0;
    // The SHORT cast restores the sign, so a low word of 0xFFFB is returned as -5, not 65531.
    return static_cast<SHORT>(LOWORD(result));
  }
  int SetPos32(int nPos) { return static_cast<int>(::SendMessageW(this->m_hWnd, UDM_SETPOS32, 0, nPos)); }
  // Unlike GetPos, the full result is the position, so the control reports errors through the
  // pointer itself.
  int GetPos32(LPBOOL lpbError = nullptr) const
  {
    return static_cast<int>(
        ::SendMessageW(this->m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
  }
};
typedef CUpDownCtrlT<ATL::CWindow> CUpDownCtrl;

} // namespace WTL
