// Where the dialog tests put their PNGs and find the peer scripts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dlgtest {

inline std::string ArtefactPath(const char *name)
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

inline std::string SupportFile(const char *name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

} // namespace dlgtest
