// Handle wrappers of the date and time picker and the month calendar (included by atlctrls.h).
#pragma once

#include "atlwin.h"
#include "commctrl.h"

namespace WTL {

// Drives a date and time picker and a month calendar by sending messages to the handle in m_hWnd,
// with dates passed as SYSTEMTIME structures that the caller provides. No date or range is kept in
// the wrappers, so reads reflect the control's present state. The two types meet in GetMonthCal,
// whose handle can be put in a CMonthCalendarCtrl while the picker's calendar is open.
template <class TBase> class CDateTimePickerCtrlT : public TBase
{
public:
  CDateTimePickerCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CDateTimePickerCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  // The class has to be registered, for instance by InitCommonControlsEx with ICC_DATE_CLASSES,
  // before a window can be created from this name.
  static LPCWSTR GetWndClassName() { return DATETIMEPICK_CLASSW; }

  // GDT_VALID with the time, GDT_NONE when a DTS_SHOWNONE picker is cleared, GDT_ERROR.
  DWORD GetSystemTime(LPSYSTEMTIME lpSysTime) const
  {
    return static_cast<DWORD>(
        ::SendMessageW(this->m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(lpSysTime)));
  }
  // GDT_VALID sets the given time; GDT_NONE clears the picker, which works only with the
  // DTS_SHOWNONE style.
  BOOL SetSystemTime(DWORD dwFlags, LPSYSTEMTIME lpSysTime)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, DTM_SETSYSTEMTIME, dwFlags, reinterpret_cast<LPARAM>(lpSysTime)));
  }
  // The array must have room for two entries, minimum first and maximum second. The result
  // combines GDTR_MIN and GDTR_MAX to tell which entries hold a real limit.
  DWORD GetRange(LPSYSTEMTIME lpSysTimeArray) const
  {
    return static_cast<DWORD>(
        ::SendMessageW(this->m_hWnd, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(lpSysTimeArray)));
  }
  BOOL SetRange(DWORD dwFlags, LPSYSTEMTIME lpSysTimeArray)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, DTM_SETRANGE, dwFlags, reinterpret_cast<LPARAM>(lpSysTimeArray)));
  }
  // A null format brings back the default format for the picker's style.
  BOOL SetFormat(LPCWSTR lpszFormat)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(lpszFormat)));
  }
  // The calendar exists only while it is dropped down, so fetch the handle anew for each opening
  // and expect null otherwise.
  HWND GetMonthCal() const
  {
    return reinterpret_cast<HWND>(::SendMessageW(this->m_hWnd, DTM_GETMONTHCAL, 0, 0));
  }
  HFONT GetMonthCalFont() const
  {
    return reinterpret_cast<HFONT>(::SendMessageW(this->m_hWnd, DTM_GETMCFONT, 0, 0));
  }
  // The redraw flag belongs in the low word of lParam, hence MAKELPARAM.
  void SetMonthCalFont(HFONT hFont, BOOL bRedraw = TRUE)
  {
    ::SendMessageW(this->m_hWnd, DTM_SETMCFONT, reinterpret_cast<WPARAM>(hFont), MAKELPARAM(bRedraw, 0));
  }
  void CloseMonthCal() { ::SendMessageW(this->m_hWnd, DTM_CLOSEMONTHCAL, 0, 0); }
};
typedef CDateTimePickerCtrlT<ATL::CWindow> CDateTimePickerCtrl;

template <class TBase> class CMonthCalendarCtrlT : public TBase
{
public:
  CMonthCalendarCtrlT(HWND hWnd = nullptr) { this->m_hWnd = hWnd; }
  CMonthCalendarCtrlT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }
  static LPCWSTR GetWndClassName() { return MONTHCAL_CLASSW; }

  // Fails on a calendar with the MCS_MULTISELECT style, so test the result before using the date.
  BOOL GetCurSel(LPSYSTEMTIME lpSysTime) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(lpSysTime)));
  }
  BOOL SetCurSel(LPSYSTEMTIME lpSysTime)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(lpSysTime)));
  }
  BOOL SetRange(DWORD dwFlags, LPSYSTEMTIME lprgSysTimeArray)
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, MCM_SETRANGE, dwFlags, reinterpret_cast<LPARAM>(lprgSysTimeArray)));
  }
  BOOL GetMinReqRect(LPRECT lpRectInfo) const
  {
    return static_cast<BOOL>(
        ::SendMessageW(this->m_hWnd, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(lpRectInfo)));
  }
};
typedef CMonthCalendarCtrlT<ATL::CWindow> CMonthCalendarCtrl;

} // namespace WTL
