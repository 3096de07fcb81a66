/*
 * Turns window-system cursor handles into X cursors, making each on first use and handing out the
 * same one afterwards. For sends a null handle to Empty, a cursor with a matching font shape to
 * the X cursor font, and the rest to FromImage, which draws a two-colour bitmap from the icon's
 * pixels. An image that cannot be made is not stored, so the next call tries it again.
 */
#include "x_cursor.h"

#include "platform/gdi/icon.h"

#include <X11/cursorfont.h>
#include <vector>

namespace aur::platform::display {

int CXCursors::FontShapeOf(int standardId)
{
  switch (standardId) {
  case 32512: // IDC_ARROW
    return XC_left_ptr;
  case 32513: // IDC_IBEAM
    return XC_xterm;
  case 32514: // IDC_WAIT
  case 32650: // IDC_APPSTARTING
    return XC_watch;
  case 32515: // IDC_CROSS
    return XC_crosshair;
  case 32516: // IDC_UPARROW
    return XC_center_ptr;
  case 32640: // IDC_SIZE
  case 32646: // IDC_SIZEALL
    return XC_fleur;
  case 32642: // IDC_SIZENWSE
    return XC_bottom_right_corner;
  case 32643: // IDC_SIZENESW
    return XC_bottom_left_corner;
  case 32644: // IDC_SIZEWE
    return XC_sb_h_double_arrow;
  case 32645: // IDC_SIZENS
    return XC_sb_v_double_arrow;
  case 32648: // IDC_NO
    return XC_circle;
  case 32649: // IDC_HAND
    return XC_hand2;
  case 32651: // IDC_HELP
    return XC_question_arrow;
  default:
    return -1;
  }
}

Cursor CXCursors::For(HCURSOR cursor)
{
  if (!cursor)
    return Empty();
  const int shape = FontShapeOf(gdi::StandardCursorId(cursor));
  if (shape >= 0) {
    // Keyed by shape, not by IDC_ number: IDC_WAIT and IDC_APPSTARTING share one X cursor.
    auto found = m_font.find(shape);
    if (found != m_font.end())
      return found->second;
    const Cursor made = XCreateFontCursor(m_display, static_cast<unsigned>(shape));
    m_font.emplace(shape, made);
    return made;
  }
  auto found = m_images.find(cursor);
  if (found != m_images.end())
    return found->second;
  const Cursor made = FromImage(cursor);
  if (made)
    m_images.emplace(cursor, made);
  return made;
}

Cursor CXCursors::FromImage(HCURSOR cursor)
{
  std::shared_ptr<gdi::IconObject> icon = gdi::FindIcon(cursor);
  if (!icon || icon->width <= 0 || icon->height <= 0 || !icon->colour || !icon->mask)
    return 0;
  // The core protocol's cursors have two colours: dark pixels black, light ones white, and
  // what the mask keeps (or alpha leaves clear) transparent.
  const int w = icon->width, h = icon->height, stride = (w + 7) / 8;
  // Rows are padded to whole bytes, as X bitmaps need: a width of 33 gives a stride of 5.
  std::vector<char> source(static_cast<size_t>(stride) * h), mask(source.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t pixel = icon->colour->Row32(y)[x];
      const bool opaque = icon->alpha ? (pixel >> 24) >= 0x80 : icon->mask->Get(x, y) == 0;
      if (!opaque)
        continue;
      const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      const size_t at = static_cast<size_t>(y) * stride + x / 8;
      // The leftmost pixel is the lowest bit of its byte: x = 10 sets bit 2 of byte 1.
      mask[at] = static_cast<char>(mask[at] | (1 << (x % 8)));
      // The weights add up to 10, so the limit is a brightness of 128 times ten: pure green (1530)
      // turns white, pure red (765) black.
      if (r * 3 + g * 6 + b < 128 * 10)
        source[at] = static_cast<char>(source[at] | (1 << (x % 8)));
    }
  const Window root = DefaultRootWindow(m_display);
  Pixmap sourceMap = XCreateBitmapFromData(m_display, root, source.data(), w, h);
  Pixmap maskMap = XCreateBitmapFromData(m_display, root, mask.data(), w, h);
  XColor black{}, white{};
  white.red = white.green = white.blue = 0xFFFF;
  black.flags = white.flags = DoRed | DoGreen | DoBlue;
  const Cursor made =
      XCreatePixmapCursor(m_display, sourceMap, maskMap, &black, &white,
                          static_cast<unsigned>(icon->hotspot.x), static_cast<unsigned>(icon->hotspot.y));
  // The server lets the pixmaps go as soon as the cursor is made from them.
  XFreePixmap(m_display, sourceMap);
  XFreePixmap(m_display, maskMap);
  return made;
}

Cursor CXCursors::Empty()
{
  if (m_empty)
    return m_empty;
  const char nothing[1] = {0};
  Pixmap blank = XCreateBitmapFromData(m_display, DefaultRootWindow(m_display), nothing, 1, 1);
  XColor colour{};
  m_empty = XCreatePixmapCursor(m_display, blank, blank, &colour, &colour, 0, 0);
  XFreePixmap(m_display, blank);
  return m_empty;
}

} // namespace aur::platform::display
