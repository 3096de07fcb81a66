// A memory DC for one painting scope: drawing goes into a bitmap in the target's own
// coordinates, and the painted rectangle is copied to the target when the scope ends.
#pragma once

#include <windows.h>

class CMemPaintDC
{
public:
  // An empty rectangle stands for the target's clip box.
  CMemPaintDC(HDC target, const RECT &rect);
  CMemPaintDC(const CMemPaintDC &) = delete;
  CMemPaintDC &operator=(const CMemPaintDC &) = delete;
  ~CMemPaintDC();

  HDC Get() const { return m_dc; }
  operator HDC() const { return m_dc; }
  const RECT &GetRect() const { return m_rect; }

private:
  HDC m_dc = nullptr;
  HDC m_target = nullptr;
  HBITMAP m_bitmap = nullptr;
  RECT m_rect{};
  HGDIOBJ m_previous = nullptr;
};
