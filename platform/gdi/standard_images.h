// The system's own images: the standard icons (IDI_*), cursors (IDC_*) and OEM bitmaps
// (OBM_*), drawn here in the spirit of the classic look.
#pragma once

#include "icon.h"

#include <memory>

namespace aur::platform::gdi {

// Null for an id that is not a standard icon or cursor.
std::shared_ptr<IconObject> StandardIcon(int id, int size);
std::shared_ptr<IconObject> StandardCursor(int id);
// Null for an OEM bitmap that is not drawn here.
std::shared_ptr<Surface> OemBitmap(int id);

} // namespace aur::platform::gdi
