// x11-shot <window id> <file.png>: writes what the X server shows of a window (its frame
// included when the window manager gave it one) as a PNG. The file appears whole or not at all.
#include "platform/gdi/pixel_surface.h"
#include "platform/gdi/png_codec.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11-shot <window id> <file.png>\n");
    return 2;
  }
  char *end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (!end || *end || id == 0) {
    std::fprintf(stderr, "x11-shot: '%s' is not a window id\n", argv[1]);
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11-shot: cannot open the X display\n");
    return 1;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable) {
    std::fprintf(stderr, "x11-shot: window %s is not shown\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XImage *image = XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "x11-shot: cannot read window %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  auto surface = aur::platform::gdi::Surface::Create(attributes.width, attributes.height, 32);
  for (int y = 0; surface && y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      surface->Put(x, y, (XGetPixel(image, x, y) & 0xFFFFFF) | 0xFF000000u);
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!surface || !aur::platform::gdi::WritePng(*surface, argv[2], false)) {
    std::fprintf(stderr, "x11-shot: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
