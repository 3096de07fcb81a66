// Objects that select a made pen, brush or bold (or normal) font into a DC for one scope and
// put back what was selected before when they go.
#pragma once

#include <windows.h>

// One object selected into a DC: what it replaced is put back, and the object deleted when
// this selection made it, on Restore and when the selection goes.
class CScopedSelection
{
public:
  CScopedSelection(const CScopedSelection &) = delete;
  CScopedSelection &operator=(const CScopedSelection &) = delete;

protected:
  explicit CScopedSelection(HDC dc) : m_dc(dc) {}
  ~CScopedSelection() { Restore(); }

  // Puts back what this selection held, then selects the object (nothing for null); a made
  // object is deleted with the selection.
  void Select(HGDIOBJ object, bool made);
  void Restore();
  // The object this selection made, or null.
  HGDIOBJ Made() const { return m_made; }

  HDC m_dc = nullptr;

private:
  HGDIOBJ m_made = nullptr;
  HGDIOBJ m_previous = nullptr;
};

// A solid pen one pixel wide.
class CSelectPen : private CScopedSelection
{
public:
  CSelectPen(HDC dc, COLORREF colour);

  void SetColor(COLORREF colour);
  COLORREF GetColor() const;
};

// A solid brush, or the stock NULL_BRUSH for the colour 0xFFFFFFFF.
class CSelectBrush : private CScopedSelection
{
public:
  static constexpr COLORREF kNoBrush = 0xFFFFFFFF;

  CSelectBrush(HDC dc, COLORREF colour);

  void SetColor(COLORREF colour);
  // kNoBrush while the null brush is selected.
  COLORREF GetColor() const;
};

// Makes the DC's current font bold (weight 700) or normal (400) when it is not already: a
// weight of 800 stays when normal is asked.
class CSelectBoldFont : private CScopedSelection
{
public:
  CSelectBoldFont(HDC dc, bool bold);
};
