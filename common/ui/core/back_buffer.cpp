/*
 * Pairs a memory DC with the bitmap selected into it, so that callers can draw off screen and then
 * copy or blend the result onto a destination. A new bitmap goes through MakeDC, which remembers
 * the object the DC held before. Teardown selects that object back first, because GDI does not
 * delete a bitmap that is still selected into a DC.
 */
#include "ui/core/back_buffer.h"

#include "framework/string_resource.h"

#include <algorithm>

CBackBuffer::~CBackBuffer()
{
  if (m_dc && m_previous)
    SelectObject(m_dc, m_previous);
  if (m_bitmap)
    DeleteObject(m_bitmap);
  if (m_dc)
    DeleteDC(m_dc);
}

void CBackBuffer::MakeDC(HDC reference)
{
  m_dc = CreateCompatibleDC(reference);
  if (m_dc && m_bitmap)
    m_previous = SelectObject(m_dc, m_bitmap);
}

bool CBackBuffer::Create(HDC reference, int cx, int cy)
{
  if (cx < 1 || cy < 1)
    return false;
  int width = 0, height = 0;
  if (m_dc && GetSize(width, height) && width == cx && height == cy)
    return true;
  Release();
  m_bitmap = CreateCompatibleBitmap(reference, cx, cy);
  if (m_bitmap)
    MakeDC(reference);
  return m_dc != nullptr;
}

bool CBackBuffer::LoadBitmap(HDC reference, WORD id)
{
  Release();
  m_bitmap = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id));
  MakeDC(reference);
  return true;
}

bool CBackBuffer::Attach(HDC reference, HBITMAP bitmap)
{
  Release();
  if (m_bitmap && m_bitmap != bitmap)
    DeleteObject(m_bitmap);
  m_bitmap = bitmap;
  MakeDC(reference);
  return true;
}

HBITMAP CBackBuffer::Detach()
{
  if (m_dc) {
    // The bitmap must leave this DC before it is handed out, since GDI lets a bitmap be selected
    // into one DC at a time.
    if (m_previous)
      SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
  }
  m_dc = nullptr;
  m_previous = nullptr;
  HBITMAP bitmap = m_bitmap;
  m_bitmap = nullptr;
  return bitmap;
}

void CBackBuffer::Release()
{
  if (m_dc) {
    if (m_previous)
      SelectObject(m_dc, m_previous);
    m_previous = nullptr;
    if (DeleteDC(m_dc))
      m_dc = nullptr;
  }
  if (m_bitmap && DeleteObject(m_bitmap))
    m_bitmap = nullptr;
}

bool CBackBuffer::GetSize(int &cx, int &cy) const
{
  BITMAP info{};
  // On failure cx and cy keep their old values, so the drawing methods set them to 0 beforehand.
  if (!m_bitmap || !GetObjectW(m_bitmap, sizeof(info), &info))
    return false;
  cx = info.bmWidth;
  cy = info.bmHeight;
  return true;
}

void CBackBuffer::Draw(HDC destination, int x, int y, int sourceX, int sourceY)
{
  int cx = 0, cy = 0;
  if (GetSize(cx, cy))
    BitBlt(destination, x, y, cx, cy, m_dc, sourceX, sourceY, SRCCOPY);
}

BOOL CBackBuffer::DrawPart(HDC destination, POINT point, const RECT &source, bool transparent)
{
  int cx = 0, cy = 0;
  GetSize(cx, cy);
  // Clipping changes the source and not the target point. On a bitmap 32 pixels wide, a source
  // from 20 to 50 becomes 20 to 32, and 12 columns are drawn starting at point.x.
  RECT part = source;
  part.left = std::max<LONG>(part.left, 0);
  part.top = std::max<LONG>(part.top, 0);
  part.right = std::min<LONG>(part.right, cx);
  part.bottom = std::min<LONG>(part.bottom, cy);
  const int w = part.right - part.left, h = part.bottom - part.top;
  if (transparent)
    return TransparentBlt(destination, point.x, point.y, w, h, m_dc, part.left, part.top, w, h, kKeyColour);
  return BitBlt(destination, point.x, point.y, w, h, m_dc, part.left, part.top, SRCCOPY);
}

void CBackBuffer::DrawTransparent(HDC destination, int x, int y)
{
  int cx = 0, cy = 0;
  if (GetSize(cx, cy))
    TransparentBlt(destination, x, y, cx, cy, m_dc, 0, 0, cx, cy, kKeyColour);
}

void CAlphaBackBuffer::DrawTransparent(HDC destination, int x, int y)
{
  (void)destination;
  (void)x;
  (void)y;
}

void CAlphaBackBuffer::DrawAlpha(HDC destination, int x, int y)
{
  int cx = 0, cy = 0;
  if (!GetSize(cx, cy))
    return;
  // The low byte alone is used: 255 is opaque, 128 about half, and 256 wraps to 0, which is
  // invisible. The final 0 leaves out AC_SRC_ALPHA, so the alpha bytes of the pixels are ignored.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(m_alpha & 0xFF), 0};
  AlphaBlend(destination, x, y, cx, cy, GetDC(), 0, 0, cx, cy, blend);
}
