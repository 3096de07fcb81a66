// ATL's image class over the software GDI: a picture as a bitmap (a 32-bit DIB section when
// decoded here) with its has-alpha flag, decoded from PNG, BMP and ICO data, drawn by
// stretching, a transparent colour or per-pixel alpha.
#pragma once

#include <cstddef>
#include <windows.h>

namespace ATL {

class CImage
{
public:
  CImage() = default;
  CImage(const CImage &) = delete;
  CImage &operator=(const CImage &) = delete;
  ~CImage() { Destroy(); }

  // A file or encoded data (PNG, BMP file, ICO file, or a packed DIB as bitmap resources hold
  // it): S_OK, or E_FAIL with no picture when the data is not a readable image.
  HRESULT Load(LPCWSTR path);
  HRESULT LoadFromMemory(const void *data, size_t size);

  // The image owns an attached bitmap and deletes it in Destroy, unless it is detached first.
  void Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void Destroy();

  bool IsNull() const { return m_bitmap == nullptr; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBPP() const { return m_bpp; }
  // 32 bits per pixel with alpha that is not all opaque (premultiplied, as AlphaBlend takes it).
  bool HasAlphaChannel() const { return m_hasAlpha; }
  // CLR_INVALID when the picture has no transparent colour of its own.
  COLORREF GetTransparentColor() const { return m_transparent; }
  void SetTransparentColor(COLORREF colour) { m_transparent = colour; }
  operator HBITMAP() const { return m_bitmap; }

  // A memory DC with the bitmap selected; nested calls share it.
  HDC GetDC() const;
  void ReleaseDC() const;

  // The picture's own transparent colour, else per-pixel alpha, else a stretched copy.
  BOOL Draw(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
            int hSrc) const;
  // CLR_INVALID stands for the picture's own transparent colour.
  BOOL TransparentBlt(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                      int hSrc, UINT transparent = CLR_INVALID) const;
  BOOL AlphaBlend(HDC dest, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, BYTE alpha = 0xFF, BYTE op = AC_SRC_OVER) const;

private:
  HBITMAP m_bitmap = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_bpp = 0;
  bool m_hasAlpha = false;
  COLORREF m_transparent = CLR_INVALID;
  mutable HDC m_dc = nullptr;
  mutable HGDIOBJ m_previous = nullptr;
  mutable int m_dcUsers = 0;
};

} // namespace ATL
