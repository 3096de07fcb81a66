// Where the UI tests keep their pictures for a look: <build>/ui-artifacts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace aur::testing {

inline std::string ArtifactPath(const std::string &name)
{
  const char *root = getenv("AUR_BINARY_DIR");
  const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "ui-artifacts";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / (name + ".png")).string();
}

} // namespace aur::testing
