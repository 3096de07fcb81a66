// The classic 3D edges (DrawEdge), shared with the frame controls.
#pragma once

#include "scope_painter.h"

namespace aur::platform::gdi {

// DrawEdge into a painter; with BF_ADJUST the rectangle becomes the part inside the edge.
bool PaintEdge(ScopePainter &painter, RECT &rect, UINT edge, UINT flags);

} // namespace aur::platform::gdi
