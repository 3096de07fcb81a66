// Where the compiler's input files come from: the file system, or a test's own table.
#pragma once

#include <string>
#include <vector>

namespace aur::rc {

class IFileSource
{
public:
  virtual ~IFileSource() = default;
  virtual bool Exists(const std::string &path) = 0;
  // False when the file cannot be read.
  virtual bool Read(const std::string &path, std::string &contents) = 0;
};

class CDiskFileSource : public IFileSource
{
public:
  bool Exists(const std::string &path) override;
  bool Read(const std::string &path, std::string &contents) override;
};

// The folder part of a path with its trailing '/', or "" for a bare name.
std::string FolderOf(const std::string &path);

// The first of folders (each "" or ending in '/') in which name exists; "" when none has it.
// An absolute name is taken as it stands.
std::string FindFile(IFileSource &files, const std::string &name, const std::vector<std::string> &folders);

} // namespace aur::rc
