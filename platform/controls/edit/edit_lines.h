// How an edit control lays its text out in lines: a single line holds everything; a
// multi-line control breaks at line ends and, when it wraps, after the blanks before a word
// that would not fit (blanks hang past the edge; a word wider than the line breaks between
// characters).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace aur::platform::controls::edit {

struct EditLine
{
  size_t start{0};
  size_t length{0}; // without the line break
  size_t next{0};   // where the next line starts
  // The x offset of each position of the line from its start, length + 1 entries.
  std::vector<int> x;
  int Width() const { return x.empty() ? 0 : x.back(); }
};

// Advances of the units of a run of text without tabs, one per unit; start is where the run
// begins in the whole text.
using EditMeasure = std::function<void(size_t start, std::wstring_view, std::vector<int> &)>;

struct EditLayoutRules
{
  bool multiLine{false};
  int wrapWidth{0}; // 0: no wrapping
  int tabWidth{32};
};

std::vector<EditLine> BreakEditLines(std::wstring_view text, const EditLayoutRules &rules,
                                     const EditMeasure &measure);

// The line holding a position (the last line for the end of the text; at a soft break, the
// line that starts there).
size_t LineOfPosition(const std::vector<EditLine> &lines, size_t position);
// The position of a line nearest to an x offset from its start.
size_t PositionInLine(const EditLine &line, int x);

} // namespace aur::platform::controls::edit
