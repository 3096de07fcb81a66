// The edit's view: the lines of the text in the control's font, where they are shown, the
// scroll position, the caret's place and the painting.
#include "edit_control.h"

#include <algorithm>

namespace aur::platform::controls::edit {

namespace {

// A DC of the control with its font selected.
class MeasuringDC
{
public:
  MeasuringDC(HWND hwnd, HFONT font) : m_hwnd(hwnd), m_hdc(GetDC(hwnd)), m_font(m_hdc, font) {}
  ~MeasuringDC() { ReleaseDC(m_hwnd, m_hdc); }
  HDC Get() const { return m_hdc; }

private:
  // Members are built in the order they are declared, and m_font takes m_hdc in the constructor,
  // so m_hdc has to stay declared above m_font.
  HWND m_hwnd;
  HDC m_hdc;
  FontScope m_font;
};

} // namespace

// Takes the line height and the average character width from the control's font. Both are kept at
// 1 or more: lineHeight is a divisor in VisibleLines and IndexAt, and a lineHeight of 0 is the
// mark by which Lines and VisibleLines know that nothing has been measured yet.
void EditControl::Measure()
{
  MeasuringDC dc(hwnd, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.Get(), &tm);
  lineHeight = std::max<int>(1, tm.tmHeight);
  averageWidth = std::max<int>(1, tm.tmAveCharWidth);
}

// The rectangle text is laid out and drawn in, in client coordinates. A custom rectangle is used
// as it stands, without the margins.
RECT EditControl::FormatArea() const
{
  if (customRect)
    return formatRect;
  RECT area{};
  GetClientRect(hwnd, &area);
  area.left += leftMargin;
  // Margins wider than the control give an empty area and not a negative width.
  area.right = std::max(area.left, area.right - rightMargin);
  if (!(Style() & ES_MULTILINE)) {
    // One line, in the middle of the control's height.
    const int room = area.bottom - area.top;
    // With a height of 30 and lines of 16 the top moves down by 7, so the line covers 7 to 23. In
    // a control lower than one line the text stays at the top.
    if (room > lineHeight)
      area.top += (room - lineHeight) / 2;
    area.bottom = area.top + lineHeight;
  } else {
    area.top += 1;
  }
  return area;
}

// The text as drawn and measured. The password form has exactly one character for each character
// of the model, so an index means the same place in both; a multi-line edit ignores the password
// character.
std::wstring EditControl::Shown() const
{
  if (passwordChar && !(Style() & ES_MULTILINE))
    return std::wstring(model.Length(), passwordChar);
  return model.Text();
}

// A rich edit's lines are as high as its tallest font in use, with one baseline; its links
// are found again with the layout.
static void MeasureRich(EditControl &edit, HDC hdc)
{
  RichState &rich = *edit.rich;
  // Format ids serve as indexes here, so each id the model holds must be below
  // rich.formats.Size().
  std::vector<bool> inUse(rich.formats.Size(), false);
  for (uint32_t id : edit.model.Formats())
    inUse[id] = true;
  // The typing format counts as in use, so an empty text still gets the height of the font the
  // next character will have.
  inUse[edit.model.TypingFormat()] = true;
  int ascent = 1, descent = 0;
  for (uint32_t id = 0; id < inUse.size(); ++id) {
    if (!inUse[id])
      continue;
    HGDIOBJ old = SelectObject(hdc, rich.FontOf(id));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    // The caller's font goes back into the DC before the next font is tried, so none of the cached
    // fonts stays selected.
    SelectObject(hdc, old);
    // The two maxima are taken apart, because all fonts share one baseline. Fonts with ascent and
    // descent 12+4 and 10+5 give a line of 12+5 = 17, higher than either font alone.
    ascent = std::max<int>(ascent, tm.tmAscent);
    descent = std::max<int>(descent, tm.tmDescent);
  }
  // Paint uses this ascent to put each piece of text on the common baseline.
  rich.ascent = ascent;
  edit.lineHeight = ascent + descent;
  // Cleared even when detection is off, so turning it off drops the old links with the next
  // layout.
  rich.links.clear();
  if (rich.autoUrl) {
    const std::wstring &text = edit.model.Text();
    static const wchar_t *const kStarts[] = {L"http://", L"https://", L"ftp://",
                                             L"mailto:", L"file://",  L"www."};
    for (size_t at = 0; at < text.size();) {
      size_t best = std::wstring::npos;
      for (const wchar_t *start : kStarts) {
        const size_t found = text.find(start, at);
        // A link starts a word.
        if (found != std::wstring::npos && found < best &&
            (found == 0 || IsBlank(text[found - 1]) || IsLineBreakChar(text[found - 1])))
          best = found;
      }
      if (best == std::wstring::npos)
        break;
      size_t end = best;
      while (end < text.size() && !IsBlank(text[end]) && !IsLineBreakChar(text[end]))
        ++end;
      // Closing punctuation is not part of the link.
      while (end > best && std::wstring_view(L".,;:!?)'\"").find(text[end - 1]) != std::wstring_view::npos)
        --end;
      rich.links.emplace_back(best, end);
      // Going on at least one character past the start keeps the loop moving forward.
      at = std::max(end, best + 1);
    }
  }
}

// Gives the cached lines, or breaks the text anew when the cache is not valid. A rebuild also
// renews the rich edit's line height and links, so code that reads those calls this first. The
// reference is to the cache itself, and its contents change with the next rebuild.
const std::vector<EditLine> &EditControl::Lines()
{
  if (layoutValid)
    return lines;
  if (lineHeight == 0)
    Measure();
  const DWORD style = Style();
  EditLayoutRules rules;
  rules.multiLine = (style & ES_MULTILINE) != 0;
  const RECT area = FormatArea();
  // Lines wrap only in a multi-line edit that cannot scroll sideways. The width is at least 1 even
  // when the margins leave no room.
  if (rules.multiLine && !(style & (ES_AUTOHSCROLL | WS_HSCROLL)))
    rules.wrapWidth = std::max<int>(1, area.right - area.left);
  // Tab stops follow the control's own font, also in a rich edit: an average width of 6 gives 48
  // pixels.
  rules.tabWidth = 8 * averageWidth;
  MeasuringDC dc(hwnd, font);
  if (rich)
    MeasureRich(*this, dc.Get());
  const std::wstring shown = Shown();
  // BreakEditLines calls back for the width of each character of a run. The offset is the run's
  // place in the whole text, which is what the format lookup needs.
  lines = BreakEditLines(shown, rules, [&](size_t offset, std::wstring_view run, std::vector<int> &advances) {
    advances.resize(run.size());
    // A rich edit measures each format's part in its own font.
    for (size_t part = 0; part < run.size();) {
      size_t end = run.size();
      HGDIOBJ old = nullptr;
      if (rich) {
        const uint32_t format = model.FormatAt(offset + part);
        end = part + 1;
        while (end < run.size() && model.FormatAt(offset + end) == format)
          ++end;
        old = SelectObject(dc.Get(), rich->FontOf(format));
      }
      std::vector<INT> extents(end - part);
      SIZE size{};
      // With no pointer for the fitting count, the maximum width of 0 is ignored and all extents
      // are filled in.
      GetTextExtentExPointW(dc.Get(), run.data() + part, static_cast<int>(end - part), 0, nullptr,
                            extents.data(), &size);
      // The extents are running totals and the layout wants single widths: 7, 15, 20 becomes 7, 8,
      // 5.
      for (size_t i = 0; i < end - part; ++i)
        advances[part + i] = extents[i] - (i ? extents[i - 1] : 0);
      if (old)
        SelectObject(dc.Get(), old);
      part = end;
    }
  });
  layoutValid = true;
  return lines;
}

// Counts whole lines only, but at least one: a height of 50 with lines of 16 gives 3. The minimum
// keeps the scrolling sums valid in a very low control.
int EditControl::VisibleLines()
{
  if (lineHeight == 0)
    Measure();
  const RECT area = FormatArea();
  return std::max(1, static_cast<int>((area.bottom - area.top) / lineHeight));
}

// The client x at which a line starts. Centring and right alignment apply only to a line narrower
// than the area, and then the scroll offset plays no part. In an area from 0 to 100, a line of 40
// starts at 30 when centred and at 59 when right-aligned.
int EditControl::LineLeft(const EditLine &line)
{
  const RECT area = FormatArea();
  const int room = area.right - area.left;
  int x = area.left - xOffset;
  const DWORD style = Style();
  if (line.Width() < room) {
    if (style & ES_CENTER)
      x = area.left + (room - line.Width()) / 2;
    else if (style & ES_RIGHT)
      x = area.right - line.Width() - 1;
  }
  return x;
}

// The client position of the left edge of a character, used for the caret and for link tests. The
// point may lie outside the visible area.
POINT EditControl::PositionOf(size_t index)
{
  const std::vector<EditLine> &all = Lines();
  const size_t number = LineOfPosition(all, index);
  const EditLine &line = all[number];
  // Keeps the offset within 0 to line.length. The last value is usable because line.x also holds
  // the position after the last character.
  const size_t offset = std::min(index - std::min(index, line.start), line.length);
  const RECT area = FormatArea();
  const int y = area.top + (static_cast<int>(number) - static_cast<int>(firstLine)) * lineHeight;
  return {LineLeft(line) + line.x[offset], y};
}

// The text position nearest to a client point, also for points outside the text. A point above or
// below the area gives lines beyond those in view.
size_t EditControl::IndexAt(POINT client)
{
  const std::vector<EditLine> &all = Lines();
  const RECT area = FormatArea();
  long number = static_cast<long>(firstLine);
  // Above the area the division rounds up, so with lines of 16 a point 1 pixel above already means
  // one line up, and 17 pixels mean two.
  if (client.y >= area.top)
    number += (client.y - area.top) / lineHeight;
  else
    number -= (area.top - client.y + lineHeight - 1) / lineHeight;
  // The clamp needs at least one line in the layout, which must hold for an empty text too.
  number = std::clamp<long>(number, 0, static_cast<long>(all.size()) - 1);
  const EditLine &line = all[static_cast<size_t>(number)];
  return PositionInLine(line, client.x - LineLeft(line));
}

// Moves firstLine and xOffset just far enough to show the caret, and tells whether either changed.
// Repainting, the scroll bars and the caret's place are left to the caller, as in Redraw.
bool EditControl::ScrollToCaret()
{
  const std::vector<EditLine> &all = Lines();
  const size_t caretLine = LineOfPosition(all, model.Caret());
  const size_t before = firstLine;
  const int beforeX = xOffset;
  if (MultiLine()) {
    const size_t visible = static_cast<size_t>(VisibleLines());
    if (caretLine < firstLine)
      firstLine = caretLine;
    else if (caretLine >= firstLine + visible)
      firstLine = caretLine + 1 - visible;
  }
  const EditLine &line = all[caretLine];
  const RECT area = FormatArea();
  const int room = area.right - area.left;
  if (line.Width() < room && (Style() & (ES_CENTER | ES_RIGHT))) {
    // LineLeft ignores the offset for such a line, so an offset left from a longer line is
    // dropped.
    xOffset = 0;
  } else {
    // Measured from the start of the line, without scrolling, so it compares directly with
    // xOffset.
    const int caretX = line.x[std::min(model.Caret() - std::min(model.Caret(), line.start), line.length)];
    // Scrolls by a quarter of the width at least, so typing on does not scroll each time.
    if (caretX - xOffset >= room)
      xOffset = caretX - room + std::max(1, room / 4);
    else if (caretX < xOffset)
      xOffset = std::max(0, caretX - std::max(1, room / 4));
  }
  return before != firstLine || beforeX != xOffset;
}

// Scrolls by lines without moving the caret in the text. With 10 lines and 4 visible the first
// line goes no further than 6; when nothing would change, nothing is repainted.
void EditControl::ScrollLines(long delta)
{
  const long count = static_cast<long>(Lines().size());
  const long last = std::max(0L, count - VisibleLines());
  const long target = std::clamp(static_cast<long>(firstLine) + delta, 0L, last);
  if (target == static_cast<long>(firstLine))
    return;
  firstLine = static_cast<size_t>(target);
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateScrollBar();
  PlaceCaret();
}

// Scrolls sideways by pixels, bounded by the widest line. The extra pixel leaves room for a caret
// behind that line's last character: 300 wide in an area of 100 allows offsets up to 201.
void EditControl::ScrollHorizontally(int delta)
{
  int widest = 0;
  for (const EditLine &line : Lines())
    widest = std::max(widest, line.Width());
  const RECT area = FormatArea();
  const int target =
      std::clamp(xOffset + delta, 0, std::max(0, widest - static_cast<int>(area.right - area.left) + 1));
  if (target == xOffset)
    return;
  xOffset = target;
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateScrollBar();
  PlaceCaret();
}

// Does nothing without the focus, because SetCaretPos moves whatever caret the thread has, which
// may then belong to another window.
void EditControl::PlaceCaret()
{
  if (!focused)
    return;
  const POINT at = PositionOf(model.Caret());
  SetCaretPos(at.x, at.y);
}

// Brings the scroll bars in line with the layout and scroll position. Lines count from 0, so 10
// lines with 4 visible are passed as 9 and 4.
void EditControl::UpdateScrollBar()
{
  const DWORD style = Style();
  if (!(style & ES_MULTILINE))
    return;
  if (style & WS_VSCROLL)
    SetWindowScrollBar(hwnd, true, static_cast<int>(Lines().size()) - 1, static_cast<UINT>(VisibleLines()),
                       static_cast<int>(firstLine));
  if (style & WS_HSCROLL) {
    int widest = 0;
    for (const EditLine &line : Lines())
      widest = std::max(widest, line.Width());
    const RECT area = FormatArea();
    SetWindowScrollBar(hwnd, false, widest, static_cast<UINT>(std::max<LONG>(1, area.right - area.left)),
                       xOffset);
  }
}

// Tests a text by putting it in the model for a moment and laying it out with the control's own
// rules. The model must be swapped back on every way out, so there is no return between the two
// swaps.
bool EditControl::Fits(const std::wstring &text)
{
  EditText trial;
  trial.SetText(text);
  std::swap(model, trial);
  // The cached lines belong to the other model after each swap, so each swap is followed by a new
  // layout.
  Relayout();
  const std::vector<EditLine> &all = Lines();
  const RECT area = FormatArea();
  bool fits = true;
  const DWORD style = Style();
  if (!(style & ES_MULTILINE)) {
    fits = (style & ES_AUTOHSCROLL) || all[0].Width() <= area.right - area.left;
  } else if (!(style & ES_AUTOVSCROLL)) {
    // A multi-line edit that scrolls by itself takes any number of lines; without that style the
    // lines must all be visible at once.
    fits = all.size() <= static_cast<size_t>(VisibleLines());
  }
  std::swap(model, trial);
  Relayout();
  return fits;
}

// Draws the background, then the cue or the visible lines, each line in up to three runs around
// the selection.
void EditControl::Paint(HDC hdc)
{
  RECT client{};
  GetClientRect(hwnd, &client);
  FontScope fontScope(hdc, font);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (rich) {
    // A rich edit paints its own background.
    if (rich->systemBackground) {
      FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
    } else {
      HBRUSH brush = CreateSolidBrush(rich->background);
      FillRect(hdc, &client, brush);
      DeleteObject(brush);
    }
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  } else {
    // A read-only or disabled edit asks for its colours as a static control does.
    const UINT colourMessage = (ReadOnly() || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = AskParentColour(hwnd, hdc, colourMessage);
    FillRect(hdc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
  }
  // Read only after the parent was asked, since the parent sets its text colour on this DC.
  const COLORREF textColour = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
  const int mode = SetBkMode(hdc, TRANSPARENT);
  const RECT area = FormatArea();
  const std::wstring shown = Shown();
  const std::vector<EditLine> &all = Lines();

  if (shown.empty() && !cue.empty() && !MultiLine() && (!focused || cueWhenFocused)) {
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    ExtTextOutW(hdc, area.left, area.top, ETO_CLIPPED, &area, cue.c_str(), static_cast<UINT>(cue.size()),
                nullptr);
  }

  // A selection that is not to be shown becomes the empty range 0 to 0, and the loop below then
  // draws the text as unselected.
  const bool showSelection = model.HasSelection() && (focused || (Style() & ES_NOHIDESEL));
  const size_t selStart = showSelection ? model.SelectionStart() : 0;
  const size_t selEnd = showSelection ? model.SelectionEnd() : 0;
  // The end of the stretch from position that draws alike: one format, and in or out of a link.
  const auto alike = [&](size_t position, size_t limit) {
    // A plain edit has one font and no links, so the whole stretch is drawn at once.
    if (!rich)
      return limit;
    const uint32_t format = model.FormatAt(position);
    const auto *link = rich->LinkAt(position);
    size_t end = position + 1;
    // Links are compared by address, so two links that touch still end up in separate pieces.
    while (end < limit && model.FormatAt(end) == format && rich->LinkAt(end) == link)
      ++end;
    return end;
  };
  int y = area.top;
  for (size_t number = firstLine; number < all.size() && y < area.bottom; ++number, y += lineHeight) {
    const EditLine &line = all[number];
    const int left = LineLeft(line);
    RECT band{area.left, y, area.right, std::min<LONG>(y + lineHeight, area.bottom)};
    // Three runs: before, in and after the selection.
    const size_t lineEnd = line.start + line.length;
    // Clamping fits the selection to this line. For a line from 10 to 20 and a selection from 5 to
    // 14 the cuts are 10, 10, 14, 20: the first run is empty, 10 to 14 is marked and the rest is
    // plain.
    const size_t cuts[4] = {line.start, std::clamp(selStart, line.start, lineEnd),
                            std::clamp(selEnd, line.start, lineEnd), lineEnd};
    for (int run = 0; run < 3; ++run) {
      const size_t from = cuts[run], to = cuts[run + 1];
      if (from >= to)
        continue;
      const bool selected = run == 1;
      if (selected) {
        RECT marked{left + line.x[from - line.start], band.top, left + line.x[to - line.start], band.bottom};
        // Keeps the marking inside the area when the line is scrolled sideways.
        IntersectRect(&marked, &marked, &band);
        FillRect(hdc, &marked, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      // Drawn between tabs (and format changes) with the advances the layout measured, so
      // caret and text agree.
      size_t piece = from;
      while (piece < to) {
        size_t pieceEnd = piece;
        while (pieceEnd < to && shown[pieceEnd] != L'\t')
          ++pieceEnd;
        if (pieceEnd > piece) {
          // May stop short of the tab or the run's end; the loop then goes on from there with the
          // next format or link.
          pieceEnd = alike(piece, pieceEnd);
          COLORREF colour = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColour;
          int top = y;
          HGDIOBJ old = nullptr;
          const std::pair<size_t, size_t> *link = nullptr;
          if (rich) {
            const CharFormat &format = rich->formats[model.FormatAt(piece)];
            link = rich->LinkAt(piece);
            // Selected and disabled text keep the one colour chosen above; otherwise a link's blue
            // wins over the format's own colour.
            if (!selected && enabled)
              colour = link ? RGB(0, 0, 255) : format.autoColour ? textColour : format.colour;
            old = SelectObject(hdc, rich->FontOf(model.FormatAt(piece)));
            TEXTMETRICW tm{};
            GetTextMetricsW(hdc, &tm);
            // Lowers a smaller font to the common baseline: with a line ascent of 20, a font of
            // ascent 12 starts 8 pixels down.
            top = y + rich->ascent - tm.tmAscent;
          }
          SetTextColor(hdc, colour);
          std::vector<INT> dx(pieceEnd - piece);
          for (size_t i = piece; i < pieceEnd; ++i)
            dx[i - piece] = line.x[i + 1 - line.start] - line.x[i - line.start];
          ExtTextOutW(hdc, left + line.x[piece - line.start], top, ETO_CLIPPED, &band, shown.c_str() + piece,
                      static_cast<UINT>(pieceEnd - piece), dx.data());
          if (link) {
            // A bar one pixel high just under the baseline, in the same colour as the text.
            RECT under{left + line.x[piece - line.start], y + rich->ascent + 1,
                       left + line.x[pieceEnd - line.start], y + rich->ascent + 2};
            IntersectRect(&under, &under, &band);
            HBRUSH brush = CreateSolidBrush(colour);
            FillRect(hdc, &under, brush);
            DeleteObject(brush);
          }
          if (old)
            SelectObject(hdc, old);
          piece = pieceEnd;
          continue;
        }
        // Steps over a tab, which has no glyph to draw; its width is already in line.x, and a
        // marked tab was filled with the run.
        piece = pieceEnd < to ? pieceEnd + 1 : pieceEnd;
      }
    }
  }
  SetBkMode(hdc, mode);
}

} // namespace aur::platform::controls::edit
