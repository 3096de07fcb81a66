/*
 * Draws the system's icons, cursors and OEM bitmaps from shapes held in code. For an icon,
 * StandardIcon checks id and size, DrawIconArt paints layers into an oversized IconArt, and
 * Resolve averages them into a 32-bit surface for MakeIcon. For a cursor, CursorShape supplies
 * polygons and boxes, which BuildCursor joins into one region, outlines in white and turns into a
 * colour surface and a mask. OemBitmap sets two monochrome glyphs pixel by pixel and leaves the
 * others to DrawFrameControl. Nothing is kept between calls, so each one draws afresh.
 */
#include "standard_images.h"

#include "bitmap.h"
#include "region_object.h"

#include <cmath>
#include <vector>

namespace aur::platform::gdi {

namespace {

// A point in the 32-unit design space; fractions are allowed, as rounding happens only in
// IconArt::Scale.
struct Pt
{
  double x, y;
};

// Shapes in the coordinates of a 32-pixel design, painted in layers at four times the final
// resolution and averaged down, so the icons have soft edges in their alpha.
class IconArt
{
public:
  // The canvas starts as all zeros, and a zero top byte is what marks a sample as unpainted for
  // Resolve.
  explicit IconArt(int size)
      : m_size(size), m_side(size * kScale), m_rgba(static_cast<size_t>(m_side) * m_side, 0)
  {
  }

  void Circle(double cx, double cy, double r, COLORREF c) { Paint(CircleRegion(cx, cy, r), c); }
  void Box(double l, double t, double r, double b, COLORREF c) { Paint(Region(ToRect(l, t, r, b)), c); }
  void Poly(std::initializer_list<Pt> pts, COLORREF c) { Paint(PolyRegion(pts), c); }
  void Paint(const Region &r, COLORREF c)
  {
    // The top byte is set to 255 so that even black counts as painted. A later layer replaces the
    // earlier one outright, with no blending, so the order of the calls decides what shows.
    // Rectangles are clipped to the canvas, and shapes may reach past its edge.
    const uint32_t v = 0xFF000000u | ColourToPixel32(c);
    for (const RECT &rc : r.Rects())
      for (int y = std::max<int>(0, rc.top); y < std::min<int>(m_side, rc.bottom); ++y)
        for (int x = std::max<int>(0, rc.left); x < std::min<int>(m_side, rc.right); ++x)
          m_rgba[static_cast<size_t>(y) * m_side + x] = v;
  }
  Region CircleRegion(double cx, double cy, double r) const
  {
    // The box is rounded to samples first and the corner ellipses are taken from the rounded box,
    // so that they fill it exactly. At size 32, a radius of 15 about 16 gives 4 to 124, a circle
    // 120 samples across.
    const RECT box = ToRect(cx - r, cy - r, cx + r, cy + r);
    return RoundedBoxRegion(box, box.right - box.left, box.bottom - box.top);
  }
  Region PolyRegion(std::initializer_list<Pt> pts) const
  {
    std::vector<POINT> poly;
    for (const Pt &p : pts)
      poly.push_back(POINT{Scale(p.x), Scale(p.y)});
    return PolygonRegion({poly}, WINDING);
  }
  RECT ToRect(double l, double t, double r, double b) const
  {
    return RECT{Scale(l), Scale(t), Scale(r), Scale(b)};
  }

  // Turns each block of 4 by 4 samples into one pixel. Alpha is the share of painted samples,
  // while the colour is averaged over the painted ones alone and so is not premultiplied. With 8
  // of 16 samples painted in a red of 220, alpha is 8 * 255 / 16 = 127 and red stays 220.
  std::shared_ptr<Surface> Resolve() const
  {
    std::shared_ptr<Surface> s = Surface::Create(m_size, m_size, 32);
    if (!s)
      return nullptr;
    for (int y = 0; y < m_size; ++y)
      for (int x = 0; x < m_size; ++x) {
        uint32_t r = 0, g = 0, b = 0, n = 0;
        for (int j = 0; j < kScale; ++j)
          for (int i = 0; i < kScale; ++i) {
            const uint32_t v = m_rgba[static_cast<size_t>(y * kScale + j) * m_side + x * kScale + i];
            if (!(v >> 24))
              continue;
            r += (v >> 16) & 0xFF;
            g += (v >> 8) & 0xFF;
            b += v & 0xFF;
            ++n;
          }
        // Also keeps the divisions by n below from dividing by zero.
        if (!n)
          continue;
        const uint32_t a = n * 255 / (kScale * kScale);
        s->Row32(y)[x] = (a << 24) | ((r / n) << 16) | ((g / n) << 8) | (b / n);
      }
    return s;
  }

private:
  static constexpr int kScale = 4;
  // Converts design units to samples: at size 16 the canvas is 64 wide, so 16 units become 32
  // samples and one unit is two. Regions handed to Paint must already be in samples, which
  // CircleRegion, PolyRegion and ToRect see to.
  LONG Scale(double v) const { return static_cast<LONG>(std::lround(v * m_side / 32.0)); }
  int m_size;
  // Must stay declared before m_rgba, whose initialiser computes the buffer size from it.
  int m_side;
  std::vector<uint32_t> m_rgba;
};

// Paints from back to front, the lower layers showing only where later ones leave them uncovered.
void DrawIconArt(int id, IconArt &a)
{
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  switch (id) {
  case 32513: // IDI_HAND / IDI_ERROR
    // The darker disc is one unit larger in radius, so it remains as a rim round the lighter one.
    // The blue discs further down work the same way.
    a.Circle(16, 16, 15, RGB(150, 0, 0));
    a.Circle(16, 16, 14, RGB(220, 35, 35));
    a.Poly({{8.5, 11.3}, {11.3, 8.5}, {23.5, 20.7}, {20.7, 23.5}}, white);
    a.Poly({{20.7, 8.5}, {23.5, 11.3}, {11.3, 23.5}, {8.5, 20.7}}, white);
    break;
  case 32515: // IDI_EXCLAMATION / IDI_WARNING
    // The dark triangle remains visible as a border round the yellow one, which is inset on all
    // three sides.
    a.Poly({{16, 1.5}, {31, 29.5}, {1, 29.5}}, RGB(110, 85, 0));
    a.Poly({{16, 4.3}, {28.8, 28}, {3.2, 28}}, RGB(255, 215, 0));
    a.Poly({{14.4, 10}, {17.6, 10}, {17, 21}, {15, 21}}, black);
    a.Circle(16, 24.3, 1.9, black);
    break;
  case 32516: // IDI_ASTERISK / IDI_INFORMATION
    a.Circle(16, 16, 15, RGB(0, 45, 140));
    a.Circle(16, 16, 14, RGB(35, 105, 220));
    a.Circle(16, 8.8, 2.3, white);
    a.Box(14, 13, 18, 25, white);
    a.Box(12.5, 23.5, 19.5, 25, white);
    break;
  case 32514: { // IDI_QUESTION
    a.Circle(16, 16, 15, RGB(0, 45, 140));
    a.Circle(16, 16, 14, RGB(35, 105, 220));
    // The hook of the question mark is a ring three units thick (6.2 less 3.2) with its lower left
    // quarter cut away. The polygon after it carries on from the ring's lower end as the stem.
    Region ring = Region::Combine(a.CircleRegion(16, 12, 6.2), a.CircleRegion(16, 12, 3.2), RGN_DIFF);
    ring = Region::Combine(ring, Region(a.ToRect(8, 12, 16, 20)), RGN_DIFF);
    a.Paint(ring, white);
    a.Poly({{16.5, 15}, {20.5, 15}, {17.6, 20.5}, {14.4, 20.5}, {14.4, 17}}, white);
    a.Circle(16, 24.3, 1.9, white);
    break;
  }
  case 32517: // IDI_WINLOGO
    a.Box(4, 4, 15, 15, RGB(230, 50, 30));
    a.Box(17, 4, 28, 15, RGB(60, 170, 50));
    a.Box(4, 17, 15, 28, RGB(30, 110, 220));
    a.Box(17, 17, 28, 28, RGB(250, 200, 20));
    break;
  case 32518: // IDI_SHIELD
    a.Poly({{16, 1.5}, {29, 5.5}, {27.5, 19}, {16, 30.5}, {4.5, 19}, {3, 5.5}}, RGB(40, 60, 120));
    // The two halves share the edge at x = 16 and lie inside the dark shape, which is left as
    // their border.
    a.Poly({{16, 3.5}, {27, 7}, {25.8, 18.5}, {16, 28.3}}, RGB(250, 200, 20));
    a.Poly({{16, 3.5}, {16, 28.3}, {6.2, 18.5}, {5, 7}}, RGB(50, 110, 220));
    break;
  // Reached through StandardIcon only by 32512, as the other accepted ids have cases of their own.
  default: // IDI_APPLICATION
    a.Box(2, 4, 30, 28, RGB(64, 64, 64));
    a.Box(3, 5, 29, 27, white);
    a.Box(3, 5, 29, 10, RGB(10, 36, 106));
    a.Box(24, 6, 28, 9, RGB(212, 208, 200));
    break;
  }
}

// Cursor shapes: black, with a white outline one pixel wide around them.
struct CursorArt
{
  // Whole pixels on the 32 by 32 cursor. Polygons and boxes are all joined into one shape, so
  // overlaps between them do no harm.
  std::vector<std::vector<POINT>> polygons;
  std::vector<RECT> boxes;
  POINT hotspot{0, 0};
};

// Turns points about (16, 16), clockwise for positive angles because y runs downwards. The tip
// (16, 2) goes to (30, 16) at 90 degrees, to (26, 6) at 45 and to (6, 6) at -45. Results are
// rounded to whole pixels.
std::vector<POINT> Rotated(const std::vector<POINT> &pts, double degrees)
{
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  std::vector<POINT> out;
  for (const POINT &p : pts) {
    const double x = p.x - 16.0, y = p.y - 16.0;
    out.push_back(POINT{static_cast<LONG>(std::lround(16 + x * c - y * s)),
                        static_cast<LONG>(std::lround(16 + x * s + y * c))});
  }
  return out;
}

CursorArt CursorShape(int id)
{
  CursorArt art;
  // The tip sits at (1, 1), which leaves row 0 and column 0 for the white outline. The arrow
  // cursors keep the default hotspot of (0, 0).
  const std::vector<POINT> arrow = {{1, 1}, {1, 18}, {5, 14}, {8, 21}, {11, 20}, {8, 13}, {13, 13}};
  const std::vector<POINT> vertical = {{16, 2},  {22, 9},  {18, 9},  {18, 23}, {22, 23},
                                       {16, 30}, {10, 23}, {14, 23}, {14, 9},  {10, 9}};
  switch (id) {
  case OCR_IBEAM:
    art.boxes = {{15, 7, 17, 25}, {12, 6, 15, 8}, {17, 6, 20, 8}, {12, 24, 15, 26}, {17, 24, 20, 26}};
    art.hotspot = {16, 16};
    break;
  case OCR_WAIT:
    art.polygons = {{{9, 4},
                     {23, 4},
                     {23, 7},
                     {18, 14},
                     {18, 18},
                     {23, 25},
                     {23, 28},
                     {9, 28},
                     {9, 25},
                     {14, 18},
                     {14, 14},
                     {9, 7}}};
    art.hotspot = {16, 16};
    break;
  case OCR_CROSS:
    art.boxes = {{15, 4, 17, 28}, {4, 15, 28, 17}};
    art.hotspot = {16, 16};
    break;
  case OCR_UP:
    art.polygons = {{{16, 2}, {24, 12}, {19, 12}, {19, 28}, {13, 28}, {13, 12}, {8, 12}}};
    art.hotspot = {16, 2};
    break;
  case OCR_SIZENS:
    art.polygons = {vertical};
    art.hotspot = {16, 16};
    break;
  case OCR_SIZEWE:
    art.polygons = {Rotated(vertical, 90)};
    art.hotspot = {16, 16};
    break;
  case OCR_SIZENWSE:
    art.polygons = {Rotated(vertical, -45)};
    art.hotspot = {16, 16};
    break;
  case OCR_SIZENESW:
    art.polygons = {Rotated(vertical, 45)};
    art.hotspot = {16, 16};
    break;
  case OCR_SIZEALL:
  case 32640: // IDC_SIZE
    // Both double arrows cross at the centre and merge into one four-way arrow.
    art.polygons = {vertical, Rotated(vertical, 90)};
    art.hotspot = {16, 16};
    break;
  // Only the diagonal bar is given here. CursorArt has no way to hold a curve, so BuildCursor adds
  // the ring for this id.
  case OCR_NO: {
    art.hotspot = {16, 16};
    std::vector<POINT> bar = {{8, 10}, {10, 8}, {24, 22}, {22, 24}};
    art.polygons = {bar};
    break;
  }
  case OCR_HAND:
    art.boxes = {{9, 1, 13, 14},  {9, 12, 22, 24},  {13, 8, 16, 13},
                 {16, 9, 19, 13}, {19, 10, 22, 13}, {11, 24, 21, 27}};
    art.polygons = {{{5, 13}, {9, 14}, {9, 20}, {7, 20}}};
    art.hotspot = {10, 1};
    break;
  case OCR_APPSTARTING:
    art.polygons = {
        arrow,
        {{15, 16}, {23, 16}, {23, 18}, {20, 22}, {23, 26}, {23, 28}, {15, 28}, {15, 26}, {18, 22}, {15, 18}}};
    break;
  case 32651: // IDC_HELP
    art.polygons = {arrow};
    art.boxes = {{16, 2, 23, 4}, {21, 4, 24, 9}, {18, 8, 22, 11}, {18, 11, 21, 14}, {18, 16, 21, 19}};
    break;
  default: // arrow
    art.polygons = {arrow};
    break;
  }
  return art;
}

std::shared_ptr<IconObject> BuildCursor(int id)
{
  const CursorArt art = CursorShape(id);
  Region shape;
  for (const auto &p : art.polygons)
    shape = Region::Combine(shape, PolygonRegion({p}, WINDING), RGN_OR);
  for (const RECT &r : art.boxes)
    shape = Region::Combine(shape, Region(r), RGN_OR);
  if (id == OCR_NO) {
    // Boxes of 22 and 16 pixels with corner ellipses of the same size are two circles about (16,
    // 16); their difference is a band three pixels wide.
    const Region ring = Region::Combine(RoundedBoxRegion(RECT{5, 5, 27, 27}, 22, 22),
                                        RoundedBoxRegion(RECT{8, 8, 24, 24}, 16, 16), RGN_DIFF);
    shape = Region::Combine(shape, ring, RGN_OR);
  }
  // Joins the shape with copies of itself shifted one pixel in each of the eight directions,
  // diagonals included. Each copy starts from shape and not from grown; shifting grown instead
  // would thicken the outline at every step.
  Region grown = shape;
  for (POINT d : {POINT{1, 0}, POINT{-1, 0}, POINT{0, 1}, POINT{0, -1}, POINT{1, 1}, POINT{-1, -1},
                  POINT{1, -1}, POINT{-1, 1}}) {
    Region s = shape;
    s.Offset(d.x, d.y);
    grown = Region::Combine(grown, s, RGN_OR);
  }
  std::shared_ptr<Surface> colour = Surface::Create(32, 32, 32);
  std::shared_ptr<Surface> mask = Surface::Create(32, 32, 1);
  if (!colour || !mask)
    return nullptr;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool inShape = shape.Contains(x, y), inOutline = grown.Contains(x, y);
      // A mask bit of 0 marks a pixel of the cursor and 1 one that lets the screen through. The
      // shape stays black, the ring that grown adds is white, and pixels outside both are 0. The
      // top byte is 0 throughout, so the colour surface carries no opacity of its own and the mask
      // has to tell it.
      mask->Put(x, y, inOutline ? 0 : 1);
      colour->Row32(y)[x] = (inOutline && !inShape) ? 0x00FFFFFFu : 0;
    }
  std::shared_ptr<IconObject> cursor = MakeIcon(colour.get(), mask.get(), false, art.hotspot);
  if (cursor)
    cursor->standardId = id;
  return cursor;
}

// The range must match the cases of DrawIconArt, whose default would draw the application icon for
// an unknown id.
bool IsStandardIconId(int id)
{
  return id >= 32512 && id <= 32518;
}

// CursorShape falls back to the arrow for ids it does not know, so this list is what makes
// StandardCursor return null for them. A new cursor needs an entry both here and there.
bool IsStandardCursorId(int id)
{
  switch (id) {
  case OCR_NORMAL:
  case OCR_IBEAM:
  case OCR_WAIT:
  case OCR_CROSS:
  case OCR_UP:
  case 32640:
  case 32641:
  case OCR_SIZENWSE:
  case OCR_SIZENESW:
  case OCR_SIZEWE:
  case OCR_SIZENS:
  case OCR_SIZEALL:
  case OCR_NO:
  case OCR_HAND:
  case OCR_APPSTARTING:
  case 32651:
    return true;
  default:
    return false;
  }
}

} // namespace

std::shared_ptr<IconObject> StandardIcon(int id, int size)
{
  // The upper limit also bounds the canvas: at 256 it is 1024 by 1024 samples, or 4 MB.
  if (!IsStandardIconId(id) || size <= 0 || size > 256)
    return nullptr;
  IconArt art(size);
  DrawIconArt(id, art);
  std::shared_ptr<Surface> s = art.Resolve();
  if (!s)
    return nullptr;
  // No mask is passed, as the alpha from Resolve already describes the shape.
  std::shared_ptr<IconObject> icon = MakeIcon(s.get(), nullptr, true, POINT{0, 0});
  if (icon)
    icon->standardId = id;
  return icon;
}

std::shared_ptr<IconObject> StandardCursor(int id)
{
  if (!IsStandardCursorId(id))
    return nullptr;
  // 32641 has no shape of its own and is drawn as the arrow; the result then carries OCR_NORMAL as
  // its standardId, not the id asked for.
  return BuildCursor(id == 32641 ? OCR_NORMAL : id);
}

// Gives a 16 by 16 surface, monochrome for the check mark and the narrow menu arrow and 32-bit for
// the rest.
std::shared_ptr<Surface> OemBitmap(int id)
{
  if (id == OBM_CHECK || id == OBM_MNARROW) {
    // Monochrome: a black glyph on white.
    std::shared_ptr<Surface> s = Surface::Create(16, 16, 1);
    if (!s)
      return nullptr;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        s->Put(x, y, 1);
    if (id == OBM_CHECK) {
      // Top of the stroke in each column, three pixels tall: column 6 (i = 2) covers rows 9 to 11,
      // the low point of the check mark, and column 10 (i = 6) rows 5 to 7.
      static const int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
      for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k)
          s->Put(4 + i, 5 + kTop[i] + k, 0);
    } else {
      // A triangle pointing right: the tip is the single pixel (9, 8), and each column to its left
      // is two pixels taller, up to rows 5 to 11 at x = 6.
      for (int i = 0; i < 4; ++i)
        for (int k = -i; k <= i; ++k)
          s->Put(9 - i, 8 + k, 0);
    }
    return s;
  }
  UINT type = 0, state = 0;
  switch (id) {
  case OBM_UPARROW:
    type = DFC_SCROLL, state = DFCS_SCROLLUP;
    break;
  case OBM_DNARROW:
    type = DFC_SCROLL, state = DFCS_SCROLLDOWN;
    break;
  case OBM_LFARROW:
    type = DFC_SCROLL, state = DFCS_SCROLLLEFT;
    break;
  case OBM_RGARROW:
    type = DFC_SCROLL, state = DFCS_SCROLLRIGHT;
    break;
  case OBM_COMBO:
    type = DFC_SCROLL, state = DFCS_SCROLLCOMBOBOX;
    break;
  case OBM_SIZE:
    type = DFC_SCROLL, state = DFCS_SCROLLSIZEGRIP;
    break;
  case OBM_CLOSE:
    type = DFC_CAPTION, state = DFCS_CAPTIONCLOSE;
    break;
  case OBM_REDUCE:
    type = DFC_CAPTION, state = DFCS_CAPTIONMIN;
    break;
  case OBM_ZOOM:
    type = DFC_CAPTION, state = DFCS_CAPTIONMAX;
    break;
  case OBM_RESTORE:
    type = DFC_CAPTION, state = DFCS_CAPTIONRESTORE;
    break;
  default:
    return nullptr;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  RECT r{0, 0, 16, 16};
  DrawFrameControl(dc, &r, type, state);
  // The bitmap has to be out of the DC before DeleteObject below, since GDI does not delete a
  // bitmap that is still selected.
  SelectObject(dc, previous);
  DeleteDC(dc);
  std::shared_ptr<Bitmap> b = Find<Bitmap>(bitmap, OBJ_BITMAP);
  // The shared pointer is taken before the bitmap is deleted, so the pixels outlive the handle. If
  // the handle cannot be found, the result is null.
  std::shared_ptr<Surface> s = b ? b->surface : nullptr;
  DeleteObject(bitmap);
  return s;
}

} // namespace aur::platform::gdi
