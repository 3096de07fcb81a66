// A temporary home folder for tests of the shell namespace: $HOME points at it while the
// object lives, its user-dirs.dirs (in $XDG_CONFIG_HOME, which the test main makes fresh)
// names Desktop and Documents inside it, and helpers make folders and files below it.
#pragma once

#include "platform/testing/scoped_environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace aur::testing {

class CTempHome
{
public:
  CTempHome()
  {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/aur_home_XXXXXX";
    m_root = ::mkdtemp(pattern) ? pattern : "";
    m_home.emplace("HOME", m_root);
    fs::create_directories(m_root + "/Desktop");
    fs::create_directories(m_root + "/Documents");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    m_userDirs = std::string(config ? config : (m_root + "/.config")) + "/user-dirs.dirs";
    fs::create_directories(fs::path(m_userDirs).parent_path());
    std::ofstream(m_userDirs) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                              << "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_MUSIC_DIR=\"$HOME\"\n"
                              << "XDG_PICTURES_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"$HOME\"\n"
                              << "XDG_PUBLICSHARE_DIR=\"$HOME\"\nXDG_TEMPLATES_DIR=\"$HOME\"\n";
  }
  ~CTempHome()
  {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    std::filesystem::remove(m_userDirs, ignored);
  }
  CTempHome(const CTempHome &) = delete;
  CTempHome &operator=(const CTempHome &) = delete;

  const std::string &Root() const { return m_root; }
  std::string Path(const std::string &relative) const { return m_root + "/" + relative; }
  void MakeFolder(const std::string &relative) const { std::filesystem::create_directories(Path(relative)); }
  void MakeFile(const std::string &relative, const std::string &content = "x") const
  {
    std::ofstream(Path(relative)) << content;
  }

private:
  std::string m_root;
  std::optional<CScopedEnvironment> m_home;
  std::string m_userDirs;
};

} // namespace aur::testing
