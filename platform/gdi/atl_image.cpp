/*
 * Decodes encoded pictures into a 32-bit top-down DIB section held by CImage, and draws that
 * bitmap through GDI. Load reads a whole file and passes it to LoadFromMemory, where Decode picks
 * a reader by content and yields straight-alpha pixels, which are then premultiplied into the
 * section. Drawing borrows one memory DC counted by GetDC and ReleaseDC, so the two calls must be
 * paired. Both loaders and Attach begin with Destroy, so a failure leaves the image empty rather
 * than holding the old picture.
 */
#include "atlimage.h"
#include "dib_section.h"
#include "image_codecs.h"
#include "image_files.h"
#include "platform/kernel/utf.h"
#include "png_codec.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace ATL {

namespace {

using namespace aur::platform::gdi;

// Encoded pictures larger than this are refused before they are read.
constexpr std::streamoff kLargestFile = 64 << 20;

struct Decoded
{
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels; // top-down 0xAARRGGBB, straight alpha
  bool alpha = false;
};

// Repacks COLORREF's 0x00BBGGRR order as 0xAARRGGBB, so pure red 0x000000FF becomes 0xFFFF0000.
// With useAlpha the top byte of the raw value is taken as alpha, which has meaning only for 32-bit
// surfaces; otherwise each pixel is opaque.
bool FromSurface(const Surface &surface, bool useAlpha, Decoded &out)
{
  out.width = surface.Width();
  out.height = surface.Height();
  if (out.width <= 0 || out.height <= 0)
    return false;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const uint32_t v = surface.Get(x, y);
      const COLORREF c = surface.ToColour(v);
      const uint32_t a = useAlpha ? (v >> 24) : 0xFF;
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          (a << 24) | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return true;
}

bool DecodeIcon(const uint8_t *data, size_t size, Decoded &out)
{
  std::vector<IconEntry> entries;
  bool cursor = false;
  if (!ParseIconFile(data, size, entries, cursor) || entries.empty())
    return false;
  // Asking for 256 x 256 steers the choice among the entries of a multi-size icon.
  const IconEntry &entry = entries[ChooseIconEntry(entries, 256, 256)];
  // The location is tested first so that size - entry.location cannot wrap around below zero.
  if (entry.location > size || entry.bytes > size - entry.location)
    return false;
  std::shared_ptr<IconObject> icon =
      DecodeIconImage(data + entry.location, entry.bytes, !cursor, entry.hotspot);
  if (!icon || !icon->colour)
    return false;
  if (!FromSurface(*icon->colour, icon->alpha, out))
    return false;
  if (!icon->alpha && icon->mask) {
    // The AND mask says which pixels show the background.
    for (int y = 0; y < out.height && y < icon->mask->Height(); ++y)
      for (int x = 0; x < out.width && x < icon->mask->Width(); ++x)
        if (icon->mask->Get(x, y) & 1)
          out.pixels[static_cast<size_t>(y) * out.width + x] = 0;
  }
  // Set even for an icon without transparent pixels; LoadFromMemory combines it with what it finds
  // in the pixels.
  out.alpha = true;
  return true;
}

bool Decode(const uint8_t *data, size_t size, Decoded &out)
{
  if (!data || size == 0)
    return false;
  if (IsPng(data, size)) {
    std::shared_ptr<Surface> png = ReadPng(data, size);
    if (!png || !FromSurface(*png, true, out))
      return false;
    out.alpha = true;
    return true;
  }
  DecodedPicture picture;
  if (IsJpeg(data, size) || IsGif(data, size) || IsTiff(data, size)) {
    const bool read = IsJpeg(data, size)  ? ReadJpeg(data, size, picture)
                      : IsGif(data, size) ? ReadGif(data, size, picture)
                                          : ReadTiff(data, size, picture);
    if (!read)
      return false;
    out.width = picture.width;
    out.height = picture.height;
    out.pixels = std::move(picture.pixels);
    out.alpha = picture.alpha;
    return true;
  }
  PackedDib dib;
  // A file header is tried first, then the same bytes as a bare packed DIB. Data that is neither
  // goes on to the icon reader.
  if ((size >= 2 && data[0] == 'B' && data[1] == 'M' && DecodeBmpFile(data, size, dib)) ||
      DecodePackedDib(data, size, dib)) {
    if (!dib.surface)
      return false;
    // Both depths must be 32: the surface has to hold a top byte, and the DIB has to have supplied
    // it.
    const bool alpha = dib.surface->Bpp() == 32 && dib.info.bpp == 32;
    if (!FromSurface(*dib.surface, alpha, out))
      return false;
    // A 32-bit bitmap whose alpha bytes are all zero is an opaque picture.
    bool anyAlpha = false;
    for (uint32_t &p : out.pixels)
      anyAlpha |= (p >> 24) != 0;
    // If all pixels are like 0x00112233 they become 0xFF112233. When alpha is false, FromSurface
    // has already written 0xFF, so this pass is skipped.
    if (!anyAlpha)
      for (uint32_t &p : out.pixels)
        p |= 0xFF000000u;
    out.alpha = alpha && anyAlpha;
    return true;
  }
  return DecodeIcon(data, size, out);
}

} // namespace

HRESULT CImage::Load(LPCWSTR path)
{
  Destroy();
  if (!path)
    return E_POINTER;
  std::ifstream file(aur::platform::Utf16ToUtf8(path), std::ios::binary);
  if (!file)
    return E_FAIL;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // A failed tellg gives -1, so the lower bound covers that as well as an empty file.
  if (length <= 0 || length > kLargestFile)
    return E_FAIL;
  file.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!file.read(reinterpret_cast<char *>(bytes.data()), length))
    return E_FAIL;
  return LoadFromMemory(bytes.data(), bytes.size());
}

HRESULT CImage::LoadFromMemory(const void *data, size_t size)
{
  Destroy();
  Decoded decoded;
  if (!Decode(static_cast<const uint8_t *>(data), size, decoded))
    return E_FAIL;
  void *bits = nullptr;
  HBITMAP bitmap = aur::platform::gdi::CreateTopDownDibSection(nullptr, decoded.width, decoded.height, &bits);
  if (!bitmap || !bits)
    return E_OUTOFMEMORY;
  // Rows of 32-bit pixels need no padding and the section is top-down, so index i is the same
  // pixel in both buffers.
  auto *out = static_cast<uint32_t *>(bits);
  bool translucent = false;
  for (size_t i = 0; i < decoded.pixels.size(); ++i) {
    const uint32_t p = decoded.pixels[i];
    const uint32_t a = p >> 24;
    if (a == 0xFF) {
      out[i] = p;
      continue;
    }
    translucent = true;
    // AC_SRC_ALPHA blending expects premultiplied channels. Adding 127 rounds to nearest: channel
    // 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    const auto scale = [a](uint32_t channel) { return (channel * a + 127) / 255; };
    out[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
  }
  ::GdiFlush();
  m_bitmap = bitmap;
  m_width = decoded.width;
  m_height = decoded.height;
  m_bpp = 32;
  // A picture whose pixels are all opaque drops the flag, so Draw can use a plain StretchBlt for
  // it.
  m_hasAlpha = decoded.alpha && translucent;
  return S_OK;
}

void CImage::Attach(HBITMAP bitmap)
{
  Destroy();
  if (!bitmap)
    return;
  DIBSECTION section{};
  BITMAP plain{};
  // GetObjectW returns the full DIBSECTION size only for a DIB section. A device bitmap needs the
  // second call, and a handle that fails both leaves the image empty and is not taken over.
  if (::GetObjectW(bitmap, sizeof(section), &section) == sizeof(section)) {
    plain = section.dsBm;
  } else if (!::GetObjectW(bitmap, sizeof(plain), &plain)) {
    return;
  }
  m_bitmap = bitmap;
  m_width = plain.bmWidth;
  m_height = plain.bmHeight < 0 ? -plain.bmHeight : plain.bmHeight;
  m_bpp = plain.bmBitsPixel;
  // Nothing tells whether an attached bitmap's top bytes are premultiplied alpha, so it is treated
  // as opaque.
  m_hasAlpha = false;
}

// Hands ownership of the bitmap to the caller. Outstanding GetDC users are drained first, because
// a bitmap still selected into a DC cannot be deleted or selected elsewhere; DCs handed out
// earlier are invalid afterwards.
HBITMAP CImage::Detach()
{
  while (m_dcUsers > 0)
    ReleaseDC();
  HBITMAP bitmap = m_bitmap;
  m_bitmap = nullptr;
  m_width = m_height = m_bpp = 0;
  m_hasAlpha = false;
  m_transparent = CLR_INVALID;
  return bitmap;
}

void CImage::Destroy()
{
  if (HBITMAP bitmap = Detach())
    ::DeleteObject(bitmap);
}

HDC CImage::GetDC() const
{
  if (!m_bitmap)
    return nullptr;
  // The first user creates the DC and selects the bitmap; nested users share it and only raise the
  // count.
  if (m_dcUsers++ == 0) {
    m_dc = ::CreateCompatibleDC(nullptr);
    m_previous = ::SelectObject(m_dc, m_bitmap);
  }
  return m_dc;
}

void CImage::ReleaseDC() const
{
  // Surplus calls are ignored. The last user puts the previous bitmap back before the DC is
  // deleted, which frees m_bitmap for other use.
  if (m_dcUsers == 0 || --m_dcUsers > 0)
    return;
  ::SelectObject(m_dc, m_previous);
  ::DeleteDC(m_dc);
  m_dc = nullptr;
  m_previous = nullptr;
}

BOOL CImage::Draw(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc) const
{
  // A colour key takes precedence over per-pixel alpha, and a plain copy is the last choice.
  if (m_transparent != CLR_INVALID)
    return TransparentBlt(dest, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
  if (m_hasAlpha)
    return AlphaBlend(dest, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
  HDC source = GetDC();
  if (!source)
    return FALSE;
  const BOOL done = ::StretchBlt(dest, xDest, yDest, wDest, hDest, source, xSrc, ySrc, wSrc, hSrc, SRCCOPY);
  ReleaseDC();
  return done;
}

BOOL CImage::TransparentBlt(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                            int wSrc, int hSrc, UINT transparent) const
{
  const UINT key = transparent == CLR_INVALID ? m_transparent : transparent;
  // Draw comes here only when m_transparent is set, and this goes back to Draw only when it is
  // not, so the two cannot recurse endlessly.
  if (key == CLR_INVALID)
    return Draw(dest, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
  HDC source = GetDC();
  if (!source)
    return FALSE;
  const BOOL done = ::TransparentBlt(dest, xDest, yDest, wDest, hDest, source, xSrc, ySrc, wSrc, hSrc, key);
  ReleaseDC();
  return done;
}

BOOL CImage::AlphaBlend(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                        int hSrc, BYTE alpha, BYTE op) const
{
  HDC source = GetDC();
  if (!source)
    return FALSE;
  // The per-pixel flag is given only for premultiplied pixels; otherwise the constant alpha alone
  // sets the strength.
  BLENDFUNCTION blend{op, 0, alpha, static_cast<BYTE>(m_hasAlpha ? AC_SRC_ALPHA : 0)};
  const BOOL done = ::AlphaBlend(dest, xDest, yDest, wDest, hDest, source, xSrc, ySrc, wSrc, hSrc, blend);
  ReleaseDC();
  return done;
}

} // namespace ATL
