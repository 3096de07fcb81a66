// X cursors for the window system's cursors: the X font's shapes for the standard ones, a
// two-colour pixmap cursor for the others, an empty one for none. Used on the presenter's
// thread only; the cursors live as long as the connection. Include it after the window
// system's headers, as it brings Xlib's macros.
#pragma once

#include "windows.h"

#include <X11/Xlib.h>
#include <unordered_map>

namespace aur::platform::display {

class CXCursors
{
public:
  explicit CXCursors(Display *display) : m_display(display) {}
  CXCursors(const CXCursors &) = delete;
  CXCursors &operator=(const CXCursors &) = delete;

  // The X cursor for a window-system cursor (null: an empty one); 0 when it cannot be made.
  Cursor For(HCURSOR cursor);

  // The X font shape of a standard cursor (an IDC_ number), or -1.
  static int FontShapeOf(int standardId);

private:
  Cursor FromImage(HCURSOR cursor);
  Cursor Empty();

  Display *m_display;
  std::unordered_map<int, Cursor> m_font;
  // Keyed by handle; a handle is never used again for another image.
  std::unordered_map<HCURSOR, Cursor> m_images;
  Cursor m_empty{0};
};

} // namespace aur::platform::display
