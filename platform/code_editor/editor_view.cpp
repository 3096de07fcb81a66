// Layout and painting: fonts per style, positions and points, scrolling, the margins, the
// text with its styles, selection, indicators and braces, and the caret.
#include "editor.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstring>

namespace aur::code_editor {

namespace {

// Maps between byte positions in the UTF-8 text and pixels, and draws the visible lines from the
// same measurements. A line is walked character by character: DecodeAt finds the code point, and
// its style's font gives the width, cached in widths_. Widths depend on styles, so text must be
// styled by EnsureStyled before it is measured or painted. Fonts, widths and the line height are
// made on demand and stay until ResetFonts drops them together. Scrolling changes only firstLine_
// and xOffset_, then invalidates the window for Paint.
constexpr COLORREF kSelectionBack = RGB(0xC0, 0xC0, 0xC0);
// The horizontal range in pixels is fixed, not measured from the longest line.
constexpr int kScrollWidth = 2000;
constexpr int kLeftGap = 1;

// One character of a line: where its bytes end and the code point (-1 for an invalid byte).
int DecodeAt(const std::string &text, int pos, int end, int &next)
{
  const unsigned char lead = text[pos];
  // A stray continuation byte, 0x80 to 0xBF, counts as length 1 and yields U+FFFD. Broken or
  // cut-off sequences also use up just one byte, so a caller's loop moves on each time and picks
  // up again at the next good lead byte.
  const int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (expected == 1 || pos + expected > end) {
    next = pos + 1;
    return lead < 0x80 ? lead : 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For E2 82 AC it is 0x0F, leaving 2; the next
  // bytes add six bits each, giving 130 and then 0x20AC.
  int cp = lead & (0x7F >> expected);
  for (int i = 1; i < expected; ++i) {
    const unsigned char c = text[pos + i];
    if ((c & 0xC0) != 0x80) {
      next = pos + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  next = pos + expected;
  return cp;
}

const char *ControlName(int c)
{
  static const char *const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                        "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  return names[c & 31];
}

// Channels are mixed separately: alpha 0 gives the lower colour, 255 the upper. RGB(0, 0, 127)
// over white at alpha 30 gives 225, 225, 239, rounded down.
COLORREF Blend(COLORREF over, COLORREF under, int alpha)
{
  auto mix = [&](int shift) {
    const int a = (over >> shift) & 0xFF;
    const int b = (under >> shift) & 0xFF;
    return ((a * alpha + b * (255 - alpha)) / 255) << shift;
  };
  return static_cast<COLORREF>(mix(0) | mix(8) | mix(16));
}

// What the drawing layer takes: UTF-16, a surrogate pair beyond the first plane.
std::wstring Utf16Of(int codePoint)
{
  if (codePoint < 0x10000)
    return std::wstring(1, static_cast<wchar_t>(codePoint));
  // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
  const int v = codePoint - 0x10000;
  return {static_cast<wchar_t>(0xD800 + (v >> 10)), static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
}

} // namespace

void FillSolid(HDC hdc, const RECT &rect, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}

int Editor::Advance(int x, int pos, int codePoint)
{
  if (codePoint != '\t')
    return x + CharWidth(doc_.StyleAt(pos), codePoint);
  // A tab runs to the next stop strictly after x: with stops every 64 pixels, 63 goes to 64 and 64
  // goes to 128. The minimum of 1 keeps the division valid when the tab or space width is zero.
  const int tab = std::max(1, tabWidth_ * CharWidth(STYLE_DEFAULT, ' '));
  return (x / tab + 1) * tab;
}

// Needed after a change to any style's font, size or weight, as FontOf keeps a font once it is
// made. The widths and the line height come from the fonts, so they go too.
void Editor::ResetFonts()
{
  for (Style &style : styles_) {
    if (style.hfont)
      DeleteObject(style.hfont);
    style.hfont = nullptr;
  }
  widths_.clear();
  lineHeight_ = 0;
}

HFONT Editor::FontOf(int number)
{
  Style &style = styles_[number & 0xFF];
  if (!style.hfont) {
    const std::wstring face = aur::platform::Utf8ToUtf16(style.font);
    // A negative height asks for the character height without internal leading. Points are
    // converted at 96 pixels per inch: size 10 gives 13.
    style.hfont = CreateFontW(-MulDiv(style.size, 96, 72), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL,
                              style.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face.c_str());
    HDC hdc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(hdc, style.hfont);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd_, hdc);
    style.ascent = tm.tmAscent;
    // At least 1, because line numbers are found by dividing by the line height.
    style.height = std::max<int>(1, tm.tmHeight);
  }
  return style.hfont;
}

// Zero means not measured yet. The first call also makes the fonts of styles 0 to 39 and so fills
// in their ascents, which PaintLine needs for its baseline.
int Editor::LineHeight()
{
  if (lineHeight_ == 0) {
    // The lexer's styles and the default ones decide the line height, as they are drawn in it.
    for (int i = 0; i < 40; ++i) {
      FontOf(i);
      lineHeight_ = std::max(lineHeight_, styles_[i].height);
    }
  }
  return lineHeight_;
}

int Editor::CharWidth(int style, int codePoint)
{
  // Style in the high half, code point in the low half. controlCharSymbol_ is not part of the key,
  // so widths_ must be cleared for a new symbol to be measured.
  const int64_t key = (static_cast<int64_t>(style & 0xFF) << 32) | static_cast<uint32_t>(codePoint);
  auto it = widths_.find(key);
  if (it != widths_.end())
    return it->second;
  HDC hdc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(hdc, FontOf(style));
  SIZE size{};
  std::wstring text;
  if (codePoint < 0x20) {
    text = aur::platform::Utf8ToUtf16(controlCharSymbol_ >= 0x20
                                          ? std::string(1, static_cast<char>(controlCharSymbol_))
                                          : std::string(ControlName(codePoint)));
  } else {
    text = Utf16Of(codePoint);
  }
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(hdc, old);
  ReleaseDC(hwnd_, hdc);
  // Mnemonics sit in a blob with a little room each side.
  const int width = codePoint < 0x20 && controlCharSymbol_ < 0x20 ? size.cx + 4 : size.cx;
  widths_.emplace(key, width);
  return width;
}

int Editor::TextLeft() const
{
  int left = kLeftGap;
  for (int width : margins_)
    left += width;
  return left;
}

// Counts whole lines only, and at least one. Until LineHeight has run, a height of 1 is used and
// the result is the window's height in pixels.
int Editor::VisibleLines() const
{
  RECT client;
  GetClientRect(hwnd_, &client);
  const int height = lineHeight_ > 0 ? lineHeight_ : 1;
  return std::max(1, static_cast<int>(client.bottom - client.top) / height);
}

void Editor::EnsureStyled(int end)
{
  end = std::min(end, doc_.Length());
  if (doc_.EndStyled() >= end)
    return;
  if (lexerId_ == SCLEX_CLIKE) {
    lexer_.StyleTo(doc_, end);
    return;
  }
  if (lexerId_ == SCLEX_CONTAINER) {
    SCNotification n{};
    n.nmhdr.code = SCN_STYLENEEDED;
    n.position = end;
    Notify(n);
  }
  // Marked as styled whatever the container did with the notification, so the same range is not
  // asked for again at each paint.
  doc_.SetEndStyled(end);
}

// Measured from the start of the line's text, without margins or scrolling; PointFromPosition adds
// those.
int Editor::XFromPosition(int pos)
{
  pos = doc_.ClampPosition(pos);
  const int line = doc_.LineFromPosition(pos);
  const int start = doc_.LineStart(line);
  EnsureStyled(pos);
  const std::string &text = doc_.Text();
  int x = 0;
  for (int i = start; i < pos;) {
    int next;
    const int cp = DecodeAt(text, i, pos, next);
    x = Advance(x, i, cp);
    i = next;
  }
  return x;
}

POINT Editor::PointFromPosition(int pos)
{
  pos = doc_.ClampPosition(pos);
  const int line = doc_.LineFromPosition(pos);
  // With TextLeft 17, x 24 and xOffset_ 10, the point is at 31. Lines above the view give a
  // negative y.
  return {TextLeft() + XFromPosition(pos) - xOffset_, (line - firstLine_) * LineHeight()};
}

int Editor::PositionFromPoint(POINT point)
{
  const int line = std::clamp(firstLine_ + static_cast<int>(point.y) / LineHeight() - (point.y < 0 ? 1 : 0),
                              0, doc_.LineCount() - 1);
  const int start = doc_.LineStart(line);
  const int end = doc_.LineEnd(line);
  EnsureStyled(end);
  const int target = point.x - TextLeft() + xOffset_;
  const std::string &text = doc_.Text();
  int x = 0;
  for (int i = start; i < end;) {
    int next;
    const int cp = DecodeAt(text, i, end, next);
    const int after = Advance(x, i, cp);
    // The nearer edge wins: for a character from 0 to 8, a target of 3 gives the position before
    // it and 4 the one after. Points past the text give the line's end, before its line ending.
    if (target < (x + after) / 2)
      return i;
    x = after;
    i = next;
  }
  return end;
}

void Editor::UpdateScrollBars()
{
  RECT client;
  GetClientRect(hwnd_, &client);
  const int visible = VisibleLines();
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range is inclusive, so the last reachable position is nMax - nPage + 1: 100 lines with 20
  // visible stop at 80, the same limit as in ScrollTo.
  si.nMax = std::max(0, doc_.LineCount() - 1);
  si.nPage = static_cast<UINT>(visible);
  si.nPos = firstLine_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  si.nMax = kScrollWidth;
  si.nPage = static_cast<UINT>(std::max<LONG>(1, client.right - TextLeft()));
  si.nPos = xOffset_;
  SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
}

void Editor::ScrollTo(int firstLine, int xOffset)
{
  firstLine = std::clamp(firstLine, 0, std::max(0, doc_.LineCount() - VisibleLines()));
  xOffset = std::clamp(xOffset, 0, kScrollWidth);
  // Without a change there is no repaint, so callers may ask freely.
  if (firstLine == firstLine_ && xOffset == xOffset_)
    return;
  firstLine_ = firstLine;
  xOffset_ = xOffset;
  UpdateScrollBars();
  InvalidateAll();
}

void Editor::ScrollCaretIntoView()
{
  const int line = doc_.LineFromPosition(caret_);
  const int visible = VisibleLines();
  int first = firstLine_;
  if (line < first)
    first = line;
  else if (line >= first + visible)
    first = line - visible + 1;
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = std::max(1, static_cast<int>(client.right) - TextLeft());
  const int x = XFromPosition(caret_);
  int offset = xOffset_;
  if (x < offset)
    offset = std::max(0, x - width / 2);
  else if (x >= offset + width - 2)
    offset = x - width / 2;
  ScrollTo(first, offset);
}

void Editor::InvalidateAll()
{
  // No background erase, as Paint covers the whole update area itself.
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Editor::StartCaretTimer()
{
  // The old timer goes first, so losing the focus or setting a period of 0 leaves none running.
  KillTimer(hwnd_, 1);
  if (focused_ && caretPeriod_ > 0)
    SetTimer(hwnd_, 1, static_cast<UINT>(caretPeriod_), nullptr);
}

void Editor::UpdateCaretOnly()
{
  const POINT at = PointFromPosition(caret_);
  // Wide enough for a block caret over a character, not just the thin line.
  RECT rect{at.x - 2, at.y, at.x + 2 * CharWidth(STYLE_DEFAULT, 'M') + 2, at.y + LineHeight()};
  InvalidateRect(hwnd_, &rect, FALSE);
}

void Editor::PaintMargins(HDC hdc, int line, int top)
{
  const int height = LineHeight();
  int left = 0;
  for (size_t margin = 0; margin < margins_.size(); ++margin) {
    const int width = margins_[margin];
    if (width <= 0)
      continue;
    RECT rect{left, top, left + width, top + height};
    FillSolid(hdc, rect, styles_[STYLE_LINENUMBER].back);
    // Paint passes the line count for rows below the text, which therefore get a background but no
    // number.
    if (margin == 0 && line < doc_.LineCount()) {
      const std::wstring number = std::to_wstring(line + 1);
      HGDIOBJ old = SelectObject(hdc, FontOf(STYLE_LINENUMBER));
      SetTextColor(hdc, styles_[STYLE_LINENUMBER].fore);
      RECT textRect{left, top, left + width - 3, top + height};
      DrawTextW(hdc, number.c_str(), static_cast<int>(number.size()), &textRect,
                DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
      SelectObject(hdc, old);
    }
    left += width;
  }
}

void Editor::PaintLine(HDC hdc, int line, int top, const RECT &client)
{
  const int height = LineHeight();
  const int start = doc_.LineStart(line);
  const int end = doc_.LineEnd(line);
  const int next = doc_.LineStart(line + 1);
  const std::string &text = doc_.Text();
  const int selStart = std::min(caret_, anchor_);
  const int selEnd = std::max(caret_, anchor_);
  const int tab = std::max(1, tabWidth_ * CharWidth(STYLE_DEFAULT, ' '));
  const int origin = TextLeft() - xOffset_;

  // A highlighted brace takes the brace style in place of its own. Unset braces are -1 and match
  // no position.
  auto styleAt = [&](int pos) {
    if (pos == braceA_ || (pos == braceB_ && braceStyle_ == STYLE_BRACELIGHT))
      return braceStyle_;
    return static_cast<int>(doc_.StyleAt(pos));
  };

  // x counts from the line's start, before scrolling, so drawing adds origin. The passes below
  // share these cells, which keeps backgrounds, indicators and text aligned.
  struct Cell
  {
    int pos, next, cp, x, width, style;
  };
  std::vector<Cell> cells;
  int x = 0;
  for (int i = start; i < end;) {
    int after;
    const int cp = DecodeAt(text, i, end, after);
    const int style = styleAt(i);
    const int width = cp == '\t' ? (x / tab + 1) * tab - x : CharWidth(style, cp);
    // Cells past the right edge are not made. x is then beyond the window too, so a line-end blank
    // or caret placed at x falls outside it.
    if (origin + x > client.right)
      break;
    cells.push_back({i, after, cp, x, width, style});
    x += width;
    i = after;
  }

  // Backgrounds: the style's, or the selection's.
  RECT lineRect{TextLeft(), top, client.right, top + height};
  FillSolid(hdc, lineRect, styles_[STYLE_DEFAULT].back);
  for (const Cell &cell : cells) {
    const bool selected = cell.pos >= selStart && cell.pos < selEnd;
    const COLORREF back = selected ? kSelectionBack : styles_[cell.style].back;
    // The row already has the default background, so only differing cells are filled.
    if (back != styles_[STYLE_DEFAULT].back) {
      RECT rect{origin + cell.x, top, origin + cell.x + cell.width, top + height};
      FillSolid(hdc, rect, back);
    }
  }
  // A selected line end shows as a blank cell past the text.
  if (selStart <= end && selEnd > end && next > end) {
    RECT rect{origin + x, top, origin + x + CharWidth(STYLE_DEFAULT, ' '), top + height};
    FillSolid(hdc, rect, kSelectionBack);
  }

  // Indicators under the text.
  for (int number = 0; number <= INDIC_MAX; ++number) {
    const Indicator &indicator = indicators_[number];
    for (size_t c = 0; c < cells.size();) {
      if (!doc_.IndicatorValueAt(number, cells[c].pos)) {
        ++c;
        continue;
      }
      // Neighbouring marked cells are joined into one rectangle, so a box surrounds the whole
      // stretch rather than each character.
      size_t last = c;
      while (last + 1 < cells.size() && doc_.IndicatorValueAt(number, cells[last + 1].pos))
        ++last;
      RECT rect{origin + cells[c].x, top, origin + cells[last].x + cells[last].width, top + height};
      const COLORREF under = styles_[cells[c].style].back;
      if (indicator.style == INDIC_ROUNDBOX || indicator.style == INDIC_BOX) {
        FillSolid(hdc, rect, Blend(indicator.fore, under, indicator.alpha));
        HBRUSH outline = CreateSolidBrush(Blend(indicator.fore, under, indicator.outlineAlpha));
        FrameRect(hdc, &rect, outline);
        DeleteObject(outline);
      } else {
        RECT underline{rect.left, rect.bottom - 2, rect.right, rect.bottom - 1};
        FillSolid(hdc, underline, indicator.fore);
      }
      c = last + 1;
    }
  }

  // Indentation guides in the leading blanks.
  if (indentGuides_ != SC_IV_NONE) {
    int lead = 0;
    for (const Cell &cell : cells) {
      if (cell.cp != ' ' && cell.cp != '\t')
        break;
      lead = cell.x + cell.width;
    }
    // Guides stand at tab stops strictly inside the indentation: stops of 32 and 96 pixels of
    // blanks give lines at 32 and 64, none where the text begins.
    for (int guide = tab; guide < lead; guide += tab)
      for (int y = top; y < top + height; y += 2)
        SetPixel(hdc, origin + guide, y, RGB(0x80, 0x80, 0x80));
  }

  // The text, a run of one style at a time.
  SetBkMode(hdc, TRANSPARENT);
  // The tallest ascent sets a shared baseline. A style with ascent 10 beside one of 12 is drawn 2
  // pixels lower, so mixed fonts line up.
  int ascent = 0;
  for (int i = 0; i < 40; ++i)
    ascent = std::max(ascent, styles_[i].ascent);
  for (size_t c = 0; c < cells.size();) {
    const int style = cells[c].style;
    if (cells[c].cp == '\t' || cells[c].cp == ' ') {
      ++c;
      continue;
    }
    if (cells[c].cp < 0x20) {
      const Cell &cell = cells[c];
      RECT blob{origin + cell.x + 1, top + 1, origin + cell.x + cell.width - 1, top + height - 1};
      HGDIOBJ old = SelectObject(hdc, FontOf(style));
      std::wstring label = aur::platform::Utf8ToUtf16(
          controlCharSymbol_ >= 0x20 ? std::string(1, static_cast<char>(controlCharSymbol_))
                                     : ControlName(cell.cp));
      // Mnemonics are drawn in reversed colours on a filled blob; a chosen symbol is drawn like
      // ordinary text.
      if (controlCharSymbol_ < 0x20) {
        FillSolid(hdc, blob, styles_[style].fore);
        SetTextColor(hdc, styles_[style].back);
      } else {
        SetTextColor(hdc, styles_[style].fore);
      }
      DrawTextW(hdc, label.c_str(), static_cast<int>(label.size()), &blob,
                DT_CENTER | DT_SINGLELINE | DT_VCENTER);
      SelectObject(hdc, old);
      ++c;
      continue;
    }
    std::wstring run;
    // One advance per UTF-16 unit, taken from the cells, so the drawn text keeps the measured
    // positions. A surrogate pair has its full width on the first unit and 0 on the second.
    std::vector<INT> dx;
    const int runX = cells[c].x;
    while (c < cells.size() && cells[c].style == style && cells[c].cp >= 0x20) {
      const std::wstring units = Utf16Of(cells[c].cp);
      run += units;
      dx.push_back(cells[c].width);
      if (units.size() == 2)
        dx.push_back(0);
      ++c;
    }
    HGDIOBJ old = SelectObject(hdc, FontOf(style));
    SetTextColor(hdc, styles_[style].fore);
    ExtTextOutW(hdc, origin + runX, top + ascent - styles_[style].ascent, 0, nullptr, run.c_str(),
                static_cast<UINT>(run.size()), dx.data());
    SelectObject(hdc, old);
  }

  // The caret.
  if (focused_ && caretVisible_ && caretStyle_ != CARETSTYLE_INVISIBLE && caret_ >= start && caret_ <= end) {
    int cx = 0;
    int width = CharWidth(STYLE_DEFAULT, ' ');
    bool found = false;
    for (const Cell &cell : cells)
      if (cell.pos == caret_) {
        cx = cell.x;
        width = cell.width;
        found = true;
        break;
      }
    // No cell starts at the caret when it is at the line's end or beyond the cells that were made.
    if (!found)
      cx = caret_ == end ? x : XFromPosition(caret_);
    RECT rect{origin + cx, top, origin + cx + 1, top + height};
    if (caretStyle_ == CARETSTYLE_BLOCK || overtype_) {
      rect.right = origin + cx + std::max(1, width);
      if (overtype_ && caretStyle_ != CARETSTYLE_BLOCK)
        rect.top = top + height - 2;
      // Inverting keeps the character under the caret readable. Overtype alone marks just the
      // bottom 2 pixels.
      InvertRect(hdc, &rect);
    } else {
      FillSolid(hdc, rect, styles_[STYLE_DEFAULT].fore);
    }
  }
}

void Editor::Paint(HDC target, const RECT &update)
{
  RECT client;
  GetClientRect(hwnd_, &client);
  if (client.right <= 0 || client.bottom <= 0)
    return;
  const int height = LineHeight();
  const int firstPainted = firstLine_ + std::max(0, static_cast<int>(update.top)) / height;
  const int lastPainted =
      std::min(doc_.LineCount() - 1, firstLine_ + static_cast<int>(update.bottom) / height);
  // PaintLine reads styles without asking for them, so styling must come first.
  EnsureStyled(doc_.LineStart(lastPainted + 1));

  // Drawn off screen and copied at once, so that nothing flickers.
  HDC hdc = CreateCompatibleDC(target);
  // The bitmap is as large as the client area, so both contexts use the same coordinates and only
  // the update rectangle is copied.
  HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
  HGDIOBJ oldBitmap = SelectObject(hdc, bitmap);
  FillSolid(hdc, client, styles_[STYLE_DEFAULT].back);
  for (int line = firstPainted; line <= lastPainted + 1; ++line) {
    const int top = (line - firstLine_) * height;
    if (top >= client.bottom)
      break;
    PaintMargins(hdc, line, top);
    if (line <= lastPainted)
      PaintLine(hdc, line, top, client);
  }
  // Margins go on below the last line.
  const int below = (lastPainted + 1 - firstLine_) * height;
  // These rows have no document line or start below the update area, so leaving out their numbers
  // does not show.
  for (int top = below; top < client.bottom; top += height)
    PaintMargins(hdc, doc_.LineCount(), top);
  BitBlt(target, update.left, update.top, update.right - update.left, update.bottom - update.top, hdc,
         update.left, update.top, SRCCOPY);
  // A bitmap cannot be deleted while selected, so the old one goes back first.
  SelectObject(hdc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(hdc);
}

} // namespace aur::code_editor
