/*
 * Maps a module file read-only and locates the resource section in it without loading the file as
 * code. Opening turns system errors into Win32 codes, maps the whole file, checks for the ELF
 * magic and then searches the section headers by name. The section pointer leads into the mapping,
 * so it is valid only while the MappedModuleFile lives.
 */
#include "module_file.h"

#include "resource_directory.h"
#include "winerror.h"
#include "winnt.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aur::platform {

namespace {

// The offset is 64 bits wide because it is computed from fields of the file. Even a sum that
// wrapped around is held against size before the read.
template <typename T> bool ReadAt(const unsigned char *file, size_t size, uint64_t offset, T &out)
{
  if (offset > size || size - offset < sizeof(T))
    return false;
  std::memcpy(&out, file + offset, sizeof(T));
  return true;
}

// Serves open, fstat and mmap alike; codes without a close Win32 match become ERROR_OPEN_FAILED.
DWORD OpenError(int error)
{
  switch (error) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
  case ENAMETOOLONG:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_OPEN_FAILED;
  }
}

} // namespace

bool FindResourceSectionInElf(const unsigned char *file, size_t size, size_t &offset, size_t &length)
{
  Elf64_Ehdr header;
  // The entry size must match because the header table is indexed in steps of sizeof(Elf64_Shdr).
  // The last test also turns away a file without section headers, where 0 >= 0 holds.
  if (!ReadAt(file, size, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return false;
  Elf64_Shdr names;
  // The whole name table must lie within the file, since names are compared in place below.
  if (!ReadAt(file, size, header.e_shoff + uint64_t(header.e_shstrndx) * sizeof(Elf64_Shdr), names) ||
      names.sh_type != SHT_STRTAB || names.sh_offset > size || names.sh_size > size - names.sh_offset)
    return false;
  const size_t wantedLength = std::strlen(res::kSectionName);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(file, size, header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), section))
      return false;
    // The name needs wantedLength + 1 bytes up to the end of the name table. The terminator is
    // compared too, so a longer name with the same beginning does not match.
    if (section.sh_type != SHT_PROGBITS || section.sh_name >= names.sh_size ||
        names.sh_size - section.sh_name <= wantedLength)
      continue;
    const auto *name = reinterpret_cast<const char *>(file + names.sh_offset + section.sh_name);
    if (std::memcmp(name, res::kSectionName, wantedLength + 1) != 0)
      continue;
    if (section.sh_offset > size || section.sh_size > size - section.sh_offset)
      return false;
    offset = section.sh_offset;
    length = section.sh_size;
    return true;
  }
  return false;
}

MappedModuleFile::~MappedModuleFile()
{
  if (map_)
    munmap(map_, mapSize_);
}

DWORD MappedModuleFile::Open(const std::string &path)
{
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return OpenError(errno);
  struct stat status;
  if (fstat(fd, &status) != 0) {
    // close may overwrite errno, so it is saved first.
    const int error = errno;
    close(fd);
    return OpenError(error);
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return S_ISDIR(status.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FORMAT;
  }
  // mmap refuses a length of zero, so an empty file is answered before it.
  if (status.st_size == 0) {
    close(fd);
    return ERROR_BAD_EXE_FORMAT;
  }
  mapSize_ = static_cast<size_t>(status.st_size);
  void *map = mmap(nullptr, mapSize_, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  // The mapping stays valid after the descriptor is closed.
  close(fd);
  if (map == MAP_FAILED)
    return OpenError(error);
  // Stored before the format checks, so that the destructor unmaps the file even when Open fails
  // below.
  map_ = map;
  size_t offset = 0;
  size_t length = 0;
  const auto *bytes = static_cast<const unsigned char *>(map_);
  if (mapSize_ < SELFMAG || std::memcmp(bytes, ELFMAG, SELFMAG) != 0)
    return ERROR_BAD_EXE_FORMAT;
  if (FindResourceSectionInElf(bytes, mapSize_, offset, length)) {
    section_ = bytes + offset;
    sectionSize_ = length;
  }
  return ERROR_SUCCESS;
}

} // namespace aur::platform
