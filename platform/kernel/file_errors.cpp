/*
 * Maps errno values to Win32 error codes and carries paths between wide callers and the kernel's
 * bytes. Failed system calls reach the caller's last error through FailWithErrno. Paths go in
 * through NarrowPath and come back through WidePath, with CopyToBuffer filling the caller's
 * buffer.
 */
#include "file_errors.h"

#include "errhandlingapi.h"
#include "utf.h"
#include "winerror.h"

#include <cerrno>
#include <cstring>

namespace aur::platform {

// Only 0 maps to success, and a value not listed becomes ERROR_GEN_FAILURE. Callers that need
// another code for an errno value, as CreateDirectoryW does for ENOENT, must test for it first.
DWORD Win32ErrorFromFileErrno(int error)
{
  switch (error) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  case EFBIG:
    return ERROR_FILE_TOO_LARGE;
  case EROFS:
    return ERROR_WRITE_PROTECT;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  case EBUSY:
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ELOOP:
    return ERROR_CANT_RESOLVE_FILENAME;
  case ENOTSUP:
    return ERROR_NOT_SUPPORTED;
  case EIO:
    return ERROR_WRITE_FAULT;
  default:
    return ERROR_GEN_FAILURE;
  }
}

BOOL FailWithErrno(int error)
{
  SetLastError(Win32ErrorFromFileErrno(error));
  return FALSE;
}

bool NarrowPath(const wchar_t *path, std::string &out)
{
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (*path == L'\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!Utf16ToUtf8(std::wstring_view(path), out, true)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

std::wstring WidePath(std::string_view bytes)
{
  return Utf8ToUtf16(bytes);
}

DWORD CopyToBuffer(std::wstring_view text, wchar_t *buffer, DWORD capacity)
{
  // The comparison keeps room for the terminator: "abc" with capacity 3 returns 4 and leaves the
  // buffer untouched, while capacity 4 copies it and returns 3.
  if (buffer == nullptr || text.size() >= capacity)
    return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(wchar_t));
  buffer[text.size()] = L'\0';
  return static_cast<DWORD>(text.size());
}

} // namespace aur::platform
