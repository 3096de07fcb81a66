// Drag and drop with other clients of the display by the XDND protocol (version 5), for the
// presenter: its top-level windows that hold a drop target are XdndAware and take other
// clients' drags (the data read from XdndSelection on a connection of its own), and a drag of
// ours that leaves our windows is offered to the XdndAware window under the pointer, its data
// served as XdndSelection. Everything but the two waits at the end runs on the presenter's
// thread. A peer that stays silent, vanishes or sends nonsense ends its part of the drag.
#pragma once

#include "platform/user/presenter.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Xlib's own header is left to the sources: its macros clash with the window headers.
struct _XDisplay;
typedef struct _XDisplay Display;
union _XEvent;
typedef union _XEvent XEvent;

namespace aur::platform::display {

class CXdnd
{
public:
  struct Host
  {
    virtual ~Host() = default;
    // The top-level window an X window of ours shows; null for another client's window.
    virtual HWND WindowOf(unsigned long xid) = 0;
    // Something that runs work on the presenter's thread soon, from any thread, and does
    // nothing once the presenter is gone.
    virtual std::function<void(std::function<void()>)> Poster() = 0;
  };

  CXdnd(Display *display, Host &host, std::string displayName, unsigned answerMs);
  ~CXdnd();
  CXdnd(const CXdnd &) = delete;
  CXdnd &operator=(const CXdnd &) = delete;

  // --- the presenter's thread
  void SetAware(unsigned long xid, bool aware);
  // True when the event was the protocol's (handled here).
  bool Handle(XEvent &event);
  // Ends what waited too long; true while something is timed (the thread looks again soon).
  bool CheckTimes();

  bool BeginOutgoing(const user::OutgoingDrag &drag, unsigned long sourceWindow);
  void OutgoingOver(POINT screenPoint, DWORD effect);
  void OutgoingLeave();
  void OutgoingDrop();
  void EndOutgoing();
  // The X window the outgoing drag holds the pointer for, 0 for none.
  unsigned long OutgoingWindow() const;

  // --- any thread
  DWORD OutgoingAccepted();
  // Waits until the drop ended (or time ran out): the effect carried out, or none.
  DWORD WaitOutgoingFinished(std::chrono::milliseconds limit);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace aur::platform::display
