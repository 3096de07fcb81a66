// The frame layer of the window templates: message filters and idle handlers run by a
// thread's message loop, the module's table of loops, the update-UI state of commands and the
// frame window that lays out a top bar, a bottom bar and a client window.
#pragma once

#include "atlapp.h"
#include "atlwin.h"
#include "commctrl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace WTL {

class CMessageFilter
{
public:
  // True when the message was dealt with and must not be dispatched.
  virtual BOOL PreTranslateMessage(MSG *pMsg) = 0;

protected:
  ~CMessageFilter() = default;
};

class CIdleHandler
{
public:
  virtual BOOL OnIdle() = 0;

protected:
  ~CIdleHandler() = default;
};

class CMessageLoop
{
public:
  BOOL AddMessageFilter(CMessageFilter *filter)
  {
    if (!filter)
      return FALSE;
    m_filters.push_back(filter);
    return TRUE;
  }
  BOOL RemoveMessageFilter(CMessageFilter *filter) { return Erase(m_filters, filter); }
  BOOL AddIdleHandler(CIdleHandler *handler)
  {
    if (!handler)
      return FALSE;
    m_idleHandlers.push_back(handler);
    return TRUE;
  }
  BOOL RemoveIdleHandler(CIdleHandler *handler) { return Erase(m_idleHandlers, handler); }

  // Gets and dispatches messages until WM_QUIT and answers its exit code. Filters see every
  // message first, the most recently added first; idle handlers run whenever the queue is empty
  // after a message that can change what they show.
  int Run()
  {
    bool idle = true;
    int idleCount = 0;
    for (;;) {
      while (idle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!OnIdle(idleCount++))
          idle = false;
      }
      const BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
      if (got == -1)
        continue;
      if (!got)
        break;
      if (!PreTranslateMessage(&m_msg)) {
        ::TranslateMessage(&m_msg);
        ::DispatchMessageW(&m_msg);
      }
      if (IsIdleMessage(&m_msg)) {
        idle = true;
        idleCount = 0;
      }
    }
    return static_cast<int>(m_msg.wParam);
  }

  virtual BOOL PreTranslateMessage(MSG *pMsg)
  {
    // A filter may remove itself (or others) while it runs: go over a copy.
    const std::vector<CMessageFilter *> filters = m_filters;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
      if (std::find(m_filters.begin(), m_filters.end(), *it) == m_filters.end())
        continue;
      if ((*it)->PreTranslateMessage(pMsg))
        return TRUE;
    }
    return FALSE;
  }

  virtual BOOL OnIdle(int /*idleCount*/)
  {
    const std::vector<CIdleHandler *> handlers = m_idleHandlers;
    for (CIdleHandler *handler : handlers)
      if (std::find(m_idleHandlers.begin(), m_idleHandlers.end(), handler) != m_idleHandlers.end())
        handler->OnIdle();
    return FALSE;
  }

  static BOOL IsIdleMessage(const MSG *pMsg)
  {
    switch (pMsg->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118: // the caret's blink timer
      return FALSE;
    default:
      return TRUE;
    }
  }

  virtual ~CMessageLoop() = default;

  MSG m_msg{};

private:
  template <class T> static BOOL Erase(std::vector<T *> &list, T *item)
  {
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
      return FALSE;
    list.erase(found);
    return TRUE;
  }

  std::vector<CMessageFilter *> m_filters;
  std::vector<CIdleHandler *> m_idleHandlers;
};

// The program's module: which message loop runs on which thread.
class CAppModule
{
public:
  BOOL AddMessageLoop(CMessageLoop *loop)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!loop || m_loops.count(::GetCurrentThreadId()))
      return FALSE;
    m_loops[::GetCurrentThreadId()] = loop;
    return TRUE;
  }
  BOOL RemoveMessageLoop()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loops.erase(::GetCurrentThreadId()) ? TRUE : FALSE;
  }
  CMessageLoop *GetMessageLoop(DWORD threadId = ::GetCurrentThreadId())
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_loops.find(threadId);
    return found == m_loops.end() ? nullptr : found->second;
  }

private:
  std::mutex m_lock;
  std::map<DWORD, CMessageLoop *> m_loops;
};

// The enabled, checked and text state of commands, applied to a menu when it opens.
class CUpdateUIBase
{
public:
  enum : WORD
  {
    UPDUI_ENABLED = 0x0000,
    UPDUI_DISABLED = 0x0100,
    UPDUI_CHECKED = 0x0200,
  };

  BOOL UIEnable(int id, BOOL enable)
  {
    WORD &state = m_states[id];
    state = enable ? (state & ~UPDUI_DISABLED) : (state | UPDUI_DISABLED);
    return TRUE;
  }
  BOOL UISetCheck(int id, int check)
  {
    WORD &state = m_states[id];
    state = check ? (state | UPDUI_CHECKED) : (state & ~UPDUI_CHECKED);
    return TRUE;
  }
  DWORD UIGetState(int id) const
  {
    auto found = m_states.find(id);
    return found == m_states.end() ? static_cast<DWORD>(UPDUI_ENABLED) : found->second;
  }
  // Applies every known state to the items of the menu with those command ids.
  BOOL UIUpdateMenu(HMENU menu)
  {
    if (!menu)
      return FALSE;
    for (const auto &[id, state] : m_states) {
      ::EnableMenuItem(menu, static_cast<UINT>(id),
                       MF_BYCOMMAND | ((state & UPDUI_DISABLED) ? MF_GRAYED : MF_ENABLED));
      ::CheckMenuItem(menu, static_cast<UINT>(id),
                      MF_BYCOMMAND | ((state & UPDUI_CHECKED) ? MF_CHECKED : MF_UNCHECKED));
    }
    return TRUE;
  }

private:
  std::map<int, WORD> m_states;
};

template <class T> class CUpdateUI : public CUpdateUIBase
{
};

typedef ATL::CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                        WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;

// A top-level frame: a bar at the top (a rebar or tool bar), one at the bottom (a status bar)
// and a client window in the rest. A bar takes part only while it is visible.
template <class T, class TBase = ATL::CWindow, class TWinTraits = CFrameWinTraits>
class CFrameWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>
{
public:
  HWND m_hWndToolBar = nullptr;
  HWND m_hWndStatusBar = nullptr;
  HWND m_hWndClient = nullptr;

  // Lays out the bars and the client; with bResizeBars the bars first size themselves
  // (WM_SIZE 0, 0) and the top bar repaints.
  virtual void UpdateLayout(BOOL bResizeBars = TRUE)
  {
    RECT rect{};
    this->GetClientRect(&rect);
    UpdateBarsPosition(rect, bResizeBars);
    if (m_hWndClient)
      ::SetWindowPos(m_hWndClient, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Takes the visible bars' heights off the rectangle.
  void UpdateBarsPosition(RECT &rect, BOOL bResizeBars = TRUE)
  {
    if (m_hWndToolBar && (::GetWindowLongW(m_hWndToolBar, GWL_STYLE) & WS_VISIBLE)) {
      if (bResizeBars) {
        ::SendMessageW(m_hWndToolBar, WM_SIZE, 0, 0);
        ::InvalidateRect(m_hWndToolBar, nullptr, TRUE);
      }
      RECT bar{};
      ::GetWindowRect(m_hWndToolBar, &bar);
      const int height = bar.bottom - bar.top;
      ::SetWindowPos(m_hWndToolBar, nullptr, rect.left, rect.top, rect.right - rect.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      rect.top += height;
    }
    if (m_hWndStatusBar && (::GetWindowLongW(m_hWndStatusBar, GWL_STYLE) & WS_VISIBLE)) {
      if (bResizeBars)
        ::SendMessageW(m_hWndStatusBar, WM_SIZE, 0, 0);
      RECT bar{};
      ::GetWindowRect(m_hWndStatusBar, &bar);
      const int height = bar.bottom - bar.top;
      ::SetWindowPos(m_hWndStatusBar, nullptr, rect.left, rect.bottom - height, rect.right - rect.left,
                     height, SWP_NOZORDER | SWP_NOACTIVATE);
      rect.bottom -= height;
    }
    rect.bottom = std::max(rect.bottom, rect.top);
  }

  // The chevron of a rebar band whose tool bar does not fit: a popup of the hidden buttons.
  struct _ChevronMenuInfo
  {
    HMENU hMenu = nullptr;
    LPNMREBARCHEVRON lpnm = nullptr;
  };

  // False when the band's child is no tool bar or no button is hidden.
  bool PrepareChevronMenu(_ChevronMenuInfo &info)
  {
    if (!info.lpnm)
      return false;
    HWND rebar = info.lpnm->hdr.hwndFrom;
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_CHILD;
    if (!::SendMessageW(rebar, RB_GETBANDINFOW, info.lpnm->uBand, reinterpret_cast<LPARAM>(&band)) ||
        !::IsWindow(band.hwndChild))
      return false;
    HWND toolbar = band.hwndChild;
    const int count = static_cast<int>(::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    if (count <= 0)
      return false;
    // What of the tool bar the band shows: up to the chevron.
    RECT shown{};
    ::GetClientRect(toolbar, &shown);
    RECT chevron = info.lpnm->rc;
    ::MapWindowPoints(rebar, toolbar, reinterpret_cast<POINT *>(&chevron), 2);
    shown.right = std::min(shown.right, chevron.left);
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
      return false;
    bool items = false;
    for (int i = 0; i < count; ++i) {
      RECT item{};
      ::SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
      if (item.right <= shown.right)
        continue;
      TBBUTTON button{};
      if (!::SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)) ||
          (button.fsState & TBSTATE_HIDDEN))
        continue;
      if (button.fsStyle & BTNS_SEP) {
        if (items)
          ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      // The text's length first: the message takes no buffer size.
      const LRESULT length = ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, 0);
      std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
      if (length > 0)
        ::SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, reinterpret_cast<LPARAM>(text.data()));
      text.resize(length > 0 ? static_cast<size_t>(length) : 0);
      UINT flags = MF_STRING;
      if (!(button.fsState & TBSTATE_ENABLED))
        flags |= MF_GRAYED;
      if (button.fsState & TBSTATE_CHECKED)
        flags |= MF_CHECKED;
      ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(button.idCommand), text.c_str());
      items = true;
    }
    if (!items) {
      ::DestroyMenu(menu);
      return false;
    }
    info.hMenu = menu;
    return true;
  }

  // Shows the popup under the chevron; the chosen command reaches the frame as WM_COMMAND.
  void DisplayChevronMenu(_ChevronMenuInfo &info)
  {
    RECT chevron = info.lpnm->rc;
    ::MapWindowPoints(info.lpnm->hdr.hwndFrom, nullptr, reinterpret_cast<POINT *>(&chevron), 2);
    TPMPARAMS params{sizeof(TPMPARAMS), chevron};
    ::TrackPopupMenuEx(info.hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_VERTICAL, chevron.left,
                       chevron.bottom, this->m_hWnd, &params);
  }

  void CleanupChevronMenu(_ChevronMenuInfo &info)
  {
    if (info.hMenu)
      ::DestroyMenu(info.hMenu);
    info.hMenu = nullptr;
  }

  BEGIN_MSG_MAP(CFrameWindowImpl)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

protected:
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // The client covers everything the bars leave.
    if (m_hWndClient)
      return 1;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
  {
    if (wParam != SIZE_MINIMIZED)
      static_cast<T *>(this)->UpdateLayout();
    bHandled = FALSE;
    return 1;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    // A top-level frame ends the thread's message loop.
    if (!(this->GetStyle() & (WS_CHILD | WS_POPUP)))
      ::PostQuitMessage(1);
    bHandled = FALSE;
    return 1;
  }
};

// --- Dialog resizing: a map of child controls that move or stretch by the change of the
// dialog's client size since DlgResize_Init, an optional size grip in the bottom-right corner
// and the initial size as the smallest the user can drag it to.
#define DLSZ_SIZE_X 0x00000001
#define DLSZ_SIZE_Y 0x00000002
#define DLSZ_MOVE_X 0x00000004
#define DLSZ_MOVE_Y 0x00000008
#define DLSZ_REPAINT 0x00000010

#ifndef ATL_IDW_SIZE_GRIP
#define ATL_IDW_SIZE_GRIP 0xE8FF
#endif

struct _AtlDlgResizeMap
{
  int m_nCtlID;
  DWORD m_dwResizeFlags;
};

#define BEGIN_DLGRESIZE_MAP(thisClass)                                                                       \
  static const WTL::_AtlDlgResizeMap *GetDlgResizeMap()                                                      \
  {                                                                                                          \
    static const WTL::_AtlDlgResizeMap theMap[] = {
#define DLGRESIZE_CONTROL(id, flags) {(id), (flags)},
#define END_DLGRESIZE_MAP()                                                                                  \
  {                                                                                                          \
    -1, 0                                                                                                    \
  }                                                                                                          \
  }                                                                                                          \
  ;                                                                                                          \
  return theMap;                                                                                             \
  }

template <class T> class CDialogResize
{
public:
  BEGIN_CHAINED_MSG_MAP(CDialogResize)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  END_MSG_MAP()

  // Call from WM_INITDIALOG, after the controls have their first positions.
  void DlgResize_Init(bool bAddGripper = true, bool bUseMinTrackSize = true,
                      DWORD dwForceStyle = WS_CLIPCHILDREN)
  {
    HWND dialog = static_cast<T *>(this)->m_hWnd;
    if (dwForceStyle)
      ::SetWindowLongW(dialog, GWL_STYLE,
                       ::GetWindowLongW(dialog, GWL_STYLE) | static_cast<LONG>(dwForceStyle));
    RECT client{};
    ::GetClientRect(dialog, &client);
    m_sizeDialog = SIZE{client.right - client.left, client.bottom - client.top};
    if (bUseMinTrackSize) {
      RECT window{};
      ::GetWindowRect(dialog, &window);
      m_ptMinTrackSize = POINT{window.right - window.left, window.bottom - window.top};
    }
    m_controls.clear();
    for (const _AtlDlgResizeMap *entry = T::GetDlgResizeMap(); entry->m_nCtlID != -1; ++entry)
      Remember(dialog, entry->m_nCtlID, entry->m_dwResizeFlags);
    if (bAddGripper && !m_hWndGripper) {
      const int cx = ::GetSystemMetrics(SM_CXVSCROLL);
      const int cy = ::GetSystemMetrics(SM_CYHSCROLL);
      m_hWndGripper = ::CreateWindowExW(
          0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEBOX | SBS_SIZEGRIP,
          client.right - cx, client.bottom - cy, cx, cy, dialog,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(ATL_IDW_SIZE_GRIP)), nullptr, nullptr);
      if (m_hWndGripper)
        Remember(dialog, ATL_IDW_SIZE_GRIP, DLSZ_MOVE_X | DLSZ_MOVE_Y);
    }
  }

  // Moves and stretches the mapped controls for a client area of cx by cy.
  void DlgResize_UpdateLayout(int cx, int cy)
  {
    HWND dialog = static_cast<T *>(this)->m_hWnd;
    const int dx = cx - m_sizeDialog.cx;
    const int dy = cy - m_sizeDialog.cy;
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_controls.size()));
    for (const CControl &c : m_controls) {
      HWND child = ::GetDlgItem(dialog, c.id);
      if (!child)
        continue;
      RECT r = c.rect;
      if (c.flags & DLSZ_MOVE_X)
        ::OffsetRect(&r, dx, 0);
      else if (c.flags & DLSZ_SIZE_X)
        r.right += dx;
      if (c.flags & DLSZ_MOVE_Y)
        ::OffsetRect(&r, 0, dy);
      else if (c.flags & DLSZ_SIZE_Y)
        r.bottom += dy;
      // Never inside out: a control shrunk past its left or top edge keeps zero size.
      r.right = std::max(r.right, r.left);
      r.bottom = std::max(r.bottom, r.top);
      const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
      if (batch)
        batch =
            ::DeferWindowPos(batch, child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
      else
        ::SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
      if (c.flags & DLSZ_REPAINT)
        ::InvalidateRect(child, nullptr, TRUE);
    }
    if (batch)
      ::EndDeferWindowPos(batch);
    // A maximised dialog cannot be dragged bigger: no grip then.
    if (m_hWndGripper)
      ::ShowWindow(m_hWndGripper, ::IsZoomed(dialog) ? SW_HIDE : SW_SHOWNA);
  }

protected:
  LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
  {
    if (wParam != SIZE_MINIMIZED && !m_controls.empty())
      DlgResize_UpdateLayout(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    if (m_ptMinTrackSize.x != -1 && lParam)
      reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = m_ptMinTrackSize;
    bHandled = FALSE;
    return 0;
  }

  struct CControl
  {
    int id;
    DWORD flags;
    RECT rect; // in the dialog's client coordinates at DlgResize_Init
  };

  void Remember(HWND dialog, int id, DWORD flags)
  {
    HWND child = ::GetDlgItem(dialog, id);
    if (!child)
      return;
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    m_controls.push_back(CControl{id, flags, r});
  }

  SIZE m_sizeDialog{0, 0};
  POINT m_ptMinTrackSize{-1, -1};
  HWND m_hWndGripper{nullptr};
  std::vector<CControl> m_controls;
};

} // namespace WTL
