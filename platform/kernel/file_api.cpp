// Kernel file functions over the POSIX file system.
#include "errhandlingapi.h"
#include "file_errors.h"
#include "file_status.h"
#include "posix_path.h"
#include "private_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace aur::platform;

namespace {

// Uses lstat, so a link to a folder counts as no directory and callers may delete or replace the
// link itself.
bool IsDirectoryNoFollow(const std::string &path)
{
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One write may take fewer bytes than asked, so this goes on from where the last one stopped. On
// failure errno is left for the caller.
bool WriteAll(int fd, const char *data, size_t size)
{
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies the open file in to out with the source's permissions and times; errno on failure.
bool CopyContent(int in, int out, const struct stat &source)
{
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      break;
    if (!WriteAll(out, buffer, static_cast<size_t>(got)))
      return false;
  }
  // Set after the last write, which would otherwise move the modification time. The mode also
  // comes last, so a file created as 0600 opens up to others only once its content is complete;
  // the mask strips the file type bits.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return ::fchmod(out, source.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
}

// The folder of a path, for a sibling temporary file.
std::string FolderOf(const std::string &path)
{
  // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::wstring CurrentDirectory()
{
  std::string buffer(256, '\0');
  // ERANGE means the buffer is too small, so it doubles: 256, 512, 1024 and so on. Another error
  // returns an empty string, with errno kept for callers that report it.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return WidePath(buffer);
}

// Both paths are already in kernel bytes. Each failure sets the last error and closes what was
// opened, and a partial copy is unlinked.
bool CopyFileBytes(const std::string &from, const std::string &to, bool failIfExists)
{
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return FailWithErrno(errno);
  struct stat source;
  if (::fstat(in, &source) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(in);
    return FailWithErrno(error);
  }
  // Without replacing, a folder at the destination needs no check here, because the exclusive
  // create fails on it.
  if (S_ISDIR(source.st_mode) || (!failIfExists && IsDirectoryNoFollow(to))) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }

  // Without replacing, the destination is created exclusively; with replacing, the copy goes to a
  // hidden sibling that takes the destination's place only once complete.
  std::string target = to;
  int out;
  if (failIfExists) {
    out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } else {
    const std::string folder = FolderOf(to);
    // In the destination's own folder, so that the rename stays within one file system and swaps
    // the file in a single step. For "/a/b" the template is "/a/.~copy.XXXXXX"; under "/" no
    // second slash is added.
    target = folder + (folder == "/" ? "" : "/") + ".~copy.XXXXXX";
    out = ::mkostemp(target.data(), O_CLOEXEC);
  }
  if (out < 0) {
    const int error = errno;
    ::close(in);
    // FailWithErrno would report ERROR_ALREADY_EXISTS, but a copy reports ERROR_FILE_EXISTS.
    if (error == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    return FailWithErrno(error);
  }
  bool ok = CopyContent(in, out, source);
  // Read before the closes can change it; the value counts only when ok is false.
  int error = errno;
  ::close(in);
  // Closing can report a write that failed late, so it decides the result too, unless an earlier
  // error is already held.
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // The names differ only when replacing. A link at the destination is itself replaced, not the
  // file it points to.
  if (ok && target != to && ::rename(target.c_str(), to.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  // The target was created by this call in both modes, so no earlier file is removed here.
  if (!ok) {
    ::unlink(target.c_str());
    return FailWithErrno(error);
  }
  return true;
}

} // namespace

extern "C" {

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName)
{
  std::string path;
  FileStatus status;
  if (!NarrowPath(lpFileName, path))
    return INVALID_FILE_ATTRIBUTES;
  if (!GetFileStatus(AT_FDCWD, path.c_str(), status)) {
    FailWithErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return status.attributes;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                 LPVOID lpFileInformation)
{
  if (fInfoLevelId != GetFileExInfoStandard || lpFileInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path;
  FileStatus status;
  if (!NarrowPath(lpFileName, path))
    return FALSE;
  if (!GetFileStatus(AT_FDCWD, path.c_str(), status))
    return FailWithErrno(errno);
  auto *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(lpFileInformation);
  data->dwFileAttributes = status.attributes;
  data->ftCreationTime = status.creation;
  data->ftLastAccessTime = status.lastAccess;
  data->ftLastWriteTime = status.lastWrite;
  // The 64-bit size is split in two: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(status.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(status.size);
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, struct _SECURITY_ATTRIBUTES *lpSecurityAttributes)
{
  (void)lpSecurityAttributes;
  std::string path;
  if (!NarrowPath(lpPathName, path))
    return FALSE;
  if (::mkdir(path.c_str(), 0777) != 0) {
    // mkdir makes only the last folder of the path, so ENOENT here speaks of a missing parent, not
    // of a missing file.
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    return FailWithErrno(errno);
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName)
{
  std::string path;
  if (!NarrowPath(lpPathName, path))
    return FALSE;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return FailWithErrno(errno);
  // A link to a folder is removed as a link and the folder's content stays. A link that dangles or
  // leads to something else is refused as not being a folder.
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    return ::unlink(path.c_str()) == 0 ? TRUE : FailWithErrno(errno);
  }
  if (::rmdir(path.c_str()) != 0) {
    if (errno == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    return FailWithErrno(errno);
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName)
{
  std::string path;
  if (!NarrowPath(lpFileName, path))
    return FALSE;
  // A link to a folder passes this check, and unlink then removes just the link.
  if (IsDirectoryNoFollow(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::unlink(path.c_str()) == 0 ? TRUE : FailWithErrno(errno);
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
  std::string from, to;
  if (!NarrowPath(lpExistingFileName, from) || !NarrowPath(lpNewFileName, to))
    return FALSE;
  return CopyFileBytes(from, to, bFailIfExists != FALSE) ? TRUE : FALSE;
}

// Tries a rename first and copies only when the two paths lie on different file systems and the
// caller allowed it.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
  std::string from, to;
  if (!NarrowPath(lpExistingFileName, from) || !NarrowPath(lpNewFileName, to))
    return FALSE;
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Describes the source itself, not a link's target; the copy fallback below depends on its type.
  struct stat source;
  if (::lstat(from.c_str(), &source) != 0)
    return FailWithErrno(errno);
  const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  int result;
  if (replace) {
    // Refused up front, because rename would let a folder take the place of an empty one.
    if (IsDirectoryNoFollow(to)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    result = ::rename(from.c_str(), to.c_str());
  } else {
    // The kernel checks for an existing destination and moves in one step, so a file that appears
    // in between is not overwritten.
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the flag: look, then move.
      struct stat existing;
      // Here result stays nonzero, so the EEXIST set below reaches the common error return and
      // becomes ERROR_ALREADY_EXISTS.
      if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
      } else {
        result = ::rename(from.c_str(), to.c_str());
      }
    }
  }
  if (result == 0)
    return TRUE;
  // Folders and links are not copied; for them, or without the flag, the caller gets
  // ERROR_NOT_SAME_DEVICE.
  if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && S_ISREG(source.st_mode)) {
    if (!CopyFileBytes(from, to, !replace))
      return FALSE;
    if (::unlink(from.c_str()) != 0) {
      const int error = errno;
      ::unlink(to.c_str());
      return FailWithErrno(error);
    }
    return TRUE;
  }
  return FailWithErrno(errno);
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR *lpFilePart)
{
  if (lpFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (*lpFileName == L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // If the current folder can't be read, CurrentDirectory gives an empty string; the joined path
  // is then not absolute and is caught below.
  std::wstring full =
      IsAbsolutePath(lpFileName) ? std::wstring(lpFileName) : CombinePath(CurrentDirectory(), lpFileName);
  full = CanonicalizePath(full);
  if (!IsAbsolutePath(full)) {
    // The current folder is gone.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const DWORD result = CopyToBuffer(full, lpBuffer, nBufferLength);
  if (result < nBufferLength && lpFilePart != nullptr) {
    const size_t name = FileNameOffset(full);
    *lpFilePart = name < full.size() ? lpBuffer + name : nullptr;
  }
  return result;
}

// As on Windows, every program's temporary folder is the user's own: $TMPDIR when it is a
// folder nobody else may enter, else "tmp" in the user's private folder.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
  std::wstring folder;
  const char *tmpdir = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, as its meaning would change with the current folder.
  if (tmpdir != nullptr && tmpdir[0] == '/') {
    const int fd = open(tmpdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (aur::platform::IsPrivateFolder(fd))
        folder = CanonicalizePath(WidePath(tmpdir));
      close(fd);
    }
  }
  // Reached when TMPDIR is unset, relative, can't be opened as a folder or is not private.
  if (folder.empty()) {
    std::string path;
    const int parent = aur::platform::OpenPrivateFolder(&path);
    const int fd = parent >= 0 ? aur::platform::OpenPrivateSubfolder(parent, "tmp") : -1;
    if (parent >= 0)
      close(parent);
    if (fd < 0) {
      FailWithErrno(errno);
      return 0;
    }
    close(fd);
    folder = CanonicalizePath(WidePath((path + "/tmp").c_str()));
  }
  // The result ends in a slash, so callers can append a file name directly.
  if (folder.back() != L'/')
    folder += L'/';
  return CopyToBuffer(folder, lpBuffer, nBufferLength);
}

// With a nonzero uUnique this only builds a name, with no look at the disk. With zero it searches
// for a free number and leaves an empty file there to hold the name.
UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
  if (lpPathName == nullptr || lpTempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring stem(lpPathName);
  if (!stem.empty() && stem.back() != L'/')
    stem += L'/';
  // At most three characters of the prefix are used.
  if (lpPrefixString != nullptr)
    stem += std::wstring_view(lpPrefixString).substr(0, 3);
  // Room for four digits and ".TMP".
  if (stem.size() + 8 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // Only the low 16 bits enter the name, in hex without padding: stem "/tmp/abc" with 0x2B gives
  // "/tmp/abc2B.TMP".
  auto nameFor = [&stem](UINT number) {
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%X", number & 0xFFFF);
    return stem + digits + L".TMP";
  };
  if (uUnique != 0) {
    CopyToBuffer(nameFor(uUnique), lpTempFileName, MAX_PATH);
    return uUnique;
  }

  std::string folder;
  // An empty path stands for the current folder, and NarrowPath would refuse an empty string.
  if (!NarrowPath(*lpPathName ? lpPathName : L".", folder))
    return 0;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  std::random_device seed;
  UINT number = static_cast<UINT>(seed()) & 0xFFFF;
  // Starts at a random number and wraps after 0xFFFF, so each of the 65535 nonzero numbers is
  // tried once. Zero is skipped because a return of 0 means failure.
  for (UINT tries = 0; tries < 0xFFFF; ++tries, number = (number + 1) & 0xFFFF) {
    if (number == 0)
      number = 1;
    const std::wstring name = nameFor(number);
    std::string bytes;
    if (!NarrowPath(name.c_str(), bytes))
      return 0;
    // The exclusive create tests and takes the name in one step, so two callers can't both get it.
    const int fd = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      CopyToBuffer(name, lpTempFileName, MAX_PATH);
      return number;
    }
    // Only a taken name is worth another number; other errors, such as a folder that can't be
    // written, end the search.
    if (errno != EEXIST) {
      FailWithErrno(errno);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer)
{
  const std::wstring folder = CurrentDirectory();
  if (folder.empty()) {
    FailWithErrno(errno);
    return 0;
  }
  return CopyToBuffer(folder, lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName)
{
  std::string path;
  if (!NarrowPath(lpPathName, path))
    return FALSE;
  // The current folder belongs to the whole process, so this changes how relative paths resolve on
  // its other threads too.
  return ::chdir(path.c_str()) == 0 ? TRUE : FailWithErrno(errno);
}

} // extern "C"
