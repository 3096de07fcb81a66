// The C-like lexer: comments, numbers, keywords of list 0, strings, characters, preprocessor
// lines, operators and identifiers, in the style numbers of scintilla.h.
#pragma once

#include "document.h"

#include <string>
#include <unordered_set>

namespace aur::code_editor {

class CLikeLexer
{
public:
  // Keyword list 0: words separated by blanks.
  void SetKeywords(const std::string &list);
  // Styles the document from its styled end (moved back to a line start) to at least
  // `end` (moved on to the next line start), and moves the styled end there.
  void StyleTo(Document &doc, int end) const;

private:
  std::unordered_set<std::string> keywords_;
};

} // namespace aur::code_editor
