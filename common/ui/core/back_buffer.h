// An off-screen bitmap in a memory DC, for flicker-free painting and for drawing images with
// the transparent key colour RGB(0, 255, 255) or with a constant alpha. UI thread only.
#pragma once

#include <windows.h>

class CBackBuffer
{
public:
  static constexpr COLORREF kKeyColour = RGB(0, 255, 255);

  CBackBuffer() = default;
  CBackBuffer(const CBackBuffer &) = delete;
  CBackBuffer &operator=(const CBackBuffer &) = delete;
  virtual ~CBackBuffer();

  // Keeps the buffer (and its contents) when the size is unchanged; false for an empty size,
  // which leaves the buffer as it was, or when GDI fails.
  bool Create(HDC reference, int cx, int cy);
  // A bitmap of the program's resources, selected into a new memory DC.
  bool LoadBitmap(HDC reference, WORD id);
  // The bitmap becomes the buffer's own.
  bool Attach(HDC reference, HBITMAP bitmap);
  // Deletes the DC and hands the bitmap back: the buffer forgets it without deleting it.
  HBITMAP Detach();
  void Release();
  bool GetSize(int &cx, int &cy) const;

  // The memory DC to draw into, and the bitmap selected in it.
  HDC GetDC() const { return m_dc; }
  HBITMAP GetBitmap() const { return m_bitmap; }

  virtual void Draw(HDC destination, int x, int y, int sourceX = 0, int sourceY = 0);
  // The source rectangle is limited to the bitmap; transparent leaves key-colour pixels out.
  virtual BOOL DrawPart(HDC destination, POINT point, const RECT &source, bool transparent);
  virtual void DrawTransparent(HDC destination, int x, int y);

private:
  void MakeDC(HDC reference);

  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// A back buffer blended onto its destination with a constant alpha (no per-pixel alpha).
class CAlphaBackBuffer : public CBackBuffer
{
public:
  explicit CAlphaBackBuffer(UINT alpha) : m_alpha(alpha) {}

  // Draws nothing: a blended buffer has no transparent form.
  void DrawTransparent(HDC destination, int x, int y) override;
  virtual void DrawAlpha(HDC destination, int x, int y);

private:
  UINT m_alpha = 255;
};
