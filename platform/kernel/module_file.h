// A module file mapped read-only as data, for its resources only: nothing of it is run.
#pragma once

#include "minwindef.h"

#include <cstddef>
#include <string>

namespace aur::platform {

// Where the resource section lies in the bytes of an ELF file; false when the file is not a
// well-formed 64-bit little-endian ELF file or has no such section.
bool FindResourceSectionInElf(const unsigned char *file, size_t size, size_t &offset, size_t &length);

class MappedModuleFile
{
public:
  MappedModuleFile() = default;
  MappedModuleFile(const MappedModuleFile &) = delete;
  MappedModuleFile &operator=(const MappedModuleFile &) = delete;
  ~MappedModuleFile();

  // ERROR_SUCCESS, or the Win32 code of why the file cannot be opened; a readable file without
  // resources opens with an empty section.
  DWORD Open(const std::string &path);

  const void *Section() const { return section_; }
  size_t SectionSize() const { return sectionSize_; }

private:
  void *map_ = nullptr;
  size_t mapSize_ = 0;
  const void *section_ = nullptr;
  size_t sectionSize_ = 0;
};

} // namespace aur::platform
