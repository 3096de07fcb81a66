// Region objects behind HRGN handles.
#pragma once

#include "gdi_object.h"
#include "region.h"

namespace aur::platform::gdi {

class RegionObject : public GdiObject
{
public:
  explicit RegionObject(Region r = Region()) : GdiObject(OBJ_REGION), region(std::move(r)) {}
  Region region;
};

inline std::shared_ptr<RegionObject> FindRegion(HRGN h)
{
  return Find<RegionObject>(h, OBJ_REGION);
}

// The pixels Ellipse or RoundRect cover for the box [left, right) x [top, bottom): each row's
// first and last column, inclusive. The corner ellipse is width by height.
std::vector<std::pair<int, int>> RoundedBoxRows(const RECT &box, int width, int height);
Region RoundedBoxRegion(const RECT &box, int width, int height);
// The pixels whose centres lie inside the polygons, by ALTERNATE or WINDING.
Region PolygonRegion(const std::vector<std::vector<POINT>> &polygons, int fillMode);

} // namespace aur::platform::gdi
