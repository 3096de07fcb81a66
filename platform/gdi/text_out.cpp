/*
 * Draws and measures runs of text on a device context, and exports the Windows text calls that do
 * so. ExtTextOutW checks its arguments and passes on to DrawTextRun, which takes its advances from
 * the caller or from TextAdvances, places the run by the text alignment, then paints background,
 * glyphs and lines in that order. The extent calls share TextAdvances, so their widths agree with
 * a run drawn without a spacing array. Layout is worked out level, as offsets along and across the
 * baseline from a reference point; Turn then carries it onto the surface, a step that level runs
 * skip.
 */
#include "text_out.h"

#include "draw_scope.h"

#include <cmath>
#include <cstring>

namespace aur::platform::gdi {

namespace {

// Two rectangles that do not meet give an inverted one, not zeros: {0,0,4,4} and {10,0,12,4} give
// {10,0,4,4}. A loop from left to right over it runs no times.
RECT Intersect(const RECT &a, const RECT &b)
{
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Text of colour `colour` with coverage a (1 to 255) over the pixel; textValue is the colour
// as the surface stores it.
inline void BlendPixel(Surface &s, int px, int py, uint32_t a, COLORREF colour, uint32_t textValue)
{
  // COLORREF keeps red in the low byte, while the 32-bit pixel built below keeps it in bits 16 to
  // 23, so the channels are taken apart here and put together in the other order.
  const uint32_t tr = colour & 0xFF, tg = (colour >> 8) & 0xFF, tb = (colour >> 16) & 0xFF;
  // Moves dst towards src by a/255. The arithmetic is signed because src may be the darker one:
  // white 255 towards black 0 at a = 128 is 255 + (-32640 + 127) / 255 = 255 - 127 = 128.
  auto mix = [a](uint32_t dst, uint32_t src) {
    return dst + ((static_cast<int>(src) - static_cast<int>(dst)) * static_cast<int>(a) + 127) / 255;
  };
  if (s.IsStandard32()) {
    uint32_t &d = s.Row32(py)[px];
    if (a == 255)
      d = (tr << 16) | (tg << 8) | tb;
    else
      d = (mix((d >> 16) & 0xFF, tr) << 16) | (mix((d >> 8) & 0xFF, tg) << 8) | mix(d & 0xFF, tb);
    return;
  }
  if (s.Bpp() <= 8) {
    // Palettes have no shades to blend into.
    if (a >= 128)
      s.Put(px, py, textValue);
    return;
  }
  // The remaining formats are mixed as COLORREFs and converted back, so here red sits in the low
  // byte on both sides.
  const COLORREF d = s.ToColour(s.Get(px, py));
  s.Put(px, py, s.FromColour(RGB(mix(d & 0xFF, tr), mix((d >> 8) & 0xFF, tg), mix((d >> 16) & 0xFF, tb))));
}

// x and y are the surface position of the bitmap's top left corner. `touched` grows by the glyph's
// box cut to the clip's bounds, so it can take in pixels that the glyph or the clip's shape left
// alone.
void BlendGlyph(Surface &s, const Region &clip, const RECT &limit, const Glyph &g, int x, int y,
                COLORREF colour, RECT &touched)
{
  if (g.width <= 0 || g.height <= 0)
    return;
  const RECT box = Intersect(RECT{x, y, x + g.width, y + g.height}, limit);
  GrowBounds(touched, Intersect(box, clip.Bounds()));
  const uint32_t textValue = s.FromColour(colour);
  clip.ForEachClipped(box, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py) {
      // The box lies inside the glyph's own rectangle, so py - y and px - x stay within the bitmap
      // when a glyph is cut: one at y = -3 that shows from row 0 starts reading at coverage row 3.
      const uint8_t *cov = g.coverage.data() + static_cast<size_t>(py - y) * g.width;
      for (int px = c.left; px < c.right; ++px)
        if (const uint32_t a = cov[px - x])
          BlendPixel(s, px, py, a, colour, textValue);
    }
  });
}

// Where a run lies from its reference point by the DC's text alignment: the first pen position
// along the baseline and the baseline across it (downwards, in the glyphs' own frame).
struct RunPlacement
{
  int start{0};
  int baseline{0};
  // Along the baseline, where the current position goes after the run (TA_UPDATECP).
  int next{0};
};

// A run 50 wide starts at 0 with next 50 when left aligned, at -50 with next -50 when right
// aligned, and at -25 with next 0 when centred. With ascent 12 and descent 4 the baseline lies at
// 12 for top, -4 for bottom and 0 for baseline alignment.
RunPlacement PlaceRun(UINT align, const FontMetrics &m, int width)
{
  RunPlacement p;
  // TA_CENTER is 6 and contains the TA_RIGHT bit, 2, so the masked value is compared whole, not
  // bit by bit.
  switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
  case TA_RIGHT:
    p.start = -width;
    p.next = p.start;
    break;
  case TA_CENTER:
    p.start = -width / 2;
    p.next = 0;
    break;
  default:
    p.next = width;
    break;
  }
  p.baseline = m.ascent;
  // TA_BASELINE (24) contains the TA_BOTTOM bit (8), so it is tested first and in full; otherwise
  // baseline text would be placed as bottom text.
  if ((align & TA_BASELINE) == TA_BASELINE)
    p.baseline = 0;
  else if (align & TA_BOTTOM)
    p.baseline = -m.descent;
  return p;
}

// A turn of the baseline by an escapement in tenths of a degree, anticlockwise on the screen.
// Along the baseline is (cos, -sin) in device pixels, down the glyphs (sin, cos); quarter
// turns are exact so that they land on the pixel grid.
struct Turn
{
  double c{1};
  double s{0};
  // True while c and s are exact: pixel centres then fall on the centres of mask cells and need no
  // blending.
  bool quarter{true};

  explicit Turn(LONG escapement)
  {
    // Brings negative angles and full turns into 0 to 3599: -900 becomes 2700, the last row of the
    // table. The second remainder takes 0 + 3600 back to 0.
    const int e = static_cast<int>(((escapement % 3600) + 3600) % 3600);
    static constexpr double kQuarters[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    if (e % 900 == 0) {
      c = kQuarters[e / 900][0];
      s = kQuarters[e / 900][1];
      return;
    }
    const double angle = e * M_PI / 1800.0;
    c = std::cos(angle);
    s = std::sin(angle);
    quarter = false;
  }
  bool Level() const { return quarter && c == 1; }
  // A point along (x) and across (y) the baseline, as an offset on the surface.
  void ToSurface(double x, double y, double &sx, double &sy) const
  {
    // At 900 tenths c is 0 and s is 1, so a point 10 along the baseline goes to (0, -10), up the
    // screen, and one 4 across it goes to (4, 0).
    sx = x * c + y * s;
    sy = -x * s + y * c;
  }
  void FromSurface(double sx, double sy, double &x, double &y) const
  {
    // The inverse of ToSurface: at 900 tenths (4, -10) comes back as x = 10, y = 4. A change to
    // one must be made in the other too.
    x = sx * c - sy * s;
    y = sx * s + sy * c;
  }
  // The surface box that holds a box along and across the baseline once turned.
  RECT Bound(const RECT &r) const
  {
    // Which corner ends up outermost depends on the angle, so all four are turned. At 900 tenths
    // {0,0,10,4} gives {0,-10,4,0}.
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double x : {double(r.left), double(r.right)})
      for (double y : {double(r.top), double(r.bottom)}) {
        double tx, ty;
        ToSurface(x, y, tx, ty);
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
      }
    // Blending reaches half a mask cell past the box, so other angles get a pixel of margin;
    // without it the faded edge could be cut off.
    const int margin = quarter ? 0 : 1;
    return RECT{static_cast<LONG>(std::floor(minX)) - margin, static_cast<LONG>(std::floor(minY)) - margin,
                static_cast<LONG>(std::ceil(maxX)) + margin, static_cast<LONG>(std::ceil(maxY)) + margin};
  }
};

// Coverage laid out along (x) and across (y, downwards) the baseline from the reference point:
// a glyph's bitmap, or a solid rectangle when there is no bitmap.
struct LevelMask
{
  RECT box;
  const uint8_t *coverage{nullptr};

  uint8_t At(int x, int y) const
  {
    // Zero outside the box lets DrawTurned sample past an edge without checks of its own, and
    // makes blended edges fade out.
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
      return 0;
    if (!coverage)
      return 255;
    // Rows are packed with the box's width as their stride, so a box with coverage must have
    // exactly the bitmap's size.
    return coverage[static_cast<size_t>(y - box.top) * static_cast<size_t>(box.right - box.left) +
                    static_cast<size_t>(x - box.left)];
  }
};

// Puts level coverage onto the surface turned about `origin` (surface coordinates): each pixel
// takes what lies under its centre, quarter turns pixel for pixel, other angles blended from
// the four nearest. A fill sets the pixels under the mask to `fillValue`; otherwise the text
// colour is blended in. Glyphs go one at a time, so overlaps blend as in level text.
void DrawTurned(Surface &s, const Region &clip, const RECT &limit, POINT origin, const Turn &turn,
                const LevelMask &mask, COLORREF colour, const uint32_t *fillValue, RECT &touched)
{
  if (mask.box.right <= mask.box.left || mask.box.bottom <= mask.box.top)
    return;
  RECT target = turn.Bound(mask.box);
  target = Intersect(
      RECT{target.left + origin.x, target.top + origin.y, target.right + origin.x, target.bottom + origin.y},
      limit);
  GrowBounds(touched, Intersect(target, clip.Bounds()));
  const uint32_t textValue = s.FromColour(colour);
  clip.ForEachClipped(target, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py)
      for (int px = c.left; px < c.right; ++px) {
        double x, y;
        // Each surface pixel looks up its source, so a turned glyph has no holes. The 0.5 picks
        // the pixel's centre: at 900 tenths about (0, 0), pixel (0, -10) has its centre at (0.5,
        // -9.5), which gives x = 9.5, y = 0.5 and so mask cell (9, 0).
        turn.FromSurface(px + 0.5 - origin.x, py + 0.5 - origin.y, x, y);
        if (fillValue || turn.quarter) {
          // A plain cast rounds towards zero and would take -0.3 for cell 0, widening the mask by
          // a cell; floor gives -1, which is outside.
          const uint32_t a = mask.At(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
          if (a && fillValue)
            s.Put(px, py, *fillValue);
          else if (a)
            BlendPixel(s, px, py, a, colour, textValue);
          continue;
        }
        // Cell centres lie at half steps, so 0.5 comes off before the split into cell and
        // fraction: x = 3.7 gives 3.2, which is 80% of cell 3 and 20% of cell 4.
        const double fx = x - 0.5, fy = y - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double tx = fx - x0, ty = fy - y0;
        const double top = mask.At(x0, y0) * (1 - tx) + mask.At(x0 + 1, y0) * tx;
        const double bottom = mask.At(x0, y0 + 1) * (1 - tx) + mask.At(x0 + 1, y0 + 1) * tx;
        if (const auto a = static_cast<uint32_t>(std::lround(top * (1 - ty) + bottom * ty)))
          BlendPixel(s, px, py, std::min<uint32_t>(a, 255), colour, textValue);
      }
  });
}

// In tenths of a degree, as Turn takes it; without a font the run counts as level.
LONG EscapementOf(const DeviceContext &dc)
{
  return dc.State().font ? dc.State().font->log.lfEscapement : 0;
}

} // namespace

// Without a font the result still has one entry, zero, for each character, because callers index
// it by character. With one, charExtra is added to each character including the last: advances 6,
// 7 and 8 with charExtra 2 come to 27.
void TextAdvances(DeviceContext &dc, std::wstring_view text, std::vector<int> &advances)
{
  std::shared_ptr<FontInstance> font = dc.FontFor();
  if (!font) {
    advances.assign(text.size(), 0);
    return;
  }
  font->Advances(text, advances);
  const int extra = dc.State().charExtra;
  if (extra)
    for (int &a : advances)
      a += extra;
}

int TextWidth(DeviceContext &dc, std::wstring_view text)
{
  std::vector<int> advances;
  TextAdvances(dc, text, advances);
  int width = 0;
  for (int a : advances)
    width += a;
  return width;
}

// Returns true also when there is no target surface or the clip is empty. The current position is
// moved before those two checks, so a run that shows nothing still advances it.
bool DrawTextRun(DeviceContext &dc, int x, int y, UINT options, const RECT *rect, std::wstring_view text,
                 const INT *dx)
{
  std::shared_ptr<FontInstance> font = dc.FontFor();
  Surface *s = dc.Target();
  const DcState &state = dc.State();
  const UINT align = state.textAlign;
  // The run then starts at the DC's current position, and the x and y passed in are not used.
  if (align & TA_UPDATECP) {
    x = state.position.x;
    y = state.position.y;
  }
  std::vector<int> advances;
  // The caller's spacing replaces both the font's advances and charExtra. With ETO_PDY dx holds
  // two values per character, and the first of each pair is the advance: character 2 reads dx[4].
  if (dx) {
    advances.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
      advances[i] = (options & ETO_PDY) ? dx[2 * i] : dx[i];
  } else {
    TextAdvances(dc, text, advances);
  }
  int width = 0;
  for (int a : advances)
    width += a;
  const FontMetrics empty{};
  const FontMetrics &m = font ? font->Metrics() : empty;
  const RunPlacement place = PlaceRun(align, m, width);
  // The glyphs turn with the baseline, as in the compatible graphics mode.
  const Turn turn(EscapementOf(dc));
  // Centred text leaves the position where it was. Otherwise the move follows the turned baseline:
  // 50 along it at 900 tenths takes 50 off y and leaves x alone.
  if ((align & TA_UPDATECP) && (align & TA_CENTER) != TA_CENTER) {
    double ax, ay;
    turn.ToSurface(place.next, 0, ax, ay);
    dc.State().position =
        POINT{x + static_cast<LONG>(std::lround(ax)), y + static_cast<LONG>(std::lround(ay))};
  }
  if (!s)
    return true;
  const Region &clip = dc.EffectiveClip();
  if (clip.Empty())
    return true;
  Raster raster(*s, clip, &dc);
  // What the glyphs and turned fills wrote past the rasteriser.
  RECT touched{0, 0, 0, 0};

  // The limits in surface coordinates: the clip rectangle, or unlimited.
  RECT limit{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  RECT opaqueRect{};
  if (rect) {
    opaqueRect = dc.ToSurface(*rect);
    if (options & ETO_CLIPPED)
      limit = opaqueRect;
  }
  const uint32_t backgroundValue = s->FromColour(PlainColour(state.colours.background));
  // This rectangle stays upright whatever the escapement, and it is filled before the cell and the
  // glyphs, which it would otherwise cover.
  if ((options & ETO_OPAQUE) && rect)
    raster.FillRect(opaqueRect, Paint::Solid(backgroundValue), kRopPatCopy);
  const bool fillCell = state.colours.backgroundMode == OPAQUE && !text.empty();
  const COLORREF colour = PlainColour(state.colours.text);
  std::vector<const Glyph *> glyphs;
  if (font)
    font->Glyphs(text, glyphs);
  // Along and across the baseline from the reference point: the cell, the glyphs, the lines.
  const RECT cell{place.start, place.baseline - m.ascent, place.start + width, place.baseline + m.descent};
  std::vector<RECT> lines;
  // The underline's offset counts down from the baseline and the strike-out's counts up. With the
  // baseline at 12, an underline offset of 2 puts its top at 14, and a strike-out offset of 5 puts
  // its top at 7.
  if (font && !text.empty()) {
    if (m.underline)
      lines.push_back(RECT{place.start, place.baseline + m.underlineOffset, place.start + width,
                           place.baseline + m.underlineOffset + m.underlineThickness});
    if (m.strikeOut)
      lines.push_back(RECT{place.start, place.baseline - m.strikeoutOffset, place.start + width,
                           place.baseline - m.strikeoutOffset + m.strikeoutThickness});
  }

  const POINT reference = dc.ToSurface(x, y);
  // Level runs go straight onto the surface; turned ones through DrawTurned.
  auto fill = [&](const RECT &r, uint32_t value) {
    if (turn.Level())
      raster.FillRect(Intersect(RECT{r.left + reference.x, r.top + reference.y, r.right + reference.x,
                                     r.bottom + reference.y},
                                limit),
                      Paint::Solid(value), kRopPatCopy);
    else
      DrawTurned(*s, clip, limit, reference, turn, LevelMask{r}, colour, &value, touched);
  };
  // The whole cell is filled before the first glyph, so a glyph that reaches past its advance is
  // not wiped out by the background of the next.
  if (fillCell)
    fill(cell, backgroundValue);
  int pen = place.start;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // A null glyph draws nothing, but the pen still moves by its advance. From start 0 with a
    // first advance of 7, a second glyph with left 1 begins at 8; with the baseline at 12 and
    // g->top 9 its top row is 3.
    if (const Glyph *g = glyphs[i]) {
      const int left = pen + g->left, top = place.baseline - g->top;
      if (turn.Level())
        BlendGlyph(*s, clip, limit, *g, reference.x + left, reference.y + top, colour, touched);
      else if (g->width > 0 && g->height > 0)
        DrawTurned(*s, clip, limit, reference, turn,
                   LevelMask{RECT{left, top, left + g->width, top + g->height}, g->coverage.data()}, colour,
                   nullptr, touched);
    }
    pen += advances[i];
  }
  // Underline and strike-out are solid: a turned one blends its edges like the glyphs'.
  for (const RECT &line : lines) {
    if (turn.Level())
      fill(line, s->FromColour(colour));
    else
      DrawTurned(*s, clip, limit, reference, turn, LevelMask{line}, colour, nullptr, touched);
  }
  // The early returns above come before any drawing, so they have nothing to report here.
  dc.AddTouched(touched);
  return true;
}

// Underlines characters first to last, both included, one pixel thick whatever the font's own
// thickness. Advances 6, 7 and 8 with first = last = 1 give a line from 6 to 13. It measures with
// TextAdvances, so it matches a run drawn without dx. Empty text fails the check on last.
void DrawRunUnderline(DeviceContext &dc, int x, int y, std::wstring_view text, size_t first, size_t last,
                      const RECT *clip)
{
  Surface *s = dc.Target();
  std::shared_ptr<FontInstance> font = dc.FontFor();
  if (!s || !font || first > last || last >= text.size())
    return;
  std::vector<int> advances;
  TextAdvances(dc, text, advances);
  int from = 0;
  for (size_t i = 0; i < first; ++i)
    from += advances[i];
  int to = from;
  for (size_t i = first; i <= last; ++i)
    to += advances[i];
  const FontMetrics &m = font->Metrics();
  const int top = m.ascent + m.underlineOffset;
  // The line lies under the run as drawn with TA_TOP, so it turns with the run's baseline.
  const RECT line{from, top, to, top + 1};
  // The unlimited rectangle uses half the int range so that its width still fits: 1073741823 +
  // 1073741824 = 2147483647.
  const RECT limit =
      clip ? dc.ToSurface(*clip) : RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  const Region &region = dc.EffectiveClip();
  const POINT reference = dc.ToSurface(x, y);
  const COLORREF colour = PlainColour(dc.State().colours.text);
  const Turn turn(EscapementOf(dc));
  // A level line goes through the Raster, which is handed the DC; the turned path below gathers
  // `touched` itself and passes it on.
  if (turn.Level()) {
    const RECT r{line.left + reference.x, line.top + reference.y, line.right + reference.x,
                 line.bottom + reference.y};
    Raster raster(*s, region, &dc);
    raster.FillRect(Intersect(r, limit), Paint::Solid(s->FromColour(colour)), kRopPatCopy);
    return;
  }
  RECT touched{0, 0, 0, 0};
  DrawTurned(*s, region, limit, reference, turn, LevelMask{line}, colour, nullptr, touched);
  dc.AddTouched(touched);
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

// The caller holds the returned pointer for the length of its call, which keeps the DeviceContext
// alive until it returns.
std::shared_ptr<DeviceContext> DcOrFail(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc)
    SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

} // namespace

extern "C" {

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                        const INT *lpDx)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return FALSE;
  // A null string is accepted when c is 0, so a call with ETO_OPAQUE can fill its rectangle
  // without any text.
  if (!lpString && c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DrawTextRun(*dc, x, y, options, lprect, std::wstring_view(lpString ? lpString : L"", c), lpDx);
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
  // Has to come before the cast, which would turn -1 into a count of 4294967295.
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  // A bad handle ends up as ERROR_INVALID_PARAMETER here, since this sets the error after DcOrFail
  // has.
  if (!dc || c < 0 || !psizl || (!lpString && c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<FontInstance> font = dc->FontFor();
  // Measured along the baseline: the font's escapement does not change the size.
  psizl->cx = TextWidth(*dc, std::wstring_view(lpString ? lpString : L"", static_cast<size_t>(c)));
  psizl->cy = font ? font->Metrics().height : 0;
  return TRUE;
}

BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz)
{
  return GetTextExtentPoint32W(hdc, lpString, c, lpsz);
}

// Counts how many leading characters fit into nMaxExtent, while lpSize covers the whole string.
// Advances 6, 7 and 8 with a limit of 14 run up to 6, 13 and 21: lpnFit gets 2, lpnDx gets 6 and
// 13 with its third entry left unwritten, and cx is 21.
BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                  LPINT lpnDx, LPSIZE lpSize)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || cchString < 0 || !lpSize || (!lpszString && cchString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring_view text(lpszString ? lpszString : L"", static_cast<size_t>(cchString));
  std::vector<int> advances;
  TextAdvances(*dc, text, advances);
  int total = 0, fit = 0;
  bool fitting = true;
  for (size_t i = 0; i < text.size(); ++i) {
    total += advances[i];
    // Without lpnFit the limit is ignored and lpnDx is filled for the whole string. Once fitting
    // is false it stays so, even if a later negative advance brought the total back under the
    // limit.
    if (fitting && lpnFit && total > nMaxExtent)
      fitting = false;
    if (fitting) {
      ++fit;
      if (lpnDx)
        lpnDx[i] = total;
    }
  }
  if (lpnFit)
    *lpnFit = fit;
  std::shared_ptr<FontInstance> font = dc->FontFor();
  lpSize->cx = total;
  lpSize->cy = font ? font->Metrics().height : 0;
  return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<FontInstance> font = dc->FontFor();
  if (!font)
    return FALSE;
  const FontMetrics &m = font->Metrics();
  TEXTMETRICW tm{};
  tm.tmHeight = m.height;
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  tm.tmInternalLeading = m.internalLeading;
  tm.tmExternalLeading = m.externalLeading;
  tm.tmAveCharWidth = m.aveCharWidth;
  tm.tmMaxCharWidth = m.maxCharWidth;
  tm.tmWeight = m.weight;
  tm.tmOverhang = 0;
  // The aspect and the four character codes below are constants, the same for each font.
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = m.italic ? 0xFF : 0;
  tm.tmUnderlined = m.underline ? 0xFF : 0;
  tm.tmStruckOut = m.strikeOut ? 0xFF : 0;
  // The fixed-pitch bit set means a variable pitch, as on Windows.
  tm.tmPitchAndFamily =
      static_cast<BYTE>(m.family | TMPF_VECTOR | TMPF_TRUETYPE | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = m.charSet;
  *lptm = tm;
  return TRUE;
}

// A null lpName asks for the size needed, terminator included; a copy returns its length without
// it. For a name of 5 letters the first gives 6, and a buffer of c = 4 takes 3 letters and the
// terminator and returns 3. c is checked only when there is a buffer.
int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return 0;
  std::shared_ptr<FontInstance> font = dc->FontFor();
  const std::wstring face = font ? font->Metrics().faceName : std::wstring();
  if (!lpName)
    return static_cast<int>(face.size()) + 1;
  if (c <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = std::min(face.size(), static_cast<size_t>(c - 1));
  std::wmemcpy(lpName, face.data(), n);
  lpName[n] = L'\0';
  return static_cast<int>(n);
}

BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  // The upper bound keeps each code within 16 bits and lets the loop below end: with iLast at the
  // largest UINT, ch <= iLast would hold for ever.
  if (!dc || !lpBuffer || iFirst > iLast || iLast > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring text;
  for (UINT ch = iFirst; ch <= iLast; ++ch)
    text.push_back(static_cast<wchar_t>(ch));
  std::vector<int> advances;
  // The range is measured as one string, so lpBuffer needs iLast - iFirst + 1 entries, and the
  // widths include charExtra.
  TextAdvances(*dc, text, advances);
  for (size_t i = 0; i < advances.size(); ++i)
    lpBuffer[i] = advances[i];
  return TRUE;
}

BOOL WINAPI GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
  return GetCharWidth32W(hdc, iFirst, iLast, lpBuffer);
}

// The three parts add up to the glyph's advance: left 1, width 6 and advance 8 give 1, 6, 1, while
// left -1 and width 10 give -1, 10, -1 for a glyph that overhangs on both sides. charExtra is not
// included.
BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lpABC || wFirst > wLast || wLast > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<FontInstance> font = dc->FontFor();
  if (!font)
    return FALSE;
  std::wstring text;
  for (UINT ch = wFirst; ch <= wLast; ++ch)
    text.push_back(static_cast<wchar_t>(ch));
  std::vector<const Glyph *> glyphs;
  font->Glyphs(text, glyphs);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph *g = glyphs[i];
    // A glyph without a bitmap, such as a space, puts its whole advance into the middle part, so
    // the sum still holds; a null glyph gives three zeros.
    if (!g || g->width == 0) {
      lpABC[i] = ABC{0, static_cast<UINT>(g ? g->advance : 0), 0};
      continue;
    }
    lpABC[i] = ABC{g->left, static_cast<UINT>(g->width), g->advance - g->left - g->width};
  }
  return TRUE;
}

} // extern "C"
