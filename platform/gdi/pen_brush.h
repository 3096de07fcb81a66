// Pens and brushes, and what they paint with in a given DC.
#pragma once

#include "gdi_object.h"
#include "raster.h"

#include <vector>

namespace aur::platform::gdi {

// The colours of a DC that brushes and pens take part of their look from.
struct DrawColours
{
  COLORREF text{0};
  COLORREF background{0xFFFFFF};
  int backgroundMode{OPAQUE};
  COLORREF dcBrush{0xFFFFFF};
  COLORREF dcPen{0};
};

class Brush : public GdiObject
{
public:
  Brush() : GdiObject(OBJ_BRUSH) {}

  LOGBRUSH log{BS_SOLID, 0, 0};
  // DC_BRUSH: the colour is the DC's.
  bool dcBrush{false};
  // BS_PATTERN: a copy of the bitmap, which the caller may delete.
  std::shared_ptr<Surface> pattern;

  int Describe(int size, void *buffer) const override;
  // origin: the brush origin in surface coordinates.
  Paint MakePaint(const Surface &target, const DrawColours &colours, POINT origin) const;
};

class Pen : public GdiObject
{
public:
  explicit Pen(bool extended) : GdiObject(extended ? OBJ_EXTPEN : OBJ_PEN) {}

  DWORD style{PS_SOLID};
  int width{1};
  COLORREF colour{0};
  LOGBRUSH brush{BS_SOLID, 0, 0};
  std::vector<DWORD> userStyle;
  // DC_PEN: the colour is the DC's.
  bool dcPen{false};

  int Kind() const { return static_cast<int>(style & PS_STYLE_MASK); }
  bool Visible() const { return Kind() != PS_NULL; }
  COLORREF Colour(const DrawColours &colours) const { return dcPen ? colours.dcPen : colour; }
  int Describe(int size, void *buffer) const override;
};

// The 8x8 bits of a hatch style, row by row, the leftmost pixel in the top bit.
const uint8_t *HatchBits(int style);

} // namespace aur::platform::gdi
