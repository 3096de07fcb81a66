// What the tree tests share: the artefact folder and the pixels a window shows.
#pragma once

#include "tests/support/gdi_canvas.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <windows.h>

namespace trees_test {

inline std::filesystem::path ArtefactFolder()
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

// The window's client area as painted on the screen, after a full repaint.
inline std::unique_ptr<aur::test::Canvas> Shown(HWND window)
{
  RECT client{};
  ::GetClientRect(window, &client);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  auto canvas = std::make_unique<aur::test::Canvas>(client.right, client.bottom);
  HDC dc = ::GetDC(window);
  ::BitBlt(canvas->dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::ReleaseDC(window, dc);
  return canvas;
}

// The window's client area printed through WM_PRINTCLIENT.
inline std::unique_ptr<aur::test::Canvas> Printed(HWND window)
{
  RECT client{};
  ::GetClientRect(window, &client);
  auto canvas = std::make_unique<aur::test::Canvas>(client.right, client.bottom);
  ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()), PRF_CLIENT | PRF_CHILDREN);
  return canvas;
}

// Leftmost x in [from, to) of a pixel of the colour in rows [top, bottom), or -1.
inline int FirstColumnOf(const aur::test::Canvas &canvas, COLORREF colour, int from, int to, int top,
                         int bottom)
{
  for (int x = std::max(0, from); x < std::min(to, canvas.width()); ++x)
    for (int y = std::max(0, top); y < std::min(bottom, canvas.height()); ++y)
      if (canvas.At(x, y) == colour)
        return x;
  return -1;
}

} // namespace trees_test
