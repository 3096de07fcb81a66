// Integer expressions of scripts and #if lines, with C's operators and precedence.
#pragma once

#include "token.h"

#include <cstdint>
#include <vector>

namespace aur::rc {

struct Value
{
  int64_t value = 0;
  bool isLong = false; // an operand was written with an L suffix
};

enum class ExpressionMode
{
  Script,    // an unknown word is an error
  Condition, // #if: an unknown word is 0
  StyleTerm, // one term of a style: a top-level '|' ends it
};

Value ParseExpression(ITokenStream &in, ExpressionMode mode = ExpressionMode::Script);

class CVectorStream : public ITokenStream
{
public:
  CVectorStream(std::vector<Token> tokens, SourcePosition end);
  const Token &Peek(size_t ahead = 0) override;
  Token Next() override;

private:
  std::vector<Token> tokens_;
  size_t position_ = 0;
  Token end_;
};

} // namespace aur::rc
