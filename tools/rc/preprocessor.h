// The resource script's preprocessor: #include, #define (object-like macros), #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif, #error and #pragma. Included headers (.h, .hpp, .c)
// contribute their directives only, so a header of ids shared with C++ code may hold
// declarations too. System headers of the Windows SDK (<windows.h>, <winres.h> ...) are built
// in: their constants are predefined.
#pragma once

#include "file_source.h"
#include "token.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace aur::rc {

class CLexer;

class CPreprocessor : public ITokenStream
{
public:
  CPreprocessor(IFileSource &files, std::vector<std::string> includeFolders);
  ~CPreprocessor() override;

  void DefineNumber(const std::string &name, uint32_t value);
  void DefineString(const std::string &name, const std::string &value);
  // Starts on the main script; a missing file is an error at the position given.
  void Open(const std::string &path, const SourcePosition &from);

  const Token &Peek(size_t ahead = 0) override;
  Token Next() override;

  // Every file read so far, the main script first.
  const std::vector<std::string> &Files() const { return files_; }
  const std::vector<std::string> &IncludeFolders() const { return includeFolders_; }
  IFileSource &Source() { return source_; }

private:
  struct Macro
  {
    std::vector<Token> replacement;
    bool functionLike = false;
  };
  struct Pending
  {
    Token token;
    std::vector<std::string> hidden; // macros whose expansion produced it
  };
  struct Condition
  {
    bool active; // this branch is being read
    bool taken;  // some branch of the group was taken
    bool sawElse;
    SourcePosition where;
  };
  struct File
  {
    std::unique_ptr<CLexer> lexer;
    bool header = false;
    bool atLineStart = true;
    size_t conditionDepth = 0;
  };

  Token Expand();
  Token RawNext(std::vector<std::string> &hidden);
  Token LexFromFiles();
  bool Active() const;
  void Directive(const std::string &text, const SourcePosition &where);
  void Include(const std::string &rest, const SourcePosition &where);
  bool Evaluate(std::vector<Token> tokens, const SourcePosition &where);
  void CountExpansion(size_t tokens, const SourcePosition &where);
  std::vector<Token> ExpandList(const std::vector<Token> &tokens, std::vector<std::string> hidden, int depth);

  IFileSource &source_;
  std::vector<std::string> includeFolders_;
  std::vector<File> stack_;
  std::vector<Condition> conditions_;
  std::map<std::string, Macro> macros_;
  std::set<std::string> onceFiles_;
  std::vector<std::string> files_;
  std::deque<Pending> pending_;
  std::deque<Token> ahead_;
  SourcePosition lastPosition_;
  size_t expanded_ = 0;
};

// Tokens of a directive or macro body, lexed from text.
std::vector<Token> LexLine(const std::string &text, const SourcePosition &where);

} // namespace aur::rc
