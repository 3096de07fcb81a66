// The tokens of a resource script after preprocessing.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>

namespace aur::rc {

enum class TokenKind
{
  End,
  Word,
  Number,
  String,
  Punct,
};

struct Token
{
  TokenKind kind = TokenKind::End;
  std::string text;        // a word or punctuation as written
  uint32_t number = 0;     // a number's value
  bool longNumber = false; // written with an L suffix
  bool wide = false;       // a string written L"..."
  std::string bytes;       // a string's bytes after escapes (narrow strings)
  std::wstring units;      // a string's UTF-16 units after escapes
  SourcePosition where;

  bool IsPunct(const char *punct) const { return kind == TokenKind::Punct && text == punct; }
  // Keywords are not case-sensitive.
  bool IsWord(const char *keyword) const;
  bool IsEnd() const { return kind == TokenKind::End; }
};

class ITokenStream
{
public:
  virtual ~ITokenStream() = default;
  virtual const Token &Peek(size_t ahead = 0) = 0;
  virtual Token Next() = 0;
};

} // namespace aur::rc
