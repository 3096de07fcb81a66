// Splits the text of one file into tokens; the preprocessor drives it line by line.
#pragma once

#include "token.h"

#include <string>

namespace aur::rc {

class CLexer
{
public:
  CLexer(std::string file, std::string text, int firstLine = 1);

  // Tolerant lexing skips what a script may not contain (C++ in a header, text in a
  // conditional that is off) instead of failing on it.
  void SetTolerant(bool tolerant) { tolerant_ = tolerant; }

  // The next token on the current line; End at the end of the line (or of the text).
  Token NextOnLine();
  // Moves to the start of the next line; false at the end of the text.
  bool NextLine();
  // At the start of a line, whether it is a directive; if so takes its text after '#', with
  // continued lines joined, and leaves the lexer on the following line.
  bool TakeDirective(std::string &text, int &line);
  int Line() const { return line_; }
  const std::string &File() const { return file_; }
  bool AtEnd() const { return position_ >= text_.size(); }

private:
  void SkipSpaceAndComments();
  [[noreturn]] void Fail(const std::string &message) const;
  Token LexString(bool wide);
  Token LexNumber();

  std::string file_;
  std::string text_;
  size_t position_ = 0;
  int line_ = 1;
  bool tolerant_ = false;
};

} // namespace aur::rc
