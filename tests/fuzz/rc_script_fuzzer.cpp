// Resource scripts are written by hand: any text must compile or fail with a diagnostic,
// never crash or hang the build. Includes and data files are refused, so only the text counts.
#include "compiler.h"
#include "diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CScriptOnly : public aur::rc::IFileSource
{
public:
  explicit CScriptOnly(std::string text) : text_(std::move(text)) {}
  bool Exists(const std::string &path) override { return path == "fuzz.rc"; }
  bool Read(const std::string &path, std::string &contents) override
  {
    if (path != "fuzz.rc")
      return false;
    contents = text_;
    return true;
  }

private:
  std::string text_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CScriptOnly files(std::string(reinterpret_cast<const char *>(data), size));
  try {
    aur::rc::CompileScript(files, "fuzz.rc", {});
  } catch (const aur::rc::CompileError &error) {
    if (error.Where().file.empty() || error.Describe().empty())
      __builtin_trap();
  }
  return 0;
}
