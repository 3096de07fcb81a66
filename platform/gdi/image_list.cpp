// Image lists: images of one size, each a 32-bit colour image with an AND mask (or its own
// alpha), drawn transparently, over a background colour, blended or with an overlay.
#include "bitmap.h"
#include "commctrl.h"
#include "draw_scope.h"
#include "icon.h"

#include <array>
#include <mutex>
#include <unordered_set>

using namespace aur::platform::gdi;

namespace {

// Copying an Image shares its surfaces, so code that needs separate pixels must call CopySurface.
// When alpha is set, drawing takes coverage from the top byte of each colour pixel and not from
// the mask.
struct Image
{
  std::shared_ptr<Surface> colour; // cx by cy, 32 bits
  std::shared_ptr<Surface> mask;   // cx by cy, 1 keeps the destination
  bool alpha{false};
};

} // namespace

// An HIMAGELIST is the address of this struct, and it counts as live only while it is in Lists().
struct _IMAGELIST
{
  int cx{16};
  int cy{16};
  UINT flags{0};
  int grow{4};
  std::vector<Image> images;
  COLORREF background{CLR_NONE};
  // Image indexes by overlay number; slots 1 to 15 are used, and -1 means unset.
  std::array<int, 16> overlays{};
};

namespace {

// Never deleted, so the lock and the set below still exist for calls made while static objects are
// being destroyed.
std::mutex &ListsLock()
{
  static std::mutex *lock = new std::mutex;
  return *lock;
}

std::unordered_set<HIMAGELIST> &Lists()
{
  static auto *lists = new std::unordered_set<HIMAGELIST>;
  return *lists;
}

// Gives up the unique_ptr's ownership: from here on the list lives until ImageList_Destroy deletes
// it.
HIMAGELIST Register(std::unique_ptr<_IMAGELIST> list)
{
  std::lock_guard<std::mutex> guard(ListsLock());
  HIMAGELIST h = list.release();
  Lists().insert(h);
  return h;
}

// The list, or null (with ERROR_INVALID_HANDLE) for a handle that is not a live list.
_IMAGELIST *Valid(HIMAGELIST h)
{
  // The lock covers only this lookup. Callers use the returned pointer without it, so a list must
  // not be destroyed or changed by another thread meanwhile.
  std::lock_guard<std::mutex> guard(ListsLock());
  // The handle is compared as a value and not dereferenced, so a destroyed list's memory is not
  // read.
  if (!h || !Lists().count(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

bool Masked(const _IMAGELIST &list)
{
  return (list.flags & ILC_MASK) != 0;
}

bool KeepsAlpha(const _IMAGELIST &list)
{
  // 0xFE drops the ILC_MASK bit and the flags above the low byte: ILC_COLOR32 | ILC_MASK is 0x21,
  // which leaves 0x20 and matches.
  return (list.flags & 0xFE) == ILC_COLOR32;
}

// Either surface can be null when creation fails, so callers test both.
Image BlankImage(const _IMAGELIST &list)
{
  Image image;
  image.colour = Surface::Create(list.cx, list.cy, 32);
  image.mask = Surface::Create(list.cx, list.cy, 1);
  return image;
}

// Cuts a bitmap into images of the list's size, left to right, with a mask bitmap or a mask
// colour (CLR_NONE for none).
std::vector<Image> Slice(const _IMAGELIST &list, const Surface &bitmap, const Surface *maskBitmap,
                         COLORREF key)
{
  std::vector<Image> out;
  // Columns left over are dropped: a width of 70 cut at 16 gives 4 images. A bitmap narrower than
  // one image still gives one, padded below.
  const int count = std::max(1, bitmap.Width() / list.cx);
  // Decided once for the whole bitmap, so its slices all carry the same flag.
  const bool alphaSource = KeepsAlpha(list) && HasAlpha(bitmap);
  for (int k = 0; k < count; ++k) {
    Image image = BlankImage(list);
    // One failure discards the slices made so far, so callers add all of them or none.
    if (!image.colour || !image.mask)
      return {};
    image.alpha = alphaSource;
    for (int y = 0; y < list.cy; ++y)
      for (int x = 0; x < list.cx; ++x) {
        const int sx = k * list.cx + x;
        // Pixels beyond the bitmap's edge are marked to keep the destination.
        if (sx >= bitmap.Width() || y >= bitmap.Height()) {
          image.mask->Put(x, y, 1);
          continue;
        }
        const uint32_t v = bitmap.Get(sx, y);
        // Going through COLORREF lets a source of another depth or with a palette end up as 32-bit
        // pixels. It carries no alpha, so that byte is added back below.
        const COLORREF c = bitmap.ToColour(v);
        uint32_t pixel = ColourToPixel32(c);
        if (alphaSource)
          pixel |= v & 0xFF000000u;
        // The first source that applies decides: the mask bitmap where it covers the pixel
        // (anything but black is transparent), then the key colour, then an alpha of zero.
        bool transparent = false;
        if (maskBitmap && sx < maskBitmap->Width() && y < maskBitmap->Height())
          transparent = maskBitmap->ToColour(maskBitmap->Get(sx, y)) != RGB(0, 0, 0);
        else if (key != CLR_NONE)
          transparent = c == (key & 0x00FFFFFF);
        else if (alphaSource)
          transparent = (v >> 24) == 0;
        // A list without ILC_MASK has no transparent pixels, whatever the mask or key says.
        if (!Masked(list))
          transparent = false;
        // Masked pixels are black so that the image XORs into nothing there.
        if (transparent && (key != CLR_NONE || alphaSource))
          pixel = 0;
        // A pixel hidden only by a mask bitmap, in an image without alpha, keeps its colour here;
        // DrawImage XORs that colour onto the destination.
        image.colour->Row32(y)[x] = pixel;
        image.mask->Put(x, y, transparent ? 1 : 0);
      }
    out.push_back(std::move(image));
  }
  return out;
}

// Shares the bitmap's surface and does not copy it; holding the pointer keeps the surface alive
// while it is sliced. Null when the handle finds no bitmap.
std::shared_ptr<Surface> BitmapSurface(HBITMAP h)
{
  std::shared_ptr<Bitmap> b = Find<Bitmap>(h, OBJ_BITMAP);
  return b ? b->surface : nullptr;
}

// Returns the index of the first image added: two images appended to a list of three give 3. An
// empty vector, which is how Slice reports failure, gives -1.
int Append(_IMAGELIST &list, std::vector<Image> images)
{
  if (images.empty())
    return -1;
  const int first = static_cast<int>(list.images.size());
  for (Image &i : images)
    list.images.push_back(std::move(i));
  return first;
}

// Returns an Image with null surfaces when scaling fails, which the caller must test for.
Image ImageOfIcon(const _IMAGELIST &list, const IconObject &icon)
{
  std::shared_ptr<IconObject> scaled = ScaleIcon(std::make_shared<IconObject>(icon), list.cx, list.cy);
  Image image;
  if (!scaled)
    return image;
  // Copied because the loop below writes into the pixels, which may belong to the icon.
  image.colour = CopySurface(*scaled->colour);
  image.mask = CopySurface(*scaled->mask);
  image.alpha = scaled->alpha;
  if (image.alpha && !KeepsAlpha(list)) {
    // Without an alpha channel the list keeps the icon's shape as a mask.
    for (int y = 0; y < list.cy; ++y)
      for (int x = 0; x < list.cx; ++x) {
        uint32_t &p = image.colour->Row32(y)[x];
        // Coverage is cut at the middle: an alpha of 127 becomes transparent, 128 opaque.
        const bool transparent = (p >> 24) < 128;
        image.mask->Put(x, y, transparent ? 1 : 0);
        // Transparent pixels go black, so that the XOR in DrawImage leaves the destination as it
        // was.
        p = transparent ? 0 : (p & 0x00FFFFFF);
      }
    // The alpha byte is now gone from the pixels, so drawing must go by the mask.
    image.alpha = false;
  }
  return image;
}

// Blends one channel, rounding to nearest: amount 0 gives from and 255 gives to, while 100 to 200
// at 128 gives 150.
uint32_t Mix(uint32_t from, uint32_t to, uint32_t amount)
{
  return (from * (255 - amount) + to * amount + 127) / 255;
}

// Works out the visible rectangle, then for each pixel in the clip reads the destination, computes
// the colour and writes it back. The caller has checked that xBitmap and yBitmap are not negative.
void DrawImage(DrawScope &scope, const _IMAGELIST &list, const Image &image, const IMAGELISTDRAWPARAMS &p)
{
  Surface &target = *scope.target;
  // Zero or less means the rest of the image, and larger sizes are cut to it: with a 32-wide image
  // and xBitmap 8, both 0 and 40 give 24.
  const int w = p.cx > 0 ? std::min(p.cx, list.cx - p.xBitmap) : list.cx - p.xBitmap;
  const int h = p.cy > 0 ? std::min(p.cy, list.cy - p.yBitmap) : list.cy - p.yBitmap;
  if (w <= 0 || h <= 0)
    return;
  COLORREF background = p.rgbBk == CLR_DEFAULT ? list.background : p.rgbBk;
  // Without a background, the pixels the image leaves open show the destination.
  if ((p.fStyle & ILD_TRANSPARENT) || !Masked(list))
    background = CLR_NONE;
  const bool blend = (p.fStyle & (ILD_BLEND25 | ILD_BLEND50)) != 0;
  // ILD_BLEND50 wins when both blend flags are set.
  const bool blendQuarter = !(p.fStyle & ILD_BLEND50);
  const COLORREF foreground = p.rgbFg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.rgbFg;
  // With no foreground colour to blend toward, the image is blended into what lies under it.
  const bool fade = blend && p.rgbFg == CLR_NONE;
  const bool maskOnly = (p.fStyle & ILD_MASK) != 0;
  const RECT d = scope.dc->ToSurface(RECT{p.x, p.y, p.x + w, p.y + h});
  const RECT b = target.Bounds();
  const RECT area{std::max(d.left, b.left), std::max(d.top, b.top), std::min(d.right, b.right),
                  std::min(d.bottom, b.bottom)};
  scope.Touch(area);
  scope.clip->ForEachClipped(area, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py)
      for (int px = c.left; px < c.right; ++px) {
        // Measured from the unclipped corner d, so clipping hides pixels without shifting the
        // image: drawn at 10 with xBitmap 2, surface column 14 reads image column 6.
        const int sx = p.xBitmap + (px - d.left), sy = p.yBitmap + (py - d.top);
        const bool keep = Masked(list) && image.mask->Get(sx, sy);
        const uint32_t dv = target.Get(px, py);
        const COLORREF dst = target.ToColour(dv);
        COLORREF out;
        if (maskOnly) {
          // ILD_MASK draws the mask itself, white where the destination would be kept.
          out = keep ? RGB(255, 255, 255) : RGB(0, 0, 0);
        } else {
          const uint32_t src = image.colour->Row32(sy)[sx];
          COLORREF colour = Pixel32ToColour(src);
          uint32_t alpha = 255;
          // Alpha takes the place of the mask; without it a pixel is either fully drawn or fully
          // left out.
          if (image.alpha)
            alpha = src >> 24;
          else if (keep)
            alpha = 0;
          if (blend && !fade && alpha) {
            // Half or a quarter of the way to the foreground colour.
            auto toward = [&](uint32_t from, uint32_t to) {
              // The added 2 and 1 round the result: from 0 toward 255, a quarter gives 64 and a
              // half gives 128.
              return blendQuarter ? (3 * from + to + 2) / 4 : (from + to + 1) / 2;
            };
            colour = RGB(toward(GetRValue(colour), GetRValue(foreground)),
                         toward(GetGValue(colour), GetGValue(foreground)),
                         toward(GetBValue(colour), GetBValue(foreground)));
          }
          // Halves the coverage: 255 becomes 128, and 0 stays 0.
          if (fade)
            alpha = alpha * 128 / 255;
          // A background colour replaces the destination under the image, so transparent pixels
          // come out in that colour.
          const COLORREF under = background == CLR_NONE ? dst : (background & 0x00FFFFFF);
          // Only plain masked pixels with no background and no blend come here. Black leaves the
          // destination alone, and white inverts it: 0x112233 becomes 0xEEDDCC.
          if (!image.alpha && !blend && background == CLR_NONE && keep) {
            // AND then XOR, as masked images draw.
            out = dst ^ colour;
          } else {
            out = RGB(Mix(GetRValue(under), GetRValue(colour), alpha),
                      Mix(GetGValue(under), GetGValue(colour), alpha),
                      Mix(GetBValue(under), GetBValue(colour), alpha));
          }
        }
        uint32_t value = target.FromColour(out);
        // A COLORREF has no alpha, so the destination's own top byte is carried over.
        if (target.IsStandard32())
          value |= dv & 0xFF000000u;
        target.Put(px, py, value);
      }
  });
}

} // namespace

extern "C" {

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow)
{
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || cInitial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_unique<_IMAGELIST>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(1, cGrow);
  // Zero is a valid image index, so the zeroed array has to be overwritten before use.
  list->overlays.fill(-1);
  // Only sets room aside: the list starts with no images. The cap stops a huge hint from claiming
  // memory.
  list->images.reserve(static_cast<size_t>(std::min(cInitial, 4096)));
  return Register(std::move(list));
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl)
{
  // Erasing and deleting happen under one lock. A second call with the same handle finds nothing
  // to erase and fails, so the list is not deleted twice.
  std::lock_guard<std::mutex> guard(ListsLock());
  if (!himl || !Lists().erase(himl)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete himl;
  return TRUE;
}

HIMAGELIST WINAPI ImageList_Duplicate(HIMAGELIST himl)
{
  _IMAGELIST *list = Valid(himl);
  if (!list)
    return nullptr;
  // This copies the settings but shares the surfaces, which the loop then replaces with copies. If
  // one fails, the unique_ptr frees the unfinished list, which has not been registered yet.
  auto copy = std::make_unique<_IMAGELIST>(*list);
  for (Image &i : copy->images) {
    i.colour = CopySurface(*i.colour);
    i.mask = CopySurface(*i.mask);
    if (!i.colour || !i.mask)
      return nullptr;
  }
  return Register(std::move(copy));
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl)
{
  _IMAGELIST *list = Valid(himl);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount)
{
  _IMAGELIST *list = Valid(himl);
  if (!list || uNewCount > 65536)
    return FALSE;
  // Shrinking drops images from the end.
  while (list->images.size() > uNewCount)
    list->images.pop_back();
  while (list->images.size() < uNewCount) {
    Image image = BlankImage(*list);
    // Images added before a failure stay in the list.
    if (!image.colour || !image.mask)
      return FALSE;
    list->images.push_back(std::move(image));
  }
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
  _IMAGELIST *list = Valid(himl);
  std::shared_ptr<Surface> image = BitmapSurface(hbmImage);
  std::shared_ptr<Surface> mask = hbmMask ? BitmapSurface(hbmMask) : nullptr;
  // A mask handle that finds no bitmap is an error and is not treated as having no mask.
  if (!list || !image || (hbmMask && !mask))
    return -1;
  return Append(*list, Slice(*list, *image, mask.get(), CLR_NONE));
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
  _IMAGELIST *list = Valid(himl);
  std::shared_ptr<Surface> image = BitmapSurface(hbmImage);
  if (!list || !image)
    return -1;
  // CLR_DEFAULT counts as having no key colour.
  return Append(*list, Slice(*list, *image, nullptr, crMask == CLR_DEFAULT ? CLR_NONE : crMask));
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon)
{
  _IMAGELIST *list = Valid(himl);
  std::shared_ptr<IconObject> icon = FindIcon(hicon);
  // -1 passes the range check because it asks for the icon to be appended.
  if (!list || !icon || i < -1 || i >= static_cast<int>(list->images.size()))
    return -1;
  // Built completely before the list is touched, so a failure leaves the list unchanged.
  Image image = ImageOfIcon(*list, *icon);
  if (!image.colour || !image.mask)
    return -1;
  if (i == -1) {
    list->images.push_back(std::move(image));
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<size_t>(i)] = std::move(image);
  return i;
}

BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask)
{
  _IMAGELIST *list = Valid(himl);
  std::shared_ptr<Surface> image = BitmapSurface(hbmImage);
  std::shared_ptr<Surface> mask = hbmMask ? BitmapSurface(hbmMask) : nullptr;
  if (!list || !image || (hbmMask && !mask) || i < 0 || i >= static_cast<int>(list->images.size()))
    return FALSE;
  std::vector<Image> images = Slice(*list, *image, mask.get(), CLR_NONE);
  if (images.empty())
    return FALSE;
  // Only the first slice is used, so the rest of a wider bitmap is ignored.
  list->images[static_cast<size_t>(i)] = std::move(images.front());
  return TRUE;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i)
{
  _IMAGELIST *list = Valid(himl);
  if (!list || i < -1 || i >= static_cast<int>(list->images.size()))
    return FALSE;
  // -1 removes everything. Otherwise later images move down: with image 1 of three removed, image
  // 2 becomes 1.
  if (i == -1)
    list->images.clear();
  else
    list->images.erase(list->images.begin() + i);
  return TRUE;
}

BOOL WINAPI ImageList_Copy(HIMAGELIST himlDst, int iDst, HIMAGELIST himlSrc, int iSrc, UINT uFlags)
{
  _IMAGELIST *dst = Valid(himlDst), *src = Valid(himlSrc);
  if (!dst || !src || dst->cx != src->cx || dst->cy != src->cy || iDst < 0 ||
      iDst >= static_cast<int>(dst->images.size()) || iSrc < 0 ||
      iSrc >= static_cast<int>(src->images.size()))
    return FALSE;
  // Swapping exchanges the surface pointers, so no pixels are copied and nothing can run out of
  // memory.
  if (uFlags & ILCF_SWAP) {
    std::swap(dst->images[static_cast<size_t>(iDst)], src->images[static_cast<size_t>(iSrc)]);
    return TRUE;
  }
  // At this point the copy still shares the source's pixels. The destination is replaced only once
  // both surfaces have been duplicated.
  Image copy = src->images[static_cast<size_t>(iSrc)];
  copy.colour = CopySurface(*copy.colour);
  copy.mask = CopySurface(*copy.mask);
  if (!copy.colour || !copy.mask)
    return FALSE;
  dst->images[static_cast<size_t>(iDst)] = std::move(copy);
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk)
{
  _IMAGELIST *list = Valid(himl);
  // CLR_NONE can also be a real previous colour; a bad handle differs in setting the last error.
  if (!list)
    return CLR_NONE;
  const COLORREF previous = list->background;
  list->background = clrBk;
  return previous;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl)
{
  _IMAGELIST *list = Valid(himl);
  return list ? list->background : CLR_NONE;
}

BOOL WINAPI ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay)
{
  _IMAGELIST *list = Valid(himl);
  // Overlay numbers start at 1, because 0 in the draw style means no overlay.
  if (!list || iOverlay < 1 || iOverlay > 15 || iImage < 0 || iImage >= static_cast<int>(list->images.size()))
    return FALSE;
  list->overlays[static_cast<size_t>(iOverlay)] = iImage;
  return TRUE;
}

BOOL WINAPI ImageList_DrawIndirect(IMAGELISTDRAWPARAMS *pimldp)
{
  if (!pimldp || pimldp->cbSize < offsetof(IMAGELISTDRAWPARAMS, fState)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  _IMAGELIST *list = Valid(pimldp->himl);
  if (!list || pimldp->i < 0 || pimldp->i >= static_cast<int>(list->images.size()) || pimldp->xBitmap < 0 ||
      pimldp->yBitmap < 0)
    return FALSE;
  DrawScope scope;
  if (!scope.Begin(pimldp->hdcDst))
    return FALSE;
  // A device context with no surface to draw on counts as success.
  if (!scope.target)
    return TRUE;
  DrawImage(scope, *list, list->images[static_cast<size_t>(pimldp->i)], *pimldp);
  // The overlay number sits in bits 8 to 11 of the style: 0x200 gives 2.
  const int overlay = static_cast<int>((pimldp->fStyle & ILD_OVERLAYMASK) >> 8);
  if (overlay > 0) {
    const int index = list->overlays[static_cast<size_t>(overlay)];
    // Checked again at drawing time, as images may have been removed since the slot was set; this
    // also skips an unset slot.
    if (index >= 0 && index < static_cast<int>(list->images.size())) {
      IMAGELISTDRAWPARAMS o = *pimldp;
      // Without ILD_TRANSPARENT the overlay's background could cover the image just drawn.
      o.fStyle = (o.fStyle & ~ILD_OVERLAYMASK) | ILD_TRANSPARENT;
      DrawImage(scope, *list, list->images[static_cast<size_t>(index)], o);
    }
  }
  return TRUE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                             COLORREF rgbFg, UINT fStyle)
{
  // Zeroing leaves xBitmap and yBitmap at 0, so drawing starts at the image's top left corner.
  IMAGELISTDRAWPARAMS p{};
  p.cbSize = sizeof(p);
  p.himl = himl;
  p.i = i;
  p.hdcDst = hdcDst;
  p.x = x;
  p.y = y;
  p.cx = dx;
  p.cy = dy;
  p.rgbBk = rgbBk;
  p.rgbFg = rgbFg;
  p.fStyle = fStyle;
  return ImageList_DrawIndirect(&p);
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
  // A size of 0 by 0 draws the whole image, and CLR_DEFAULT picks the list's background and the
  // system highlight colour for blends.
  return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

HICON WINAPI ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags)
{
  (void)flags;
  _IMAGELIST *list = Valid(himl);
  if (!list || i < 0 || i >= static_cast<int>(list->images.size()))
    return nullptr;
  const Image &image = list->images[static_cast<size_t>(i)];
  // Stands in for the mask of a list without ILC_MASK. The image's own mask will not do, as Slice
  // marks pixels beyond the bitmap in it even for such lists.
  std::shared_ptr<Surface> opaque = Surface::Create(list->cx, list->cy, 1);
  std::shared_ptr<IconObject> icon =
      MakeIcon(image.colour.get(), Masked(*list) ? image.mask.get() : opaque.get(), true, POINT{0, 0});
  return icon ? InsertIcon(icon) : nullptr;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy)
{
  _IMAGELIST *list = Valid(himl);
  if (!list || !cx || !cy)
    return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy)
{
  _IMAGELIST *list = Valid(himl);
  if (!list || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
    return FALSE;
  // A new size empties the list, as on Windows.
  list->cx = cx;
  list->cy = cy;
  // Slice and DrawImage take each image to be cx by cy, so surfaces of the old size cannot stay.
  // This happens even when the size given is the current one.
  list->images.clear();
  return TRUE;
}

} // extern "C"
