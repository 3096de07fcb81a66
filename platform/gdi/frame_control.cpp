/*
 * Draws the classic push buttons, check boxes, radio buttons, scroll arrows, caption buttons, menu
 * marks and size grip into a device context. DrawFrameControl opens a drawing scope, picks a
 * painter by type and state bits, and the painters work through one ScopePainter in system
 * colours. Buttons of the push, scroll and caption kinds share ButtonFace, which draws the edge
 * and returns the interior where the glyph is then centred. Drawing order matters throughout, as
 * later strokes cover earlier ones.
 */
#include "edges.h"
#include "region_object.h"

using namespace aur::platform::gdi;

namespace {

// A square of side s centred in r.
RECT CentredSquare(const RECT &r, int s)
{
  // Integer division leaves an odd spare pixel on the right or bottom: a square of 13 in a width
  // of 20 has 3 pixels before it and 4 after.
  const int x = r.left + (r.right - r.left - s) / 2, y = r.top + (r.bottom - r.top - s) / 2;
  return RECT{x, y, x + s, y + s};
}

// A push button's face: raised, or sunken while pushed; returns the part inside the edge.
RECT ButtonFace(ScopePainter &p, RECT r, UINT state)
{
  // The tests go by precedence: mono, then flat, then pushed or checked, so a flat button looks
  // the same whether pushed or not. BF_ADJUST shrinks r, the local copy, to the inside of the
  // edge.
  if (state & DFCS_MONO) {
    PaintEdge(p, r, BDR_SUNKENOUTER, BF_RECT | BF_MONO | BF_ADJUST);
    p.FillSystem(r, COLOR_3DFACE);
    return r;
  }
  if (state & DFCS_FLAT) {
    PaintEdge(p, r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_ADJUST);
    p.FillSystem(r, COLOR_3DFACE);
    return r;
  }
  if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
    PaintEdge(p, r, EDGE_SUNKEN, BF_RECT | BF_SOFT | BF_ADJUST);
    // Pushed wins over checked and gives a plain face. The dither goes by absolute coordinates, so
    // neighbouring checked buttons continue the same pattern.
    if ((state & DFCS_CHECKED) && !(state & DFCS_PUSHED)) {
      // A checked button shows the dithered face of the classic look.
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          p.Pixel(x, y, GetSysColor(((x + y) & 1) ? COLOR_3DFACE : COLOR_3DHIGHLIGHT));
    } else {
      p.FillSystem(r, COLOR_3DFACE);
    }
    return r;
  }
  // BF_MIDDLE fills the interior along with the edge, so this path needs no fill of its own.
  PaintEdge(p, r, EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST | BF_MIDDLE);
  return r;
}

// A glyph drawn from rows of text, '#' for ink, its top-left at (x, y).
void Glyph(ScopePainter &p, int x, int y, std::initializer_list<const char *> rows, COLORREF colour)
{
  // Characters other than '#' leave the pixel as it was, so the button face shows through.
  int j = 0;
  for (const char *row : rows) {
    for (int i = 0; row[i]; ++i)
      if (row[i] == '#')
        p.Pixel(x + i, y + j, colour);
    ++j;
  }
}

// A glyph in the text colour, or embossed grey when inactive.
template <class F> void InkGlyph(UINT state, F &&draw)
{
  if (state & DFCS_INACTIVE) {
    // The highlight goes first, one pixel down and right, so the shadow copy covers it where they
    // overlap and only a light rim remains.
    draw(1, 1, GetSysColor(COLOR_3DHIGHLIGHT));
    draw(0, 0, GetSysColor(COLOR_3DSHADOW));
  } else {
    draw(0, 0, GetSysColor(COLOR_BTNTEXT));
  }
}

// A filled triangle pointing up, down, left or right, of base size and centred in r.
void Arrow(ScopePainter &p, const RECT &r, int direction, COLORREF colour, int dx, int dy)
{
  const int w = r.right - r.left, h = r.bottom - r.top;
  // An interior of 13 by 13 gives (13 + 2) / 3 = 5 steps, which are 1, 3, 5, 7 and 9 pixels long
  // and run from cy - 2 to cy + 2. Odd lengths keep the tip centred on one pixel.
  const int size = std::max(2, (std::min(w, h) + 2) / 3); // height of the triangle
  const int cx = r.left + w / 2 + dx, cy = r.top + h / 2 + dy;
  for (int i = 0; i < size; ++i) {
    const int half = i;
    switch (direction) {
    case DFCS_SCROLLUP:
      p.Fill(RECT{cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1}, colour);
      break;
    case DFCS_SCROLLDOWN:
    case DFCS_SCROLLCOMBOBOX:
      p.Fill(RECT{cx - (size - 1 - i), cy - size / 2 + i, cx + (size - 1 - i) + 1, cy - size / 2 + i + 1},
             colour);
      break;
    case DFCS_SCROLLLEFT:
      p.Fill(RECT{cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1}, colour);
      break;
    // The right arrow, and also the shape for a direction not listed above. Its steps shrink from
    // left to right.
    default:
      p.Fill(RECT{cx - size / 2 + i, cy - (size - 1 - i), cx - size / 2 + i + 1, cy + (size - 1 - i) + 1},
             colour);
      break;
    }
  }
}

void CheckMark(ScopePainter &p, const RECT &box, COLORREF colour)
{
  // Seven columns wide, three pixels thick, centred in the box.
  const int x = box.left + (box.right - box.left - 7) / 2, y = box.top + (box.bottom - box.top - 7) / 2;
  // The top of each column's three-pixel stroke: the short arm falls to 4 in the third column and
  // the long arm climbs to 0. The lowest stroke covers rows 4 to 6, so the mark is seven rows
  // high.
  static const int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i)
    p.Fill(RECT{x + i, y + kTop[i], x + i + 1, y + kTop[i] + 3}, colour);
}

void DrawCheckBox(ScopePainter &p, const RECT &rect, UINT state)
{
  // The box stops growing at 13 pixels; a larger rectangle only centres it. The two-pixel sunken
  // edge then leaves 9, so the seven-pixel mark has one pixel around it.
  const int side = std::min({rect.right - rect.left, rect.bottom - rect.top, 13});
  RECT box = CentredSquare(rect, side);
  if (state & DFCS_MONO)
    PaintEdge(p, box, BDR_SUNKENOUTER, BF_RECT | BF_MONO | BF_ADJUST);
  else if (state & DFCS_FLAT)
    PaintEdge(p, box, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_ADJUST);
  else
    PaintEdge(p, box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  // The third state needs both bits; a three-state box without DFCS_CHECKED is drawn as an
  // ordinary empty one.
  const bool indeterminate = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
  p.FillSystem(box, grey || indeterminate ? COLOR_3DFACE : COLOR_WINDOW);
  if (state & DFCS_CHECKED)
    CheckMark(p, box,
              GetSysColor(indeterminate || (state & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
}

void DrawRadio(ScopePainter &p, const RECT &rect, UINT state)
{
  const int side = std::min({rect.right - rect.left, rect.bottom - rect.top, 12});
  const RECT box = CentredSquare(rect, side);
  // The mask is a plain black disc on the window colour, without rings or dot, so the other state
  // bits have no effect on it.
  if (state & DFCS_BUTTONRADIOMASK) {
    p.FillSystem(box, COLOR_WINDOW);
    p.FillRegion(RoundedBoxRegion(box, side, side), RGB(0, 0, 0));
    return;
  }
  const Region outer = RoundedBoxRegion(box, side, side);
  const RECT mid{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  // Each disc is one pixel smaller on every side than the one before, so subtracting neighbours
  // leaves two rings one pixel wide.
  const Region middle = RoundedBoxRegion(mid, side - 2, side - 2);
  const RECT in{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
  const Region inner = RoundedBoxRegion(in, side - 4, side - 4);
  // Each ring's upper-left half in the dark colour, its lower-right half in the light one.
  auto halves = [&](const Region &ring, int dark, int light) {
    // The split is the diagonal from lower left to upper right. With a side of 12, pixels whose
    // offsets add up to less than 11 are dark, and those on the diagonal itself are light.
    for (const RECT &r : ring.Rects())
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
          p.Pixel(x, y, GetSysColor((x - box.left) + (y - box.top) < side - 1 ? dark : light));
  };
  halves(Region::Combine(outer, middle, RGN_DIFF), COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  halves(Region::Combine(middle, inner, RGN_DIFF), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  p.FillRegion(inner, GetSysColor(grey ? COLOR_3DFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    // A third of the side, so 4 pixels in a full-size button of 12, and at least 2 to stay visible
    // in a tiny one.
    const int dot = std::max(2, side / 3);
    const RECT d = CentredSquare(box, dot);
    p.FillRegion(RoundedBoxRegion(d, dot, dot),
                 GetSysColor((state & DFCS_INACTIVE) ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
  }
}

void DrawCaptionGlyph(ScopePainter &p, const RECT &face, UINT state)
{
  // The low byte selects the glyph; the higher bits carry states such as pushed and inactive.
  const int kind = static_cast<int>(state & 0xFF);
  // A pushed button moves its glyph one pixel down and right, along with the face that seems to
  // sink.
  const int off = (state & DFCS_PUSHED) ? 1 : 0;
  const int w = face.right - face.left, h = face.bottom - face.top;
  InkGlyph(state, [&](int dx, int dy, COLORREF c) {
    // The patterns are 8 columns by 7 rows, so a new one must keep that size to stay centred. In
    // an interior of 14 by 11 they start 3 pixels in and 2 down.
    const int x = face.left + (w - 8) / 2 + off + dx, y = face.top + (h - 7) / 2 + off + dy;
    switch (kind) {
    case DFCS_CAPTIONCLOSE:
      Glyph(p, x, y, {"##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", "##....##"}, c);
      break;
    case DFCS_CAPTIONMIN:
      Glyph(p, x, y, {"........", "........", "........", "........", "........", "######..", "######.."}, c);
      break;
    case DFCS_CAPTIONMAX:
      Glyph(p, x, y, {"########", "########", "#......#", "#......#", "#......#", "#......#", "########"}, c);
      break;
    case DFCS_CAPTIONRESTORE:
      Glyph(p, x, y, {"..######", "..######", "..#....#", "######.#", "######.#", "#....###", "######.."}, c);
      break;
    default: // help
      Glyph(p, x, y, {"..####..", ".##..##.", ".....##.", "....##..", "...##...", "........", "...##..."}, c);
      break;
    }
  });
}

void DrawMenuGlyph(ScopePainter &p, const RECT &r, UINT state)
{
  // Menu glyphs are black on white, for use as masks.
  p.FillSystem(r, COLOR_WINDOW);
  const COLORREF black = RGB(0, 0, 0);
  switch (state & 0xFF) {
  case DFCS_MENUCHECK:
    CheckMark(p, r, black);
    break;
  case DFCS_MENUBULLET: {
    const int s = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 3);
    p.FillRegion(RoundedBoxRegion(CentredSquare(r, s), s, s), black);
    break;
  }
  default:
    // Despite its name, DFCS_MENUARROWRIGHT asks for the arrow of right-to-left menus, which
    // points left.
    Arrow(p, r, (state & DFCS_MENUARROWRIGHT) ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT, black, 0, 0);
    break;
  }
}

void DrawSizeGrip(ScopePainter &p, const RECT &r)
{
  p.FillSystem(r, COLOR_3DFACE);
  // Three diagonal ridges towards the bottom-right corner.
  for (int k = 0; k < 3; ++k) {
    // The ridges start 2, 6 and 10 pixels from the corner. Each is a highlight line with a shadow
    // line one pixel further out, which leaves two pixels of face between ridges.
    const int d = 4 * k + 2;
    for (int i = 0; i < 2; ++i) {
      const int offset = d + i;
      const COLORREF c = GetSysColor(i == 0 ? COLOR_3DHIGHLIGHT : COLOR_3DSHADOW);
      p.Line(POINT{r.right - 1 - offset, r.bottom - 1}, POINT{r.right, r.bottom - 2 - offset}, c);
    }
  }
}

} // namespace

// Returns FALSE for a null rectangle, a device context that cannot be drawn on, or an unknown
// type. The caller's rectangle is changed only for a push button with DFCS_ADJUSTRECT, which
// receives the interior.
extern "C" BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState)
{
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawScope scope;
  if (!scope.Begin(hdc))
    return FALSE;
  ScopePainter p(scope);
  RECT r = *lprc;
  switch (uType) {
  case DFC_BUTTON:
    // The push bit is tested before the radio bits, and the check box comes last because
    // DFCS_BUTTONCHECK is zero and has no bit to test.
    if (uState & DFCS_BUTTONPUSH) {
      const RECT inside = ButtonFace(p, r, uState);
      if (uState & DFCS_ADJUSTRECT)
        *lprc = inside;
    } else if (uState & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOMASK | DFCS_BUTTONRADIOIMAGE)) {
      DrawRadio(p, r, uState);
    } else {
      DrawCheckBox(p, r, uState);
    }
    return TRUE;
  case DFC_SCROLL: {
    // The size grip has no button face or arrow, so it leaves before either is drawn.
    if (uState & (DFCS_SCROLLSIZEGRIP | DFCS_SCROLLSIZEGRIPRIGHT)) {
      DrawSizeGrip(p, r);
      return TRUE;
    }
    // A pushed scroll button is drawn flat rather than sunken, so its pushed bit is exchanged for
    // DFCS_FLAT for the face alone. The arrow still goes by uState and moves one pixel.
    const UINT face = (uState & DFCS_PUSHED) ? ((uState & ~DFCS_PUSHED) | DFCS_FLAT) : uState;
    const RECT inside = ButtonFace(p, r, face);
    const int off = (uState & DFCS_PUSHED) ? 1 : 0;
    // InkGlyph calls this twice for an inactive button, so its own offset is added to the pushed
    // one.
    InkGlyph(uState, [&](int dx, int dy, COLORREF c) {
      Arrow(p, inside, static_cast<int>(uState & 0xFF), c, off + dx, off + dy);
    });
    return TRUE;
  }
  case DFC_CAPTION: {
    const RECT inside = ButtonFace(p, r, uState);
    DrawCaptionGlyph(p, inside, uState);
    return TRUE;
  }
  case DFC_MENU:
  case DFC_POPUPMENU:
    DrawMenuGlyph(p, r, uState);
    return TRUE;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}
