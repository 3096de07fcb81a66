// Each image is drawn on a 16-unit grid scaled to the set's size (16 or 24 pixels), in the
// flat, dark-outlined look of classic tool-bar glyphs.
#include "standard_images.h"

#include "commctrl.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace aur::platform::controls {

namespace {

// The palette shared by the glyphs. No colour here equals kStandardImageKey (255, 0, 255), which
// fills the strip behind the drawings; a glyph painted in that colour could not be told from the
// background.
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(160, 160, 160);
constexpr COLORREF kYellow = RGB(240, 200, 60);
constexpr COLORREF kDeepYellow = RGB(200, 150, 20);
constexpr COLORREF kBlue = RGB(30, 80, 190);
constexpr COLORREF kLightBlue = RGB(150, 200, 240);
constexpr COLORREF kRed = RGB(200, 30, 30);
constexpr COLORREF kGreen = RGB(40, 150, 40);
constexpr COLORREF kBrown = RGB(150, 100, 50);

// A position in grid units, not pixels. Fractions are welcome, as they are rounded only after
// scaling.
struct Pt
{
  double x, y;
};

// Draws in grid units into one cell of the strip, so the same glyph code serves both sizes. At
// turns every position into pixels. Nothing clips to the cell: what is drawn past unit 16 lands in
// the neighbouring image.
class Painter
{
public:
  // The scale is 1.0 for 16 pixels and 1.5 for 24; dividing by an integer 16 would lose the half.
  Painter(HDC dc, int left, int size) : m_dc(dc), m_left(left), m_scale(size / 16.0) {}

  POINT At(Pt p) const
  {
    // The cell's offset is added after scaling, as it is already in pixels. With size 24 and left
    // 48, the point (4.5, 3) becomes x 48 + 7 = 55 and y 5, since 6.75 and 4.5 both round up.
    return POINT{m_left + static_cast<LONG>(std::lround(p.x * m_scale)),
                 static_cast<LONG>(std::lround(p.y * m_scale))};
  }

  // A filled shape with a one-pixel (scaled) outline; CLR_NONE leaves out fill or outline.
  void Poly(std::initializer_list<Pt> points, COLORREF fill, COLORREF line = kInk)
  {
    std::vector<POINT> at;
    for (Pt p : points)
      at.push_back(At(p));
    Select(fill, line);
    // Polygon joins the last point to the first, so the lists don't repeat their starting point.
    Polygon(m_dc, at.data(), static_cast<int>(at.size()));
    Release();
  }
  void Box(double l, double t, double r, double b, COLORREF fill, COLORREF line = kInk)
  {
    Poly({{l, t}, {r, t}, {r, b}, {l, b}}, fill, line);
  }
  void Circle(double cx, double cy, double radius, COLORREF fill, COLORREF line = kInk)
  {
    // Ellipse takes the bounding box, so the centre and radius become two corners: centre (8, 8)
    // with radius 7 spans 1 to 15 on the grid.
    const POINT a = At({cx - radius, cy - radius}), b = At({cx + radius, cy + radius});
    Select(fill, line);
    Ellipse(m_dc, a.x, a.y, b.x, b.y);
    Release();
  }
  void Line(std::initializer_list<Pt> points, COLORREF colour, double width = 1)
  {
    // Unlike the outlines of filled shapes, these widths scale. A width of 1.5 gives 2 pixels at
    // both sizes (1.5 and 2.25 rounded), and the default of 1 gives 1 or 2. The lower bound keeps
    // thin lines visible.
    HPEN pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::lround(width * m_scale))), colour);
    HGDIOBJ old = SelectObject(m_dc, pen);
    bool first = true;
    for (Pt p : points) {
      const POINT at = At(p);
      // The first point only places the pen, so the list makes one open path and a single point
      // draws nothing.
      if (first)
        MoveToEx(m_dc, at.x, at.y, nullptr);
      else
        LineTo(m_dc, at.x, at.y);
      first = false;
    }
    // The pen must leave the DC before it is deleted, since GDI objects may not be deleted while
    // selected.
    SelectObject(m_dc, old);
    DeleteObject(pen);
  }
  // A page with its top-right corner folded.
  void Page(double l, double t, double r, double b)
  {
    // The fold takes three units off each side of the corner: Page(1, 1, 10, 11) is cut from (7,
    // 1) to (10, 4).
    Poly({{l, t}, {r - 3, t}, {r, t + 3}, {r, b}, {l, b}}, kPaper);
    Line({{r - 3, t}, {r - 3, t + 3}, {r, t + 3}}, kInk);
  }
  void Lines(double l, double t, double r, int count, double step)
  {
    // The step counts from the first line, so it has no effect when count is 1.
    for (int i = 0; i < count; ++i)
      Line({{l, t + i * step}, {r, t + i * step}}, kGrey);
  }
  void Folder(COLORREF back, COLORREF front)
  {
    // The back goes first because the front flap overlaps it.
    Poly({{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 13}, {1, 13}}, back);
    Poly({{3, 7}, {15, 7}, {13, 13}, {1, 13}}, front);
  }
  void ArrowLeft(double y, COLORREF colour)
  {
    // y is the middle of the shaft and the head reaches six units either way, so y = 8 fills 2 to
    // 14.
    Poly({{1, y}, {7, y - 6}, {7, y - 3}, {14, y - 3}, {14, y + 3}, {7, y + 3}, {7, y + 6}}, colour);
  }
  void ArrowRight(double y, COLORREF colour)
  {
    // The mirror image of ArrowLeft, with each x replaced by 16 - x.
    Poly({{15, y}, {9, y - 6}, {9, y - 3}, {2, y - 3}, {2, y + 3}, {9, y + 3}, {9, y + 6}}, colour);
  }
  void Star(double cx, double cy, double r, COLORREF fill)
  {
    std::vector<POINT> at;
    for (int i = 0; i < 10; ++i) {
      // Ten corners lie 36 degrees apart, the first straight up because y grows downwards. Odd
      // corners sit at 0.45 of the radius and form the notches: for Star(9, 9, 5) the tip is at
      // (9, 4) and the notches are 2.25 from the centre.
      const double angle = -M_PI / 2 + i * M_PI / 5;
      const double radius = (i % 2) ? r * 0.45 : r;
      at.push_back(At({cx + radius * std::cos(angle), cy + radius * std::sin(angle)}));
    }
    Select(fill, kDeepYellow);
    Polygon(m_dc, at.data(), static_cast<int>(at.size()));
    Release();
  }
  void Text(const wchar_t *text, double l, double t, double r, double b, COLORREF colour)
  {
    LOGFONTW font{};
    // A negative height sets the character height rather than the line height. A box from 2 to 14
    // asks for 12 pixels in the small set and 18 in the large.
    font.lfHeight = -static_cast<LONG>(std::lround((b - t) * m_scale));
    font.lfWeight = FW_BOLD;
    wcscpy(font.lfFaceName, L"Sans");
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(m_dc, handle);
    // Leaves the shape already drawn behind the letter visible, such as the blue disc under the
    // question mark.
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, colour);
    const POINT a = At({l, t}), z = At({r, b});
    RECT rect{a.x, a.y, z.x, z.y};
    DrawTextW(m_dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    SelectObject(m_dc, old);
    DeleteObject(handle);
  }

private:
  // Puts the brush and pen in the DC and remembers the previous ones in members. There is room for
  // one pair, so each Select needs its Release before the next Select, or the earlier handles are
  // lost.
  void Select(COLORREF fill, COLORREF line)
  {
    m_brush = fill == CLR_NONE ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(fill);
    // The outline is one pixel at either scale.
    m_pen = line == CLR_NONE ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, 1, line);
    // Stock objects belong to the system, so only brushes and pens created here are marked for
    // deletion.
    m_ownBrush = fill != CLR_NONE;
    m_ownPen = line != CLR_NONE;
    m_oldBrush = SelectObject(m_dc, m_brush);
    m_oldPen = SelectObject(m_dc, m_pen);
  }
  void Release()
  {
    // The old objects go back first, so that ours are no longer selected when they are deleted.
    SelectObject(m_dc, m_oldBrush);
    SelectObject(m_dc, m_oldPen);
    if (m_ownBrush)
      DeleteObject(m_brush);
    if (m_ownPen)
      DeleteObject(m_pen);
  }

  HDC m_dc;
  int m_left;
  double m_scale;
  HBRUSH m_brush = nullptr;
  HPEN m_pen = nullptr;
  bool m_ownBrush = false, m_ownPen = false;
  HGDIOBJ m_oldBrush = nullptr, m_oldPen = nullptr;
};

typedef std::function<void(Painter &)> Glyph;

// STD_CUT ... STD_PRINT
const std::vector<Glyph> &StandardGlyphs()
{
  // The index in this list is the image's number in the strip, so the order must follow the STD_*
  // constants and a glyph put in the middle would shift those after it. The list is built once, on
  // the first call.
  static const std::vector<Glyph> glyphs = {
      [](Painter &p) { // cut
        p.Line({{5, 10}, {11, 1}}, kGrey, 1.5);
        p.Line({{11, 10}, {5, 1}}, kGrey, 1.5);
        p.Circle(4.5, 12.5, 2.5, CLR_NONE, kBlue);
        p.Circle(11.5, 12.5, 2.5, CLR_NONE, kBlue);
      },
      [](Painter &p) { // copy
        p.Page(1, 1, 10, 11);
        // Drawn second, so that the front page covers a corner of the back one.
        p.Page(6, 5, 15, 15);
        p.Lines(8, 9, 13, 3, 2);
      },
      [](Painter &p) { // paste
        p.Box(1, 3, 11, 15, kBrown);
        p.Box(4, 1, 8, 4, kGrey);
        p.Page(6, 6, 15, 15);
        p.Lines(8, 10, 13, 2, 2);
      },
      [](Painter &p) { // undo
        p.Line({{13, 13}, {13, 8}, {11, 6}, {5, 6}}, kBlue, 2);
        p.Poly({{1, 6}, {6, 2}, {6, 10}}, kBlue);
      },
      [](Painter &p) { // redo
        p.Line({{3, 13}, {3, 8}, {5, 6}, {11, 6}}, kBlue, 2);
        p.Poly({{15, 6}, {10, 2}, {10, 10}}, kBlue);
      },
      [](Painter &p) { // delete
        // The twelve corners of a diagonal cross, listed in order round its edge.
        p.Poly({{2, 4},
                {4, 2},
                {8, 6},
                {12, 2},
                {14, 4},
                {10, 8},
                {14, 12},
                {12, 14},
                {8, 10},
                {4, 14},
                {2, 12},
                {6, 8}},
               kRed, RGB(120, 0, 0));
      },
      [](Painter &p) { p.Page(3, 1, 13, 15); },           // new
      [](Painter &p) { p.Folder(kYellow, kDeepYellow); }, // open
      [](Painter &p) {                                    // save
        p.Box(1, 1, 15, 15, kBlue);
        p.Box(4, 1, 12, 7, kPaper);
        p.Box(5, 10, 11, 15, kGrey);
      },
      [](Painter &p) { // print preview
        p.Page(1, 1, 11, 14);
        // The handle comes before the lens, which then hides its inner end.
        p.Line({{11, 11}, {15, 15}}, kDark, 2);
        p.Circle(9, 9, 3.5, kLightBlue);
      },
      [](Painter &p) { // properties
        p.Page(2, 1, 14, 15);
        p.Box(4, 4, 7, 7, kBlue);
        p.Lines(8, 5, 12, 1, 0);
        p.Lines(4, 9, 12, 3, 2);
      },
      [](Painter &p) { // help
        p.Circle(8, 8, 7, kBlue);
        p.Text(L"?", 2, 2, 14, 14, kPaper);
      },
      [](Painter &p) { // find
        p.Line({{10, 10}, {15, 15}}, kDark, 2.5);
        p.Circle(6.5, 6.5, 5, kLightBlue);
      },
      [](Painter &p) { // replace
        p.Box(1, 1, 7, 7, kLightBlue);
        p.Box(9, 9, 15, 15, kYellow);
        p.Line({{4, 8}, {4, 12}, {8, 12}}, kBlue, 1.5);
        p.Poly({{9, 12}, {7, 10}, {7, 14}}, kBlue);
      },
      [](Painter &p) { // print
        p.Box(4, 1, 12, 6, kPaper);
        p.Box(1, 6, 15, 12, kGrey);
        p.Box(4, 10, 12, 15, kPaper);
        p.Box(12, 7, 14, 8, kGreen, CLR_NONE);
      },
  };
  return glyphs;
}

// Tiles start at unit 1 and repeat every size + gap. Three columns of 3.5 with a gap of 1.5 start
// at 1, 6 and 11, and the last ends at 14.5.
void Tiles(Painter &p, int columns, int rows, double size, double gap)
{
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      p.Box(1 + c * (size + gap), 1 + r * (size + gap), 1 + c * (size + gap) + size,
            1 + r * (size + gap) + size, kLightBlue, kBlue);
}

// VIEW_LARGEICONS ... VIEW_NEWFOLDER
const std::vector<Glyph> &ViewGlyphs()
{
  // As with the standard set, the position in the list is the image number that callers use.
  static const std::vector<Glyph> glyphs = {
      [](Painter &p) { Tiles(p, 2, 2, 6, 1); },
      [](Painter &p) { Tiles(p, 3, 3, 3.5, 1.5); },
      [](Painter &p) {
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 2; ++c) {
            // Each entry is a small box with a line to its right. The columns are 8 units apart,
            // so the boxes start at 1 and 9 and the lines end at 7.5 and 15.5.
            p.Box(1 + c * 8, 2 + r * 4.5, 3.5 + c * 8, 4.5 + r * 4.5, kLightBlue, kBlue);
            p.Line({{4.5 + c * 8, 3 + r * 4.5}, {7.5 + c * 8, 3 + r * 4.5}}, kDark);
          }
      },
      [](Painter &p) {
        for (int r = 0; r < 4; ++r) {
          // Rows are 3.5 units apart, so the fourth box spans 11.5 to 14.
          p.Box(1, 1 + r * 3.5, 3.5, 3.5 + r * 3.5, kLightBlue, kBlue);
          p.Line({{5, 2 + r * 3.5}, {15, 2 + r * 3.5}}, kDark);
        }
      },
      [](Painter &p) { // sort by name
        p.Text(L"A", 0, 0, 9, 8, kBlue);
        p.Text(L"Z", 0, 8, 9, 16, kBlue);
        p.Line({{12, 1}, {12, 14}}, kDark, 1.5);
        p.Poly({{12, 15}, {9, 11}, {15, 11}}, kDark);
      },
      [](Painter &p) { // sort by size
        p.Box(1, 11, 4, 15, kBlue);
        p.Box(6, 7, 9, 15, kBlue);
        p.Box(11, 2, 14, 15, kBlue);
      },
      [](Painter &p) { // sort by date
        p.Box(1, 2, 15, 15, kPaper);
        // Covers the top of the sheet just drawn, making its header band.
        p.Box(1, 2, 15, 5, kRed);
        p.Lines(3, 8, 13, 3, 2.5);
      },
      [](Painter &p) { // sort by type
        p.Circle(4.5, 4.5, 3.5, kRed);
        p.Box(9, 1, 15, 7, kBlue);
        p.Poly({{5, 9}, {9, 15}, {1, 15}}, kGreen);
      },
      [](Painter &p) { // parent folder
        p.Folder(kYellow, kDeepYellow);
        p.Line({{9, 12}, {9, 4}}, kGreen, 2);
        p.Poly({{9, 1}, {5, 5}, {13, 5}}, kGreen);
      },
      [](Painter &p) { // connect a network drive
        p.Box(1, 3, 15, 9, kGrey);
        p.Box(11, 5, 13, 7, kGreen, CLR_NONE);
        p.Line({{8, 9}, {8, 13}, {2, 13}}, kDark, 1.5);
        p.Line({{8, 13}, {14, 13}}, kDark, 1.5);
      },
      [](Painter &p) { // disconnect a network drive
        p.Box(1, 3, 15, 9, kGrey);
        p.Line({{8, 9}, {8, 13}, {2, 13}}, kDark, 1.5);
        p.Line({{10, 10}, {15, 15}}, kRed, 2);
        p.Line({{15, 10}, {10, 15}}, kRed, 2);
      },
      [](Painter &p) { // new folder
        p.Folder(kYellow, kDeepYellow);
        p.Star(12, 4, 4, RGB(255, 240, 120));
      },
  };
  return glyphs;
}

// HIST_BACK ... HIST_VIEWTREE
const std::vector<Glyph> &HistoryGlyphs()
{
  static const std::vector<Glyph> glyphs = {
      [](Painter &p) { p.ArrowLeft(8, kGreen); },
      [](Painter &p) { p.ArrowRight(8, kGreen); },
      [](Painter &p) {
        p.Folder(kYellow, kDeepYellow);
        p.Star(9, 9, 5, RGB(255, 240, 120));
      },
      [](Painter &p) {
        p.Star(7, 8, 6.5, RGB(255, 240, 120));
        p.Line({{13, 9}, {13, 15}}, kGreen, 2);
        p.Line({{10, 12}, {16, 12}}, kGreen, 2);
      },
      [](Painter &p) { // tree
        // The connecting lines come first, so that the boxes drawn afterwards cover their ends.
        p.Line({{3, 3}, {3, 13}, {7, 13}}, kDark);
        p.Line({{3, 8}, {7, 8}}, kDark);
        p.Box(1, 1, 5, 4, kYellow);
        p.Box(7, 6, 11, 10, kYellow);
        p.Box(7, 11, 11, 15, kYellow);
      },
  };
  return glyphs;
}

} // namespace

// Picks the glyph list, makes a strip filled with the key colour and lets each glyph draw into its
// own cell. For an unknown set count and size are left untouched; if GDI fails later they are
// already set, so the caller must go by the returned handle.
HBITMAP DrawStandardImages(WPARAM set, int &count, int &size)
{
  const std::vector<Glyph> *glyphs = nullptr;
  switch (set) {
  case IDB_STD_SMALL_COLOR:
  case IDB_STD_LARGE_COLOR:
    glyphs = &StandardGlyphs();
    break;
  case IDB_VIEW_SMALL_COLOR:
  case IDB_VIEW_LARGE_COLOR:
    glyphs = &ViewGlyphs();
    break;
  case IDB_HIST_SMALL_COLOR:
  case IDB_HIST_LARGE_COLOR:
    glyphs = &HistoryGlyphs();
    break;
  default:
    return nullptr;
  }
  // The large sets have the odd ids (1, 5 and 9) and the small ones the even ids (0, 4 and 8).
  size = (set & 1) ? 24 : 16;
  count = static_cast<int>(glyphs->size());
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would have no colours. The 15 standard images at 24 pixels need a strip
  // of 360 by 24.
  HBITMAP strip = CreateCompatibleBitmap(screen, size * count, size);
  ReleaseDC(nullptr, screen);
  // Either object may exist without the other, so each is freed on its own.
  if (!dc || !strip) {
    if (dc)
      DeleteDC(dc);
    if (strip)
      DeleteObject(strip);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, strip);
  RECT all{0, 0, size * count, size};
  HBRUSH key = CreateSolidBrush(kStandardImageKey);
  FillRect(dc, &all, key);
  DeleteObject(key);
  for (int i = 0; i < count; ++i) {
    // A new Painter for each cell moves the glyph's origin to the left edge of image i.
    Painter painter(dc, i * size, size);
    (*glyphs)[static_cast<size_t>(i)](painter);
  }
  // The strip has to leave this DC before it is handed over, as a bitmap can be selected into only
  // one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

} // namespace aur::platform::controls
