// Paths as users and files hand them over: canonical form, combination, components, relative
// paths, wildcards, file-name checks, file URLs and the user-dirs settings lines. Nothing here
// touches the file system beyond asking for the current folder.
#include "framework/path.h"
#include "platform/kernel/posix_path.h"
#include "platform/kernel/user_folders.h"

#include <cstddef>
#include <cstdint>
#include <shlwapi.h>
#include <string>

namespace {

void Check(bool condition)
{
  if (!condition)
    __builtin_trap();
}

class Concatenation : public aur::CPath::IComponentVisitor
{
public:
  bool OnRoot(const aur::tstring &root) override { return Add(root); }
  bool OnFolder(const aur::tstring &folder) override { return Add(folder); }
  bool OnFile(const aur::tstring &file) override
  {
    Check(file.find(L'/') == aur::tstring::npos);
    return Add(file);
  }
  aur::tstring text;

private:
  bool Add(const aur::tstring &part)
  {
    Check(!part.empty());
    text += part;
    return true;
  }
};

aur::tstring WithoutTrailingSlash(aur::tstring text)
{
  while (text.size() > 1 && text.back() == L'/')
    text.pop_back();
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2 || size > 4096)
    return 0;
  // The first byte splits the rest into two texts; each pair of bytes is one UTF-16 unit, so
  // that surrogates and every control character reach the parsers.
  const size_t split = 1 + (data[0] * (size - 1)) / 256;
  auto wide = [&](size_t from, size_t to) {
    aur::tstring text;
    for (size_t i = from; i + 1 < to; i += 2) {
      const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
      text.push_back(unit == 0 ? L'/' : unit);
    }
    return text;
  };
  const aur::tstring first = wide(1, split);
  const aur::tstring second = wide(split, size);
  const std::string narrow(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::string narrowText = narrow.substr(0, narrow.find('\0'));

  const aur::CPath path(first);
  if (!path.IsRelative() && first.size() < MAX_PATH) {
    const aur::tstring &canonical = path.GetText();
    Check(aur::CPath(canonical).GetText() == canonical);
    Check(canonical.find(L"//") == aur::tstring::npos);
    Check(canonical.find(L"/./") == aur::tstring::npos && canonical.find(L"/../") == aur::tstring::npos);
  }
  Concatenation parts;
  path.Visit(parts);
  Check(parts.text == path.GetText());

  aur::CPath combined(path);
  combined.Combine(aur::CPath(second));
  combined.GetExtension();
  combined.GetFileName(false);
  combined.GetDirectory();
  aur::tstring url;
  combined.ToUrl(url);
  aur::cstring narrowUrl;
  combined.ToUrl(narrowUrl);

  // A relative path found between two absolute folders leads back to the second one.
  wchar_t relative[MAX_PATH];
  if (aur::platform::IsAbsolutePath(first) && aur::platform::IsAbsolutePath(second) &&
      PathRelativePathToW(relative, first.c_str(), FILE_ATTRIBUTE_DIRECTORY, second.c_str(), 0)) {
    const aur::tstring back = aur::platform::CombinePath(aur::platform::CanonicalizePath(first), relative);
    Check(WithoutTrailingSlash(back) == WithoutTrailingSlash(aur::platform::CanonicalizePath(second)));
  }

  PathMatchSpecW(first.c_str(), second.c_str());
  aur::CheckFileName(first.c_str());
  aur::CheckFileName(narrowText.c_str());
  aur::CPath name(first);
  if (name.MakeValidName(second.empty() ? L'_' : second[0]))
    Check(aur::CheckFileName(name.c_str()) == 0);

  char narrowBuffer[MAX_PATH];
  DWORD narrowSize = MAX_PATH;
  UrlCreateFromPathA(narrowText.c_str(), narrowBuffer, &narrowSize, 0);
  std::string value;
  aur::platform::ParseUserDirsLine(narrowText, "XDG_DOCUMENTS_DIR", "/home/u", value);
  return 0;
}
