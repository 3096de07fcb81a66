// Where the shell's notification-area icons are shown: the X11 display docks them into the
// system tray; without a host nothing shows and Shell_NotifyIconW answers FALSE.
#pragma once

#include "windows.h"

#include <memory>
#include <string>

namespace aur::platform::user {

struct NotifyIcon
{
  HWND owner{nullptr};
  UINT id{0};
  // Posted to the owner with wParam id and the mouse message in lParam; 0 posts nothing.
  UINT callbackMessage{0};
  // The host's own copy: it destroys it when the icon is replaced or removed.
  HICON icon{nullptr};
  std::wstring tip;
};

class INotifyIconHost
{
public:
  virtual ~INotifyIconHost() = default;
  // Shows the icon or replaces what the host shows for (owner, id). False when no tray takes
  // it now: the host keeps it and shows it once a tray appears.
  virtual bool ShowIcon(const NotifyIcon &icon) = 0;
  virtual void RemoveIcon(HWND owner, UINT id) = 0;
};

// Installs the host (null for none) and returns the previous one.
std::shared_ptr<INotifyIconHost> SetNotifyIconHost(std::shared_ptr<INotifyIconHost> host);
std::shared_ptr<INotifyIconHost> GetNotifyIconHost();

} // namespace aur::platform::user
