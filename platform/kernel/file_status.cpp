/*
 * Reads a file's attributes, times and size through statx and converts between timespec and
 * FILETIME. GetFileStatus looks at the name itself, then at the target if it is a link, and
 * derives the attributes from type, write bits and name. The reverse conversion serves callers
 * that set times.
 */
#include "file_status.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace aur::platform {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

FILETIME FromStatx(const struct statx_timestamp &time)
{
  return FileTimeFromTimespec(timespec{static_cast<time_t>(time.tv_sec), static_cast<long>(time.tv_nsec)});
}

// Looks at the last part of the path without trailing slashes: "/a/.git/" is hidden, while "." and
// ".." are not.
bool IsHiddenName(const char *name)
{
  const char *end = name + std::strlen(name);
  while (end > name && end[-1] == '/')
    --end;
  const char *start = end;
  while (start > name && start[-1] != '/')
    --start;
  const size_t length = static_cast<size_t>(end - start);
  if (length == 0 || start[0] != '.')
    return false;
  return !(length == 1 || (length == 2 && start[1] == '.'));
}

DWORD AttributesOf(const struct statx &st)
{
  const mode_t mode = st.stx_mode;
  if (S_ISDIR(mode))
    return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(mode))
    return FILE_ATTRIBUTE_SYSTEM;
  // Read-only means that nobody has a write bit: 0444 is, 0644 is not.
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
}

} // namespace

FILETIME FileTimeFromTimespec(const struct timespec &time)
{
  // 1970-01-01 gives 116444736000000000 ticks of 100 ns; 250 ns add 2. Times before 1601 become 0.
  int64_t ticks =
      (static_cast<int64_t>(time.tv_sec) + kEpochDifference) * kTicksPerSecond + time.tv_nsec / 100;
  if (ticks < 0)
    ticks = 0;
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(ticks)),
                  static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

struct timespec TimespecFromFileTime(const FILETIME &time)
{
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Signed, so dates before 1970 give negative seconds while the nanoseconds stay positive.
  const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifference;
  return timespec{static_cast<time_t>(seconds), static_cast<long>((ticks % kTicksPerSecond) * 100)};
}

bool GetFileStatus(int dir, const char *name, FileStatus &out)
{
  constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
  // An empty name asks about the descriptor itself.
  const int empty = name[0] == '\0' ? AT_EMPTY_PATH : 0;
  struct statx st;
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | empty, kMask, &st) != 0)
    return false;
  DWORD extra = 0;
  if (S_ISLNK(st.stx_mode)) {
    // A dangling link fails here and keeps its own times, with size 0.
    struct statx target;
    if (::statx(dir, name, empty, kMask, &target) == 0) {
      st = target;
      extra = FILE_ATTRIBUTE_REPARSE_POINT;
    }
  }
  DWORD attributes = S_ISLNK(st.stx_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : AttributesOf(st) | extra;
  if (IsHiddenName(name))
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  out.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  out.lastAccess = FromStatx(st.stx_atime);
  out.lastWrite = FromStatx(st.stx_mtime);
  // Not every file system records a creation time; the last write stands in for it.
  out.creation = (st.stx_mask & STATX_BTIME) ? FromStatx(st.stx_btime) : out.lastWrite;
  out.size = (S_ISREG(st.stx_mode)) ? st.stx_size : 0;
  return true;
}

} // namespace aur::platform
