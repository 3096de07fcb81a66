/*
 * Lays text out into positioned lines, then either measures or draws them. DrawTextW and
 * DrawTextExW both go through DrawTextCommon, which checks the arguments, fills a TextLayoutInput
 * and hands it to LayOutText. Layout reaches the device only through the measure callback. The
 * order of its steps matters: prefixes come out before measuring so that they take no width, words
 * break next, ellipses follow, and positions come last because alignment needs the final widths.
 */
#include "draw_text.h"

#include "draw_scope.h"
#include "text_out.h"

#include <cwchar>

namespace aur::platform::gdi {

namespace {

constexpr std::wstring_view kEllipsis = L"...";

struct Paragraph
{
  std::wstring text;
  // Index into the stripped text, not into the source with its ampersands.
  size_t underline{std::wstring::npos};
};

// Takes the mnemonic prefixes out: "&x" underlines x, "&&" is a plain ampersand.
Paragraph StripPrefixes(std::wstring_view in, bool process)
{
  Paragraph p;
  if (!process) {
    p.text.assign(in);
    return p;
  }
  p.text.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != L'&') {
      p.text.push_back(in[i]);
      continue;
    }
    // An ampersand with nothing after it is dropped.
    if (i + 1 >= in.size())
      break;
    ++i;
    // Taken before the push, so it is the index the character is about to get; a later prefix
    // overwrites an earlier one. "a&&b&c" becomes "a&bc" with underline 3.
    if (in[i] != L'&')
      p.underline = p.text.size();
    p.text.push_back(in[i]);
  }
  return p;
}

bool IsLowSurrogate(wchar_t c)
{
  return (c & 0xFFFF) >= 0xDC00 && (c & 0xFFFF) < 0xE000;
}

// Never cuts a surrogate pair in two.
size_t SafeCut(std::wstring_view text, size_t n)
{
  // A cut at the very end is left alone: text[n] would be out of range there, and no pair can be
  // split.
  while (n > 0 && n < text.size() && IsLowSurrogate(text[n]))
    --n;
  return n;
}

class Measurer
{
public:
  explicit Measurer(const TextLayoutInput &in) : m_in(in)
  {
    // Distance between tab stops in pixels: 8 characters of average width 7 give 56. Both factors
    // are at least 1, so the division in Advances never meets a zero.
    m_tab = std::max(1, in.tabLength) * std::max(1, in.averageCharWidth);
    m_expandTabs = (in.format & DT_EXPANDTABS) != 0;
  }

  // Advances with tabs expanded from the start of the line.
  void Advances(std::wstring_view text, std::vector<int> &out) const
  {
    m_in.measure(text, out);
    if (!m_expandTabs)
      return;
    int x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // A tab reaches to the next stop beyond x. With stops every 56, a tab at x = 60 advances 52,
      // to 112; one that already stands on 56 advances a full 56.
      if (text[i] == L'\t')
        out[i] = (x / m_tab + 1) * m_tab - x;
      x += out[i];
    }
  }
  int Width(std::wstring_view text) const
  {
    std::vector<int> a;
    Advances(text, a);
    int w = 0;
    for (int v : a)
      w += v;
    return w;
  }

private:
  // Held by reference, so the input must outlive the Measurer.
  const TextLayoutInput &m_in;
  int m_tab{8};
  bool m_expandTabs{false};
};

// The longest start of the text (in units) that fits in width with the advances given.
size_t FittingUnits(const std::vector<int> &advances, int width)
{
  int x = 0;
  size_t n = 0;
  // A negative width, as when the dots alone exceed the room, gives 0 units as long as advances
  // are not negative. Advances 5, 5, 5 in a width of 12 give 2.
  while (n < advances.size() && x + advances[n] <= width)
    x += advances[n++];
  return n;
}

// Shortens a line that is wider than the room with an ellipsis at its end.
std::wstring EndEllipsis(const Measurer &m, std::wstring_view text, int room)
{
  std::vector<int> advances;
  m.Advances(text, advances);
  const int dots = m.Width(kEllipsis);
  // The dots' width is set aside first. When not even one unit fits beside them, the result is the
  // dots alone, which may still be wider than the room.
  size_t n = SafeCut(text, FittingUnits(advances, room - dots));
  std::wstring out(text.substr(0, n));
  out += kEllipsis;
  return out;
}

// Keeps the last part of a path and as much of its start as fits around an ellipsis.
std::wstring PathEllipsis(const Measurer &m, std::wstring_view text, int room)
{
  const size_t slash = text.rfind(L'/');
  // Without a slash after the first character there is no start to shorten, so the text is cut at
  // its end instead.
  if (slash == std::wstring_view::npos || slash == 0)
    return EndEllipsis(m, text, room);
  const std::wstring_view tail = text.substr(slash);
  const int tailWidth = m.Width(kEllipsis) + m.Width(tail);
  // The last part does not fit even behind bare dots, so it is cut too. The joined string is a
  // temporary that lives until the call returns, long enough for the view taken of it.
  if (tailWidth > room)
    return EndEllipsis(m, std::wstring(kEllipsis) + std::wstring(tail), room);
  std::vector<int> advances;
  m.Advances(text.substr(0, slash), advances);
  // With units 5 wide and a room of 50, "abc/def/x.c" has a tail "/x.c" of 20 plus dots of 15.
  // That leaves 15, so three units stay: "abc.../x.c".
  const size_t n = SafeCut(text, FittingUnits(advances, room - tailWidth));
  std::wstring out(text.substr(0, n));
  out += kEllipsis;
  out += tail;
  return out;
}

// Breaks a paragraph into lines that fit in width, between words where possible.
std::vector<std::pair<size_t, size_t>> BreakWords(const Measurer &m, std::wstring_view text, int width,
                                                  bool keepLongWords)
{
  std::vector<std::pair<size_t, size_t>> lines; // start, length
  std::vector<int> advances;
  m.Advances(text, advances);
  size_t start = 0;
  // An empty paragraph still yields one line, so blank lines keep their height.
  if (text.empty()) {
    lines.emplace_back(0, 0);
    return lines;
  }
  while (start < text.size()) {
    int x = 0;
    size_t end = start;
    size_t lastBreak = std::wstring::npos;
    while (end < text.size()) {
      // Noted before the width test, so a tab that no longer fits can still serve as the break.
      if (text[end] == L' ' || text[end] == L'\t')
        lastBreak = end;
      // Spaces may run past the edge, since they are trimmed at a break. With units 5 wide and a
      // width of 12, "ab cd" passes the space at x = 10, stops at c and gives the lines (0, 2) and
      // (3, 2).
      if (x + advances[end] > width && text[end] != L' ')
        break;
      x += advances[end];
      ++end;
    }
    // The rest fits and goes in whole, trailing blanks included.
    if (end >= text.size()) {
      lines.emplace_back(start, text.size() - start);
      break;
    }
    size_t cut;
    size_t next;
    if (lastBreak != std::wstring::npos && lastBreak > start) {
      cut = lastBreak;
      // The tab is stepped over here because the loop that skips blanks below takes spaces only.
      next = text[lastBreak] == L'\t' ? lastBreak + 1 : lastBreak;
    } else if (keepLongWords) {
      // The word stays whole on its line and is shortened later.
      size_t e = start;
      while (e < text.size() && text[e] != L' ' && text[e] != L'\t')
        ++e;
      cut = next = e;
    } else {
      // A word wider than the line breaks between characters, one at least per line.
      cut = SafeCut(text, end);
      // Nothing fits, or only the first half of a surrogate pair did and SafeCut went back to
      // start. One character is taken regardless, both halves if it is a pair, so that the loop
      // moves on.
      if (cut <= start) {
        cut = start + 1;
        if (cut < text.size() && IsLowSurrogate(text[cut]))
          ++cut;
      }
      next = cut;
    }
    // Blanks where a line breaks are not shown.
    size_t trimmed = cut;
    // With two spaces between words the break is at the second one, so the first has to be taken
    // off here.
    while (trimmed > start && text[trimmed - 1] == L' ')
      --trimmed;
    lines.emplace_back(start, trimmed - start);
    while (next < text.size() && text[next] == L' ')
      ++next;
    start = next;
  }
  return lines;
}

} // namespace

TextLayout LayOutText(const TextLayoutInput &in)
{
  TextLayout out;
  const UINT f = in.format;
  const Measurer measurer(in);
  // Can be zero or negative when the margins use up the rectangle.
  const int room = (in.rect.right - in.rect.left) - in.leftMargin - in.rightMargin;
  const bool single = (f & DT_SINGLELINE) != 0;
  const bool wordBreak = (f & DT_WORDBREAK) && !single;
  // Measuring in a rectangle without width asks for the text's own size, not for dots.
  const bool ellipsis =
      (f & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0 && (room > 0 || !(f & DT_CALCRECT));

  // Paragraphs at line ends.
  std::vector<std::wstring_view> paragraphs;
  if (single) {
    paragraphs.push_back(in.text);
  } else {
    size_t start = 0;
    // Runs one past the last unit so that what follows the final line end becomes a paragraph too:
    // "a\n" gives "a" and an empty one. A CR LF pair counts as one line end.
    for (size_t i = 0; i <= in.text.size(); ++i) {
      if (i == in.text.size()) {
        paragraphs.push_back(in.text.substr(start));
        break;
      }
      const wchar_t c = in.text[i];
      if (c == L'\r' || c == L'\n') {
        paragraphs.push_back(in.text.substr(start, i - start));
        if (c == L'\r' && i + 1 < in.text.size() && in.text[i + 1] == L'\n')
          ++i;
        start = i + 1;
      }
    }
  }

  for (std::wstring_view raw : paragraphs) {
    const Paragraph para = StripPrefixes(raw, !(f & DT_NOPREFIX));
    std::vector<std::pair<size_t, size_t>> pieces;
    if (wordBreak)
      pieces = BreakWords(measurer, para.text, room, (f & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS)) != 0);
    else
      pieces.emplace_back(0, para.text.size());
    for (const auto &[start, length] : pieces) {
      TextLayoutLine line;
      line.text = para.text.substr(start, length);
      // Turns the paragraph's index into the line's: underline 6 in a piece that starts at 4
      // becomes 2. Lines that do not hold the unit keep npos.
      if (para.underline != std::wstring::npos && para.underline >= start && para.underline < start + length)
        line.underline = para.underline - start;
      out.lines.push_back(std::move(line));
    }
  }

  // Ellipses on lines that do not fit.
  if (ellipsis) {
    for (TextLayoutLine &line : out.lines) {
      if (measurer.Width(line.text) <= room)
        continue;
      const std::wstring before = line.text;
      if (f & DT_PATH_ELLIPSIS)
        line.text = PathEllipsis(measurer, line.text, room);
      else
        line.text = EndEllipsis(measurer, line.text, room);
      // An underline that was cut off or moved goes.
      if (line.underline != std::wstring::npos &&
          (line.underline >= line.text.size() || line.text[line.underline] != before[line.underline]))
        line.underline = std::wstring::npos;
      if (out.lines.size() == 1) {
        out.modified = true;
        out.modifiedText = line.text;
      }
    }
  }

  // Edit controls show no partial last line; with an end ellipsis the last shown line says
  // that more follows.
  const int height = in.rect.bottom - in.rect.top;
  if ((f & DT_EDITCONTROL) && !(f & DT_CALCRECT) && !single && in.lineHeight > 0) {
    // Whole lines only, and at least one: a height of 50 with lines of 16 shows 3. A negative
    // height is raised to 0 first, since the cast would turn it into a huge count.
    const size_t visible = std::max<size_t>(1, static_cast<size_t>(std::max(0, height) / in.lineHeight));
    if (out.lines.size() > visible) {
      out.lines.resize(visible);
      if (f & DT_END_ELLIPSIS) {
        TextLayoutLine &last = out.lines.back();
        last.text = EndEllipsis(measurer, last.text + std::wstring(kEllipsis), room);
        if (last.underline != std::wstring::npos && last.underline >= last.text.size())
          last.underline = std::wstring::npos;
      }
    }
  }

  const int total = static_cast<int>(out.lines.size()) * in.lineHeight;
  int y = in.rect.top;
  // Only single-line text is placed vertically; several lines start at the top whatever the flags
  // say.
  if (single) {
    if (f & DT_VCENTER)
      y = (in.rect.top + in.rect.bottom - in.lineHeight) / 2;
    else if (f & DT_BOTTOM)
      y = in.rect.bottom - in.lineHeight;
  }
  for (TextLayoutLine &line : out.lines) {
    // Measured again because ellipses may have changed the text. Drawing receives these same
    // advances, so the glyphs land where the layout put them.
    measurer.Advances(line.text, line.advances);
    line.width = 0;
    for (int a : line.advances)
      line.width += a;
    out.width = std::max(out.width, line.width);
    const int left = in.rect.left + in.leftMargin;
    if (f & DT_CENTER)
      line.x = left + (room - line.width) / 2;
    else if (f & DT_RIGHT)
      line.x = in.rect.right - in.rightMargin - line.width;
    else
      line.x = left;
    line.y = y;
    y += in.lineHeight;
  }
  out.height = total;
  return out;
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

int DrawTextCommon(HDC hdc, LPWSTR writable, LPCWSTR text, int count, LPRECT rect, UINT format,
                   LPDRAWTEXTPARAMS params)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null text is accepted only with a count of 0.
  if (!rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Any negative count means the text ends at its null.
  const size_t length = count < 0 ? (text ? std::wcslen(text) : 0) : static_cast<size_t>(count);
  std::shared_ptr<FontInstance> font = dc->FontFor();
  if (!font)
    return 0;
  const FontMetrics &m = font->Metrics();

  TextLayoutInput in;
  in.text = std::wstring_view(text ? text : L"", length);
  in.format = format;
  in.rect = *rect;
  in.lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  in.averageCharWidth = m.aveCharWidth;
  // With DT_TABSTOP, bits 8 to 15 of the format carry the tab length. The length in params, where
  // given, replaces it below.
  in.tabLength = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
  if (params) {
    in.tabLength = params->iTabLength > 0 ? params->iTabLength : 8;
    in.leftMargin = params->iLeftMargin;
    in.rightMargin = params->iRightMargin;
  }
  DeviceContext &d = *dc;
  // The callback refers to the device context without owning it; dc keeps it alive for the whole
  // function.
  in.measure = [&d](std::wstring_view t, std::vector<int> &out) { TextAdvances(d, t, out); };
  const TextLayout layout = LayOutText(in);
  if (params)
    params->uiLengthDrawn = static_cast<UINT>(length);

  if ((format & DT_MODIFYSTRING) && writable && layout.modified && !(format & DT_CALCRECT)) {
    // The caller's buffer has room for the ellipsis, as the flag requires.
    std::wmemcpy(writable, layout.modifiedText.data(), layout.modifiedText.size());
    writable[layout.modifiedText.size()] = L'\0';
  }

  if (format & DT_CALCRECT) {
    // The layout's width leaves the margins out, so they are added back: text 80 wide with margins
    // of 5 makes the rectangle 90 wide.
    rect->right = rect->left + layout.width + in.leftMargin + in.rightMargin;
    rect->bottom = rect->top + layout.height;
    return layout.height;
  }

  // Line positions are already aligned top-left corners, so the DC's own text alignment must not
  // shift them again. It is restored after the loop, which has no early exit.
  const UINT savedAlign = d.State().textAlign;
  d.State().textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (const TextLayoutLine &line : layout.lines) {
    if (!(format & DT_PREFIXONLY))
      DrawTextRun(d, line.x, line.y, options, rect, line.text, line.advances.data());
    if (line.underline != std::wstring::npos && !(format & DT_HIDEPREFIX))
      DrawRunUnderline(d, line.x, line.y, line.text, line.underline, line.underline,
                       (format & DT_NOCLIP) ? nullptr : rect);
  }
  d.State().textAlign = savedAlign;
  // For vertically placed text the result is the distance from the rectangle's top to the text's
  // bottom. A 16-pixel line centred in a height of 100 starts at 42 and returns 58.
  const bool singleAligned = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM));
  if (singleAligned && !layout.lines.empty())
    return layout.lines.front().y + layout.height - rect->top;
  return layout.height;
}

} // namespace

extern "C" {

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
  // Constness is cast away only when the caller asked for the string to be modified.
  return DrawTextCommon(hdc, (format & DT_MODIFYSTRING) ? const_cast<LPWSTR>(lpchText) : nullptr, lpchText,
                        cchText, lprc, format, nullptr);
}

int WINAPI DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format,
                       LPDRAWTEXTPARAMS lpdtp)
{
  return DrawTextCommon(hdc, lpchText, lpchText, cchText, lprc, format, lpdtp);
}

} // extern "C"
