// Rectangle arithmetic.
#include "windows.h"

#include <algorithm>

extern "C" {

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom)
{
  if (!lprc)
    return FALSE;
  *lprc = RECT{xLeft, yTop, xRight, yBottom};
  return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT lprc)
{
  if (!lprc)
    return FALSE;
  *lprc = RECT{};
  return TRUE;
}

BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT *lprcSrc)
{
  if (!lprcDst || !lprcSrc)
    return FALSE;
  *lprcDst = *lprcSrc;
  return TRUE;
}

// Negative amounts shrink and may cross the edges: {0,0,4,4} by -3 becomes {3,3,1,1}, which
// IsRectEmpty counts as empty.
BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy)
{
  if (!lprc)
    return FALSE;
  lprc->left -= dx;
  lprc->top -= dy;
  lprc->right += dx;
  lprc->bottom += dy;
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy)
{
  if (!lprc)
    return FALSE;
  lprc->left += dx;
  lprc->right += dx;
  lprc->top += dy;
  lprc->bottom += dy;
  return TRUE;
}

// Null, zero-sized and inverted rectangles all count as empty; the set operations below rely on
// this.
BOOL WINAPI IsRectEmpty(const RECT *lprc)
{
  return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

// Left and top are inside, right and bottom are not: {0,0,10,10} holds (9,9) but not (10,10).
BOOL WINAPI PtInRect(const RECT *lprc, POINT pt)
{
  return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

// Compares edges only, so two empty rectangles at different places are not equal.
BOOL WINAPI EqualRect(const RECT *lprc1, const RECT *lprc2)
{
  return lprc1 && lprc2 && lprc1->left == lprc2->left && lprc1->top == lprc2->top &&
         lprc1->right == lprc2->right && lprc1->bottom == lprc2->bottom;
}

// A null source counts as empty. Rectangles that only touch, one ending at 10 where the other
// starts, do not overlap. Without an overlap the destination is zeroed. It may also be one of the
// sources, because the result is built before it is stored.
BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2)
{
  if (!lprcDst)
    return FALSE;
  if (IsRectEmpty(lprcSrc1) || IsRectEmpty(lprcSrc2) || lprcSrc1->left >= lprcSrc2->right ||
      lprcSrc2->left >= lprcSrc1->right || lprcSrc1->top >= lprcSrc2->bottom ||
      lprcSrc2->top >= lprcSrc1->bottom) {
    *lprcDst = RECT{};
    return FALSE;
  }
  *lprcDst = RECT{std::max(lprcSrc1->left, lprcSrc2->left), std::max(lprcSrc1->top, lprcSrc2->top),
                  std::min(lprcSrc1->right, lprcSrc2->right), std::min(lprcSrc1->bottom, lprcSrc2->bottom)};
  return TRUE;
}

// An empty source is left out, so its position does not stretch the result: {0,0,0,0} with
// {50,50,60,60} gives the latter.
BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2)
{
  if (!lprcDst || !lprcSrc1 || !lprcSrc2)
    return FALSE;
  const bool empty1 = IsRectEmpty(lprcSrc1);
  const bool empty2 = IsRectEmpty(lprcSrc2);
  if (empty1 && empty2) {
    *lprcDst = RECT{};
    return FALSE;
  }
  if (empty1) {
    *lprcDst = *lprcSrc2;
    return TRUE;
  }
  if (empty2) {
    *lprcDst = *lprcSrc1;
    return TRUE;
  }
  *lprcDst = RECT{std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                  std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
  return TRUE;
}

// The cut must span the full height or width and reach an edge. {0,0,10,10} minus {6,0,20,10}
// gives {0,0,6,10}; minus {6,0,20,5} it stays whole, as an L shape would remain. A complete cover
// gives {10,0,10,10}, which is empty, so the answer is FALSE.
BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2)
{
  if (!lprcDst || !lprcSrc1 || !lprcSrc2)
    return FALSE;
  // Worked on as a copy, so the destination may be one of the sources.
  RECT result = *lprcSrc1;
  RECT overlap;
  if (IntersectRect(&overlap, lprcSrc1, lprcSrc2)) {
    // Only a cut that leaves a rectangle changes anything.
    if (overlap.top == result.top && overlap.bottom == result.bottom) {
      if (overlap.left == result.left)
        result.left = overlap.right;
      else if (overlap.right == result.right)
        result.right = overlap.left;
    } else if (overlap.left == result.left && overlap.right == result.right) {
      if (overlap.top == result.top)
        result.top = overlap.bottom;
      else if (overlap.bottom == result.bottom)
        result.bottom = overlap.top;
    }
  }
  *lprcDst = result;
  return !IsRectEmpty(&result);
}

} // extern "C"
