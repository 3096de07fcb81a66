// A stand-in xdg-open first on PATH while the object lives: it writes its arguments, one a
// line, into a file of its own, so that tests see what the desktop would have been asked to
// open without anything being opened.
#pragma once

#include "platform/kernel/utf.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <windows.h>

namespace aur::test {

class CFakeOpener
{
public:
  explicit CFakeOpener(const std::string &tag = "opener")
  {
    namespace fs = std::filesystem;
    m_root = fs::temp_directory_path() / ("aur_" + tag + "_" + std::to_string(getpid()));
    fs::create_directories(m_root);
    const fs::path script = m_root / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << Record()
                          << ".part\"\nmv \"" << Record() << ".part\" \"" << Record() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char *path = std::getenv("PATH");
    m_oldPath = path ? path : "/usr/bin:/bin";
    const std::string newPath = m_root.string() + ":" + m_oldPath;
    setenv("PATH", newPath.c_str(), 1);
    SetEnvironmentVariableW(L"PATH", aur::platform::Utf8ToUtf16(newPath).c_str());
  }
  ~CFakeOpener()
  {
    setenv("PATH", m_oldPath.c_str(), 1);
    SetEnvironmentVariableW(L"PATH", aur::platform::Utf8ToUtf16(m_oldPath).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  CFakeOpener(const CFakeOpener &) = delete;
  CFakeOpener &operator=(const CFakeOpener &) = delete;

  // The file the last run wrote; there only once the opener ran.
  std::string Record() const { return (m_root / "args").string(); }
  // What the last run was given, once it ran (waits up to 5 s); empty when it never did.
  std::string Arguments() const
  {
    for (int i = 0; i < 200 && !std::filesystem::exists(Record()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(Record());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Clear() const
  {
    std::error_code ignored;
    std::filesystem::remove(Record(), ignored);
  }

private:
  std::filesystem::path m_root;
  std::string m_oldPath;
};

} // namespace aur::test
