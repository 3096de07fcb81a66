// The X11 display: each visible top-level window is an X window showing the window's surface,
// and the X input on those windows becomes the window system's input. Every X call runs on the
// presenter's own thread with its own connection; the window system's notifications only queue
// work for it. When the connection is lost the presenter says so once and the program goes on
// without a display. Drags cross to and from other clients by the XDND protocol (version 5):
// windows with a registered drop target are XdndAware, and a DoDragDrop holds the pointer and
// speaks to the XdndAware window under it when that is not ours.
#pragma once

#include "platform/user/presenter.h"

#include <memory>
#include <string>

namespace aur::platform::display {

class CXPresenter final : public user::IPresenter
{
public:
  // Connects to the display (empty: $DISPLAY), makes the window system's screen the display's
  // and starts the presenter's thread. Null, with the reason in error, when that fails.
  static std::shared_ptr<CXPresenter> Open(const std::string &displayName, std::string *error = nullptr);
  ~CXPresenter() override;
  CXPresenter(const CXPresenter &) = delete;
  CXPresenter &operator=(const CXPresenter &) = delete;

  void WindowCreated(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void WindowShown(HWND hwnd, bool visible) override;
  void WindowMoved(HWND hwnd, const RECT &screenRect) override;
  void WindowTextChanged(HWND hwnd) override;
  void WindowZOrderChanged(HWND hwnd) override;
  void WindowActivated(HWND hwnd) override;
  void WindowPainted(HWND topLevel, const RECT &windowArea) override;
  void WindowLayered(HWND hwnd, BYTE alpha) override;
  void CursorChanged(HCURSOR cursor) override;
  void CaptureChanged(HWND hwnd) override;
  void DropTargetsChanged(HWND topLevel) override;
  bool BeginOutgoingDrag(const user::OutgoingDrag &drag) override;
  DWORD OutgoingDragOver(POINT screenPoint, DWORD effect) override;
  void OutgoingDragLeave() override;
  DWORD OutgoingDrop() override;
  void EndOutgoingDrag() override;

  // How long another client's window is waited for in a drag: its status after a position,
  // its end after a drop, and our own answer to a position or drop of another client's drag.
  static constexpr unsigned kDragAnswerMs = 2000;

  // Waits until everything reported so far has reached the X server and the events it caused
  // have been taken in; false when that did not happen in time.
  bool Sync(DWORD timeoutMs = 10000);
  // The X window showing a top-level window, 0 when there is none (as of the last Sync).
  unsigned long XWindowOf(HWND hwnd) const;
  // False once the connection to the X server has been lost.
  bool IsConnected() const;

private:
  struct Impl;
  explicit CXPresenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

} // namespace aur::platform::display
