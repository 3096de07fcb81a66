// What the layout engine reads of one item of a grid: its cell, spans, alignment, stretch,
// margins and visibility, and the measure and arrange passes. Every window shows this face
// (CAurWindow answers it as a window without children; containers override measure and arrange).
#pragma once

#include <minwindef.h>

class IAurWindow;

class IAurLayoutableItem
{
public:
  virtual IAurWindow *GetWindow() = 0;
  virtual void SetColumn(int column) = 0;
  virtual int GetColumn() = 0;
  virtual void SetRow(int row) = 0;
  virtual int GetRow() = 0;
  // Alignments: 0 start, 1 end, 2 centre, 3 fill.
  virtual int GetHorizontalAlignment() = 0;
  virtual int GetVerticalAlignment() = 0;
  virtual int GetHorizontalStretch() = 0;
  virtual int GetVerticalStretch() = 0;
  virtual int GetColumnSpan() = 0;
  virtual int GetRowSpan() = 0;
  // Margins in pixels: units times the item's unit size.
  virtual int GetHorizontalMargin() = 0;
  virtual int GetVerticalMargin() = 0;
  virtual bool IsVisible() = 0;
  virtual void InvalidateLayout() = 0;
  virtual bool IsLayoutInvalid() = 0;
  virtual bool IsLayoutMeasured() = 0;
  virtual bool IsLayoutArranged() = 0;
  virtual void Measure() = 0;
  virtual SIZE GetDesiredSize() = 0;
  virtual bool GetClientArea(RECT *rect) = 0;
  // flags bit 0: the pass only computes, nothing is moved on screen.
  virtual void Arrange(const RECT &rect, int flags) = 0;

protected:
  // Items are owned and deleted through their windows, never through this face.
  ~IAurLayoutableItem() = default;
};
