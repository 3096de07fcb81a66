// Icons and cursors behind HICON and HCURSOR handles: a colour image with an AND mask, or a
// 32-bit image with its own (straight) alpha.
#pragma once

#include "pixel_surface.h"

#include <memory>

namespace aur::platform::gdi {

struct IconObject
{
  bool isIcon{true};
  POINT hotspot{0, 0};
  int width{0};
  int height{0};
  // 32 bits per pixel, top-down; XORed onto the destination after the mask, or blended by its
  // alpha when `alpha` is set.
  std::shared_ptr<Surface> colour;
  // 1 bit per pixel: 1 keeps the destination.
  std::shared_ptr<Surface> mask;
  bool alpha{false};
  // LR_SHARED images live until the process ends; DestroyIcon leaves them.
  bool shared{false};
  // The IDC_ or IDI_ number of a standard image, for a display that has its own cursors.
  int standardId{0};
};

HICON InsertIcon(std::shared_ptr<IconObject> icon);
std::shared_ptr<IconObject> FindIcon(HICON icon);
bool RemoveIcon(HICON icon);

// An icon made from a colour surface (any format) and a mask; the mask may be null (all
// opaque). The colour's alpha is used when it has any.
std::shared_ptr<IconObject> MakeIcon(const Surface *colour, const Surface *mask, bool isIcon, POINT hotspot);
// The icon at another size (nearest pixels); the same object when the size is its own.
std::shared_ptr<IconObject> ScaleIcon(const std::shared_ptr<IconObject> &icon, int width, int height);
// Whether a 32-bit surface has any alpha other than 0.
bool HasAlpha(const Surface &s);

// The standard cursor a handle stands for (the OCR_ number), or 0.
int StandardCursorId(HCURSOR cursor);

} // namespace aur::platform::gdi
