/*
 * Turns the text of one file into tokens, with one cursor and line count that move forward
 * together. NextOnLine skips blanks and comments, picks the kind of token by its first character
 * and hands strings and numbers to their own readers. At a newline it returns an End token and
 * stays there until NextLine steps over it. TakeDirective has to be asked before the first
 * NextOnLine of a line, as it looks for '#' from the cursor on.
 */
#include "lexer.h"

#include "platform/kernel/utf.h"

#include <cctype>
#include <cstring>

namespace aur::rc {

// Ignores case, so ICON and icon match the same keyword. The casts are needed because std::toupper
// is undefined for negative char values, and equal sizes keep the loop inside both strings.
bool Token::IsWord(const char *keyword) const
{
  if (kind != TokenKind::Word || text.size() != std::strlen(keyword))
    return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  return true;
}

CLexer::CLexer(std::string file, std::string text, int firstLine)
    : file_(std::move(file)), text_(std::move(text)), line_(firstLine)
{
}

void CLexer::Fail(const std::string &message) const
{
  throw CompileError({file_, line_}, message);
}

// Stops at a newline without passing it, as that is what ends the line for NextOnLine. Newlines
// inside block comments and after a backslash are passed, and line_ counts them so that later
// positions stay right.
void CLexer::SkipSpaceAndComments()
{
  while (position_ < text_.size()) {
    const char c = text_[position_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++position_;
    } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/') {
      while (position_ < text_.size() && text_[position_] != '\n')
        ++position_;
    } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '*') {
      const int start = line_;
      position_ += 2;
      while (position_ + 1 < text_.size() && !(text_[position_] == '*' && text_[position_ + 1] == '/')) {
        if (text_[position_] == '\n')
          ++line_;
        ++position_;
      }
      if (position_ + 1 >= text_.size()) {
        if (tolerant_) {
          position_ = text_.size();
          return;
        }
        throw CompileError({file_, start}, "unterminated comment");
      }
      position_ += 2;
    } else if (c == '\\' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') {
      position_ += 2;
      ++line_;
    } else if (c == '\\' && position_ + 2 < text_.size() && text_[position_ + 1] == '\r' &&
               text_[position_ + 2] == '\n') {
      position_ += 3;
      ++line_;
    } else {
      return;
    }
  }
}

// Drops what is left of the line. A newline that ends the text has no line after it, so the result
// is false there too.
bool CLexer::NextLine()
{
  while (position_ < text_.size() && text_[position_] != '\n')
    ++position_;
  if (position_ >= text_.size())
    return false;
  ++position_;
  ++line_;
  return position_ < text_.size();
}

// Leaves the cursor alone when there is no '#', so NextOnLine can read the same line from its
// start. A continuation becomes one space, which keeps the words on either side apart, and line
// gets the number of the line that holds '#'.
bool CLexer::TakeDirective(std::string &text, int &line)
{
  size_t at = position_;
  while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'))
    ++at;
  if (at >= text_.size() || text_[at] != '#')
    return false;
  line = line_;
  text.clear();
  position_ = at + 1;
  while (position_ < text_.size() && text_[position_] != '\n') {
    if (text_[position_] == '\\' && position_ + 1 < text_.size() &&
        (text_[position_ + 1] == '\n' ||
         (text_[position_ + 1] == '\r' && position_ + 2 < text_.size() && text_[position_ + 2] == '\n'))) {
      position_ += text_[position_ + 1] == '\n' ? 2 : 3;
      ++line_;
      text.push_back(' ');
      continue;
    }
    text.push_back(text_[position_++]);
  }
  if (position_ < text_.size()) {
    ++position_;
    ++line_;
  }
  return true;
}

Token CLexer::NextOnLine()
{
  SkipSpaceAndComments();
  Token token;
  token.where = {file_, line_};
  if (position_ >= text_.size() || text_[position_] == '\n')
    return token;
  const char c = text_[position_];
  const auto next = [&](size_t ahead) {
    return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0';
  };
  // Tested before words, or L"abc" would come out as the word L and a narrow string. The cursor
  // moves past the L because LexString expects to stand on the quote.
  if ((c == 'L' || c == 'l') && next(1) == '"') {
    ++position_;
    return LexString(true);
  }
  if (c == '"')
    return LexString(false);
  if (std::isdigit(static_cast<unsigned char>(c)))
    return LexNumber();
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    // A dot joins the word only when a letter, digit or underscore follows: app.ico is one word,
    // while "app." ends before its dot.
    size_t end = position_;
    while (end < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' ||
            (text_[end] == '.' && end + 1 < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[end + 1])) || text_[end + 1] == '_'))))
      ++end;
    token.kind = TokenKind::Word;
    token.text = text_.substr(position_, end - position_);
    position_ = end;
    return token;
  }
  static const char *const kPunctuation[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", ",", "|",
                                             "&",  "^",  "+",  "-",  "*",  "/",  "%",  "~",  "!", "(",
                                             ")",  "{",  "}",  "<",  ">",  "=",  ";",  "?",  ":"};
  // Two-character operators stand first in the table, or "<<" would be read as two "<" tokens.
  for (const char *punct : kPunctuation) {
    const size_t length = std::strlen(punct);
    if (text_.compare(position_, length, punct) == 0) {
      token.kind = TokenKind::Punct;
      token.text = punct;
      position_ += length;
      return token;
    }
  }
  // Each path here moves the cursor at least one place, so a caller that loops until End cannot
  // hang on a character outside the table.
  if (tolerant_) {
    if (c == '\'') {
      // A character literal in C++ text: skip it whole when it closes on this line.
      const size_t close = text_.find_first_of("'\n", position_ + 1);
      position_ = close != std::string::npos && text_[close] == '\'' ? close + 1 : position_ + 1;
    } else {
      ++position_;
    }
    token.kind = TokenKind::Punct;
    token.text = std::string(1, c);
    return token;
  }
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
    Fail("unexpected character (code " + std::to_string(static_cast<unsigned char>(c)) + ")");
  Fail(std::string("unexpected character '") + c + "'");
}

// Takes the whole run of letters and digits first, so 12ab is one malformed number and not 12 with
// a word after it. Suffix letters are stripped before the base is chosen: 0x10L gives 16 with
// longNumber set, 010 gives 8 and 10u gives 10.
Token CLexer::LexNumber()
{
  Token token;
  token.where = {file_, line_};
  token.kind = TokenKind::Number;
  size_t end = position_;
  while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
    ++end;
  std::string spelling = text_.substr(position_, end - position_);
  position_ = end;
  token.text = spelling;
  while (!spelling.empty() && std::strchr("uUlL", spelling.back())) {
    if (spelling.back() == 'l' || spelling.back() == 'L')
      token.longNumber = true;
    spelling.pop_back();
  }
  unsigned base = 10;
  size_t digits = 0;
  if (spelling.size() > 2 && spelling[0] == '0' && (spelling[1] == 'x' || spelling[1] == 'X')) {
    base = 16;
    digits = 2;
  } else if (spelling.size() > 1 && spelling[0] == '0') {
    base = 8;
    digits = 1;
  }
  uint64_t value = 0;
  if (digits >= spelling.size() && base != 10)
    Fail("malformed number '" + token.text + "'");
  for (size_t i = digits; i < spelling.size(); ++i) {
    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(spelling[i])));
    unsigned digit = 99;
    if (d >= '0' && d <= '9')
      digit = static_cast<unsigned>(d - '0');
    else if (d >= 'a' && d <= 'f')
      digit = static_cast<unsigned>(d - 'a' + 10);
    if (digit >= base) {
      if (tolerant_)
        break;
      Fail("malformed number '" + token.text + "'");
    }
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) {
      if (tolerant_)
        break;
      Fail("number '" + token.text + "' does not fit in 32 bits");
    }
  }
  token.number = static_cast<uint32_t>(value);
  return token;
}

// Builds two forms side by side: units is UTF-16 text, and bytes, left empty for a wide string,
// holds a narrow string's raw bytes. A UTF-8 é gives the bytes C3 A9 but the single unit 00E9,
// while \xE9 gives the byte E9 and the unit 00E9. The cursor must be on the opening quote.
Token CLexer::LexString(bool wide)
{
  Token token;
  token.where = {file_, line_};
  token.kind = TokenKind::String;
  token.wide = wide;
  ++position_; // the opening quote
  // Characters written as such are UTF-8; an escape stands for one unit (one byte in a
  // narrow string's bytes, read as Latin-1 where the string is used as text).
  std::string literal;
  std::string bytes;
  std::wstring units;
  // Converts the gathered text in one go, since a character of several bytes cannot be converted
  // byte by byte. addCode calls it first to keep units in order.
  auto flush = [&] {
    if (!literal.empty()) {
      units += platform::Utf8ToUtf16(literal);
      literal.clear();
    }
  };
  auto addCode = [&](uint32_t code) {
    flush();
    if (wide) {
      units.push_back(static_cast<wchar_t>(code & 0xFFFF));
    } else {
      bytes.push_back(static_cast<char>(code & 0xFF));
      units.push_back(static_cast<wchar_t>(code & 0xFF));
    }
  };
  for (;;) {
    if (position_ >= text_.size() || text_[position_] == '\n') {
      if (tolerant_)
        break;
      Fail("unterminated string");
    }
    const char c = text_[position_++];
    if (c == '"') {
      if (position_ < text_.size() && text_[position_] == '"') {
        // "" inside a string stands for one quote.
        ++position_;
        addCode('"');
        continue;
      }
      break;
    }
    if (c != '\\') {
      literal.push_back(c);
      if (!wide)
        bytes.push_back(c);
      continue;
    }
    if (position_ >= text_.size())
      Fail("unterminated string");
    const char e = text_[position_++];
    switch (e) {
    case 'n':
      addCode('\n');
      break;
    case 'r':
      addCode('\r');
      break;
    case 't':
      addCode('\t');
      break;
    case 'a':
      addCode('\a');
      break;
    case 'b':
      addCode('\b');
      break;
    case 'f':
      addCode('\f');
      break;
    case 'v':
      addCode('\v');
      break;
    case '\\':
      addCode('\\');
      break;
    case '"':
      addCode('"');
      break;
    case '\'':
      addCode('\'');
      break;
    case '?':
      addCode('?');
      break;
    case 'x':
    case 'X': {
      uint32_t value = 0;
      int count = 0;
      // Limits how many digits belong to the escape: L"\x20AC" is the one unit 20AC, while the
      // narrow "\x20AC" is the byte 20 followed by the letters A and C.
      const int most = wide ? 4 : 2;
      while (count < most && position_ < text_.size() &&
             std::isxdigit(static_cast<unsigned char>(text_[position_]))) {
        const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[position_++])));
        value = value * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
        ++count;
      }
      if (count == 0)
        Fail("\\x without hexadecimal digits");
      addCode(value);
      break;
    }
    default:
      // Octal escapes take up to three digits, six in a wide string: \101 is 65, the letter A.
      // addCode masks the value, so a narrow \777 (511) becomes 255.
      if (e >= '0' && e <= '7') {
        uint32_t value = static_cast<uint32_t>(e - '0');
        int count = 1;
        while (count < (wide ? 6 : 3) && position_ < text_.size() && text_[position_] >= '0' &&
               text_[position_] <= '7') {
          value = value * 8 + static_cast<uint32_t>(text_[position_++] - '0');
          ++count;
        }
        addCode(value);
      } else {
        // An unknown escape keeps its backslash, as resource compilers do.
        addCode('\\');
        // The loop then reads the character after the backslash as usual, so \q gives a backslash
        // and q, and a newline still meets the end-of-line test.
        --position_;
      }
    }
  }
  flush();
  token.units = std::move(units);
  token.bytes = std::move(bytes);
  return token;
}

} // namespace aur::rc
