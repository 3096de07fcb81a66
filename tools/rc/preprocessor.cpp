/*
 * Turns a script and the files it includes into one stream of tokens with macros replaced. Next
 * and Peek draw on Expand, which takes tokens from the macro replacements waiting in pending_ or
 * else from the file on top of stack_. Directives are carried out on the way, as LexFromFiles
 * meets them at the start of a line: they change macros_ and conditions_ or push another file.
 * Because tokens are expanded when pulled, a macro has the meaning it had at that point of
 * reading, and looking ahead runs the directives passed.
 */
#include "preprocessor.h"

#include "expression.h"
#include "lexer.h"

#include <algorithm>

namespace aur::rc {

namespace {

constexpr size_t kMostIncludeDepth = 64;
constexpr int kMostExpansionDepth = 64;
// Tokens that macros may produce in all: macros that double at each level end here.
constexpr size_t kMostExpandedTokens = 500'000;

// Headers of the Windows SDK whose constants the compiler knows itself.
const char *const kSystemHeaders[] = {"windows.h", "winres.h",  "winresrc.h", "afxres.h",  "commctrl.h",
                                      "winver.h",  "verrsrc.h", "winuser.h",  "winnt.h",   "richedit.h",
                                      "dlgs.h",    "winnls.h",  "ntverp.h",   "common.ver"};

// Files with these endings count for their directives only, as LexFromFiles drops their other
// tokens. The test is case-sensitive, and the size check leaves out a path that is nothing but the
// ending.
bool IsHeader(const std::string &path)
{
  for (const char *extension : {".h", ".hpp", ".hh", ".hxx", ".c", ".inl"}) {
    const std::string e = extension;
    if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
      return true;
  }
  return false;
}

bool IsSystemHeader(std::string name)
{
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char *header : kSystemHeaders)
    if (name == header)
      return true;
  return false;
}

std::string Trim(const std::string &text)
{
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

} // namespace

std::vector<Token> LexLine(const std::string &text, const SourcePosition &where)
{
  CLexer lexer(where.file, text, where.line);
  // Directive lines may hold anything a C header does (#error texts, pragmas of other tools).
  lexer.SetTolerant(true);
  std::vector<Token> tokens;
  for (Token token = lexer.NextOnLine(); !token.IsEnd(); token = lexer.NextOnLine())
    tokens.push_back(std::move(token));
  return tokens;
}

CPreprocessor::CPreprocessor(IFileSource &files, std::vector<std::string> includeFolders)
    : source_(files), includeFolders_(std::move(includeFolders))
{
  // Scripts and headers test this name to hide C declarations from a resource compiler.
  DefineNumber("RC_INVOKED", 1);
}

CPreprocessor::~CPreprocessor() = default;

void CPreprocessor::DefineNumber(const std::string &name, uint32_t value)
{
  Token token;
  token.kind = TokenKind::Number;
  token.number = value;
  token.text = std::to_string(value);
  macros_[name] = Macro{{token}, false};
}

void CPreprocessor::DefineString(const std::string &name, const std::string &value)
{
  Token token;
  token.kind = TokenKind::String;
  token.bytes = value;
  token.units.assign(value.begin(), value.end());
  macros_[name] = Macro{{token}, false};
}

void CPreprocessor::Open(const std::string &path, const SourcePosition &from)
{
  if (stack_.size() >= kMostIncludeDepth)
    throw CompileError(from, "#include nested too deeply");
  std::string text;
  if (!source_.Read(path, text))
    throw CompileError(from, "cannot read '" + path + "'");
  if (onceFiles_.count(path))
    return;
  files_.push_back(path);
  if (stack_.empty())
    lastPosition_ = {path, 1};
  File file;
  file.lexer = std::make_unique<CLexer>(path, std::move(text));
  file.header = IsHeader(path);
  file.lexer->SetTolerant(file.header);
  // Notes how many #if were open on entry, so this file can neither close nor continue one of its
  // includer's, and must close its own.
  file.conditionDepth = conditions_.size();
  stack_.push_back(std::move(file));
}

bool CPreprocessor::Active() const
{
  return conditions_.empty() || conditions_.back().active;
}

Token CPreprocessor::LexFromFiles()
{
  while (!stack_.empty()) {
    File &file = stack_.back();
    CLexer &lexer = *file.lexer;
    if (file.atLineStart) {
      std::string directive;
      int line = 0;
      if (lexer.TakeDirective(directive, line)) {
        Directive(directive, {lexer.File(), line});
        continue;
      }
      file.atLineStart = false;
    }
    // A directive may have changed Active since the last token, so the mode is set before each
    // one. Text that is off is still lexed, so that a comment in it hides the '#' lines it covers.
    lexer.SetTolerant(file.header || !Active());
    Token token = lexer.NextOnLine();
    if (token.IsEnd()) {
      if (lexer.AtEnd() || !lexer.NextLine()) {
        if (conditions_.size() > file.conditionDepth)
          throw CompileError(conditions_.back().where, "#if without #endif");
        stack_.pop_back();
        continue;
      }
      file.atLineStart = true;
      continue;
    }
    if (file.header || !Active())
      continue;
    lastPosition_ = token.where;
    return token;
  }
  Token end;
  end.where = lastPosition_;
  return end;
}

void CPreprocessor::Directive(const std::string &text, const SourcePosition &where)
{
  std::vector<Token> tokens = LexLine(text, where);
  if (tokens.empty())
    return; // a lone '#'
  const std::string name = tokens[0].kind == TokenKind::Word ? tokens[0].text : std::string();
  const std::vector<Token> rest(tokens.begin() + 1, tokens.end());
  const bool active = Active();

  if (name == "if" || name == "ifdef" || name == "ifndef") {
    bool value = false;
    if (active) {
      if (name == "if") {
        value = Evaluate(rest, where);
      } else {
        if (rest.empty() || rest[0].kind != TokenKind::Word)
          throw CompileError(where, "#" + name + " needs a macro name");
        value = macros_.count(rest[0].text) == (name == "ifdef" ? 1u : 0u);
      }
    }
    // Inside text that is off the expression is not evaluated, and the group is marked as taken so
    // that no later branch can open. For #if 0, #elif 1, #else the group begins neither active nor
    // taken, #elif makes it both, and #else then finds it taken and stays off.
    conditions_.push_back({active && value, !active || value, false, where});
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    File &file = stack_.back();
    if (conditions_.size() <= file.conditionDepth)
      throw CompileError(where, "#" + name + " without #if");
    Condition &condition = conditions_.back();
    if (name == "endif") {
      conditions_.pop_back();
      return;
    }
    if (condition.sawElse)
      throw CompileError(where, "#" + name + " after #else");
    const bool outerActive = conditions_.size() < 2 || conditions_[conditions_.size() - 2].active;
    if (name == "else") {
      condition.sawElse = true;
      condition.active = outerActive && !condition.taken;
      condition.taken = true;
      return;
    }
    // The expression of an #elif that cannot open is left unevaluated, so it may hold what
    // Evaluate would reject.
    if (condition.taken || !outerActive) {
      condition.active = false;
      return;
    }
    condition.active = Evaluate(rest, where);
    condition.taken = condition.active;
    return;
  }
  // From here on directives act only in text that is on; an unknown one in text that is off passes
  // without an error.
  if (!active)
    return;

  if (name == "define") {
    if (rest.empty() || rest[0].kind != TokenKind::Word)
      throw CompileError(where, "#define needs a macro name");
    // A '(' right after the name, without a space, makes a function-like macro.
    const size_t at = text.find(rest[0].text);
    const bool functionLike = at != std::string::npos && at + rest[0].text.size() < text.size() &&
                              text[at + rest[0].text.size()] == '(';
    macros_[rest[0].text] = Macro{std::vector<Token>(rest.begin() + 1, rest.end()), functionLike};
    return;
  }
  if (name == "undef") {
    if (rest.empty() || rest[0].kind != TokenKind::Word)
      throw CompileError(where, "#undef needs a macro name");
    macros_.erase(rest[0].text);
    return;
  }
  if (name == "include") {
    const size_t at = text.find("include");
    // Works on the raw text, since the lexer would split a name such as <sub/file.h> into several
    // tokens.
    Include(Trim(text.substr(at + 7)), where);
    return;
  }
  if (name == "pragma") {
    if (!rest.empty() && rest[0].IsWord("once"))
      onceFiles_.insert(where.file);
    return; // code_page and the like change nothing here
  }
  if (name == "error") {
    const size_t at = text.find("error");
    throw CompileError(where, "#error " + Trim(text.substr(at + 5)));
  }
  if (name == "line" || name == "warning")
    return;
  throw CompileError(where, "unknown directive '#" + (name.empty() ? tokens[0].text : name) + "'");
}

// What follows the closing mark is ignored, which allows a comment there. A quoted name puts the
// folder of the including file ahead of the include folders; a name in <> leaves that folder out,
// and one of the headers the compiler knows itself is passed over without opening anything.
void CPreprocessor::Include(const std::string &rest, const SourcePosition &where)
{
  std::string name;
  bool system = false;
  if (rest.size() >= 2 && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string::npos)
      throw CompileError(where, "#include name is not closed");
    name = rest.substr(1, close - 1);
  } else if (rest.size() >= 2 && rest.front() == '<') {
    const size_t close = rest.find('>', 1);
    if (close == std::string::npos)
      throw CompileError(where, "#include name is not closed");
    name = rest.substr(1, close - 1);
    system = true;
  } else {
    throw CompileError(where, "#include expects \"file\" or <file>");
  }
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty())
    throw CompileError(where, "#include of an empty name");
  if (system && IsSystemHeader(name))
    return;
  std::vector<std::string> folders;
  if (!system)
    folders.push_back(FolderOf(where.file));
  folders.insert(folders.end(), includeFolders_.begin(), includeFolders_.end());
  const std::string path = FindFile(source_, name, folders);
  if (path.empty())
    throw CompileError(where, "cannot find include file '" + name + "'");
  Open(path, where);
}

bool CPreprocessor::Evaluate(std::vector<Token> tokens, const SourcePosition &where)
{
  // defined X and defined(X) are answered before macros are expanded.
  std::vector<Token> resolved;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Word || tokens[i].text != "defined") {
      resolved.push_back(tokens[i]);
      continue;
    }
    size_t at = i + 1;
    const bool parenthesised = at < tokens.size() && tokens[at].IsPunct("(");
    if (parenthesised)
      ++at;
    if (at >= tokens.size() || tokens[at].kind != TokenKind::Word)
      throw CompileError(where, "defined needs a macro name");
    Token value;
    value.kind = TokenKind::Number;
    value.number = macros_.count(tokens[at].text) ? 1 : 0;
    value.text = std::to_string(value.number);
    value.where = tokens[at].where;
    if (parenthesised) {
      ++at;
      if (at >= tokens.size() || !tokens[at].IsPunct(")"))
        throw CompileError(where, "')' expected after defined(");
    }
    resolved.push_back(value);
    i = at;
  }
  if (resolved.empty())
    throw CompileError(where, "#if without an expression");
  CVectorStream stream(ExpandList(resolved, {}, 0), where);
  const Value value = ParseExpression(stream, ExpressionMode::Condition);
  if (!stream.Peek().IsEnd())
    throw CompileError(where, "unexpected '" + stream.Peek().text + "' in #if");
  return value.value != 0;
}

// Replaces macros in a finished list, for #if lines; Expand does the same for the token stream.
// hidden holds the names being replaced on the way down, so with A defined as A + 1 the inner A
// stays a plain word instead of recursing.
std::vector<Token> CPreprocessor::ExpandList(const std::vector<Token> &tokens,
                                             std::vector<std::string> hidden, int depth)
{
  std::vector<Token> out;
  for (const Token &token : tokens) {
    auto found = token.kind == TokenKind::Word ? macros_.find(token.text) : macros_.end();
    if (found == macros_.end() || std::find(hidden.begin(), hidden.end(), token.text) != hidden.end()) {
      out.push_back(token);
      continue;
    }
    if (found->second.functionLike)
      throw CompileError(token.where, "function-like macro '" + token.text + "' is not supported here");
    if (depth >= kMostExpansionDepth)
      throw CompileError(token.where, "macro '" + token.text + "' expands too deeply");
    std::vector<std::string> inner = hidden;
    inner.push_back(token.text);
    std::vector<Token> replacement = found->second.replacement;
    CountExpansion(replacement.size(), token.where);
    // Errors in replaced text then point at the place of use rather than at the #define.
    for (Token &r : replacement)
      r.where = token.where;
    for (Token &expanded : ExpandList(replacement, inner, depth + 1))
      out.push_back(std::move(expanded));
  }
  return out;
}

// hidden is set to the names whose replacement produced the token, and is empty for one straight
// from a file.
Token CPreprocessor::RawNext(std::vector<std::string> &hidden)
{
  if (!pending_.empty()) {
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    hidden = std::move(next.hidden);
    return next.token;
  }
  hidden.clear();
  return LexFromFiles();
}

Token CPreprocessor::Expand()
{
  for (;;) {
    std::vector<std::string> hidden;
    Token token = RawNext(hidden);
    if (token.kind != TokenKind::Word)
      return token;
    auto found = macros_.find(token.text);
    if (found == macros_.end() || std::find(hidden.begin(), hidden.end(), token.text) != hidden.end())
      return token;
    if (found->second.functionLike)
      throw CompileError(token.where, "function-like macro '" + token.text + "' is not supported here");
    if (hidden.size() >= static_cast<size_t>(kMostExpansionDepth))
      throw CompileError(token.where, "macro '" + token.text + "' expands too deeply");
    hidden.push_back(token.text);
    const std::vector<Token> &replacement = found->second.replacement;
    CountExpansion(replacement.size(), token.where);
    // Pushed last to first, so that the first replacement token is in front and is looked at next,
    // ahead of the rest of pending_. With A defined as B 2 and B as 1, the queue goes from B 2 to
    // 1 2. Each token carries its own copy of the hidden names, so A can be replaced again when it
    // comes up later in the script.
    for (auto r = replacement.rbegin(); r != replacement.rend(); ++r) {
      Pending pending{*r, hidden};
      pending.token.where = token.where;
      pending_.push_front(std::move(pending));
    }
  }
}

// Adds up over both ways of expanding. The depth limit alone would not stop doubling: macros that
// each name the one below twice make 2 + 4 + 8 and so on, which after 18 levels is 524,286, over
// the limit.
void CPreprocessor::CountExpansion(size_t tokens, const SourcePosition &where)
{
  expanded_ += tokens;
  if (expanded_ > kMostExpandedTokens)
    throw CompileError(where, "macros expand to too many tokens");
}

// Looking past the end gives further End tokens. What is peeked at stays in ahead_, already
// expanded, and Next hands it out from there, so a #define read later does not change it.
const Token &CPreprocessor::Peek(size_t ahead)
{
  while (ahead_.size() <= ahead)
    ahead_.push_back(Expand());
  return ahead_[ahead];
}

Token CPreprocessor::Next()
{
  if (!ahead_.empty()) {
    Token token = std::move(ahead_.front());
    ahead_.pop_front();
    return token;
  }
  return Expand();
}

} // namespace aur::rc
