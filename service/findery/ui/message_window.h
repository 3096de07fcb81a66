// The window behind findery's tray icon: the discovery dialog, created hidden when findery
// starts, which owns the notification-area icon and answers its clicks. A right click opens
// the icon's menu ("Open..." and "Exit", the latter greyed while the dialog shows); a double
// click shows the dialog.
#pragma once

#include "discovery_dialog.h"

#include <atomic>

namespace findery::ui {

class CDiscoveryMessageWindow : public CDiscoveryDialog
{
public:
  static constexpr UINT kTrayMessage = WM_USER + 1;
  static constexpr UINT kTrayIconId = 2000;
  static constexpr UINT kOpenCommand = 991;
  static constexpr UINT kExitCommand = 992;

  // Creates the dialog's window, hidden, owned by the desktop.
  CDiscoveryMessageWindow();
  ~CDiscoveryMessageWindow() override;

  // The tray icon (icon resource 1, tip "Aurik Device Discovery"), also the window's big icon.
  // False when no tray shows it now; it docks when one appears.
  bool AddTrayIcon();
  void RemoveTrayIcon();
  // The open tray menu, null while none is open.
  HMENU GetTrayMenu() const { return m_trayMenu.load(); }

  BEGIN_MSG_MAP(CDiscoveryMessageWindow)
  MESSAGE_HANDLER(kTrayMessage, OnTrayNotify)
  CHAIN_MSG_MAP(CDiscoveryDialog)
  END_MSG_MAP()

  void OnFinalMessage(HWND) override {}

private:
  LRESULT OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL &);
  void ShowTrayMenu();

  // Read by other threads (a test's); written on the window's.
  std::atomic<HMENU> m_trayMenu{nullptr};
  HICON m_icon{nullptr};
  bool m_trayIcon{false};
};

} // namespace findery::ui
