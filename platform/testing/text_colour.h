// Whether smoothed text drawn over a white ground shows a colour at a pixel.
#pragma once

#include <algorithm>
#include <windows.h>

namespace aur::testing {

// The pixel lies on the line from white to the colour, at least half way.
inline bool ShowsTextColour(COLORREF pixel, COLORREF colour)
{
  double low = 2, high = -1;
  for (int shift : {0, 8, 16}) {
    const int p = (pixel >> shift) & 0xFF;
    const int c = (colour >> shift) & 0xFF;
    if (255 - c < 40) {
      if (p < c - 30)
        return false;
      continue;
    }
    const double a = (255.0 - p) / (255.0 - c);
    low = std::min(low, a);
    high = std::max(high, a);
  }
  return high >= 0 && high - low < 0.25 && low > 0.55;
}

} // namespace aur::testing
