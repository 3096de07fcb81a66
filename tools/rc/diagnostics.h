// Errors of the resource compiler: each names the file and line it arose at.
#pragma once

#include <stdexcept>
#include <string>

namespace aur::rc {

struct SourcePosition
{
  std::string file;
  int line = 0;
};

class CompileError : public std::runtime_error
{
public:
  CompileError(SourcePosition where, const std::string &message)
      : std::runtime_error(message), where_(std::move(where))
  {
  }

  const SourcePosition &Where() const { return where_; }
  // "file:line: error: message", as compilers print it.
  std::string Describe() const
  {
    return where_.file + ":" + std::to_string(where_.line) + ": error: " + what();
  }

private:
  SourcePosition where_;
};

} // namespace aur::rc
