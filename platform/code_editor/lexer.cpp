/*
 * Splits C-like source into tokens and writes a style for each byte into the document's style
 * array. A pass restarts at the beginning of the line that holds the styled end and works in whole
 * lines, token by token. Only block comments cross lines, and their state is read back from the
 * styles already written, so the lexer itself keeps nothing but the keyword set.
 */
#include "lexer.h"

#include "scintilla.h"

#include <algorithm>
#include <cstring>

namespace aur::code_editor {

namespace {

bool IsWordStart(unsigned char c)
{
  // Bytes from 0x80 up count as letters, so a multi-byte UTF-8 character stays inside one
  // identifier.
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool IsWordChar(unsigned char c)
{
  return IsWordStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

bool IsOperator(unsigned char c)
{
  // strchr also finds the string's closing zero, so a zero byte is ruled out first.
  return c && std::strchr("%^&*()-+=|{}[]:;<>,/?!.~", c) != nullptr;
}

bool IsLineEnd(unsigned char c)
{
  return c == '\r' || c == '\n';
}

} // namespace

void CLikeLexer::SetKeywords(const std::string &list)
{
  keywords_.clear();
  size_t start = 0;
  while (start < list.size()) {
    const size_t blank = list.find_first_of(" \t\r\n", start);
    const size_t end = blank == std::string::npos ? list.size() : blank;
    // Two blanks in a row give end == start, which would otherwise store an empty word.
    if (end > start)
      keywords_.insert(list.substr(start, end - start));
    start = end + 1;
  }
}

void CLikeLexer::StyleTo(Document &doc, int end) const
{
  const int length = doc.Length();
  if (doc.EndStyled() >= std::min(end, length))
    return;
  int pos = doc.LineStart(doc.LineFromPosition(doc.EndStyled()));
  end = doc.LineStart(doc.LineFromPosition(std::min(end, length)) + 1);
  const std::string &text = doc.Text();
  unsigned char *styles = doc.Styles();
  // Reading past the text gives 0, which ends or fails the tests below, so look-ahead needs no
  // bounds check of its own.
  auto at = [&](int i) -> unsigned char { return i < length ? static_cast<unsigned char>(text[i]) : 0; };
  auto paint = [&](int from, int to, int style) { std::fill(styles + from, styles + to, style); };

  // The line end before the start carries the state that crosses lines: an open block comment.
  const int before = pos > 0 ? styles[pos - 1] : SCE_C_DEFAULT;
  int state = before == SCE_C_COMMENT || before == SCE_C_COMMENTDOC ? before : SCE_C_DEFAULT;
  bool lineHasCode = false;
  while (pos < end) {
    if (state == SCE_C_COMMENT || state == SCE_C_COMMENTDOC) {
      int i = pos;
      while (i < length && !(at(i) == '*' && at(i + 1) == '/') && !IsLineEnd(at(i)))
        ++i;
      if (i < length && at(i) == '*') {
        paint(pos, i + 2, state);
        pos = i + 2;
        state = SCE_C_DEFAULT;
      } else {
        // The comment goes on past the line end, which keeps its style.
        while (i < length && IsLineEnd(at(i)))
          ++i;
        paint(pos, i, state);
        pos = i;
        lineHasCode = false;
      }
      continue;
    }
    const unsigned char c = at(pos);
    int next = pos + 1;
    int style = SCE_C_DEFAULT;
    if (IsLineEnd(c)) {
      lineHasCode = false;
    } else if (c == '/' && at(pos + 1) == '*') {
      const bool doc3 = (at(pos + 2) == '*' && at(pos + 3) != '/') || at(pos + 2) == '!';
      state = doc3 ? SCE_C_COMMENTDOC : SCE_C_COMMENT;
      paint(pos, pos + 2, state);
      pos += 2;
      lineHasCode = true;
      continue;
    } else if (c == '/' && at(pos + 1) == '/') {
      while (next < length && !IsLineEnd(at(next)))
        ++next;
      style = SCE_C_COMMENTLINE;
    } else if (c == '#' && !lineHasCode) {
      while (next < length && !IsLineEnd(at(next)))
        ++next;
      style = SCE_C_PREPROCESSOR;
    } else if (c == '"' || c == '\'') {
      // A backslash takes the next character with it, so an escaped quote does not close the
      // string. It never takes a line end, so an unclosed string stops at its own line.
      while (next < length && at(next) != c && !IsLineEnd(at(next)))
        next += at(next) == '\\' && !IsLineEnd(at(next + 1)) ? 2 : 1;
      if (at(next) == c)
        ++next;
      style = c == '"' ? SCE_C_STRING : SCE_C_CHARACTER;
    } else if (IsDigit(c) || (c == '.' && IsDigit(at(pos + 1)))) {
      while (next < length) {
        const unsigned char d = at(next);
        const unsigned char before = at(next - 1);
        // A sign joins the number only after an exponent letter: 1e-5 is one token, 1-5 is three.
        if (IsWordChar(d) || d == '.' ||
            ((d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' || before == 'P')))
          ++next;
        else
          break;
      }
      style = SCE_C_NUMBER;
    } else if (IsWordStart(c)) {
      while (next < length && IsWordChar(at(next)))
        ++next;
      style = keywords_.count(text.substr(pos, next - pos)) ? SCE_C_WORD : SCE_C_IDENTIFIER;
    } else if (IsOperator(c)) {
      style = SCE_C_OPERATOR;
    }
    if (!IsLineEnd(c) && c != ' ' && c != '\t')
      lineHasCode = true;
    // A backslash as the last byte of the text moves next one past the end, and painting there
    // would overrun the styles.
    next = std::min(next, length);
    paint(pos, next, style);
    pos = next;
  }
  doc.SetEndStyled(std::max(doc.EndStyled(), std::min(pos, length)));
}

} // namespace aur::code_editor
