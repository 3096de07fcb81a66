/*
 * Creates, stores, scales and draws icons and cursors, which share one handle table and one object
 * type. MakeIcon brings any source into a single form, a 32-bit colour surface plus a 1-bit mask
 * of the same size, and the drawing code relies on that form. The exported functions turn handles
 * into shared pointers through FindIcon, so an icon being drawn survives a DestroyIcon on another
 * thread. The table's mutex covers only the map, not the pixels of the icons in it.
 */
#include "icon.h"

#include "bitmap.h"
#include "draw_scope.h"

#include <mutex>
#include <unordered_map>

namespace aur::platform::gdi {

namespace {

struct IconTable
{
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<IconObject>> icons;
  // The low nibble 0xF keeps icon handles apart from GDI handles, whose nibble is their type.
  uintptr_t nextSerial{0x100};

  // The table is never freed, so it stays usable while static objects are being destroyed.
  static IconTable &Instance()
  {
    static IconTable *table = new IconTable;
    return *table;
  }
};

// Converts a surface of any depth to 32 bits, going through its colours so that palettes are
// resolved. Null when the new surface cannot be created.
std::shared_ptr<Surface> To32(const Surface &s)
{
  std::shared_ptr<Surface> out = Surface::Create(s.Width(), s.Height(), 32);
  if (!out)
    return nullptr;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t v = s.Get(x, y);
      uint32_t p = ColourToPixel32(s.ToColour(v));
      // The trip through a colour value does not carry the source's top byte, so it is put back
      // here; MakeIcon looks for alpha in it afterwards.
      if (s.Bpp() == 32)
        p |= v & 0xFF000000u;
      out->Row32(y)[x] = p;
    }
  return out;
}

std::shared_ptr<Surface> ScaleSurface(const Surface &s, int width, int height)
{
  std::shared_ptr<Surface> out = Surface::Create(width, height, s.Bpp());
  if (!out)
    return nullptr;
  // Pixels are copied as raw values, so the copy needs the same palette for them to mean the same
  // colours.
  out->Palette() = s.Palette();
  for (int y = 0; y < height; ++y) {
    // Samples at the middle of each target pixel. Shrinking 4 rows to 2 reads rows 1 and 3;
    // growing 2 rows to 4 reads 0, 0, 1, 1. As 2y + 1 is less than twice the height, the result
    // stays below the source height.
    const int sy =
        static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * s.Height() / (2 * static_cast<int64_t>(height)));
    for (int x = 0; x < width; ++x) {
      const int sx =
          static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * s.Width() / (2 * static_cast<int64_t>(width)));
      out->Put(x, y, s.Get(sx, sy));
    }
  }
  return out;
}

} // namespace

HICON InsertIcon(std::shared_ptr<IconObject> icon)
{
  if (!icon)
    return nullptr;
  IconTable &t = IconTable::Instance();
  std::lock_guard<std::mutex> guard(t.lock);
  // The first icon gets 0x100F. A serial is not used twice, so a stale handle finds nothing rather
  // than another icon.
  const uintptr_t value = (t.nextSerial++ << 4) | 0xF;
  t.icons.emplace(value, std::move(icon));
  return reinterpret_cast<HICON>(value);
}

std::shared_ptr<IconObject> FindIcon(HICON icon)
{
  IconTable &t = IconTable::Instance();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  // A null handle needs no test of its own, since zero is never a key.
  return it == t.icons.end() ? nullptr : it->second;
}

bool RemoveIcon(HICON icon)
{
  // Declared before the guard, so it is released after the unlock and the icon's surfaces are not
  // freed under the lock.
  std::shared_ptr<IconObject> keep;
  IconTable &t = IconTable::Instance();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == t.icons.end())
    return false;
  // A shared icon reports success but keeps its handle and its entry.
  if (it->second->shared)
    return true;
  keep = std::move(it->second);
  t.icons.erase(it);
  return true;
}

bool HasAlpha(const Surface &s)
{
  // Row32 reads whole 32-bit pixels, so other depths are turned away first.
  if (s.Bpp() != 32)
    return false;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Row32(y)[x] & 0xFF000000u)
        return true;
  return false;
}

// Builds the stored form from copies of the pixels, so the result does not depend on the source
// surfaces. Null when both sources are missing, when a mask-only image has fewer than two rows, or
// when a surface cannot be created.
std::shared_ptr<IconObject> MakeIcon(const Surface *colour, const Surface *mask, bool isIcon, POINT hotspot)
{
  if (!colour && !mask)
    return nullptr;
  auto icon = std::make_shared<IconObject>();
  icon->isIcon = isIcon;
  if (colour) {
    icon->colour = To32(*colour);
    if (!icon->colour)
      return nullptr;
    icon->width = colour->Width();
    icon->height = colour->Height();
    icon->alpha = HasAlpha(*icon->colour);
  } else {
    // A monochrome image: the mask's upper half is the AND mask, its lower half the XOR image.
    icon->width = mask->Width();
    // A 32 by 64 mask makes a 32 by 32 icon.
    icon->height = mask->Height() / 2;
    if (icon->height <= 0)
      return nullptr;
    icon->colour = Surface::Create(icon->width, icon->height, 32);
    if (!icon->colour)
      return nullptr;
    // A set bit in the lower half becomes white with a zero top byte. XORed where the mask keeps
    // the destination, white inverts it and black leaves it alone.
    for (int y = 0; y < icon->height; ++y)
      for (int x = 0; x < icon->width; ++x)
        icon->colour->Row32(y)[x] = mask->Get(x, y + icon->height) ? 0x00FFFFFFu : 0;
  }
  icon->mask = Surface::Create(icon->width, icon->height, 1);
  if (!icon->mask)
    return nullptr;
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x) {
      bool keep = false;
      // Pixels that a smaller mask does not reach stay 0, which makes them opaque. For a mask-only
      // image this loop covers just the upper half.
      if (mask && x < mask->Width() && y < mask->Height())
        keep = mask->ToColour(mask->Get(x, y)) != 0;
      else if (!mask && icon->alpha)
        keep = (icon->colour->Row32(y)[x] >> 24) == 0;
      icon->mask->Put(x, y, keep ? 1 : 0);
    }
  // An icon's hotspot is its centre and the one passed in is ignored; only cursors use the
  // caller's.
  icon->hotspot = isIcon ? POINT{icon->width / 2, icon->height / 2} : hotspot;
  return icon;
}

std::shared_ptr<IconObject> ScaleIcon(const std::shared_ptr<IconObject> &icon, int width, int height)
{
  // A size that is not positive also gives back the icon itself, so a caller must not take the
  // result for a fresh copy.
  if (!icon || width <= 0 || height <= 0 || (width == icon->width && height == icon->height))
    return icon;
  auto out = std::make_shared<IconObject>(*icon);
  // The copy is an ordinary icon that RemoveIcon can take out of the table once it is inserted.
  // Its standardId is kept, so a scaled standard cursor is still recognised.
  out->shared = false;
  out->width = width;
  out->height = height;
  out->colour = ScaleSurface(*icon->colour, width, height);
  out->mask = ScaleSurface(*icon->mask, width, height);
  if (!out->colour || !out->mask)
    return nullptr;
  // The hotspot moves in proportion: x = 10 in a 32-pixel cursor becomes 15 at 48 pixels.
  out->hotspot = POINT{static_cast<LONG>(static_cast<int64_t>(icon->hotspot.x) * width / icon->width),
                       static_cast<LONG>(static_cast<int64_t>(icon->hotspot.y) * height / icon->height)};
  return out;
}

int StandardCursorId(HCURSOR cursor)
{
  std::shared_ptr<IconObject> icon = FindIcon(cursor);
  return icon && !icon->isIcon ? icon->standardId : 0;
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

// Draws the icon, scaled to w by h, at the logical point.
void PaintIcon(DrawScope &scope, const IconObject &icon, int x, int y, int w, int h, UINT flags)
{
  Surface &target = *scope.target;
  const RECT d = scope.dc->ToSurface(RECT{x, y, x + w, y + h});
  const RECT b = target.Bounds();
  const RECT area{std::max(d.left, b.left), std::max(d.top, b.top), std::min(d.right, b.right),
                  std::min(d.bottom, b.bottom)};
  // DI_NORMAL is DI_MASK and DI_IMAGE together. Both bits give the mask-then-XOR drawing, or
  // blending if the icon has alpha; one bit alone draws only the mask or only the colours.
  const bool image = flags & DI_IMAGE, maskOnly = (flags & DI_MASK) && !image;
  const bool blend = icon.alpha && (flags & DI_NORMAL) == DI_NORMAL;
  const bool fast = target.IsStandard32();
  scope.Touch(area);
  scope.clip->ForEachClipped(area, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py) {
      // The offset is taken from the uncut rectangle, so an icon that is partly clipped keeps its
      // remaining pixels in place.
      const int sy =
          static_cast<int>((static_cast<int64_t>(py - d.top) * 2 + 1) * icon.height / (2 * int64_t{h}));
      for (int px = c.left; px < c.right; ++px) {
        const int sx =
            static_cast<int>((static_cast<int64_t>(px - d.left) * 2 + 1) * icon.width / (2 * int64_t{w}));
        const uint32_t src = icon.colour->Row32(sy)[sx];
        const bool keep = icon.mask->Get(sx, sy) != 0;
        COLORREF dst = fast ? Pixel32ToColour(target.Row32(py)[px]) : target.ToColour(target.Get(px, py));
        COLORREF out;
        if (blend) {
          const uint32_t a = src >> 24;
          if (a == 0)
            continue;
          const COLORREF s = Pixel32ToColour(src);
          // Straight alpha, rounded to nearest by the 127: source 200 over destination 100 with
          // alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
          auto mix = [a](uint32_t dv, uint32_t sv) { return (sv * a + dv * (255 - a) + 127) / 255; };
          out = RGB(mix(GetRValue(dst), GetRValue(s)), mix(GetGValue(dst), GetGValue(s)),
                    mix(GetBValue(dst), GetBValue(s)));
        } else if (maskOnly) {
          out = keep ? dst : 0;
        } else if (!(flags & DI_MASK)) {
          out = Pixel32ToColour(src);
        } else {
          // Where the mask is 0 the image colour replaces the destination; where it is 1 the
          // colour is XORed onto it.
          out = (keep ? dst : 0) ^ Pixel32ToColour(src);
        }
        if (fast)
          target.Row32(py)[px] = ColourToPixel32(out);
        else
          target.Put(px, py, target.FromColour(out));
      }
    }
  });
}

// Null for a null handle or one that is not a bitmap. The shared pointer keeps the surface alive
// even if the bitmap is deleted meanwhile.
std::shared_ptr<Surface> SurfaceOfBitmap(HBITMAP h)
{
  std::shared_ptr<Bitmap> b = Find<Bitmap>(h, OBJ_BITMAP);
  return b ? b->surface : nullptr;
}

} // namespace

extern "C" {

HICON WINAPI CreateIconIndirect(PICONINFO piconinfo)
{
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Surface> mask = SurfaceOfBitmap(piconinfo->hbmMask);
  std::shared_ptr<Surface> colour = piconinfo->hbmColor ? SurfaceOfBitmap(piconinfo->hbmColor) : nullptr;
  // The mask is required even with a colour bitmap. A colour handle that finds nothing is an
  // error, as going on would treat the mask as a double-height monochrome image.
  if (!mask || (piconinfo->hbmColor && !colour)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<IconObject> icon =
      MakeIcon(colour.get(), mask.get(), piconinfo->fIcon != FALSE,
               POINT{static_cast<LONG>(piconinfo->xHotspot), static_cast<LONG>(piconinfo->yHotspot)});
  if (!icon) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return InsertIcon(icon);
}

BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo)
{
  std::shared_ptr<IconObject> icon = FindIcon(hIcon);
  if (!icon || !piconinfo) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // The caller gets bitmaps of its own to delete, and drawing into them leaves the icon unchanged.
  std::shared_ptr<Surface> colour = CopySurface(*icon->colour);
  std::shared_ptr<Surface> mask = CopySurface(*icon->mask);
  if (!colour || !mask) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  piconinfo->fIcon = icon->isIcon;
  piconinfo->xHotspot = static_cast<DWORD>(icon->hotspot.x);
  piconinfo->yHotspot = static_cast<DWORD>(icon->hotspot.y);
  piconinfo->hbmColor = InsertBitmap(colour);
  piconinfo->hbmMask = InsertBitmap(mask);
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON hIcon)
{
  if (!RemoveIcon(hIcon)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DestroyCursor(HCURSOR hCursor)
{
  return DestroyIcon(hCursor);
}

HICON WINAPI CopyIcon(HICON hIcon)
{
  std::shared_ptr<IconObject> icon = FindIcon(hIcon);
  if (!icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return nullptr;
  }
  // Copies the description but shares the surfaces, so code that wrote to an icon's pixels in
  // place would change its copies too.
  auto copy = std::make_shared<IconObject>(*icon);
  copy->shared = false;
  return InsertIcon(copy);
}

BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                       UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags)
{
  (void)istepIfAniCur;
  std::shared_ptr<IconObject> icon = FindIcon(hIcon);
  if (!icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // At least one of the mask and image bits must be set, or there is nothing to draw.
  if (!(diFlags & DI_NORMAL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  // A zero size means the system size with DI_DEFAULTSIZE and the icon's own size without it. This
  // has to be settled before PaintIcon, which divides by both.
  if (cxWidth == 0)
    cxWidth =
        (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CXICON : SM_CXCURSOR) : icon->width;
  if (cyWidth == 0)
    cyWidth =
        (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CYICON : SM_CYCURSOR) : icon->height;
  if (cxWidth <= 0 || cyWidth <= 0 || !scope.target)
    return TRUE;
  // The background goes down first, so that masked and blended pixels combine with the brush.
  if (hbrFlickerFreeDraw) {
    const RECT r{xLeft, yTop, xLeft + cxWidth, yTop + cyWidth};
    FillRect(hdc, &r, hbrFlickerFreeDraw);
  }
  PaintIcon(scope, *icon, xLeft, yTop, cxWidth, cyWidth, diFlags);
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
  // Zero sizes with DI_DEFAULTSIZE draw at the system's icon or cursor size, whatever the image's
  // own size.
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

} // extern "C"
