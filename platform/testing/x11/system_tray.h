// A real system tray on the test's X display: trayer, owning the _NET_SYSTEM_TRAY_S0 selection,
// as a strip at the top-left of the screen. Stopped (and its selection released) when the
// object goes, however the test ends.
#pragma once

#include <sys/types.h>

// Xlib's own header is left to the sources: its macros clash with other headers.
struct _XDisplay;
typedef struct _XDisplay Display;

namespace aur::testing {

class CSystemTray
{
public:
  // viewer: a connection to the display the tray runs on, for watching its selection.
  explicit CSystemTray(Display *viewer) : m_viewer(viewer) {}
  ~CSystemTray() { Stop(); }
  CSystemTray(const CSystemTray &) = delete;
  CSystemTray &operator=(const CSystemTray &) = delete;

  // Starts the tray and waits until it owns the selection; false when trayer is missing or
  // did not take it within 10 s.
  bool Start();
  // Ends the tray and waits until the selection is free.
  void Stop();
  // The selection's owner now (0 when no tray runs).
  unsigned long Owner() const;

private:
  Display *m_viewer;
  pid_t m_pid{-1};
};

} // namespace aur::testing
