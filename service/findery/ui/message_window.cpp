/*
 * Gives the hidden dialog a notification-area icon and turns clicks on it into actions. The icon
 * is registered under the window's handle and one id, and the mouse message arrives in the low
 * word of lParam. A right click builds a menu for that one showing, runs it and destroys it.
 * Choosing to open posts the message a double click sends, so both ways show the dialog through
 * the same case.
 */
#include "message_window.h"

#include "framework/string_resource.h"

#include <algorithm>
#include <cwchar>
#include <shellapi.h>

namespace findery::ui {

namespace {

constexpr const wchar_t *kTip = L"Aurik Device Discovery";

} // namespace

CDiscoveryMessageWindow::CDiscoveryMessageWindow()
{
  Create(GetDesktopWindow());
}

CDiscoveryMessageWindow::~CDiscoveryMessageWindow()
{
  // The icon is registered under m_hWnd, so it is taken off while that handle still names a
  // window.
  RemoveTrayIcon();
  if (m_hWnd && IsWindow())
    DestroyWindow();
  if (m_trayMenu)
    DestroyMenu(m_trayMenu);
  if (m_icon)
    DestroyIcon(m_icon);
}

bool CDiscoveryMessageWindow::AddTrayIcon()
{
  if (!m_icon)
    m_icon = static_cast<HICON>(
        LoadImageW(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, 0));
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = m_icon;
  wcsncpy(data.szTip, kTip, std::size(data.szTip) - 1);
  // Set whatever the call returns: an icon that no tray shows yet may dock later, and
  // RemoveTrayIcon must delete that one too.
  m_trayIcon = true;
  const bool shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  SendMessageW(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  return shown;
}

void CDiscoveryMessageWindow::RemoveTrayIcon()
{
  if (!m_trayIcon)
    return;
  m_trayIcon = false;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

LRESULT CDiscoveryMessageWindow::OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  switch (LOWORD(lParam)) {
  case WM_CONTEXTMENU:
  case WM_RBUTTONDOWN:
    ShowTrayMenu();
    break;
  case WM_LBUTTONDBLCLK:
    if (IsWindow()) {
      if (!IsWindowVisible())
        Show();
      SetForegroundWindow(m_hWnd);
    }
    break;
  default:
    break;
  }
  return 0;
}

void CDiscoveryMessageWindow::ShowTrayMenu()
{
  // A second click while the menu is open opens no second one.
  if (m_trayMenu)
    return;
  m_trayMenu = CreatePopupMenu();
  const std::wstring open = aur::LoadString(kOpenCommand);
  const std::wstring exit = aur::LoadString(kExitCommand);
  AppendMenuW(m_trayMenu, MF_STRING, kOpenCommand, open.c_str());
  SetMenuDefaultItem(m_trayMenu, kOpenCommand, FALSE);
  AppendMenuW(m_trayMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m_trayMenu, MF_STRING | (IsWindowVisible() ? MF_GRAYED : 0), kExitCommand, exit.c_str());
  POINT pt{};
  GetCursorPos(&pt);
  // Without the foreground, the popup menu would stay open when the user clicks elsewhere.
  SetForegroundWindow(m_hWnd);
  if (!MonitorFromPoint(pt, MONITOR_DEFAULTTONULL)) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info))
      pt.x = std::clamp(pt.x, info.rcWork.left, info.rcWork.right);
  }
  // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed. Messages are served
  // meanwhile, so a second click can re-enter this method.
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(m_trayMenu, TPM_BOTTOMALIGN | TPM_RETURNCMD, pt.x, pt.y, 0, m_hWnd, nullptr));
  if (command == kOpenCommand)
    PostMessageW(kTrayMessage, 0, WM_LBUTTONDBLCLK);
  else if (command == kExitCommand)
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
  DestroyMenu(m_trayMenu);
  m_trayMenu = nullptr;
}

} // namespace findery::ui
