/*
 * Ties each made GDI object to the DC it sits in. The pen, brush and font classes create their
 * object and hand it to Select, which undoes the earlier selection first, so one replaced object
 * at most is remembered.
 */
#include "ui/core/gdi_select.h"

// --- One selection

void CScopedSelection::Select(HGDIOBJ object, bool made)
{
  Restore();
  if (!object)
    return;
  m_previous = SelectObject(m_dc, object);
  if (made)
    m_made = object;
}

void CScopedSelection::Restore()
{
  // The old object goes back first, because a pen or brush still selected into a DC must not be
  // deleted.
  if (m_previous)
    SelectObject(m_dc, m_previous);
  m_previous = nullptr;
  if (m_made)
    DeleteObject(m_made);
  m_made = nullptr;
}

// --- Pen

CSelectPen::CSelectPen(HDC dc, COLORREF colour) : CScopedSelection(dc)
{
  SetColor(colour);
}

void CSelectPen::SetColor(COLORREF colour)
{
  Select(CreatePen(PS_SOLID, 1, colour), true);
}

COLORREF CSelectPen::GetColor() const
{
  LOGPEN pen{};
  if (!Made() || !GetObjectW(Made(), sizeof(pen), &pen))
    return 0;
  return pen.lopnColor;
}

// --- Brush

CSelectBrush::CSelectBrush(HDC dc, COLORREF colour) : CScopedSelection(dc)
{
  SetColor(colour);
}

void CSelectBrush::SetColor(COLORREF colour)
{
  // The stock brush is passed as not made, so it is never deleted and GetColor finds no made
  // object.
  if (colour == kNoBrush)
    Select(GetStockObject(NULL_BRUSH), false);
  else
    Select(CreateSolidBrush(colour), true);
}

COLORREF CSelectBrush::GetColor() const
{
  LOGBRUSH brush{};
  if (!Made() || !GetObjectW(Made(), sizeof(brush), &brush))
    return kNoBrush;
  return brush.lbColor;
}

// --- Bold font

CSelectBoldFont::CSelectBoldFont(HDC dc, bool bold) : CScopedSelection(dc)
{
  LOGFONTW logFont{};
  HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
  if (!current || !GetObjectW(current, sizeof(logFont), &logFont))
    return;
  // A weight of 600 with bold false stays as it is; 700 becomes 400.
  if (bold == (logFont.lfWeight == FW_BOLD))
    return;
  logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  Select(CreateFontIndirectW(&logFont), true);
}
