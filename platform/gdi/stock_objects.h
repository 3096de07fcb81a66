// The stock objects (GetStockObject) and the system colour brushes.
#pragma once

#include "gdi_object.h"

namespace aur::platform::gdi {

// Null for an index that is not a stock object.
std::shared_ptr<GdiObject> StockObject(int index);
// A brush of a system colour, created once and never deleted; null for a bad index.
HBRUSH SystemColourBrush(int index);

} // namespace aur::platform::gdi
