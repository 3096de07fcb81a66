#include "ui/core/gdi_select.h"

// --- Pen

CSelectPen::CSelectPen(HDC dc, COLORREF colour) : m_dc(dc)
{
  SetColor(colour);
}

CSelectPen::~CSelectPen()
{
  Restore();
}

void CSelectPen::Restore()
{
  if (m_previous)
    SelectObject(m_dc, m_previous);
  m_previous = nullptr;
  if (m_pen)
    DeleteObject(m_pen);
  m_pen = nullptr;
}

void CSelectPen::SetColor(COLORREF colour)
{
  Restore();
  m_pen = CreatePen(PS_SOLID, 1, colour);
  if (m_pen)
    m_previous = SelectObject(m_dc, m_pen);
}

COLORREF CSelectPen::GetColor() const
{
  LOGPEN pen{};
  if (!m_pen || !GetObjectW(m_pen, sizeof(pen), &pen))
    return 0;
  return pen.lopnColor;
}

// --- Brush

CSelectBrush::CSelectBrush(HDC dc, COLORREF colour) : m_dc(dc)
{
  SetColor(colour);
}

CSelectBrush::~CSelectBrush()
{
  Restore();
}

void CSelectBrush::Restore()
{
  if (m_previous)
    SelectObject(m_dc, m_previous);
  m_previous = nullptr;
  if (m_brush)
    DeleteObject(m_brush);
  m_brush = nullptr;
}

void CSelectBrush::SetColor(COLORREF colour)
{
  Restore();
  if (colour == kNoBrush) {
    m_previous = SelectObject(m_dc, GetStockObject(NULL_BRUSH));
    return;
  }
  m_brush = CreateSolidBrush(colour);
  if (m_brush)
    m_previous = SelectObject(m_dc, m_brush);
}

COLORREF CSelectBrush::GetColor() const
{
  LOGBRUSH brush{};
  if (!m_brush || !GetObjectW(m_brush, sizeof(brush), &brush))
    return kNoBrush;
  return brush.lbColor;
}

// --- Bold font

CSelectBoldFont::CSelectBoldFont(HDC dc, bool bold) : m_dc(dc)
{
  LOGFONTW logFont{};
  HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
  if (!current || !GetObjectW(current, sizeof(logFont), &logFont))
    return;
  if (bold == (logFont.lfWeight == FW_BOLD))
    return;
  logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  m_font = CreateFontIndirectW(&logFont);
  if (m_font)
    m_previous = SelectObject(dc, m_font);
}

CSelectBoldFont::~CSelectBoldFont()
{
  if (m_previous)
    SelectObject(m_dc, m_previous);
  if (m_font)
    DeleteObject(m_font);
}
