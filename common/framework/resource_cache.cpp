/*
 * Hands out shared GDI and icon handles, creating each on its first request. The three Get methods
 * follow one path: lock the map, build a key, return a known handle, otherwise create and store
 * one. Each cache has its own mutex and map, so work on fonts does not wait for bitmaps or icons.
 */
#include "framework/resource_cache.h"

#include "framework/string_resource.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

// A cache and the handles it holds; the handles are freed when the process ends.
template <class Key, class Handle, BOOL(WINAPI *Free)(Handle)> class CHandleMap
{
public:
  CHandleMap() = default;
  CHandleMap(const CHandleMap &) = delete;
  CHandleMap &operator=(const CHandleMap &) = delete;
  ~CHandleMap()
  {
    // The font map can hold null for a failed creation, hence the test before freeing.
    for (auto &[key, handle] : m_handles)
      if (handle)
        Free(handle);
  }

  std::mutex m_lock;
  std::map<Key, Handle> m_handles;
};

// DeleteObject takes a generic handle, while the template needs a function whose parameter is
// exactly the map's handle type; DeleteFont exists for the same reason.
BOOL WINAPI DeleteBitmap(HBITMAP bitmap)
{
  return DeleteObject(bitmap);
}

BOOL WINAPI DeleteFont(HFONT font)
{
  return DeleteObject(font);
}

// Every field of the description in order; the face name up to its terminator, so that
// characters after it never split one font into two handles.
using FontKey =
    std::tuple<LONG, LONG, LONG, LONG, LONG, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, std::wstring>;

FontKey MakeFontKey(const LOGFONTW &f)
{
  return FontKey(f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight, f.lfItalic,
                 f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,
                 f.lfPitchAndFamily, std::wstring(f.lfFaceName, wcsnlen(f.lfFaceName, LF_FACESIZE)));
}

CHandleMap<int64_t, HBITMAP, DeleteBitmap> &Bitmaps()
{
  // A function-local static is built on first use, and the language makes that happen once even
  // when several threads arrive together.
  static CHandleMap<int64_t, HBITMAP, DeleteBitmap> map;
  return map;
}

CHandleMap<int64_t, HICON, DestroyIcon> &Icons()
{
  static CHandleMap<int64_t, HICON, DestroyIcon> map;
  return map;
}

CHandleMap<FontKey, HFONT, DeleteFont> &Fonts()
{
  static CHandleMap<FontKey, HFONT, DeleteFont> map;
  return map;
}

int64_t IconKey(int id, int cx, int cy)
{
  // The id fills the low 32 bits, the width bits 32 to 47 and the height bits 48 to 63: id 5 at 16
  // by 32 gives 0x0020001000000005. The unsigned casts stop a negative number from spreading its
  // sign over the other fields.
  const uint64_t key = static_cast<uint32_t>(id) | (static_cast<uint64_t>(static_cast<uint16_t>(cx)) << 32) |
                       (static_cast<uint64_t>(static_cast<uint16_t>(cy)) << 48);
  return static_cast<int64_t>(key);
}

} // namespace

HBITMAP CBitmapCache::Get(int id, int cx, int cy)
{
  auto &cache = Bitmaps();
  // Held across the load as well, so two threads asking for the same id cannot both create a
  // bitmap.
  std::lock_guard<std::mutex> lock(cache.m_lock);
  const int64_t key = id;
  if (auto it = cache.m_handles.find(key); it != cache.m_handles.end())
    return it->second;
  auto bitmap = static_cast<HBITMAP>(LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id),
                                                IMAGE_BITMAP, cx, cy, LR_CREATEDIBSECTION));
  if (bitmap)
    cache.m_handles.emplace(key, bitmap);
  return bitmap;
}

HICON CIconCache::Get(int id, int cx, int cy)
{
  auto &cache = Icons();
  std::lock_guard<std::mutex> lock(cache.m_lock);
  const int64_t key = IconKey(id, cx, cy);
  if (auto it = cache.m_handles.find(key); it != cache.m_handles.end())
    return it->second;
  auto icon =
      static_cast<HICON>(LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
  if (icon)
    cache.m_handles.emplace(key, icon);
  return icon;
}

HFONT CFontCache::Get(const LOGFONTW &logFont)
{
  auto &cache = Fonts();
  std::lock_guard<std::mutex> lock(cache.m_lock);
  FontKey key = MakeFontKey(logFont);
  if (auto it = cache.m_handles.find(key); it != cache.m_handles.end())
    return it->second;
  HFONT font = CreateFontIndirectW(&logFont);
  // The key is moved only now, after the lookup has finished with it.
  cache.m_handles.emplace(std::move(key), font);
  return font;
}
