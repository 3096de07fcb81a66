/*
 * Reads input files from disk and resolves names against a list of folders. FindFile asks only the
 * IFileSource it is given, so the search works the same over any source.
 */
#include "file_source.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace aur::rc {

bool CDiskFileSource::Exists(const std::string &path)
{
  struct stat status;
  // Requires a regular file, so a folder that happens to have the wanted name is passed over.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool CDiskFileSource::Read(const std::string &path, std::string &contents)
{
  if (!Exists(path))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad())
    return false;
  // Assigned only after a complete read; on failure the caller's string is unchanged.
  contents = buffer.str();
  return true;
}

std::string FolderOf(const std::string &path)
{
  const size_t slash = path.rfind('/');
  // "res/app.rc" gives "res/", ready to have a name appended.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FindFile(IFileSource &files, const std::string &name, const std::vector<std::string> &folders)
{
  if (!name.empty() && name[0] == '/')
    return files.Exists(name) ? name : std::string();
  for (const std::string &folder : folders)
    if (files.Exists(folder + name))
      return folder + name;
  return {};
}

} // namespace aur::rc
