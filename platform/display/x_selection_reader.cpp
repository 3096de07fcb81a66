/*
 * Fetches a selection's value in one blocking call: the owner is asked to write it to a property
 * of an unmapped window, and the answer is read from there, in one piece or many. Convert gets its
 * connection from Ensure and waits in a small event loop of its own, which drops events that do
 * not match. OnLost marks a broken connection in m_lost, which ends the wait, and the next Ensure
 * opens a new connection with a new window. Nothing here locks, so callers must take turns.
 */
#include "x_selection_reader.h"

#include "x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <climits>
#include <errno.h>
#include <poll.h>

namespace aur::platform::display {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

CSelectionReader::CSelectionReader(std::string displayName, std::string prefix, unsigned timeoutMs)
    : m_displayName(std::move(displayName)), m_prefix(std::move(prefix)), m_timeoutMs(timeoutMs)
{
}

CSelectionReader::~CSelectionReader()
{
  if (m_display && !m_lost) {
    RemoveOurs(m_display);
    XCloseDisplay(m_display);
  }
}

// Xlib's default exit handler ends the program; with this one the failed call returns, and the
// flag keeps waitEvent and the destructor off the dead connection.
void CSelectionReader::OnLost(Display *, void *self)
{
  static_cast<CSelectionReader *>(self)->m_lost = true;
}

bool CSelectionReader::Ensure(bool *reopened)
{
  if (reopened)
    *reopened = false;
  if (m_display && m_lost) {
    m_display = nullptr; // a broken connection cannot be closed; it stays, unused
    m_lost = false;
  }
  if (m_display)
    return true;
  m_display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
  if (!m_display)
    return false;
  AddOurs(m_display);
  XSetIOErrorExitHandler(m_display, &CSelectionReader::OnLost, this);
  XSetWindowAttributes attributes{};
  // The later pieces of an INCR answer are seen as property changes; SelectionNotify needs no
  // mask, as it is sent to the requesting window.
  attributes.event_mask = PropertyChangeMask;
  m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
  if (reopened)
    *reopened = true;
  return true;
}

CSelectionReader::Got CSelectionReader::Convert(unsigned long selection, unsigned long target,
                                                unsigned long time, std::string &bytes, unsigned long &type,
                                                int &format)
{
  if (!Ensure())
    return Got::Refused;
  // Waits for an event of our window that matches; false when time ran out.
  auto waitEvent = [this](XEvent &event, Clock::time_point deadline, auto &&matches) {
    for (;;) {
      // Queued events are taken before the time is checked, so an answer that has already arrived
      // counts even at the deadline.
      while (!m_lost && XPending(m_display) > 0) {
        XNextEvent(m_display, &event);
        if (event.xany.window == m_window && matches(event))
          return true;
      }
      if (m_lost)
        return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return false;
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR)
        return false;
    }
  };
  // Each request its own property, so that a late answer to an earlier one is no answer.
  const std::string name = m_prefix + std::to_string(m_count++ % 16);
  // The names go round, request 16 using the property of request 0 again: atoms last as long as
  // the server, so their number must stay bounded.
  const Atom property = XInternAtom(m_display, name.c_str(), False);
  XDeleteProperty(m_display, m_window, property);
  XConvertSelection(m_display, selection, target, property, m_window, time ? time : CurrentTime);
  XFlush(m_display);
  XEvent event;
  auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
  if (!waitEvent(event, deadline, [&](const XEvent &e) {
        return e.type == SelectionNotify && e.xselection.target == target &&
               (e.xselection.property == property || e.xselection.property == None);
      }))
    return Got::TimedOut;
  if (event.xselection.property == None)
    return Got::Refused;
  const Atom incr = XInternAtom(m_display, "INCR", False);
  bytes.clear();
  bool incremental = false;
  for (;;) {
    unsigned char *data = nullptr;
    unsigned long count = 0, after = 0;
    Atom got = 0;
    int gotFormat = 0;
    // Reading with delete set to True removes the property, and for INCR that is the owner's
    // signal to write the next piece.
    if (XGetWindowProperty(m_display, m_window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &got,
                           &gotFormat, &count, &after, &data) != Success)
      return Got::Refused;
    const size_t unit = gotFormat == 32 ? sizeof(long) : gotFormat == 16 ? sizeof(short) : 1;
    if (got == incr && !incremental) {
      incremental = true;
      if (data)
        XFree(data);
    } else {
      if (data) {
        bytes.append(reinterpret_cast<const char *>(data), count * unit);
        XFree(data);
      }
      type = got;
      format = gotFormat;
      // A plain answer ends after one read, an INCR one at an empty piece: pieces of 100, 50 and 0
      // bytes give 150. After a timeout in between, bytes holds the pieces so far.
      if (!incremental || count == 0)
        return Got::Data;
    }
    // The next step comes as a new value of the property; each step has its own time.
    deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    if (!waitEvent(event, deadline, [&](const XEvent &e) {
          return e.type == PropertyNotify && e.xproperty.atom == property &&
                 e.xproperty.state == PropertyNewValue;
        }))
      return Got::TimedOut;
  }
}

} // namespace aur::platform::display
