/*
 * Draws two texts, a sunken edge and an ellipse on one canvas and keeps the picture; nothing here
 * compares pixels.
 */
#include "gdi_test_support.h"
using namespace aur::platform::gdi::testing;
TEST(Smoke, Draw)
{
  Canvas c(300, 120);
  HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  HGDIOBJ old = SelectObject(c.dc(), f);
  TextOutW(c.dc(), 5, 5, L"Hello, world! Tahoma 8pt gjpqy", 30);
  RECT r{5, 30, 295, 115};
  // BF_ADJUST shrinks r to the inside of the edge, where DrawTextW then wraps.
  DrawEdge(c.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  SetBkMode(c.dc(), TRANSPARENT);
  DrawTextW(c.dc(), L"The quick brown fox jumps over the lazy dog, and &then some more words to wrap.", -1, &r, DT_WORDBREAK);
  Ellipse(c.dc(), 200, 40, 260, 100);
  SelectObject(c.dc(), old);
  DeleteObject(f);
  c.Keep("smoke");
}
