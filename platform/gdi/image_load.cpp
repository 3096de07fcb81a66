/*
 * Loads bitmaps, icons and cursors from files, module resources or the built-in images, and copies
 * existing ones. LoadImageW is the entry for loading: a bitmap is read into a PackedDib,
 * recoloured, scaled and turned into a handle, while an icon or cursor goes from its directory to
 * the best entry, which is decoded and scaled. CreateIconFromResourceEx starts from image bytes in
 * memory and CopyImage from a handle, and both share the decoding and scaling helpers. Shared
 * icons and cursors sit in one process-wide map that may be touched only with SharedLock held.
 * Failures return null, mostly with the last error set here.
 */
#include "bitmap.h"
#include "icon.h"
#include "image_files.h"
#include "platform/kernel/utf.h"
#include "standard_images.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace aur::platform::gdi;
using aur::platform::Upcase;
using aur::platform::Utf16ToUtf8;

namespace {

// 64 << 20 is 67,108,864 bytes; a larger file is refused before a buffer is allocated for it.
constexpr size_t kMaxImageFile = size_t{64} << 20;

// A view of bytes that either live in owned (a file) or belong to the module (a resource, where
// owned stays empty). Don't copy a file's Bytes: the copy's data would still point into the first
// object's buffer.
struct Bytes
{
  const uint8_t *data{nullptr};
  size_t size{0};
  std::vector<uint8_t> owned;
};

// Reads a regular file completely or fails. Any failed open is reported as ERROR_FILE_NOT_FOUND,
// whatever errno says.
bool ReadWholeFile(LPCWSTR path, Bytes &out)
{
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string name = Utf16ToUtf8(path);
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  struct stat st
  {
  };
  // Only a regular file has an st_size that tells how much can be read, so directories, pipes and
  // devices are turned away. The limit must be checked before the resize below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxImageFile) {
    close(fd);
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  out.owned.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // read may return fewer bytes than asked for, so it is repeated from where it stopped. End of
  // file or an error leaves the loop early, and the length check below turns that into a failure.
  while (done < out.owned.size()) {
    const ssize_t n = read(fd, out.owned.data() + done, out.owned.size() - done);
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done != out.owned.size()) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Taken only now, because resizing the vector could have moved its buffer.
  out.data = out.owned.data();
  out.size = out.owned.size();
  return true;
}

// Points out at the resource inside the module without copying, so the bytes are valid only while
// the module stays loaded. If the resource isn't found, the last error is the one FindResourceW
// left.
bool ReadResource(HINSTANCE module, LPCWSTR name, LPCWSTR type, Bytes &out)
{
  HRSRC info = FindResourceW(module, name, type);
  if (!info)
    return false;
  HGLOBAL data = LoadResource(module, info);
  out.data = data ? static_cast<const uint8_t *>(LockResource(data)) : nullptr;
  out.size = SizeofResource(module, info);
  if (!out.data) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

// LR_SHARED images: one handle per module, name, type and size, kept for the process.
struct SharedKey
{
  HINSTANCE module;
  // Either id or name identifies the image: id is 0 for a string name, and name is empty for an
  // integer one.
  uintptr_t id;
  std::wstring name;
  UINT type;
  int cx;
  int cy;
  // The map finds entries by this order alone, so a field added to the key must go into both ties,
  // or images that differ only in it would share a handle.
  bool operator<(const SharedKey &o) const
  {
    return std::tie(module, id, name, type, cx, cy) < std::tie(o.module, o.id, o.name, o.type, o.cx, o.cy);
  }
};

// Allocated once and never freed, so that it stays usable while static destructors run at exit.
std::mutex &SharedLock()
{
  static std::mutex *lock = new std::mutex;
  return *lock;
}

std::map<SharedKey, HANDLE> &SharedImages()
{
  static auto *images = new std::map<SharedKey, HANDLE>;
  return *images;
}

// String names are compared by their upper-case text, not their pointer: "Logo" and "LOGO" from
// different buffers give the same key.
SharedKey MakeKey(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy)
{
  SharedKey key{module, 0, {}, type, cx, cy};
  if (IS_INTRESOURCE(name))
    key.id = reinterpret_cast<uintptr_t>(name);
  else
    key.name = Upcase(name);
  return key;
}

// Recolours by rewriting palette entries in place; the pixels keep their indexes. Images above 8
// bits per pixel have no colour table to change.
void ApplyColourTableFlags(PackedDib &dib, UINT flags)
{
  if (dib.info.bpp > 8)
    return;
  std::vector<RGBQUAD> &table = dib.surface->Palette();
  if (flags & LR_LOADMAP3DCOLORS) {
    auto swap = [&](COLORREF from, int to) {
      // A COLORREF has red in its low byte while RGBQUAD starts with blue, hence the order of the
      // fields.
      const COLORREF c = GetSysColor(to);
      for (RGBQUAD &q : table)
        if (RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == from)
          q = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    };
    swap(RGB(128, 128, 128), COLOR_3DSHADOW);
    swap(RGB(192, 192, 192), COLOR_3DFACE);
    swap(RGB(223, 223, 223), COLOR_3DLIGHT);
  }
  if (flags & LR_LOADTRANSPARENT) {
    // The entry used by pixel (0, 0) becomes the window colour, and with it every pixel of that
    // index: if the pixel holds 3, entry 3 changes. This runs after the 3D mapping, so it wins
    // when both flags are given. An index beyond the table is ignored.
    const uint32_t first = dib.surface->Get(0, 0);
    if (first < table.size()) {
      const COLORREF c = GetSysColor(COLOR_WINDOW);
      table[first] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
  }
  // A DIB section is made from info, so its colours must follow the palette. Their number doesn't
  // grow: with 16 colours in info and 256 in the palette, the first 16 are copied.
  dib.info.colours.assign(table.begin(), table.begin() + std::min(table.size(), dib.info.colours.size()));
}

// Resizes by picking the nearest source pixel, without blending. Null means that the size already
// matches or that no surface could be made.
std::shared_ptr<Surface> Scaled(const Surface &s, int w, int h)
{
  if (w == s.Width() && h == s.Height())
    return nullptr;
  std::shared_ptr<Surface> out = Surface::Create(w, h, s.Bpp(), s.BottomUp());
  if (!out)
    return nullptr;
  // Pixels are moved below as raw values, which keep their meaning only with the same palette and
  // masks.
  out->Palette() = s.Palette();
  out->SetMasks(s.Masks()[0], s.Masks()[1], s.Masks()[2]);
  for (int y = 0; y < h; ++y) {
    // Samples at pixel centres: from 4 rows to 2, y = 0 gives 1 * 4 / 4 = 1 and y = 1 gives 3 * 4
    // / 4 = 3. The result stays below the source height, and 64 bits keep the products from
    // overflowing.
    const int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * s.Height() / (2 * int64_t{h}));
    for (int x = 0; x < w; ++x)
      out->Put(x, y,
               s.Get(static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * s.Width() / (2 * int64_t{w})), sy));
  }
  return out;
}

// A bitmap of a decoded image: a DIB section of its own format, a monochrome bitmap, or one of
// the display's format.
HBITMAP MakeBitmap(std::shared_ptr<Surface> source, const DibInfo &info, UINT flags)
{
  // The section takes over the source surface itself, so the caller must not hand in pixels that
  // something else still uses.
  if (flags & LR_CREATEDIBSECTION)
    return InsertDibSection(source, info);
  // Only index 0 black and index 1 white count. A two-colour image in other colours goes to the
  // display's format, where its colours survive.
  const bool blackAndWhite = source->Bpp() == 1 && source->Palette().size() >= 2 &&
                             source->ToColour(0) == RGB(0, 0, 0) && source->ToColour(1) == RGB(255, 255, 255);
  const bool mono = (flags & LR_MONOCHROME) || blackAndWhite;
  std::shared_ptr<Surface> device = CreateDeviceSurface(source->Width(), source->Height(), mono);
  if (!device) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  for (int y = 0; y < source->Height(); ++y)
    for (int x = 0; x < source->Width(); ++x) {
      const uint32_t v = source->Get(x, y);
      uint32_t out = device->FromColour(source->ToColour(v));
      // A COLORREF carries no alpha, so the top byte of a 32-bit source is put back by hand.
      if (!mono && source->Bpp() == 32)
        out |= v & 0xFF000000u;
      device->Put(x, y, out);
    }
  return InsertBitmap(device);
}

// Three sources fill the same PackedDib, and the steps after them are common. LR_LOADFROMFILE is
// tested first, so the module doesn't matter for a file.
HBITMAP LoadBitmapImage(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags)
{
  PackedDib dib;
  if (flags & LR_LOADFROMFILE) {
    Bytes file;
    if (!ReadWholeFile(name, file))
      return nullptr;
    if (!DecodeBmpFile(file.data, file.size, dib)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  } else if (!module) {
    std::shared_ptr<Surface> oem =
        IS_INTRESOURCE(name) ? OemBitmap(static_cast<int>(reinterpret_cast<uintptr_t>(name))) : nullptr;
    if (!oem) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    dib.surface = oem;
    // No header was decoded for a built-in bitmap, so info is filled from the surface, as the
    // steps below read it.
    dib.info.width = oem->Width();
    dib.info.height = oem->Height();
    dib.info.bpp = oem->Bpp();
    dib.info.colours = oem->Palette();
    dib.info.topDown = true;
  } else {
    Bytes res;
    if (!ReadResource(module, name, MAKEINTRESOURCEW(2), res))
      return nullptr;
    // A bitmap resource lacks the file header that a .bmp file starts with, hence a different
    // decoder from the one above.
    if (!DecodePackedDib(res.data, res.size, dib)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  }
  // Must come before scaling, which copies the palette, and before MakeBitmap, which converts the
  // pixels through it.
  ApplyColourTableFlags(dib, flags);
  // Each side falls back on its own, without keeping proportions: a 32x32 image with cx = 64 and
  // cy = 0 becomes 64x32.
  const int w = cx > 0 ? cx : dib.surface->Width(), h = cy > 0 ? cy : dib.surface->Height();
  if (std::shared_ptr<Surface> scaled = Scaled(*dib.surface, w, h)) {
    dib.surface = scaled;
    dib.info.width = w;
    dib.info.height = h;
  }
  return MakeBitmap(dib.surface, dib.info, flags);
}

// Returns an object and not a handle, so that LoadImageW can decide whether it is shared. Null
// comes with the last error set.
std::shared_ptr<IconObject> LoadIconImage(HINSTANCE module, LPCWSTR name, bool isIcon, int cx, int cy,
                                          UINT flags)
{
  const int defaultW = GetSystemMetrics(isIcon ? SM_CXICON : SM_CXCURSOR);
  const int defaultH = GetSystemMetrics(isIcon ? SM_CYICON : SM_CYCURSOR);
  if (!module && !(flags & LR_LOADFROMFILE)) {
    const int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
    std::shared_ptr<IconObject> icon;
    if (isIcon)
      icon = StandardIcon(id, cx > 0 ? cx : defaultW);
    else
      icon = StandardCursor(id);
    if (!icon) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    // The standard icon was already requested at the wanted width; a standard cursor takes no size
    // and is scaled here.
    if (!isIcon && (cx > 0 || cy > 0))
      icon = ScaleIcon(icon, cx > 0 ? cx : icon->width, cy > 0 ? cy : icon->height);
    return icon;
  }
  Bytes directory;
  std::vector<IconEntry> entries;
  bool cursorFile = !isIcon;
  if (flags & LR_LOADFROMFILE) {
    if (!ReadWholeFile(name, directory))
      return nullptr;
    if (!ParseIconFile(directory.data, directory.size, entries, cursorFile)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  } else {
    if (!ReadResource(module, name, isIcon ? MAKEINTRESOURCEW(14) : MAKEINTRESOURCEW(12), directory))
      return nullptr;
    if (!ParseIconGroup(directory.data, directory.size, !isIcon, entries)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  }
  int w = cx, h = cy;
  // Without LR_DEFAULTSIZE a zero side takes that of the first entry, not the best one: entries of
  // 16x16 and 32x32 in this order give 16. This relies on a successful parse having left at least
  // one entry.
  if (w == 0)
    w = (flags & LR_DEFAULTSIZE) ? defaultW : entries.front().width;
  if (h == 0)
    h = (flags & LR_DEFAULTSIZE) ? defaultH : entries.front().height;
  const IconEntry &entry = entries[ChooseIconEntry(entries, w, h)];
  std::shared_ptr<IconObject> icon;
  // The meaning of entry.location depends on the source: in a file it is an offset into the bytes
  // already read, in a module the id of another resource that holds the image.
  if (flags & LR_LOADFROMFILE) {
    icon = DecodeIconImage(directory.data + entry.location, entry.bytes, !cursorFile, entry.hotspot);
  } else {
    Bytes image;
    if (!ReadResource(module, MAKEINTRESOURCEW(entry.location),
                      isIcon ? MAKEINTRESOURCEW(3) : MAKEINTRESOURCEW(1), image))
      return nullptr;
    if (isIcon) {
      icon = DecodeIconImage(image.data, image.size, true, POINT{0, 0});
    } else if (image.size >= 4) {
      // A cursor image starts with its hotspot.
      const POINT hotspot{image.data[0] | (image.data[1] << 8), image.data[2] | (image.data[3] << 8)};
      // The hotspot is two little-endian words, so bytes 5, 0, 7, 0 mean (5, 7); the image proper
      // begins after them.
      icon = DecodeIconImage(image.data + 4, image.size - 4, false, hotspot);
    }
  }
  // A cursor resource shorter than four bytes also ends here, since nothing was decoded.
  if (!icon) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The type asked for decides, whatever the file held. CopyImage later picks the default size by
  // this flag.
  if (!isIcon)
    icon->isIcon = false;
  return ScaleIcon(icon, w, h);
}

} // namespace

extern "C" {

// LR_SHARED has an effect only on icons and cursors that don't come from a file; in other cases
// each call makes a new handle.
HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
  if (!name || cx < 0 || cy < 0 || (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_BITMAP)
    return LoadBitmapImage(hInst, name, cx, cy, fuLoad);
  const bool isIcon = type == IMAGE_ICON;
  // Shared images are looked up by the size they will have.
  const bool shared = (fuLoad & LR_SHARED) && !(fuLoad & LR_LOADFROMFILE);
  // If the default icon width is 32, a request for 0 with LR_DEFAULTSIZE and one for 32 get the
  // same key.
  int keyW = cx, keyH = cy;
  if (shared && (fuLoad & LR_DEFAULTSIZE)) {
    if (!keyW)
      keyW = GetSystemMetrics(isIcon ? SM_CXICON : SM_CXCURSOR);
    if (!keyH)
      keyH = GetSystemMetrics(isIcon ? SM_CYICON : SM_CYCURSOR);
  }
  // Locked only for shared images, and then held until return, so that two threads asking for the
  // same one can't both load and insert it.
  std::unique_lock<std::mutex> lock(SharedLock(), std::defer_lock);
  SharedKey key;
  if (shared) {
    lock.lock();
    key = MakeKey(hInst, name, type, keyW, keyH);
    auto it = SharedImages().find(key);
    // The handle may have been destroyed since it was stored. The image is then loaded again and
    // the stale entry overwritten.
    if (it != SharedImages().end() && FindIcon(static_cast<HICON>(it->second)))
      return it->second;
  }
  std::shared_ptr<IconObject> icon = LoadIconImage(hInst, name, isIcon, cx, cy, fuLoad);
  if (!icon)
    return nullptr;
  if (shared) {
    // The flag is set on a copy, leaving the object from LoadIconImage unchanged.
    auto copy = std::make_shared<IconObject>(*icon);
    copy->shared = true;
    HICON handle = InsertIcon(copy);
    SharedImages()[key] = handle;
    return handle;
  }
  auto own = std::make_shared<IconObject>(*icon);
  own->shared = false;
  return InsertIcon(own);
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
  return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
  return static_cast<HCURSOR>(
      LoadImageW(hInstance, lpCursorName, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// Not shared: each call creates a bitmap that the caller has to delete.
HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

// Takes the bytes of one image, not of a directory. Cursor bytes start with a four-byte hotspot,
// hence the minimum length.
HICON WINAPI CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired,
                                      int cyDesired, UINT Flags)
{
  (void)dwVer;
  if (!presbits || (!fIcon && dwResSize < 4)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<IconObject> icon;
  if (fIcon) {
    icon = DecodeIconImage(presbits, dwResSize, true, POINT{0, 0});
  } else {
    const POINT hotspot{presbits[0] | (presbits[1] << 8), presbits[2] | (presbits[3] << 8)};
    icon = DecodeIconImage(presbits + 4, dwResSize - 4, false, hotspot);
  }
  if (!icon) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int w = cxDesired, h = cyDesired;
  if (w == 0)
    w = (Flags & LR_DEFAULTSIZE) ? GetSystemMetrics(fIcon ? SM_CXICON : SM_CXCURSOR) : icon->width;
  if (h == 0)
    h = (Flags & LR_DEFAULTSIZE) ? GetSystemMetrics(fIcon ? SM_CYICON : SM_CYCURSOR) : icon->height;
  return InsertIcon(ScaleIcon(icon, w, h));
}

HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags)
{
  if (type == IMAGE_BITMAP) {
    std::shared_ptr<Bitmap> source = Find<Bitmap>(h, OBJ_BITMAP);
    if (!source) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    const Surface &s = *source->surface;
    const int w = cx > 0 ? cx : s.Width(), hh = cy > 0 ? cy : s.Height();
    // Asking for a monochrome bitmap or a DIB section rules out handing back the original, even at
    // the same size.
    const bool sameShape =
        w == s.Width() && hh == s.Height() && !(flags & (LR_MONOCHROME | LR_CREATEDIBSECTION));
    // Returns before LR_COPYDELETEORG is looked at, so the handle given back is still alive.
    if ((flags & LR_COPYRETURNORG) && sameShape)
      return h;
    std::shared_ptr<Surface> scaled = Scaled(s, w, hh);
    std::shared_ptr<Surface> pixels = scaled ? scaled : CopySurface(s);
    if (!pixels) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    HBITMAP out;
    if (flags & LR_CREATEDIBSECTION) {
      DibInfo info;
      info.width = w;
      info.height = hh;
      info.bpp = pixels->Bpp();
      info.topDown = !pixels->BottomUp();
      info.colours = pixels->Palette();
      for (int k = 0; k < 3; ++k)
        info.masks[k] = pixels->Masks()[k];
      out = InsertDibSection(pixels, info);
    } else if ((flags & LR_MONOCHROME) || s.Bpp() != 1 || source->dibSection) {
      // An empty info will do, as MakeBitmap reads it only for LR_CREATEDIBSECTION, which is
      // masked out here.
      DibInfo info;
      out = MakeBitmap(pixels, info, flags & LR_MONOCHROME);
    } else {
      out = InsertBitmap(pixels);
    }
    // Deleted only once the copy exists, so that a failure leaves the caller with the original.
    if (out && (flags & LR_COPYDELETEORG))
      DeleteObject(h);
    return out;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    std::shared_ptr<IconObject> icon = FindIcon(static_cast<HICON>(h));
    if (!icon) {
      SetLastError(ERROR_INVALID_CURSOR_HANDLE);
      return nullptr;
    }
    int w = cx, hh = cy;
    if (w == 0)
      w = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CXICON : SM_CXCURSOR) : icon->width;
    if (hh == 0)
      hh = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CYICON : SM_CYCURSOR) : icon->height;
    if ((flags & LR_COPYRETURNORG) && w == icon->width && hh == icon->height)
      return h;
    std::shared_ptr<IconObject> scaled = ScaleIcon(icon, w, hh);
    if (!scaled) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // A copy of a shared icon is private, so the flag is cleared, on a fresh object to leave the
    // one from ScaleIcon alone.
    auto copy = std::make_shared<IconObject>(*scaled);
    copy->shared = false;
    HICON out = InsertIcon(copy);
    if (out && (flags & LR_COPYDELETEORG))
      DestroyIcon(static_cast<HICON>(h));
    return out;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

} // extern "C"
