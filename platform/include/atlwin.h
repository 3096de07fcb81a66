// The template library's window layer: the handle wrapper CWindow, window traits, window
// classes, CWindowImpl with its message maps, contained windows and the reflection of
// notifications back to the controls that sent them.
//
// Windows are tied to their C++ objects without code thunks: each bound window carries a
// property that names its newest binding, and each binding knows the binding it subclassed.
// A binding that hands a message on to the procedure it replaced marks the call, so that
// when that procedure is (or leads back to) a bound procedure, the message reaches the next
// older binding instead of starting again at the newest.
#pragma once

#include "atlbase.h"
#include "windows.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ATL {

// --- Argument helpers of Create

class _U_RECT
{
public:
  // Stores the caller's pointer, not a copy of the rectangle, so the RECT must live until Create
  // has read it. A null pointer is accepted, and the Create functions then take
  // CWindow::rcDefault.
  _U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}
  _U_RECT(RECT &rc) : m_lpRect(&rc) {}
  LPRECT m_lpRect;
};

class _U_MENUorID
{
public:
  _U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}
  // CreateWindowExW takes a child's identifier in its menu parameter, so the id is widened to
  // pointer size and passed as an HMENU. The default arguments in this header write 0U because it
  // matches this constructor exactly, where a plain 0 would fit the HMENU one just as well.
  _U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
  HMENU m_hMenu;
};

class _U_STRINGorID
{
public:
  _U_STRINGorID(LPCWSTR lpString) : m_lpstr(lpString) {}
  // MAKEINTRESOURCEW packs the id into the pointer value itself. Such a value is meant for a
  // resource function and must not be read as text.
  _U_STRINGorID(UINT nID) : m_lpstr(MAKEINTRESOURCEW(nID)) {}
  LPCWSTR m_lpstr;
};

// --- CWindow

class CWindow
{
public:
  // CW_USEDEFAULT in left and top asks the system to place the window. With right and bottom zero,
  // RectWidth and RectHeight also come out as CW_USEDEFAULT, so the size is left to the system as
  // well.
  static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
  HWND m_hWnd = nullptr;

  // Takes the handle without owning it: CWindow has no destructor, copies share the window, and
  // the window outlives the object unless DestroyWindow is called.
  CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
  CWindow &operator=(HWND hWnd) noexcept
  {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const noexcept { return m_hWnd; }

  // Null means that the class wraps no particular system class. CWindowImpl::Create and
  // CContainedWindowT read this from their TBase: null gives a plain new class in the first, and
  // makes Create return null in the second unless a class name was passed in.
  static LPCWSTR GetWndClassName() noexcept { return nullptr; }

  void Attach(HWND hWndNew) noexcept { m_hWnd = hWndNew; }
  HWND Detach() noexcept
  {
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    return hWnd;
  }

  HWND Create(LPCWSTR lpstrWndClass, HWND hWndParent, _U_RECT rect = nullptr, LPCWSTR szWindowName = nullptr,
              DWORD dwStyle = 0, DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U,
              LPVOID lpCreateParam = nullptr)
  {
    const RECT &rc = rect.m_lpRect ? *rect.m_lpRect : rcDefault;
    // The member takes the result whatever it is, so a failed creation leaves m_hWnd null. A
    // handle held before is dropped without its window being destroyed.
    m_hWnd = ::CreateWindowExW(dwExStyle, lpstrWndClass, szWindowName, dwStyle, rc.left, rc.top,
                               RectWidth(rc), RectHeight(rc), hWndParent, MenuOrID.m_hMenu,
                               ::GetModuleHandleW(nullptr), lpCreateParam);
    return m_hWnd;
  }

  BOOL DestroyWindow()
  {
    if (!::DestroyWindow(m_hWnd))
      return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  // Attributes
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  LONG GetWindowLong(int nIndex) const { return ::GetWindowLongW(m_hWnd, nIndex); }
  LONG SetWindowLong(int nIndex, LONG dwNewLong) { return ::SetWindowLongW(m_hWnd, nIndex, dwNewLong); }
  LONG_PTR GetWindowLongPtr(int nIndex) const { return ::GetWindowLongPtrW(m_hWnd, nIndex); }
  LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR dwNewLong)
  {
    return ::SetWindowLongPtrW(m_hWnd, nIndex, dwNewLong);
  }

  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
  {
    return ModifyLong(GWL_STYLE, dwRemove, dwAdd, nFlags);
  }
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
  {
    return ModifyLong(GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
  }

  // Messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  static LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    return ::SendMessageW(hWnd, message, wParam, lParam);
  }
  BOOL SendNotifyMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return ::SendNotifyMessageW(m_hWnd, message, wParam, lParam);
  }

  // Text and font
  BOOL SetWindowText(LPCWSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const
  {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetFont(HFONT hFont, BOOL bRedraw = TRUE)
  {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), MAKELPARAM(bRedraw, 0));
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }

  // Dialog items
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // The id lives in the window's GWL_ID slot. The return value is the previous id, as
  // SetWindowLongW gives it, and 0 when the call fails.
  int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongW(m_hWnd, GWL_ID, nID)); }
  HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
  UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const
  {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  BOOL SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE)
  {
    return ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
  }
  UINT GetDlgItemText(int nID, LPWSTR lpStr, int nMaxCount) const
  {
    return ::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount);
  }
  BOOL SetDlgItemText(int nID, LPCWSTR lpszString) { return ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
  BOOL CheckDlgButton(int nIDButton, UINT nCheck) { return ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  BOOL CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
  {
    return ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
  }
  LRESULT SendDlgItemMessageW(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
  }
  // TRUE in lParam says that wParam is the control's handle. The dialog message is used rather
  // than SetFocus because the dialog then also keeps its default button in step with the focus.
  void GotoDlgCtrl(HWND hWndCtrl) const
  {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWndCtrl), TRUE);
  }
  // With FALSE in lParam, wParam is a direction: zero moves to the next tab stop and nonzero, as
  // PrevDlgCtrl passes, to the previous one.
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, FALSE); }
  void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, FALSE); }

  // Geometry
  BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
  BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
  BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE)
  {
    return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE)
  {
    return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                        lpRect->bottom - lpRect->top, bRepaint);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
  {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT lpRect, UINT nFlags)
  {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                          lpRect->bottom - lpRect->top, nFlags);
  }
  BOOL ScreenToClient(LPPOINT lpPoint) const { return ::ScreenToClient(m_hWnd, lpPoint); }
  BOOL ClientToScreen(LPPOINT lpPoint) const { return ::ClientToScreen(m_hWnd, lpPoint); }
  BOOL ScreenToClient(LPRECT lpRect) const
  {
    // The rectangle is mapped in place as two points, left-top and right-bottom. MapWindowPoints
    // answers 0 both on failure and when the shift is zero, as for a client area at the screen's
    // origin, so the IsWindow test settles that case.
    return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2) != 0 || IsWindow();
  }
  BOOL ClientToScreen(LPRECT lpRect) const
  {
    return ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2) != 0 || IsWindow();
  }
  int MapWindowPoints(HWND hWndTo, LPPOINT lpPoint, UINT nCount) const
  {
    return ::MapWindowPoints(m_hWnd, hWndTo, lpPoint, nCount);
  }
  int MapWindowPoints(HWND hWndTo, LPRECT lpRect) const
  {
    return ::MapWindowPoints(m_hWnd, hWndTo, reinterpret_cast<LPPOINT>(lpRect), 2);
  }

  // Centres the window over its owner (or parent), or over the screen's work area without one.
  BOOL CenterWindow(HWND hWndCenter = nullptr)
  {
    const DWORD style = GetStyle();
    // A child is centred on its parent and a top-level window on its owner, which may be null; the
    // null case ends up with the monitor's work area below.
    if (!hWndCenter)
      hWndCenter = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT rcDlg{};
    if (!::GetWindowRect(m_hWnd, &rcDlg))
      return FALSE;
    RECT rcArea{};
    RECT rcCenter{};
    // SetWindowPos takes a child's position relative to the parent's client area, so the area, the
    // centre and the window's own rectangle are all brought into that space.
    if (style & WS_CHILD) {
      HWND parent = ::GetParent(m_hWnd);
      ::GetClientRect(parent, &rcArea);
      // Another window to centre on gives a screen rectangle, which has to be mapped. The parent's
      // client rectangle is in the right space already.
      if (hWndCenter && hWndCenter != parent) {
        ::GetWindowRect(hWndCenter, &rcCenter);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
      } else {
        rcCenter = rcArea;
      }
      ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rcDlg), 2);
    } else {
      MONITORINFO mi{};
      // GetMonitorInfoW needs the size filled in before the call. The monitor is the one nearest
      // to the window being centred on, so a dialog opens on the same screen as its owner.
      mi.cbSize = sizeof(mi);
      ::GetMonitorInfoW(::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
      rcArea = mi.rcWork;
      // A hidden or minimised window has no useful place on the screen, so the work area stands in
      // for it.
      if (hWndCenter && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter))
        ::GetWindowRect(hWndCenter, &rcCenter);
      else
        rcCenter = rcArea;
    }
    const int width = rcDlg.right - rcDlg.left;
    const int height = rcDlg.bottom - rcDlg.top;
    // The middle of the centre rectangle less half the window's size. A centre from 700 to 900 and
    // a width of 200 give 1600 / 2 - 100 = 700; if the area ends at 800, 700 + 200 passes the edge
    // and left becomes 600.
    int left = (rcCenter.left + rcCenter.right) / 2 - width / 2;
    int top = (rcCenter.top + rcCenter.bottom) / 2 - height / 2;
    // The far edges are checked before the near ones, so a window larger than the area keeps its
    // top left corner in view. A width of 1000 in an area from 0 to 800 starts at -100, is moved
    // to -200 and ends at 0.
    if (left + width > rcArea.right)
      left = rcArea.right - width;
    if (left < rcArea.left)
      left = rcArea.left;
    if (top + height > rcArea.bottom)
      top = rcArea.bottom - height;
    if (top < rcArea.top)
      top = rcArea.top;
    // SWP_NOSIZE makes the system ignore the two -1 sizes. The other flags leave the z-order and
    // the activation as they were.
    return ::SetWindowPos(m_hWnd, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // State
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }

  // Painting
  BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
  BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, lpRect, bErase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  // Null for both the rectangle and the region means the whole client area. RDW_UPDATENOW in the
  // default flags makes the window paint before the call returns, not at some later WM_PAINT.
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hRgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
  {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hRgnUpdate, flags);
  }
  void SetRedraw(BOOL bRedraw = TRUE)
  {
    ::SendMessageW(m_hWnd, WM_SETREDRAW, static_cast<WPARAM>(bRedraw), 0);
  }

  // Focus, capture and relations
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  static HWND GetFocus() { return ::GetFocus(); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
  HWND GetWindow(UINT nCmd) const { return ::GetWindow(m_hWnd, nCmd); }
  // GA_ROOT climbs through parents but not owners, so a control answers its dialog, and an owned
  // dialog answers itself.
  HWND GetTopLevelWindow() const { return ::GetAncestor(m_hWnd, GA_ROOT); }
  DWORD GetWindowThreadID() const { return ::GetWindowThreadProcessId(m_hWnd, nullptr); }
  DWORD GetWindowProcessID() const
  {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(m_hWnd, &processId);
    return processId;
  }

  // Timers and properties
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr)
  {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  BOOL SetProp(LPCWSTR lpString, HANDLE hData) { return ::SetPropW(m_hWnd, lpString, hData); }
  HANDLE GetProp(LPCWSTR lpString) const { return ::GetPropW(m_hWnd, lpString); }
  HANDLE RemoveProp(LPCWSTR lpString) { return ::RemovePropW(m_hWnd, lpString); }

protected:
  // CW_USEDEFAULT corners give CW_USEDEFAULT sizes, as the system expects, without signed overflow.
  static int RectWidth(const RECT &rc)
  {
    // Unsigned subtraction wraps by definition. For rcDefault it is 0 - 0x80000000 = 0x80000000,
    // which is CW_USEDEFAULT again, while edges of 10 and 110 give a plain 100.
    return static_cast<int>(static_cast<unsigned>(rc.right) - static_cast<unsigned>(rc.left));
  }
  static int RectHeight(const RECT &rc)
  {
    return static_cast<int>(static_cast<unsigned>(rc.bottom) - static_cast<unsigned>(rc.top));
  }

private:
  BOOL ModifyLong(int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
  {
    const DWORD old = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
    // Removal comes first, so a bit named in both masks ends up set. An old value of 5 with remove
    // 1 and add 2 gives 6; with remove 1 and add 1 it stays 5.
    const DWORD updated = (old & ~dwRemove) | dwAdd;
    // FALSE says that there was nothing to change. The window is then not written to, and nFlags
    // has no effect either.
    if (old == updated)
      return FALSE;
    ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(updated));
    // The system keeps frame data of its own, so a style that alters the frame shows after a
    // SetWindowPos with SWP_FRAMECHANGED, which the caller passes in nFlags. The fixed flags keep
    // position, size, order and activation.
    if (nFlags)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
  }
};

// --- Window traits

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0> class CWinTraits
{
public:
  // Zero stands for "no style given". The trait's value is a default and not an addition: a
  // nonzero dwStyle replaces it whole, so a caller who wants one extra bit has to repeat the rest.
  static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CWinTraits<>> class CWinTraitsOR
{
public:
  // t_dwStyle is added in every case, while TWinTraits sees the caller's value and contributes its
  // default when that is 0. With t_dwStyle 4 over a CWinTraits default of 1, a dwStyle of 0 gives
  // 5 and a dwStyle of 2 gives 6.
  static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle | t_dwStyle | TWinTraits::GetWndStyle(dwStyle); }
  static DWORD GetWndExStyle(DWORD dwExStyle)
  {
    return dwExStyle | t_dwExStyle | TWinTraits::GetWndExStyle(dwExStyle);
  }
};

// The default traits of CWindowImpl and CContainedWindowT, so a window that they create with style
// 0 is a visible child that does not paint over its children and siblings.
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                   WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
// With zero defaults the caller's styles pass through unchanged, 0 included.
typedef CWinTraits<0, 0> CNullTraits;

// --- The current message

struct _ATL_MSG : public MSG
{
  // Belongs to the message record and is separate from the local bHandled of the map macros.
  // IsMsgHandled and SetMsgHandled work on this one.
  BOOL bHandled = TRUE;

  // MSG{} zeroes the members that are not passed in, so the time and the cursor position in this
  // record are zero and not those of the real message.
  _ATL_MSG(HWND hWnd, UINT uMsg, WPARAM wParamIn, LPARAM lParamIn, BOOL bHandledIn = TRUE) : MSG{}
  {
    hwnd = hWnd;
    message = uMsg;
    wParam = wParamIn;
    lParam = lParamIn;
    bHandled = bHandledIn;
  }
};

// --- Message maps

class CMessageMap
{
public:
  // TRUE ends the processing with lResult as the answer; FALSE makes the dispatcher go on to the
  // replaced procedure or, in a dialog, to the default handling. dwMsgMapID picks the section of
  // the map: 0 for the main one, other numbers for those opened with ALT_MSG_MAP.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                    DWORD dwMsgMapID) = 0;
};

// --- Reflected notifications: the parent sends a child's notification back to it, offset.

#define OCM__BASE (WM_USER + 0x1c00)
// The range spans 1024 numbers, as many as there are messages below WM_USER.
// DefaultReflectionHandler uses the bound to tell reflected messages from others.
#define OCM__LAST (OCM__BASE + 0x03FF)
// The offset is the same for the whole group, so subtracting it gives the original back. OCM__BASE
// is 0x0400 + 0x1C00 = 0x2000, and WM_COMMAND, 0x0111, becomes 0x2111.
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_CTLCOLOR (OCM__BASE + WM_CTLCOLOR)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_DELETEITEM (OCM__BASE + WM_DELETEITEM)
#define OCM_VKEYTOITEM (OCM__BASE + WM_VKEYTOITEM)
#define OCM_CHARTOITEM (OCM__BASE + WM_CHARTOITEM)
#define OCM_COMPAREITEM (OCM__BASE + WM_COMPAREITEM)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#define OCM_PARENTNOTIFY (OCM__BASE + WM_PARENTNOTIFY)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)

// --- Binding of windows to objects

class CWndProcBinding
{
public:
  CWndProcBinding() = default;
  // The window's property and the links of other bindings hold this object's address. A copy would
  // claim a place in the chain that it does not have.
  CWndProcBinding(const CWndProcBinding &) = delete;
  CWndProcBinding &operator=(const CWndProcBinding &) = delete;
  // Takes the object out of the chain, so that neither the property nor a newer binding goes on
  // pointing at it. The window procedure is not touched here; the derived classes put it back in
  // their own destructors.
  virtual ~CWndProcBinding() { Unbind(); }

  // The one procedure of every bound window; GetWindowProc answers it.
  static LRESULT CALLBACK BoundWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    // A marked super call goes to the binding older than its sender, another message goes to the
    // newest binding, and the first message of a window under creation goes to the waiting object.
    // With B subclassed over A, a message reaches B first; when B passes it on through
    // CallSuperProc, this procedure runs again and finds A.
    CWndProcBinding *target = nullptr;
    SuperCall *call = t_superCall;
    // The window and the parameters must all match. The procedure being called may send other
    // messages, even to the same window, and those have to start at the newest binding.
    if (call && !call->consumed && call->hWnd == hWnd && call->uMsg == uMsg && call->wParam == wParam &&
        call->lParam == lParam) {
      // The mark serves one delivery. Otherwise a message with the same parameters, sent while the
      // older binding handles this one, would pass over the newer bindings.
      call->consumed = true;
      target = call->from->m_pOlderBinding;
    } else {
      target = Newest(hWnd);
      // No binding and a waiting object mean the first message of the window being created, which
      // arrives before CreateWindowExW has returned.
      if (!target && t_creating) {
        target = t_creating;
        // Emptied at once, so that windows created while this one handles its creation messages do
        // not bind to the same object.
        t_creating = nullptr;
        target->Bind(hWnd);
      }
    }
    if (!target)
      return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return target->DispatchBoundMessage(hWnd, uMsg, wParam, lParam);
  }

  static CWndProcBinding *Newest(HWND hWnd)
  {
    // Bind stores the address as a CWndProcBinding pointer, and the cast back from the untyped
    // property must name the same type. The bound classes have several bases, so the address of
    // the whole object can differ from that of this part.
    return hWnd ? static_cast<CWndProcBinding *>(::GetPropW(hWnd, PropertyName())) : nullptr;
  }

protected:
  virtual LRESULT DispatchBoundMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;

  // The next window that this thread creates binds to this object at its first message.
  class CCreationSlot
  {
  public:
    // Keeps the object that was waiting before, so that one creation can take place inside
    // another.
    explicit CCreationSlot(CWndProcBinding *binding) : m_previous(t_creating) { t_creating = binding; }
    // Runs whether or not the window came into being. If creation fails before the first message,
    // the object would otherwise stay in the slot and be bound to the next window that this thread
    // makes.
    ~CCreationSlot() { t_creating = m_previous; }
    CCreationSlot(const CCreationSlot &) = delete;
    CCreationSlot &operator=(const CCreationSlot &) = delete;

  private:
    CWndProcBinding *m_previous;
  };

  // Puts this object at the head of the window's chain. The window carries a single property, so
  // older bindings are reached through the links alone.
  void Bind(HWND hWnd)
  {
    m_hWndBound = hWnd;
    // Read before the property is overwritten. Afterwards Newest would return this object, and the
    // link would point to itself.
    m_pOlderBinding = Newest(hWnd);
    ::SetPropW(hWnd, PropertyName(), this);
  }

  // Takes the object out of the chain wherever it stands; the window procedure stays as it is.
  // With C, B, A from newest to oldest, unbinding C makes the property name B, while unbinding B
  // links C to A.
  void Unbind()
  {
    // A second call finds no window and does nothing, as when the destructor follows an explicit
    // Unbind.
    if (!m_hWndBound)
      return;
    CWndProcBinding *newest = Newest(m_hWndBound);
    if (newest == this) {
      if (m_pOlderBinding)
        ::SetPropW(m_hWndBound, PropertyName(), m_pOlderBinding);
      else
        ::RemovePropW(m_hWndBound, PropertyName());
    } else {
      // The links run from newer to older, so the newer neighbour has to be found by walking down
      // from the head.
      for (CWndProcBinding *b = newest; b; b = b->m_pOlderBinding) {
        if (b->m_pOlderBinding == this) {
          b->m_pOlderBinding = m_pOlderBinding;
          break;
        }
      }
    }
    m_hWndBound = nullptr;
    m_pOlderBinding = nullptr;
  }

  bool IsNewestBinding() const { return m_hWndBound && Newest(m_hWndBound) == this; }

  // Subclassing, shared by window implementations and contained windows: binds the window,
  // puts proc in its place and answers the procedure it replaced (null, and unbound, when
  // that failed).
  WNDPROC SubclassBound(HWND hWnd, WNDPROC proc)
  {
    // Bound before the procedure is swapped, so that the first message to reach proc already finds
    // this object.
    Bind(hWnd);
    const WNDPROC old =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    // The window kept its procedure, so the chain is put back as it was before the attempt.
    if (!old)
      Unbind();
    return old;
  }

  // Only the newest subclass can step back, unless forced; forcing leaves a procedure chain
  // that still reaches this window's older procedures.
  bool UnsubclassBound(HWND hWnd, WNDPROC proc, WNDPROC super, bool force)
  {
    const WNDPROC active = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    // Both tests are needed. Bound windows share one procedure, so proc may be active on behalf of
    // a newer binding; and a subclass made by other means can have replaced the procedure while
    // this binding is still the newest.
    const bool onTop = active == proc && IsNewestBinding();
    if (!onTop && !force)
      return false;
    // Written just when this binding is on top. Otherwise the write would cut out the subclass
    // that came later.
    if (onTop)
      ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    Unbind();
    return true;
  }

  // Hands a message to the procedure that this binding replaced.
  LRESULT CallSuperProc(WNDPROC super, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    // DefWindowProcW is not a bound procedure and looks at no mark, so it is called directly. A
    // null super is treated in the same way.
    if (!super || super == ::DefWindowProcW)
      return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    // The record lives in this stack frame, remembers the record in force before it and carries
    // the exact parameters for the comparison in BoundWindowProc.
    SuperCall call{this, hWnd, uMsg, wParam, lParam, false, t_superCall};
    t_superCall = &call;
    // The destructor restores the earlier record after the call below has returned, and on an
    // exception too, so t_superCall does not keep the address of a frame that is gone. A reset
    // before the call would hide the mark from the procedure it is meant for.
    struct Restore
    {
      SuperCall *previous;
      ~Restore() { t_superCall = previous; }
    } restore{call.previous};
    // What the system returns as a window's procedure may be a special handle and not a callable
    // address, as between ANSI and Unicode windows. CallWindowProcW understands both.
    return ::CallWindowProcW(super, hWnd, uMsg, wParam, lParam);
  }

private:
  struct SuperCall
  {
    // The binding that passes the message on. Its older link is read at delivery, not when the
    // record is made.
    CWndProcBinding *from;
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool consumed;
    SuperCall *previous;
  };

  // Bindings must agree on this name to find each other. Dialogs use a different one, because
  // their property holds a pointer of another type.
  static LPCWSTR PropertyName() { return L"AurWindowBinding"; }

  // Per thread, because a window's creation messages arrive on the thread that creates it. Two
  // threads creating windows at once do not take each other's objects.
  static inline thread_local CWndProcBinding *t_creating = nullptr;
  static inline thread_local SuperCall *t_superCall = nullptr;

  // Null while the object is unbound, which is what Unbind tests.
  HWND m_hWndBound = nullptr;
  // The next binding towards the oldest; null at the end of the chain.
  CWndProcBinding *m_pOlderBinding = nullptr;
};

// --- Window classes

class CWndClassInfo
{
public:
  // The DECLARE_WND_ macros initialise this class by position, so a member that is added, removed
  // or moved needs the same change in the three macros.
  WNDCLASSEXW m_wc;
  // When set, the class is a superclass: Register copies the named class and keeps its procedure
  // in pWndProc.
  LPCWSTR m_lpszOrigName;
  WNDPROC pWndProc;
  LPCWSTR m_lpszCursorID;
  BOOL m_bSystemCursor;
  // Stays 0 until registration succeeds, so a failed Register is tried again at the next call.
  ATOM m_atom;
  WCHAR m_szAutoName[48];

  // Registers the class on first use and returns its atom, or 0 on failure. For a superclass pProc
  // receives the original class's procedure; otherwise it is left alone, so the DefWindowProcW
  // that the caller started with stays in place.
  ATOM Register(WNDPROC *pProc)
  {
    // One mutex serves all class records and is held for the whole call. Two threads that create
    // the first windows of a class thus register it once, and both see complete data.
    std::lock_guard<std::mutex> lock(RegisterMutex());
    if (m_atom == 0) {
      WNDCLASSEXW wc = m_wc;
      const HINSTANCE instance = ::GetModuleHandleW(nullptr);
      if (m_lpszOrigName) {
        WNDCLASSEXW original{};
        original.cbSize = sizeof(original);
        // A null instance finds the system's own classes; classes of this program are tried
        // second.
        if (!::GetClassInfoExW(nullptr, m_lpszOrigName, &original) &&
            !::GetClassInfoExW(instance, m_lpszOrigName, &original))
          return 0;
        pWndProc = original.lpfnWndProc;
        wc = original;
        // The copy keeps the original's style and extra bytes, which the original procedure relies
        // on. The procedure is exchanged so that messages come to the bound object first and go on
        // to the original through CallSuperProc.
        wc.lpfnWndProc = m_wc.lpfnWndProc;
        wc.lpszMenuName = nullptr;
        wc.style &= ~CS_GLOBALCLASS;
      }
      wc.cbSize = sizeof(wc);
      wc.hInstance = instance;
      // The test looks at m_wc and not at wc, because the copy of a superclass already carries the
      // original's name.
      if (!m_wc.lpszClassName) {
        // The record's own address makes the name differ between records that live at the same
        // time, so windows without a class name do not collide.
        std::swprintf(m_szAutoName, sizeof(m_szAutoName) / sizeof(m_szAutoName[0]), L"ATL:%p",
                      static_cast<void *>(this));
        wc.lpszClassName = m_szAutoName;
      } else {
        wc.lpszClassName = m_wc.lpszClassName;
      }
      ATOM atom = ::RegisterClassExW(&wc);
      // A class of this name exists in the program already, so that one is used. The nonzero
      // result of GetClassInfoExW serves as its atom.
      if (!atom && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        atom = static_cast<ATOM>(::GetClassInfoExW(instance, wc.lpszClassName, &existing));
      }
      m_atom = atom;
    }
    // Stands outside the registration block because each new object needs the original procedure,
    // not just the one whose call registered the class.
    if (m_lpszOrigName && pWndProc)
      *pProc = pWndProc;
    return m_atom;
  }

private:
  static std::mutex &RegisterMutex()
  {
    // Built at the first call, under the language's own guard, so a registration during program
    // start does not depend on the order in which global objects are initialised.
    static std::mutex mutex;
    return mutex;
  }
};

// Gives the class a static GetWndClassInfo around one record, built at the first call and shared
// by the objects of the class. A null name makes Register generate one. COLOR_WINDOW + 1 is the
// system's form for a colour index in the place of a brush.
#define DECLARE_WND_CLASS(WndClassName)                                                                      \
  static ATL::CWndClassInfo &GetWndClassInfo()                                                               \
  {                                                                                                          \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,              \
                                     ATL::CWndProcBinding::BoundWindowProc, 0, 0, nullptr, nullptr, nullptr, \
                                     (HBRUSH)(COLOR_WINDOW + 1), nullptr, WndClassName, nullptr},            \
                                    nullptr,                                                                 \
                                    nullptr,                                                                 \
                                    nullptr,                                                                 \
                                    TRUE,                                                                    \
                                    0,                                                                       \
                                    L""};                                                                    \
    return wc;                                                                                               \
  }

// bkgnd is a system colour index, and the added 1 keeps index 0 apart from a null brush.
// COLOR_WINDOW, which is 5, becomes 6; a bkgnd of -1 becomes 0, so there is no brush and the
// window has to paint its own background.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                     \
  static ATL::CWndClassInfo &GetWndClassInfo()                                                               \
  {                                                                                                          \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), style, ATL::CWndProcBinding::BoundWindowProc, 0,   \
                                     0, nullptr, nullptr, nullptr, (HBRUSH)(UINT_PTR)((bkgnd) + 1), nullptr, \
                                     WndClassName, nullptr},                                                 \
                                    nullptr,                                                                 \
                                    nullptr,                                                                 \
                                    nullptr,                                                                 \
                                    TRUE,                                                                    \
                                    0,                                                                       \
                                    L""};                                                                    \
    return wc;                                                                                               \
  }

// The style, brush and sizes are zero here because Register takes them from the original class.
// From this record it uses the new name and the procedure.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                               \
  static ATL::CWndClassInfo &GetWndClassInfo()                                                               \
  {                                                                                                          \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), 0, ATL::CWndProcBinding::BoundWindowProc, 0, 0,    \
                                     nullptr, nullptr, nullptr, nullptr, nullptr, WndClassName, nullptr},    \
                                    OrigWndClassName,                                                        \
                                    nullptr,                                                                 \
                                    nullptr,                                                                 \
                                    TRUE,                                                                    \
                                    0,                                                                       \
                                    L""};                                                                    \
    return wc;                                                                                               \
  }

// --- CWindowImpl

#define WINSTATE_DESTROYED 0x00000001

// What window implementations and contained windows share: a window object bound to its
// window, the procedure it replaced, creation, subclassing and stepping back.
template <class TBase> class CBoundWindowT : public TBase, public CWndProcBinding
{
public:
  // Where messages go that the map leaves unhandled. DefWindowProcW also stands for "nothing was
  // replaced", which RestoreSuperProc relies on. Registering a superclass or subclassing a window
  // puts another procedure here.
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  // SubclassWindow installs this address, and UnsubclassWindow and RestoreSuperProc compare the
  // window's active procedure with it. An override must therefore return the same address each
  // time, and that procedure must lead to BoundWindowProc for the map to run.
  virtual WNDPROC GetWindowProc() { return &CWndProcBinding::BoundWindowProc; }

  // Lets a handler run the replaced procedure at a moment of its choosing or with changed
  // parameters. CallSuperProc marks the call, so the message does not come back to this object
  // even when the replaced procedure is BoundWindowProc again.
  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    return this->CallSuperProc(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
  }

  // Takes over an existing window. It returns FALSE, and the object keeps its state, when the
  // object already has a window, when hWnd is no live window or when the procedure could not be
  // replaced.
  BOOL SubclassWindow(HWND hWnd)
  {
    if (this->m_hWnd || !::IsWindow(hWnd))
      return FALSE;
    // Handlers use m_hWnd, so it is in place before a message can come through the new procedure.
    // The failure path below takes it back.
    this->m_hWnd = hWnd;
    const WNDPROC old = this->SubclassBound(hWnd, GetWindowProc());
    if (!old) {
      this->m_hWnd = nullptr;
      return FALSE;
    }
    m_pfnSuperWindowProc = old;
    return TRUE;
  }

  // Gives the window its earlier procedure back and returns its handle; the window itself lives
  // on. Null means that nothing was changed: there was no window, or a later subclass lies on top
  // and bForce was not set.
  HWND UnsubclassWindow(BOOL bForce = FALSE)
  {
    HWND hWnd = this->m_hWnd;
    if (!hWnd || !this->UnsubclassBound(hWnd, GetWindowProc(), m_pfnSuperWindowProc, bForce != FALSE))
      return nullptr;
    // Back to the state of a new object, so that it can subclass or create another window.
    m_pfnSuperWindowProc = ::DefWindowProcW;
    this->m_hWnd = nullptr;
    return hWnd;
  }

protected:
  // Creates a window of the class; its first message binds it to this object.
  HWND CreateBoundWindow(ATOM atom, HWND hWndParent, _U_RECT rect, LPCWSTR szWindowName, DWORD dwStyle,
                         DWORD dwExStyle, _U_MENUorID MenuOrID, LPVOID lpCreateParam)
  {
    const RECT &rc = rect.m_lpRect ? *rect.m_lpRect : CWindow::rcDefault;
    // Must live across the CreateWindowExW call. The first message takes the object out of the
    // slot, and the destructor puts back whatever was waiting before.
    CCreationSlot slot(this);
    // m_hWnd is not assigned here. DispatchBoundMessage sets it at the first message, so that
    // handlers of the creation messages can use it already.
    return ::CreateWindowExW(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rc.left, rc.top,
                             CWindow::RectWidth(rc), CWindow::RectHeight(rc), hWndParent, MenuOrID.m_hMenu,
                             ::GetModuleHandleW(nullptr), lpCreateParam);
  }

  // Puts the replaced procedure back while this object's procedure is still the window's own.
  void RestoreSuperProc(HWND hWnd)
  {
    // Something must have been replaced, the window must still run this object's procedure, and no
    // newer binding may exist. Were the procedure written under a later subclass, that subclass
    // would be cut out of the window.
    if (m_pfnSuperWindowProc != ::DefWindowProcW &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == GetWindowProc() &&
        this->IsNewestBinding())
      ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
  }
};

template <class TBase = CWindow> class CWindowImplRoot : public CBoundWindowT<TBase>, public CMessageMap
{
public:
  // Points to a record on the stack of the running dispatch, so it must not be kept beyond the
  // handler. Null means that no message is being handled, which the dispatch code uses to
  // recognise its outermost level.
  const _ATL_MSG *m_pCurrentMsg = nullptr;
  DWORD m_dwState = 0;

  CWindowImplRoot() = default;

  const _ATL_MSG *GetCurrentMessage() const { return m_pCurrentMsg; }
  BOOL IsMsgHandled() const { return m_pCurrentMsg ? m_pCurrentMsg->bHandled : FALSE; }
  void SetMsgHandled(BOOL bHandled)
  {
    // Outside a handler there is no record to mark and the call does nothing. The record itself is
    // not const, just the pointer to it, so the cast is allowed.
    if (m_pCurrentMsg)
      const_cast<_ATL_MSG *>(m_pCurrentMsg)->bHandled = bHandled;
  }

  // Sends a child's notification back to the child as its OCM_ message.
  LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    // The sending control is found by the handle in the message or by its id. Once it is found,
    // bHandled stays TRUE as the map macro set it, whether or not the control has a handler for
    // the reflected message.
    HWND hWndChild = nullptr;
    switch (uMsg) {
    // Menus and accelerators send WM_COMMAND with lParam 0; there is no child to send it back to.
    case WM_COMMAND:
      if (lParam)
        hWndChild = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam)
        hWndChild = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
      break;
    case WM_PARENTNOTIFY:
      switch (LOWORD(wParam)) {
      case WM_CREATE:
      case WM_DESTROY:
        hWndChild = reinterpret_cast<HWND>(lParam);
        break;
      default:
        hWndChild = ::GetDlgItem(this->m_hWnd, HIWORD(wParam));
        break;
      }
      break;
    case WM_DRAWITEM:
      // Controls of id 0 draw too: only a menu's item has no window to go back to.
      if (lParam && reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->CtlType != ODT_MENU)
        hWndChild = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
      break;
    // A wParam of 0 means that a menu asks. The structure has no window handle, so the control is
    // looked up by its id.
    case WM_MEASUREITEM:
      if (wParam && lParam)
        hWndChild = ::GetDlgItem(this->m_hWnd, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID);
      break;
    case WM_COMPAREITEM:
      if (lParam)
        hWndChild = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
      break;
    case WM_DELETEITEM:
      if (lParam)
        hWndChild = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
      break;
    // In this group lParam is the control's handle. The scroll bars that belong to a window itself
    // send 0, which ends as not handled below.
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      hWndChild = reinterpret_cast<HWND>(lParam);
      break;
    default:
      break;
    }
    // Clearing bHandled lets the map go on to its next entry, so the 1 returned here does not end
    // up as the answer.
    if (!hWndChild || !::IsWindow(hWndChild)) {
      bHandled = FALSE;
      return 1;
    }
    // Sent and not posted, so the child's result becomes the answer to the original notification.
    // For WM_CTLCOLORSTATIC, 0x0138, the child receives 0x2138 and can return its own background
    // brush to the parent's caller.
    return ::SendMessageW(hWndChild, OCM__BASE + uMsg, wParam, lParam);
  }

  static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult)
  {
    // Messages outside the reflected range are left to the rest of the map.
    if (uMsg >= OCM__BASE && uMsg <= OCM__LAST) {
      // Takes the offset off again: 0x2138 becomes 0x0138, and DefWindowProcW gives its default
      // answer, here a brush. Without this step the message would go on under its offset number,
      // for which the system has no default.
      lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
      return TRUE;
    }
    return FALSE;
  }
};

// Adds the life of the window to the message map. The object gains its window at the first message
// or by subclassing and loses it after WM_NCDESTROY; from then on it is unbound, with the default
// procedure, and can be given a window again.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase>
{
public:
  using CBoundWindowT<TBase>::DefWindowProc;

  CWindowImplBaseT() = default;
  // The release happens in this destructor because it needs m_pfnSuperWindowProc and the virtual
  // GetWindowProc, which are gone by the time ~CWndProcBinding runs.
  ~CWindowImplBaseT() override { ReleaseWindow(); }

  static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

  // Called when the window is gone and the object is unbound, so hWnd can serve as an identifier
  // but not as a live window. An object made with new can delete itself in an override.
  virtual void OnFinalMessage(HWND /*hWnd*/) {}

  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    return CWndProcBinding::BoundWindowProc(hWnd, uMsg, wParam, lParam);
  }
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    return CWndProcBinding::BoundWindowProc(hWnd, uMsg, wParam, lParam);
  }

  HWND Create(HWND hWndParent, _U_RECT rect, LPCWSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
              _U_MENUorID MenuOrID, ATOM atom, LPVOID lpCreateParam = nullptr)
  {
    // An atom of 0 means that registration failed. An object that has a window is refused, since a
    // second one would have to share m_hWnd and the binding with the first. The last error tells
    // the two cases apart.
    if (atom == 0 || this->m_hWnd) {
      ::SetLastError(atom == 0 ? ERROR_CLASS_DOES_NOT_EXIST : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return this->CreateBoundWindow(atom, hWndParent, rect, szWindowName, dwStyle, dwExStyle, MenuOrID,
                                   lpCreateParam);
  }

  // Passes the current message on with the parameters it arrived with, whatever the handler did to
  // its own copies. Outside a handler there is no message, and the result is 0.
  LRESULT DefWindowProc()
  {
    const _ATL_MSG *msg = this->m_pCurrentMsg;
    return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
  }

protected:
  LRESULT DispatchBoundMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
  {
    // During creation CreateWindowExW has not returned yet and m_hWnd is still null. A subclassed
    // window has it set already.
    if (!this->m_hWnd)
      this->m_hWnd = hWnd;
    _ATL_MSG msg(hWnd, uMsg, wParam, lParam);
    // A handler can cause further messages to the same window, so dispatches nest. Each level puts
    // back the record of the level around it.
    const _ATL_MSG *previous = this->m_pCurrentMsg;
    this->m_pCurrentMsg = &msg;
    LRESULT lRes = 0;
    BOOL bRet = this->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    this->m_pCurrentMsg = previous;
    if (!bRet)
      lRes = this->CallSuperProc(this->m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
    // WM_NCDESTROY is the last message that a window gets. The replaced procedure is put back
    // after the message has been passed on to it, while the binding that RestoreSuperProc checks
    // still exists.
    if (uMsg == WM_NCDESTROY && this->m_hWnd == hWnd) {
      this->RestoreSuperProc(hWnd);
      this->m_dwState |= WINSTATE_DESTROYED;
    }
    // When a handler destroys its own window, WM_NCDESTROY arrives nested, previous is not null,
    // and just the flag is set. The outer handler still uses the object, so the end has to wait: a
    // WM_CLOSE handler that calls DestroyWindow returns first, and the level that dispatched
    // WM_CLOSE then runs this block.
    if ((this->m_dwState & WINSTATE_DESTROYED) && !previous) {
      this->m_dwState &= ~WINSTATE_DESTROYED;
      this->Unbind();
      this->m_hWnd = nullptr;
      this->m_pfnSuperWindowProc = ::DefWindowProcW;
      // The object may delete itself here; nothing of it is touched afterwards.
      OnFinalMessage(hWnd);
    }
    return lRes;
  }

private:
  // An object that dies with its window still alive leaves no dangling binding behind.
  void ReleaseWindow()
  {
    // The dispatch clears m_hWnd when the window is destroyed, so work is left here when the
    // object goes first.
    if (!this->m_hWnd)
      return;
    // The window lives on, so it gets its earlier procedure back before the binding goes.
    if (::IsWindow(this->m_hWnd))
      this->RestoreSuperProc(this->m_hWnd);
    this->Unbind();
  }
};

typedef CWindowImplBaseT<CWindow> CWindowImplBase;

// T is the derived class itself. Calls through T:: find its own class record, styles and caption
// where it declares them and the defaults of the bases otherwise, without virtual functions. The
// class record is a static inside a function of this instantiation, so a different T gets a window
// class of its own.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits>
{
public:
  DECLARE_WND_CLASS(nullptr)

  static LPCWSTR GetWndCaption() { return nullptr; }

  HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
              DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
  {
    // A TBase that names a window class makes this window a superclass of it. CWindow returns
    // null, and then a plain class is registered.
    if (T::GetWndClassInfo().m_lpszOrigName == nullptr)
      T::GetWndClassInfo().m_lpszOrigName = TBase::GetWndClassName();
    // For a superclass this also fills m_pfnSuperWindowProc. It has to happen before creation,
    // because the very first message may be passed on to that procedure. An atom of 0 is turned
    // into an error by the base class's Create.
    const ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
    dwStyle = T::GetWndStyle(dwStyle);
    dwExStyle = T::GetWndExStyle(dwExStyle);
    // A null caption from GetWndCaption creates the window without a title.
    if (!szWindowName)
      szWindowName = T::GetWndCaption();
    return CWindowImplBaseT<TBase, TWinTraits>::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle,
                                                       MenuOrID, atom, lpCreateParam);
  }
};

// --- Contained windows: a window whose messages go to an alternate map of another object

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CContainedWindowT : public CBoundWindowT<TBase>
{
public:
  LPCWSTR m_lpszClassName = nullptr;
  // Not owned: it must outlive the window's messages or be exchanged with SwitchObject. With null,
  // messages go straight to the replaced procedure.
  CMessageMap *m_pObject = nullptr;
  // The section of the object's map that receives the messages. An owner with several contained
  // windows can give each its own number and keep their handlers apart.
  DWORD m_dwMsgMapID = 0;
  const _ATL_MSG *m_pCurrentMsg = nullptr;

  CContainedWindowT(LPCWSTR lpszClassName, CMessageMap *pObject, DWORD dwMsgMapID = 0)
      : m_lpszClassName(lpszClassName), m_pObject(pObject), m_dwMsgMapID(dwMsgMapID)
  {
  }
  CContainedWindowT(CMessageMap *pObject, DWORD dwMsgMapID = 0)
      : m_lpszClassName(TBase::GetWndClassName()), m_pObject(pObject), m_dwMsgMapID(dwMsgMapID)
  {
  }
  // Puts the replaced procedure back while the members it needs still exist. The binding itself
  // ends in the base destructor.
  ~CContainedWindowT() override
  {
    if (this->m_hWnd && ::IsWindow(this->m_hWnd))
      this->RestoreSuperProc(this->m_hWnd);
  }

  // Records the handle and nothing more. The window is not bound, so its messages do not reach
  // m_pObject; SubclassWindow does that, and it expects an object without a handle.
  CContainedWindowT &operator=(HWND hWnd)
  {
    this->m_hWnd = hWnd;
    return *this;
  }

  // The object and the map number are read anew for each message, so a change made inside a
  // handler counts from the next message on.
  void SwitchObject(CMessageMap *pObject, DWORD dwMsgMapID)
  {
    m_pObject = pObject;
    m_dwMsgMapID = dwMsgMapID;
  }
  void SwitchMessageMap(DWORD dwMsgMapID) { m_dwMsgMapID = dwMsgMapID; }

  const _ATL_MSG *GetCurrentMessage() const { return m_pCurrentMsg; }

  // Creates a window of a superclass of the contained class ("ATL:" and the class name).
  HWND Create(HWND hWndParent, _U_RECT rect, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
              DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
  {
    if (this->m_hWnd || !m_lpszClassName)
      return nullptr;
    // Also stores the original class's procedure, which the first message may need, so it comes
    // before the window is created.
    const ATOM atom = RegisterWndSuperclass();
    if (!atom)
      return nullptr;
    dwStyle = TWinTraits::GetWndStyle(dwStyle);
    dwExStyle = TWinTraits::GetWndExStyle(dwExStyle);
    return this->CreateBoundWindow(atom, hWndParent, rect, szWindowName, dwStyle, dwExStyle, MenuOrID,
                                   lpCreateParam);
  }

protected:
  LRESULT DispatchBoundMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
  {
    if (!this->m_hWnd)
      this->m_hWnd = hWnd;
    _ATL_MSG msg(hWnd, uMsg, wParam, lParam);
    const _ATL_MSG *previous = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    LRESULT lRes = 0;
    // The hWnd passed on is the contained window's and not that of the object that owns the map. A
    // handler shared by several windows can tell them apart by it.
    BOOL bRet =
        m_pObject ? m_pObject->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, m_dwMsgMapID) : FALSE;
    m_pCurrentMsg = previous;
    if (!bRet)
      lRes = this->CallSuperProc(this->m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
    // There is no OnFinalMessage here, so the binding ends at once and not at the outermost level.
    // RestoreSuperProc goes first, because it checks the binding and needs the saved procedure.
    if (uMsg == WM_NCDESTROY && this->m_hWnd == hWnd) {
      this->RestoreSuperProc(hWnd);
      this->Unbind();
      this->m_pfnSuperWindowProc = ::DefWindowProcW;
      this->m_hWnd = nullptr;
    }
    return lRes;
  }

private:
  ATOM RegisterWndSuperclass()
  {
    WNDCLASSEXW original{};
    original.cbSize = sizeof(original);
    if (!::GetClassInfoExW(nullptr, m_lpszClassName, &original) &&
        !::GetClassInfoExW(::GetModuleHandleW(nullptr), m_lpszClassName, &original))
      return 0;
    this->m_pfnSuperWindowProc = original.lpfnWndProc;
    // A contained L"EDIT" becomes the class "ATL:EDIT". The name depends on the original class
    // alone, so the contained windows of one class share one registration.
    std::wstring name = L"ATL:";
    name += m_lpszClassName;
    WNDCLASSEXW wc = original;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CWndProcBinding::BoundWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    wc.lpszMenuName = nullptr;
    // The copy belongs to this program's instance, even when the original was registered for the
    // whole process.
    wc.style &= ~CS_GLOBALCLASS;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // An earlier contained window may have registered the class already; it is then used as it is.
    ATOM atom = static_cast<ATOM>(::GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing));
    if (!atom)
      atom = ::RegisterClassExW(&wc);
    // Another thread may have registered the name between the lookup and the call above. Its class
    // is equivalent and its atom is taken.
    if (!atom && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
      atom = static_cast<ATOM>(::GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing));
    return atom;
  }
};

typedef CContainedWindowT<CWindow> CContainedWindow;

// --- Dialogs

// The module dialog templates (and other resources of the template library) are read from:
// the program's image unless the program names another.
class CAtlBaseModule
{
public:
  HINSTANCE GetResourceInstance() const
  {
    return m_hInstResource ? m_hInstResource : ::GetModuleHandleW(nullptr);
  }
  // Returns the stored value, which is null while the program's own image is in use. Passing that
  // value back later restores the default.
  HINSTANCE SetResourceInstance(HINSTANCE hInst)
  {
    HINSTANCE previous = m_hInstResource;
    m_hInstResource = hInst;
    return previous;
  }

private:
  HINSTANCE m_hInstResource = nullptr;
};
// An inline variable is one object for the whole program, so a module set in one source file holds
// for dialogs created in the others.
inline CAtlBaseModule _AtlBaseModule;

// A dialog tied to its object: the dialog procedure finds the object through a window
// property, set at the first message of the dialog this thread is making for it. Handled
// messages answer through DWLP_MSGRESULT, except those whose answer is the procedure's own
// return value.
template <class TBase = CWindow> class CDialogImplBaseT : public CWindowImplRoot<TBase>
{
public:
  virtual ~CDialogImplBaseT()
  {
    // The property is removed just when it names this object. If the dialog is still open, its
    // later messages find no object there and are left to the default handling.
    if (this->m_hWnd && ::GetPropW(this->m_hWnd, PropertyName()) == this)
      ::RemovePropW(this->m_hWnd, PropertyName());
  }

  virtual DLGPROC GetDialogProc() { return DialogProc; }
  virtual void OnFinalMessage(HWND /*hWnd*/) {}

  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    return DialogProc(hWnd, uMsg, wParam, lParam);
  }

  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    // The cast must name the type under which the pointer was stored. CDialogImpl objects reach
    // this code as their CDialogImplBaseT part.
    auto *self = static_cast<CDialogImplBaseT *>(::GetPropW(hWnd, PropertyName()));
    if (!self) {
      // The first message of a new dialog takes the waiting object. This is not left to
      // WM_INITDIALOG, because messages such as WM_SETFONT come earlier.
      self = t_creating;
      // The dialog belongs to no object. FALSE leaves the message to the default dialog handling.
      if (!self)
        return FALSE;
      // Emptied at once, so that a dialog opened from this one's WM_INITDIALOG handler is not tied
      // to the same object.
      t_creating = nullptr;
      self->m_hWnd = hWnd;
      ::SetPropW(hWnd, PropertyName(), self);
    }
    return self->DispatchDialogMessage(hWnd, uMsg, wParam, lParam);
  }

  BOOL MapDialogRect(LPRECT lpRect) { return ::MapDialogRect(this->m_hWnd, lpRect); }
  // A dialog's default processing is DefDlgProcW's, which runs after the dialog procedure.
  LRESULT DefWindowProc() { return 0; }
  LRESULT DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

protected:
  // The next dialog this thread makes binds to this object.
  class CDialogCreationSlot
  {
  public:
    // Does for dialogs what CCreationSlot does for windows, but with a variable of its own, so
    // that neither kind of creation picks up an object meant for the other.
    explicit CDialogCreationSlot(CDialogImplBaseT *dialog) : m_previous(t_creating) { t_creating = dialog; }
    // Also covers a dialog that fails before its first message: the object does not stay behind
    // for the next dialog of this thread.
    ~CDialogCreationSlot() { t_creating = m_previous; }
    CDialogCreationSlot(const CDialogCreationSlot &) = delete;
    CDialogCreationSlot &operator=(const CDialogCreationSlot &) = delete;

  private:
    CDialogImplBaseT *m_previous;
  };

private:
  // For these messages the system takes the procedure's return value itself as the result, such as
  // the brush of a WM_CTLCOLOR handler or the choice about the focus from WM_INITDIALOG. A plain
  // TRUE with the result in DWLP_MSGRESULT would lose it.
  static bool AnswersDirectly(UINT uMsg)
  {
    switch (uMsg) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
    }
  }

  INT_PTR DispatchDialogMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
  {
    _ATL_MSG msg(hWnd, uMsg, wParam, lParam);
    const _ATL_MSG *previous = this->m_pCurrentMsg;
    this->m_pCurrentMsg = &msg;
    LRESULT lRes = 0;
    const BOOL bRet = this->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    this->m_pCurrentMsg = previous;
    // FALSE asks the system for its default processing, which is all that an unhandled message
    // needs.
    INT_PTR answer = FALSE;
    if (bRet) {
      if (AnswersDirectly(uMsg))
        answer = static_cast<INT_PTR>(lRes);
      else {
        // At WM_NCDESTROY the window is on its way out, so no result is stored in it.
        if (uMsg != WM_NCDESTROY)
          ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
        // TRUE just says that the message was handled. If a handler returns 7, then 7 lies in
        // DWLP_MSGRESULT, the sender receives 7, and this function answers TRUE.
        answer = TRUE;
      }
    }
    if (uMsg == WM_NCDESTROY)
      this->m_dwState |= WINSTATE_DESTROYED;
    // As with windows, the end waits for the outermost message, so a handler that destroys the
    // dialog can still use the members after the call.
    if ((this->m_dwState & WINSTATE_DESTROYED) && !previous) {
      this->m_dwState &= ~WINSTATE_DESTROYED;
      ::RemovePropW(hWnd, PropertyName());
      this->m_hWnd = nullptr;
      // The object may delete itself here; nothing of it is touched afterwards.
      OnFinalMessage(hWnd);
    }
    return answer;
  }

  // A dialog object is reached through its dialog procedure, not as a bound window procedure.
  LRESULT DispatchBoundMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
  {
    return this->CallSuperProc(this->m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
  }

  static LPCWSTR PropertyName() { return L"AurDialogBinding"; }
  // Per thread, as dialogs send their first messages on the thread that creates them, and one for
  // each TBase, because it is a static member of the template.
  static inline thread_local CDialogImplBaseT *t_creating = nullptr;
};

typedef CDialogImplBaseT<CWindow> CDialogImplBase;

// A dialog from the template IDD of the resource module (an enum of T, or a member when the
// template is chosen at run time): modeless with Create, modal with DoModal.
template <class T, class TBase = CWindow> class CDialogImpl : public CDialogImplBaseT<TBase>
{
public:
  HWND Create(HWND hWndParent, LPARAM dwInitParam = 0)
  {
    // An object stands for one dialog at a time. It can be used again after the earlier dialog is
    // destroyed, when m_hWnd is null once more.
    if (this->m_hWnd) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    typename CDialogImplBaseT<TBase>::CDialogCreationSlot slot(this);
    return ::CreateDialogParamW(_AtlBaseModule.GetResourceInstance(),
                                MAKEINTRESOURCEW(static_cast<T *>(this)->IDD), hWndParent, T::StartDialogProc,
                                dwInitParam);
  }
  // The rectangle is ignored; position and size come from the template.
  HWND Create(HWND hWndParent, RECT &, LPARAM dwInitParam = 0) { return Create(hWndParent, dwInitParam); }

  // The default owner is worked out at each call, so it is the window active at that moment. The
  // system disables it while the dialog runs.
  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0)
  {
    if (this->m_hWnd) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      // -1 is also what DialogBoxParamW returns on failure, so callers need a single test.
      return -1;
    }
    // Lives as long as the modal loop, but DialogProc empties t_creating at the first message, so
    // dialogs opened meanwhile are not tied to this object.
    typename CDialogImplBaseT<TBase>::CDialogCreationSlot slot(this);
    return ::DialogBoxParamW(_AtlBaseModule.GetResourceInstance(),
                             MAKEINTRESOURCEW(static_cast<T *>(this)->IDD), hWndParent, T::StartDialogProc,
                             dwInitParam);
  }

  // Ends the loop of DoModal, which then returns nRetCode. A dialog made with Create is closed
  // with DestroyWindow instead.
  BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }
  // Does not clear m_hWnd itself: DispatchDialogMessage does so at WM_NCDESTROY. No member is used
  // after the call, so OnFinalMessage may have deleted the object by then.
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
};

} // namespace ATL

// --- Message-map macros

// A window's map overrides CMessageMap's (directly or through a base window's map); a map of a class
// that is no window itself, only chained into windows' maps, overrides nothing.
#define BEGIN_MSG_MAP(theClass) AUR_BEGIN_MSG_MAP_(override)
#define BEGIN_CHAINED_MSG_MAP(theClass) AUR_BEGIN_MSG_MAP_()

// Opens the function and the section for map 0. The entries that follow are plain statements in it
// and are tried in the order in which they are written. The default of 0 for dwMsgMapID lets the
// chain macros leave it out, and the void casts prevent warnings in maps that do not use a
// parameter.
#define AUR_BEGIN_MSG_MAP_(overrides)                                                                        \
public:                                                                                                      \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,            \
                            DWORD dwMsgMapID = 0) overrides                                                  \
  {                                                                                                          \
    BOOL bHandled = TRUE;                                                                                    \
    (void)hWnd;                                                                                              \
    (void)uMsg;                                                                                              \
    (void)wParam;                                                                                            \
    (void)lParam;                                                                                            \
    (void)lResult;                                                                                           \
    (void)bHandled;                                                                                          \
    switch (dwMsgMapID) {                                                                                    \
    case 0:

// The break closes the section before it, so a message that no entry took there goes to the FALSE
// at the end and does not run on into this section.
#define ALT_MSG_MAP(msgMapID)                                                                                \
  break;                                                                                                     \
  case msgMapID:

// Reached when no entry returned TRUE or when the map has no section of the given number. FALSE
// then hands the message to the next stage.
#define END_MSG_MAP()                                                                                        \
  break;                                                                                                     \
  default:                                                                                                   \
    break;                                                                                                   \
    }                                                                                                        \
    return FALSE;                                                                                            \
    }

// One entry of a map: when the condition holds, the handler runs with bHandled set and ends the
// search unless it cleared bHandled. Command and notification handlers take WM_COMMAND's and
// WM_NOTIFY's unpacked parameters.
// One entry of a map: when the condition holds, the handler runs with bHandled set and ends the
// search unless it cleared bHandled. Command and notification handlers get WM_COMMAND's and
// WM_NOTIFY's parameters unpacked; a chained map ends the search when it handled the message.
#define AUR_MSG_MAP_ENTRY_(condition, call)                                                                  \
  if (condition) {                                                                                           \
    bHandled = TRUE;                                                                                         \
    lResult = call;                                                                                          \
    if (bHandled)                                                                                            \
      return TRUE;                                                                                           \
  }

// Handlers receive the notification code, the id and the control's handle in that order. A wParam
// of 0x00010064 gives code 1 and id 100. For a menu command the handle is null.
#define AUR_MSG_MAP_COMMAND_(condition, func)                                                                \
  AUR_MSG_MAP_ENTRY_(condition, func(HIWORD(wParam), LOWORD(wParam), (HWND)lParam, bHandled))

// Handlers receive the control's id from wParam and the header by pointer. The header may be the
// start of a longer structure, to which the handler casts it according to the code.
#define AUR_MSG_MAP_NOTIFY_(condition, func)                                                                 \
  AUR_MSG_MAP_ENTRY_(condition, func((int)wParam, (LPNMHDR)lParam, bHandled))

#define MESSAGE_HANDLER(msg, func) AUR_MSG_MAP_ENTRY_(uMsg == (msg), func(uMsg, wParam, lParam, bHandled))

// A function rather than the bare comparison, so that a range from message 0 tests no unsigned value
// against zero.
inline bool AurMessageInRange_(UINT uMsg, UINT msgFirst, UINT msgLast) { return uMsg >= msgFirst && uMsg <= msgLast; }

// Both ends belong to the range. An entry written above this one still takes its message first.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                       \
  AUR_MSG_MAP_ENTRY_(AurMessageInRange_(uMsg, (msgFirst), (msgLast)), func(uMsg, wParam, lParam, bHandled))

#define COMMAND_HANDLER(id, code, func)                                                                      \
  AUR_MSG_MAP_COMMAND_(uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam), func)

// The code is not tested, so menu items, accelerators and control notifications of this id arrive
// at the same handler.
#define COMMAND_ID_HANDLER(id, func) AUR_MSG_MAP_COMMAND_(uMsg == WM_COMMAND && (id) == LOWORD(wParam), func)

// Takes the code from whichever control sent it, and the handler tells them apart by id. A code of
// 0 also fits menu commands, whose high word is 0.
#define COMMAND_CODE_HANDLER(code, func)                                                                     \
  AUR_MSG_MAP_COMMAND_(uMsg == WM_COMMAND && (code) == HIWORD(wParam), func)

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                         \
  AUR_MSG_MAP_COMMAND_(uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast), func)

// uMsg is compared first, and && stops there for other messages. In them lParam need not be a
// pointer at all, so reading the header before that test could crash.
#define NOTIFY_HANDLER(id, cd, func)                                                                         \
  AUR_MSG_MAP_NOTIFY_(                                                                                       \
      uMsg == WM_NOTIFY && (id) == ((LPNMHDR)lParam)->idFrom && (cd) == ((LPNMHDR)lParam)->code, func)

#define NOTIFY_ID_HANDLER(id, func)                                                                          \
  AUR_MSG_MAP_NOTIFY_(uMsg == WM_NOTIFY && (id) == ((LPNMHDR)lParam)->idFrom, func)

#define NOTIFY_CODE_HANDLER(cd, func)                                                                        \
  AUR_MSG_MAP_NOTIFY_(uMsg == WM_NOTIFY && (cd) == ((LPNMHDR)lParam)->code, func)

// Both ends are included. The message test comes first here too, before the header is read.
#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func)                                                          \
  AUR_MSG_MAP_NOTIFY_(uMsg == WM_NOTIFY && ((LPNMHDR)lParam)->idFrom >= (idFirst) &&                         \
                          ((LPNMHDR)lParam)->idFrom <= (idLast),                                             \
                      func)

// A chained map has dealt with bHandled itself, so its return value decides: FALSE goes on to the
// next entry. lResult is passed by reference, so the chained handler's answer is already in place.
#define AUR_MSG_MAP_CHAIN_(call)                                                                             \
  {                                                                                                          \
    if (call)                                                                                                \
      return TRUE;                                                                                           \
  }

// The qualified name calls that base class's map directly. An unqualified virtual call would come
// back to this same map and recurse without end.
#define CHAIN_MSG_MAP(theChainClass)                                                                         \
  AUR_MSG_MAP_CHAIN_(theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                           \
  AUR_MSG_MAP_CHAIN_(theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))

// Runs the map of a member object on this window's messages. The hWnd it receives is this
// window's.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                 \
  AUR_MSG_MAP_CHAIN_((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))

#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                                   \
  AUR_MSG_MAP_CHAIN_((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))

// Goes into a control's own map below its handlers for reflected messages. Entries after it no
// longer see the OCM_ range.
#define DEFAULT_REFLECTION_HANDLER()                                                                         \
  AUR_MSG_MAP_CHAIN_(this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult))

// The condition is true for each message that gets this far; ReflectNotifications sorts out which
// ones it sends back. Handlers above it take a notification before it is reflected, and entries
// below it see what was not reflected.
#define REFLECT_NOTIFICATIONS()                                                                              \
  AUR_MSG_MAP_ENTRY_(true, this->ReflectNotifications(uMsg, wParam, lParam, bHandled))

// Goes into the map of the control that sent the notification. Reflection changes the message
// number but not the parameters, so id and code are unpacked as for COMMAND_HANDLER.
#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                            \
  AUR_MSG_MAP_COMMAND_(uMsg == OCM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam), func)

// A control that handles its own notifications need not know which id its parent gave it, so none
// is tested.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                                           \
  AUR_MSG_MAP_COMMAND_(uMsg == OCM_COMMAND && (code) == HIWORD(wParam), func)

// The header is still the one that the control filled for its parent. Reflection is a synchronous
// call inside that notification, so the pointer is valid until the handler returns.
#define REFLECTED_NOTIFY_HANDLER(id, cd, func)                                                               \
  AUR_MSG_MAP_NOTIFY_(                                                                                       \
      uMsg == OCM_NOTIFY && (id) == ((LPNMHDR)lParam)->idFrom && (cd) == ((LPNMHDR)lParam)->code, func)

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                              \
  AUR_MSG_MAP_NOTIFY_(uMsg == OCM_NOTIFY && (cd) == ((LPNMHDR)lParam)->code, func)

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
