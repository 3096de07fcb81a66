#include "ui/core/mem_paint_dc.h"

CMemPaintDC::CMemPaintDC(HDC target, const RECT &rect) : m_target(target), m_rect(rect)
{
  if (IsRectEmpty(&m_rect))
    GetClipBox(target, &m_rect);
  m_dc = CreateCompatibleDC(target);
  // The bitmap reaches from 0,0 so that drawing uses the target's coordinates; the strips
  // above and left of the rectangle are clipped away.
  m_bitmap = CreateCompatibleBitmap(target, m_rect.right, m_rect.bottom);
  if (!m_dc || !m_bitmap)
    return;
  m_previous = SelectObject(m_dc, m_bitmap);
  if (m_rect.top > 0)
    ExcludeClipRect(m_dc, 0, 0, m_rect.right, m_rect.top);
  if (m_rect.left >= 1)
    ExcludeClipRect(m_dc, 0, m_rect.top, m_rect.left, m_rect.bottom);
}

CMemPaintDC::~CMemPaintDC()
{
  if (m_dc && m_bitmap)
    BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_dc,
           m_rect.left, m_rect.top, SRCCOPY);
  if (m_previous)
    SelectObject(m_dc, m_previous);
  if (m_bitmap)
    DeleteObject(m_bitmap);
  if (m_dc)
    DeleteDC(m_dc);
}
