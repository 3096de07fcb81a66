// Objects that select a made pen, brush or bold (or normal) font into a DC for one scope and
// put back what was selected before when they go.
#pragma once

#include <windows.h>

// A solid pen one pixel wide.
class CSelectPen
{
public:
  CSelectPen(HDC dc, COLORREF colour);
  CSelectPen(const CSelectPen &) = delete;
  CSelectPen &operator=(const CSelectPen &) = delete;
  ~CSelectPen();

  void SetColor(COLORREF colour);
  COLORREF GetColor() const;

private:
  void Restore();

  HPEN m_pen = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// A solid brush, or the stock NULL_BRUSH for the colour 0xFFFFFFFF.
class CSelectBrush
{
public:
  static constexpr COLORREF kNoBrush = 0xFFFFFFFF;

  CSelectBrush(HDC dc, COLORREF colour);
  CSelectBrush(const CSelectBrush &) = delete;
  CSelectBrush &operator=(const CSelectBrush &) = delete;
  ~CSelectBrush();

  void SetColor(COLORREF colour);
  // kNoBrush while the null brush is selected.
  COLORREF GetColor() const;

private:
  void Restore();

  HBRUSH m_brush = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// Makes the DC's current font bold (weight 700) or normal (400) when it is not already: a
// weight of 800 stays when normal is asked.
class CSelectBoldFont
{
public:
  CSelectBoldFont(HDC dc, bool bold);
  CSelectBoldFont(const CSelectBoldFont &) = delete;
  CSelectBoldFont &operator=(const CSelectBoldFont &) = delete;
  ~CSelectBoldFont();

private:
  HFONT m_font = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
};
