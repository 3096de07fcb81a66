#include "text_out.h"

#include "draw_scope.h"

#include <cstring>

namespace aur::platform::gdi {

namespace {

void BlendGlyph(Surface &s, const Region &clip, const RECT &limit, const Glyph &g, int x, int y,
                COLORREF colour)
{
  if (g.width <= 0 || g.height <= 0)
    return;
  RECT box{x, y, x + g.width, y + g.height};
  box = RECT{std::max(box.left, limit.left), std::max(box.top, limit.top), std::min(box.right, limit.right),
             std::min(box.bottom, limit.bottom)};
  const uint32_t tr = colour & 0xFF, tg = (colour >> 8) & 0xFF, tb = (colour >> 16) & 0xFF;
  const bool fast = s.IsStandard32();
  const uint32_t textValue = s.FromColour(colour);
  clip.ForEachClipped(box, [&](const RECT &c) {
    for (int py = c.top; py < c.bottom; ++py) {
      const uint8_t *cov = g.coverage.data() + static_cast<size_t>(py - y) * g.width;
      if (fast) {
        uint32_t *row = s.Row32(py);
        for (int px = c.left; px < c.right; ++px) {
          const uint32_t a = cov[px - x];
          if (!a)
            continue;
          if (a == 255) {
            row[px] = (tr << 16) | (tg << 8) | tb;
            continue;
          }
          const uint32_t d = row[px];
          auto mix = [a](uint32_t dst, uint32_t src) {
            return dst + ((static_cast<int>(src) - static_cast<int>(dst)) * static_cast<int>(a) + 127) / 255;
          };
          const uint32_t r = mix((d >> 16) & 0xFF, tr), gg = mix((d >> 8) & 0xFF, tg), b = mix(d & 0xFF, tb);
          row[px] = (r << 16) | (gg << 8) | b;
        }
        continue;
      }
      for (int px = c.left; px < c.right; ++px) {
        const uint32_t a = cov[px - x];
        if (!a)
          continue;
        if (s.Bpp() <= 8) {
          // Palettes have no shades to blend into.
          if (a >= 128)
            s.Put(px, py, textValue);
          continue;
        }
        const COLORREF d = s.ToColour(s.Get(px, py));
        auto mix = [a](uint32_t dst, uint32_t src) {
          return dst + ((static_cast<int>(src) - static_cast<int>(dst)) * static_cast<int>(a) + 127) / 255;
        };
        s.Put(px, py,
              s.FromColour(RGB(mix(d & 0xFF, tr), mix((d >> 8) & 0xFF, tg), mix((d >> 16) & 0xFF, tb))));
      }
    }
  });
}

} // namespace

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

bool DrawTextRun(DeviceContext &dc, int x, int y, UINT options, const RECT *rect, std::wstring_view text,
                 const INT *dx)
{
  std::shared_ptr<FontInstance> font = dc.FontFor();
  Surface *s = dc.Target();
  const DcState &state = dc.State();
  const UINT align = state.textAlign;
  if (align & TA_UPDATECP) {
    x = state.position.x;
    y = state.position.y;
  }
  std::vector<int> advances;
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
  int start = x;
  switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
  case TA_RIGHT:
    start = x - width;
    break;
  case TA_CENTER:
    start = x - width / 2;
    break;
  default:
    break;
  }
  int baseline = y + m.ascent;
  if ((align & TA_BASELINE) == TA_BASELINE)
    baseline = y;
  else if (align & TA_BOTTOM)
    baseline = y - m.descent;
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_LEFT)
      dc.State().position.x = start + width;
    else if ((align & TA_CENTER) == TA_RIGHT)
      dc.State().position.x = start;
  }
  if (!s)
    return true;
  const Region &clip = dc.EffectiveClip();
  if (clip.Empty())
    return true;
  Raster raster(*s, clip);

  // The limits in surface coordinates: the clip rectangle, or unlimited.
  RECT limit{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  RECT opaqueRect{};
  if (rect) {
    opaqueRect = dc.ToSurface(*rect);
    if (options & ETO_CLIPPED)
      limit = opaqueRect;
  }
  const Paint background = Paint::Solid(s->FromColour(PlainColour(state.colours.background)));
  if ((options & ETO_OPAQUE) && rect)
    raster.FillRect(opaqueRect, background, kRopPatCopy);
  const POINT origin = dc.ToSurface(start, baseline);
  if (state.colours.backgroundMode == OPAQUE && !text.empty()) {
    RECT box{origin.x, origin.y - m.ascent, origin.x + width, origin.y + m.descent};
    box = RECT{std::max(box.left, limit.left), std::max(box.top, limit.top), std::min(box.right, limit.right),
               std::min(box.bottom, limit.bottom)};
    raster.FillRect(box, background, kRopPatCopy);
  }
  if (!font || text.empty())
    return true;
  std::vector<const Glyph *> glyphs;
  font->Glyphs(text, glyphs);
  const COLORREF colour = PlainColour(state.colours.text);
  int penX = origin.x;
  for (size_t i = 0; i < text.size(); ++i) {
    if (glyphs[i])
      BlendGlyph(*s, clip, limit, *glyphs[i], penX + glyphs[i]->left, origin.y - glyphs[i]->top, colour);
    penX += advances[i];
  }
  const Paint line = Paint::Solid(s->FromColour(colour));
  auto drawLine = [&](int top, int thickness) {
    RECT r{origin.x, top, origin.x + width, top + thickness};
    r = RECT{std::max(r.left, limit.left), std::max(r.top, limit.top), std::min(r.right, limit.right),
             std::min(r.bottom, limit.bottom)};
    raster.FillRect(r, line, kRopPatCopy);
  };
  if (m.underline)
    drawLine(origin.y + m.underlineOffset, m.underlineThickness);
  if (m.strikeOut)
    drawLine(origin.y - m.strikeoutOffset, m.strikeoutThickness);
  return true;
}

void DrawRunUnderline(DeviceContext &dc, int x, int y, std::wstring_view text, size_t first, size_t last,
                      const RECT *clip)
{
  Surface *s = dc.Target();
  std::shared_ptr<FontInstance> font = dc.FontFor();
  if (!s || !font || first > last || last >= text.size())
    return;
  std::vector<int> advances;
  TextAdvances(dc, text, advances);
  int from = x;
  for (size_t i = 0; i < first; ++i)
    from += advances[i];
  int to = from;
  for (size_t i = first; i <= last; ++i)
    to += advances[i];
  const FontMetrics &m = font->Metrics();
  const int top = y + m.ascent + m.underlineOffset;
  RECT r = dc.ToSurface(RECT{from, top, to, top + 1});
  if (clip) {
    const RECT c = dc.ToSurface(*clip);
    r = RECT{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
             std::min(r.bottom, c.bottom)};
  }
  const Region &region = dc.EffectiveClip();
  Raster raster(*s, region);
  raster.FillRect(r, Paint::Solid(s->FromColour(PlainColour(dc.State().colours.text))), kRopPatCopy);
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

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
  if (!lpString && c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DrawTextRun(*dc, x, y, options, lprect, std::wstring_view(lpString ? lpString : L"", c), lpDx);
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || c < 0 || !psizl || (!lpString && c)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<FontInstance> font = dc->FontFor();
  psizl->cx = TextWidth(*dc, std::wstring_view(lpString ? lpString : L"", static_cast<size_t>(c)));
  psizl->cy = font ? font->Metrics().height : 0;
  return TRUE;
}

BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz)
{
  return GetTextExtentPoint32W(hdc, lpString, c, lpsz);
}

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
  if (!dc || !lpBuffer || iFirst > iLast || iLast > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring text;
  for (UINT ch = iFirst; ch <= iLast; ++ch)
    text.push_back(static_cast<wchar_t>(ch));
  std::vector<int> advances;
  TextAdvances(*dc, text, advances);
  for (size_t i = 0; i < advances.size(); ++i)
    lpBuffer[i] = advances[i];
  return TRUE;
}

BOOL WINAPI GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
  return GetCharWidth32W(hdc, iFirst, iLast, lpBuffer);
}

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
    if (!g || g->width == 0) {
      lpABC[i] = ABC{0, static_cast<UINT>(g ? g->advance : 0), 0};
      continue;
    }
    lpABC[i] = ABC{g->left, static_cast<UINT>(g->width), g->advance - g->left - g->width};
  }
  return TRUE;
}

} // extern "C"
