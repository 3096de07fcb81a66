// What the file functions report about one directory entry, taken from the kernel's status.
#pragma once

#include "fileapi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <time.h>

namespace aur::platform {

struct FileStatus
{
  DWORD attributes = 0;
  FILETIME creation{};
  FILETIME lastAccess{};
  FILETIME lastWrite{};
  uint64_t size = 0;
};

FILETIME FileTimeFromTimespec(const struct timespec &time);
struct timespec TimespecFromFileTime(const FILETIME &time);

// Status of name relative to folder descriptor dir (AT_FDCWD for a path). A symbolic link reports
// its target with FILE_ATTRIBUTE_REPARSE_POINT added (the link alone when it dangles); an empty
// name is the descriptor itself. The name's last component decides whether it is hidden. Leaves
// errno and returns false on failure.
bool GetFileStatus(int dir, const char *name, FileStatus &out);

} // namespace aur::platform
