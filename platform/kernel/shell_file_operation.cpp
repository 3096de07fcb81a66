/*
 * Deletes the files and folders of a list, the one operation carried out here. Each name is first
 * made a full native path and looked up; only when the whole list has passed does a second loop
 * move the items to the trash or remove them for good. RemoveTree reports failure through errno,
 * which the caller turns into a Win32 code.
 */
#include "errhandlingapi.h"
#include "file_errors.h"
#include "fileapi.h"
#include "shellapi.h"
#include "trash.h"

#include <cerrno>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace aur::platform;

namespace {

// Deletes name in folder dir and, for a folder, everything in it; links are removed themselves.
bool RemoveTree(int dir, const char *name)
{
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!S_ISDIR(st.st_mode))
    return ::unlinkat(dir, name, 0) == 0;
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  DIR *stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  // The names are gathered before anything is deleted, since removing entries during readdir may
  // disturb the listing.
  std::vector<std::string> names;
  while (const dirent *entry = ::readdir(stream))
    if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
      names.emplace_back(entry->d_name);
  bool ok = true;
  for (const std::string &child : names)
    ok = ok && RemoveTree(::dirfd(stream), child.c_str());
  // closedir may change errno, which the caller reads for the cause.
  const int error = errno;
  ::closedir(stream);
  errno = error;
  return ok && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

DWORD FullPath(const wchar_t *item, std::string &out)
{
  // With no buffer the size includes the terminator; the second call returns the length without
  // it, so a result as large as the buffer means failure.
  DWORD size = GetFullPathNameW(item, 0, nullptr, nullptr);
  if (size == 0)
    return GetLastError();
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(item, size, full.data(), nullptr);
  if (size == 0 || size >= full.size())
    return GetLastError();
  full.resize(size);
  return NarrowPath(full.c_str(), out) ? ERROR_SUCCESS : GetLastError();
}

} // namespace

extern "C" {

int WINAPI SHFileOperationW(LPSHFILEOPSTRUCTW lpFileOp)
{
  if (lpFileOp == nullptr || lpFileOp->pFrom == nullptr)
    return ERROR_INVALID_PARAMETER;
  lpFileOp->fAnyOperationsAborted = FALSE;
  if (lpFileOp->wFunc != FO_DELETE)
    return ERROR_CALL_NOT_IMPLEMENTED;

  std::vector<std::string> items;
  for (const wchar_t *item = lpFileOp->pFrom; *item != L'\0'; item += std::wcslen(item) + 1) {
    std::string path;
    if (const DWORD error = FullPath(item, path); error != ERROR_SUCCESS)
      return static_cast<int>(error);
    struct stat st;
    // lstat lets a link whose target is gone be deleted too.
    if (::lstat(path.c_str(), &st) != 0)
      return static_cast<int>(Win32ErrorFromFileErrno(errno));
    items.push_back(std::move(path));
  }
  for (const std::string &path : items) {
    if (lpFileOp->fFlags & FOF_ALLOWUNDO) {
      if (const DWORD error = MoveToTrash(path); error != ERROR_SUCCESS)
        return static_cast<int>(error);
    } else if (!RemoveTree(AT_FDCWD, path.c_str())) {
      return static_cast<int>(Win32ErrorFromFileErrno(errno));
    }
  }
  return 0;
}

} // extern "C"
