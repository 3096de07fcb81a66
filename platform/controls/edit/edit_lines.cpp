/*
 * Turns a text into positioned lines and maps between text positions, lines and x offsets.
 * BreakEditLines splits the text at line breaks and hands each paragraph to BreakParagraph, which
 * measures it once through Advances and cuts it into lines by AddLine. Starts and ends are offsets
 * into the whole text, while x offsets count from the line's own start. The two lookups at the end
 * rely on the lines being in text order.
 */
#include "edit_lines.h"

#include "edit_text.h"

#include <algorithm>
#include <string>

namespace aur::platform::controls::edit {

namespace {

// Advances of a paragraph (no line breaks inside), tabs moved to the next tab stop.
std::vector<int> Advances(size_t offset, std::wstring_view paragraph, const EditLayoutRules &rules,
                          const EditMeasure &measure)
{
  std::wstring plain(paragraph);
  const bool tabs = rules.multiLine && plain.find(L'\t') != std::wstring::npos;
  // Tabs are measured as blanks, so the callback never sees one; their real widths are filled in
  // below.
  if (tabs)
    std::replace(plain.begin(), plain.end(), L'\t', L' ');
  std::vector<int> advances;
  if (!plain.empty())
    measure(offset, plain, advances);
  // AddLine reads one advance per character through a bare pointer, so a short answer from the
  // callback is padded with zeros.
  advances.resize(plain.size(), 0);
  if (tabs) {
    int x = 0;
    const int stop = std::max(1, rules.tabWidth);
    for (size_t i = 0; i < plain.size(); ++i) {
      if (paragraph[i] == L'\t')
        advances[i] = stop - x % stop;
      x += advances[i];
    }
  }
  return advances;
}

void AddLine(std::vector<EditLine> &lines, size_t start, size_t length, size_t next, const int *advances)
{
  EditLine line;
  line.start = start;
  line.length = length;
  line.next = next;
  line.x.resize(length + 1);
  for (size_t i = 0; i < length; ++i)
    line.x[i + 1] = line.x[i] + advances[i];
  lines.push_back(std::move(line));
}

void BreakParagraph(std::vector<EditLine> &lines, size_t offset, std::wstring_view paragraph, size_t next,
                    const EditLayoutRules &rules, const EditMeasure &measure)
{
  const std::vector<int> advances = Advances(offset, paragraph, rules, measure);
  size_t start = 0;
  while (rules.wrapWidth > 0 && start < paragraph.size()) {
    int x = 0;
    size_t i = start;
    size_t lastBreak = start;
    while (i < paragraph.size()) {
      if (i > start && IsBlank(paragraph[i - 1]) && !IsBlank(paragraph[i]))
        lastBreak = i;
      // Requiring i > start leaves at least one character on a line however narrow the width, so
      // the loop moves on.
      if (!IsBlank(paragraph[i]) && i > start && x + advances[i] > rules.wrapWidth)
        break;
      x += advances[i];
      ++i;
    }
    if (i >= paragraph.size())
      break;
    // With a width of 50 and 10 per character, "aaa bbb" overflows at index 5 and is cut at 4,
    // before "bbb".
    const size_t cut = lastBreak > start ? lastBreak : i;
    AddLine(lines, offset + start, cut - start, offset + cut, advances.data() + start);
    start = cut;
  }
  // The remainder, or an empty paragraph, still gets a line, and it alone takes the caller's next,
  // past the line break.
  AddLine(lines, offset + start, paragraph.size() - start, next, advances.data() + start);
}

} // namespace

std::vector<EditLine> BreakEditLines(std::wstring_view text, const EditLayoutRules &rules,
                                     const EditMeasure &measure)
{
  std::vector<EditLine> lines;
  if (!rules.multiLine) {
    BreakParagraph(lines, 0, text, text.size(), {false, 0, rules.tabWidth}, measure);
    return lines;
  }
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < text.size() && !IsLineBreakChar(text[end]))
      ++end;
    size_t next = end;
    if (next < text.size())
      next += (text[next] == L'\r' && next + 1 < text.size() && text[next + 1] == L'\n') ? 2 : 1;
    BreakParagraph(lines, start, text.substr(start, end - start), next, rules, measure);
    // Tested after adding the line, so empty text gives one line and "a\r\n" gives a second, empty
    // one at 3.
    if (end >= text.size())
      break;
    start = next;
  }
  return lines;
}

size_t LineOfPosition(const std::vector<EditLine> &lines, size_t position)
{
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (position < lines[i + 1].start)
      return i;
  return lines.empty() ? 0 : lines.size() - 1;
}

size_t PositionInLine(const EditLine &line, int x)
{
  // The midpoint of a character decides: if it spans 0 to 10, x 4 gives its start and x 5 the
  // position after it.
  for (size_t i = 0; i < line.length; ++i)
    if (x < (line.x[i] + line.x[i + 1] + 1) / 2)
      return line.start + i;
  return line.start + line.length;
}

} // namespace aur::platform::controls::edit
