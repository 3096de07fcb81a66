// Reading a selection that another client owns, on a connection of its own that the calling
// threads use one at a time: each answer, and each step of a large (INCR) answer, is waited
// for a bounded time. The clipboard reads CLIPBOARD with it, drops read XdndSelection.
#pragma once

#include <string>

// Xlib's own header is left to the sources: its macros clash with the window headers.
struct _XDisplay;
typedef struct _XDisplay Display;

namespace aur::platform::display {

class CSelectionReader
{
public:
  enum class Got
  {
    Data,
    Refused,
    TimedOut,
  };

  // prefix names the properties the answers come in; timeoutMs bounds each wait.
  CSelectionReader(std::string displayName, std::string prefix, unsigned timeoutMs);
  ~CSelectionReader();
  CSelectionReader(const CSelectionReader &) = delete;
  CSelectionReader &operator=(const CSelectionReader &) = delete;

  // Opens the connection when there is none (again after it broke: reopened tells so); false
  // when it cannot be opened.
  bool Ensure(bool *reopened = nullptr);
  // The connection, after Ensure.
  Display *Connection() const { return m_display; }
  // Asks the selection's owner for a target at a time (0: the current time); the answer's bytes
  // (format 32 items as longs), type and format.
  Got Convert(unsigned long selection, unsigned long target, unsigned long time, std::string &bytes,
              unsigned long &type, int &format);

private:
  static void OnLost(Display *, void *self);

  std::string m_displayName;
  std::string m_prefix;
  unsigned m_timeoutMs;
  Display *m_display{nullptr};
  unsigned long m_window{0};
  bool m_lost{false};
  unsigned m_count{0};
};

} // namespace aur::platform::display
