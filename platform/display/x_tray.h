// The system tray of an X display: each notification-area icon is a small window of its own
// that the tray owning the _NET_SYSTEM_TRAY_S<screen> selection embeds (SYSTEM_TRAY_REQUEST_DOCK).
// The window paints the icon over the tray's background, and clicks on it are posted to the
// icon's owner as its callback message. Without a tray the icons wait, and dock when one
// announces itself (the MANAGER message) or when a tray that went away is replaced. Every X
// call runs on the tray's own thread with its own connection.
#pragma once

#include "platform/user/notify_icon_host.h"

#include <memory>
#include <string>

namespace aur::platform::display {

class CXTray final : public user::INotifyIconHost
{
public:
  // Connects to the display (empty: $DISPLAY) and starts the tray's thread; null, with the
  // reason in error, when that fails.
  static std::shared_ptr<CXTray> Open(const std::string &displayName, std::string *error = nullptr);
  ~CXTray() override;
  CXTray(const CXTray &) = delete;
  CXTray &operator=(const CXTray &) = delete;

  bool ShowIcon(const user::NotifyIcon &icon) override;
  void RemoveIcon(HWND owner, UINT id) override;

  // The X window of an icon (0 when there is none) and whether a tray holds it now.
  unsigned long XWindowOf(HWND owner, UINT id) const;
  bool IsDocked(HWND owner, UINT id) const;

private:
  struct Impl;
  explicit CXTray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

} // namespace aur::platform::display
