// Resource scripts and the files they name are written by hand or by other tools: any of them
// must compile or fail with a diagnostic, never crash or hang the build. The input is the script,
// then, after its first NUL byte, the contents every file it names gets (a bitmap, an icon, a
// message text, an include).
#include "compiler.h"
#include "diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CScriptAndFile : public aur::rc::IFileSource
{
public:
  CScriptAndFile(std::string text, std::string file) : text_(std::move(text)), file_(std::move(file)) {}
  bool Exists(const std::string &) override { return true; }
  bool Read(const std::string &path, std::string &contents) override
  {
    contents = path == "fuzz.rc" ? text_ : file_;
    return true;
  }

private:
  std::string text_;
  std::string file_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  const size_t nul = input.find('\0');
  CScriptAndFile files(input.substr(0, nul),
                       nul == std::string::npos ? std::string() : input.substr(nul + 1));
  try {
    aur::rc::CompileScript(files, "fuzz.rc", {});
  } catch (const aur::rc::CompileError &error) {
    if (error.Where().file.empty() || error.Describe().empty())
      __builtin_trap();
  }
  return 0;
}
