// Regular expressions for the target search, on an engine whose cost is bounded: a pattern
// that would backtrack without end is stopped at a limit instead of hanging the editor.
#pragma once

#include <memory>
#include <string_view>

namespace aur::code_editor {

class BoundedRegex
{
public:
  enum class Outcome
  {
    kFound,
    kNotFound,
    kOverLimit, // stopped at the match, depth or memory limit
  };

  BoundedRegex();
  ~BoundedRegex();
  BoundedRegex(const BoundedRegex &) = delete;
  BoundedRegex &operator=(const BoundedRegex &) = delete;

  // False when the pattern does not compile (the search then answers -2).
  bool Compile(std::string_view pattern, bool matchCase);

  // Looks for a match in line[from, line.size()), line being one whole line or its part up to
  // the target's end (atLineEnd false: "$" does not match there). The text before from is seen
  // by look-behinds and word boundaries, and "^" matches only at the line's start.
  Outcome Find(std::string_view line, size_t from, bool atLineEnd, size_t &start, size_t &end);

private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

} // namespace aur::code_editor
