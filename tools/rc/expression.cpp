/*
 * Evaluates integer expressions while reading them, by recursive descent with precedence climbing
 * and without building a tree. Conditional handles "?:", BinaryFrom the binary operators, Unary
 * the prefixes and Primary numbers and parentheses, which lead back to Conditional. Parsing stops
 * at the first token that cannot continue the expression and leaves it in the stream for the
 * caller. CVectorStream supplies tokens from a ready list.
 */
#include "expression.h"

namespace aur::rc {

namespace {

class CParser
{
public:
  CParser(ITokenStream &in, ExpressionMode mode) : in_(in), mode_(mode) {}

  // A style term starts above "||" and skips Conditional, so a "?" or "|" outside parentheses is
  // left unread for the caller.
  Value Parse()
  {
    Value result = mode_ == ExpressionMode::StyleTerm ? BinaryFrom(1) : Conditional();
    return result;
  }

private:
  // Binary operators by precedence level, lowest first.
  static int Level(const Token &token)
  {
    if (token.kind != TokenKind::Punct)
      return -1;
    // Rows with fewer than four operators are filled up with null pointers, hence the test of op
    // below. The row index is the precedence, from 0 for "||" to 9 for "*".
    static const char *const kLevels[][4] = {
        {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    for (int level = 0; level < 10; ++level)
      for (const char *op : kLevels[level])
        if (op && token.text == op)
          return level;
    return -1;
  }

  Value Conditional()
  {
    Value condition = BinaryFrom(0);
    if (!in_.Peek().IsPunct("?"))
      return condition;
    in_.Next();
    // Both branches are evaluated whatever the condition is, so "1 ? 2 : 1/0" still reports a
    // division by zero. Recursion on the right makes chained conditionals group to the right.
    Value yes = Conditional();
    Expect(":");
    Value no = Conditional();
    return condition.value ? yes : no;
  }

  // Parses operators of level at least `level`; a style term stops before '|' (level 2) only
  // at its top: inside parentheses the full grammar applies.
  Value BinaryFrom(int level)
  {
    Value left = Unary();
    for (;;) {
      const Token &op = in_.Peek();
      const int opLevel = Level(op);
      // Level gives -1 for anything that is not a binary operator, which is below every level and
      // so ends the loop.
      if (opLevel < level)
        return left;
      if (mode_ == ExpressionMode::StyleTerm && depth_ == 0 && opLevel <= 2)
        return left;
      // Copied, because the reference from Peek need not survive reading the right operand, and
      // Apply needs the operator afterwards.
      const Token taken = in_.Next();
      // Asking for a higher level makes operators group to the left. In 10 - 3 - 2 the right
      // operand stops at the second "-", so left becomes 7 and then 5.
      Value right = BinaryFrom(opLevel + 1);
      left = Apply(taken, left, right);
    }
  }

  // Works in 64 bits and then keeps the low 32 as a signed number: 0x7FFFFFFF + 1 gives
  // -2147483648, and 1 << 32 gives 0. Additions, subtractions and products go through unsigned
  // types because signed overflow is undefined. Both operands of "||" and "&&" are already
  // evaluated, so there is no short circuit.
  Value Apply(const Token &op, Value a, Value b)
  {
    Value r;
    r.isLong = a.isLong || b.isLong;
    const std::string &o = op.text;
    const int64_t x = a.value, y = b.value;
    if (o == "||")
      r.value = (x || y);
    else if (o == "&&")
      r.value = (x && y);
    else if (o == "|")
      r.value = x | y;
    else if (o == "^")
      r.value = x ^ y;
    else if (o == "&")
      r.value = x & y;
    else if (o == "==")
      r.value = x == y;
    else if (o == "!=")
      r.value = x != y;
    else if (o == "<")
      r.value = x < y;
    else if (o == ">")
      r.value = x > y;
    else if (o == "<=")
      r.value = x <= y;
    else if (o == ">=")
      r.value = x >= y;
    else if (o == "<<")
      r.value = (y < 0 || y > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y);
    else if (o == ">>")
      r.value = (y < 0 || y > 63) ? 0 : x >> y;
    else if (o == "+")
      r.value = static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
    else if (o == "-")
      r.value = static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
    else if (o == "*")
      r.value = static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
    else {
      if (y == 0)
        throw CompileError(op.where, "division by zero");
      // This quotient does not fit int64_t, and the division would be undefined.
      if (x == INT64_MIN && y == -1)
        r.value = o == "/" ? x : 0;
      else
        r.value = o == "/" ? x / y : x % y;
    }
    // Values are 32 bits wide, as the compiler's are.
    if (o != "||" && o != "&&")
      r.value = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(r.value)));
    return r;
  }

  Value Unary()
  {
    const Token &token = in_.Peek();
    // Counts the Unary calls still open, so long runs of prefixes or parentheses end in an error
    // at the 257th level instead of exhausting the stack.
    if (++nesting_ > kMostNesting)
      throw CompileError(token.where, "expression nested too deeply");
    // Lowers the count on every way out, including exceptions from nested calls.
    struct Leave
    {
      int &n;
      ~Leave() { --n; }
    } leave{nesting_};
    if (token.IsPunct("-") || token.IsPunct("~") || token.IsPunct("!") || token.IsPunct("+")) {
      const Token op = in_.Next();
      Value v = Unary();
      // Negating as unsigned keeps the most negative value defined: it yields itself.
      if (op.text == "-")
        v.value = static_cast<int32_t>(0u - static_cast<uint32_t>(v.value));
      else if (op.text == "~")
        v.value = static_cast<int32_t>(~static_cast<uint32_t>(v.value));
      else if (op.text == "!")
        v.value = !v.value;
      return v;
    }
    return Primary();
  }

  Value Primary()
  {
    Token token = in_.Next();
    // Numbers become signed 32-bit values at once, so 0xFFFFFFFF is -1 and compares as less than
    // 0.
    if (token.kind == TokenKind::Number)
      return Value{static_cast<int32_t>(token.number), token.longNumber};
    if (token.IsPunct("(")) {
      // While depth_ is above 0, BinaryFrom lets "|" through even in a style term, so "(A | B)"
      // counts as one term.
      ++depth_;
      Value inner = Conditional();
      --depth_;
      Expect(")");
      return inner;
    }
    if (token.kind == TokenKind::Word) {
      if (mode_ == ExpressionMode::Condition)
        return Value{};
      throw CompileError(token.where, "undefined symbol '" + token.text + "'");
    }
    if (token.IsEnd())
      throw CompileError(token.where, "expression expected at end of input");
    throw CompileError(token.where, "number expected, found '" + Describe(token) + "'");
  }

  void Expect(const char *punct)
  {
    Token token = in_.Next();
    if (!token.IsPunct(punct))
      throw CompileError(token.where,
                         std::string("'") + punct + "' expected, found '" + Describe(token) + "'");
  }

  static std::string Describe(const Token &token)
  {
    if (token.IsEnd())
      return "end of line";
    if (token.kind == TokenKind::String)
      return "string";
    return token.text;
  }

  ITokenStream &in_;
  ExpressionMode mode_;
  int depth_ = 0;
  int nesting_ = 0;
  static constexpr int kMostNesting = 256;
};

} // namespace

Value ParseExpression(ITokenStream &in, ExpressionMode mode)
{
  return CParser(in, mode).Parse();
}

CVectorStream::CVectorStream(std::vector<Token> tokens, SourcePosition end) : tokens_(std::move(tokens))
{
  end_.where = std::move(end);
}

// Past the last token both Peek and Next give end_, as often as asked, and its position is the one
// that errors at the end report.
const Token &CVectorStream::Peek(size_t ahead)
{
  return position_ + ahead < tokens_.size() ? tokens_[position_ + ahead] : end_;
}

Token CVectorStream::Next()
{
  return position_ < tokens_.size() ? tokens_[position_++] : end_;
}

} // namespace aur::rc
