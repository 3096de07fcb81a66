/*
 * Works out the user's folders, trying an environment variable first and falling back to a path
 * under the home folder. UserDirectory goes through ConfigHomeFolder to find the file it scans,
 * then tests it line by line with ParseUserDirsLine. Nothing is cached, so each call reads the
 * environment again.
 */
#include "user_folders.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace aur::platform {

namespace {

std::string WithoutTrailingSlash(std::string path)
{
  // The size test keeps the root: "/" stays, while "/a//" becomes "/a".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string AbsoluteEnvironment(const char *name)
{
  const char *value = std::getenv(name);
  // Unset, empty and relative values all come back as an empty string, the callers' cue to fall
  // back.
  return value != nullptr && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
}

} // namespace

std::string HomeFolder()
{
  std::string home = AbsoluteEnvironment("HOME");
  if (!home.empty())
    return home;
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd *found = nullptr;
  // A user without an entry gives 0 with found left null, so both are tested. pw_dir points into
  // buffer and is copied before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return WithoutTrailingSlash(found->pw_dir);
  return "/";
}

std::string ConfigHomeFolder()
{
  std::string folder = AbsoluteEnvironment("XDG_CONFIG_HOME");
  return folder.empty() ? WithoutTrailingSlash(HomeFolder() + "/.config") : folder;
}

std::string DataHomeFolder()
{
  std::string folder = AbsoluteEnvironment("XDG_DATA_HOME");
  return folder.empty() ? WithoutTrailingSlash(HomeFolder() + "/.local/share") : folder;
}

std::string CacheHomeFolder()
{
  std::string folder = AbsoluteEnvironment("XDG_CACHE_HOME");
  return folder.empty() ? WithoutTrailingSlash(HomeFolder() + "/.cache") : folder;
}

bool ParseUserDirsLine(const std::string &line, const char *key, const std::string &home, std::string &value)
{
  size_t pos = line.find_first_not_of(" \t");
  const size_t keyLength = std::strlen(key);
  if (pos == std::string::npos || line.compare(pos, keyLength, key) != 0)
    return false;
  pos = line.find_first_not_of(" \t", pos + keyLength);
  // The key has matched only as a prefix; requiring '=' next turns away longer keys that start the
  // same.
  if (pos == std::string::npos || line[pos] != '=')
    return false;
  pos = line.find_first_not_of(" \t", pos + 1);
  if (pos == std::string::npos || line[pos] != '"')
    return false;
  ++pos;
  std::string text;
  if (line.compare(pos, 5, "$HOME") == 0) {
    pos += 5;
    text = home;
  } else if (pos >= line.size() || line[pos] != '/') {
    return false;
  }
  for (; pos < line.size() && line[pos] != '"'; ++pos) {
    if (line[pos] == '\\' && pos + 1 < line.size())
      ++pos;
    text += line[pos];
  }
  // The line ended without a closing quote.
  if (pos >= line.size())
    return false;
  // "$HOME/" (a folder switched off) and "$HOME" both mean the home folder.
  value = WithoutTrailingSlash(text.empty() ? std::string("/") : text);
  return value[0] == '/';
}

std::string UserDirectory(const char *key, const char *fallback)
{
  const std::string home = HomeFolder();
  std::ifstream file(ConfigHomeFolder() + "/user-dirs.dirs");
  std::string line, value, found;
  // The last valid entry for key wins. A file that cannot be opened yields no lines, which leaves
  // the fallback.
  while (std::getline(file, line))
    if (ParseUserDirsLine(line, key, home, value))
      found = value;
  return found.empty() ? WithoutTrailingSlash(home + "/" + fallback) : found;
}

} // namespace aur::platform
