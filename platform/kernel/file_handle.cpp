// Open files as kernel objects. ReadFile and WriteFile serve any kernel object with a file
// descriptor, so that other areas' descriptors (pipes, standard handles) read and write alike.
#include "errhandlingapi.h"
#include "file_errors.h"
#include "file_status.h"
#include "fileapi.h"
#include "kernel_object.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace aur::platform;

namespace {

// Owns its descriptor and closes it when the last shared pointer goes. A call that still holds a
// reference therefore keeps the descriptor open even if the handle is closed meanwhile.
class FileObject : public KernelObject
{
public:
  explicit FileObject(int fd) : m_fd(fd) {}
  ~FileObject() override { ::close(m_fd); }
  int FileDescriptor() const override { return m_fd; }

private:
  int m_fd = -1;
};

// The descriptor behind a handle, or -1 with the last error set.
int DescriptorOf(HANDLE handle, std::shared_ptr<KernelObject> &object)
{
  // Handed out along with the descriptor: the caller must hold it for as long as it uses the
  // number, or the descriptor could be closed and the number reused for another file.
  object = ReferenceHandle(handle);
  if (!object)
    return -1;
  // Kernel objects without a descriptor answer with a negative number.
  const int fd = object->FileDescriptor();
  if (fd < 0)
    SetLastError(ERROR_INVALID_HANDLE);
  return fd;
}

// The handle has already led to a descriptor, so EBADF from a read or write is taken as missing
// access and ends as ERROR_ACCESS_DENIED. Reading a folder's handle gives EISDIR, which gets its
// own code.
BOOL FailIo(int error)
{
  // A descriptor opened without that access, as Windows reports it.
  if (error == EBADF)
    error = EACCES;
  if (error == EISDIR) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  return FailWithErrno(error);
}

// Tells the two meanings of ENOENT apart for CreateFileW. For "x/y/f" it looks at "x/y"; a bare
// name lies in the current folder, which is taken to exist.
bool ParentExists(const std::string &path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return true;
  struct stat st;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

extern "C" {

// Translates access and disposition into open flags, looks at what is there, opens it and wraps
// the descriptor in a handle. Share mode, security attributes and template have no effect. Failure
// is INVALID_HANDLE_VALUE, not null.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          struct _SECURITY_ATTRIBUTES *lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
  (void)dwShareMode;
  (void)lpSecurityAttributes;
  (void)hTemplateFile;
  std::string path;
  if (!NarrowPath(lpFileName, path))
    return INVALID_HANDLE_VALUE;
  // Refused instead of ignored, since a caller that passes them relies on the changed behaviour.
  if (dwFlagsAndAttributes & (FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  constexpr DWORD kWriteAccess =
      GENERIC_WRITE | GENERIC_ALL | 0x0002 /* FILE_WRITE_DATA */ | 0x0004 /* FILE_APPEND_DATA */;
  constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | 0x0001 /* FILE_READ_DATA */;
  // An access of zero sets neither, and the file is then opened for reading.
  const bool write = (dwDesiredAccess & kWriteAccess) != 0;
  const bool read = (dwDesiredAccess & kReadAccess) != 0;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (dwCreationDisposition) {
  case CREATE_NEW:
    flags |= O_CREAT | O_EXCL;
    break;
  case CREATE_ALWAYS:
    flags |= O_CREAT | O_TRUNC;
    break;
  case OPEN_EXISTING:
    break;
  case OPEN_ALWAYS:
    flags |= O_CREAT;
    break;
  case TRUNCATE_EXISTING:
    flags |= O_TRUNC;
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
    flags |= O_DSYNC;

  struct stat st;
  // Must come before the open: afterwards there is no telling whether O_CREAT made the file. The
  // answer also decides the last error on success.
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    // Folders open for their attributes and times only, as with backup semantics on Windows.
    if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || dwCreationDisposition == CREATE_NEW ||
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Replaces all the flags built so far. A folder can't be opened for writing, so requested
    // write access is dropped here and a later write through the handle fails.
    flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else if (errno == ENOENT && !ParentExists(path))
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      FailWithErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  // From here the FileObject owns the descriptor, so the failure path below doesn't close it by
  // hand.
  HANDLE handle = InsertHandle(std::make_shared<FileObject>(fd));
  if (handle == nullptr)
    return INVALID_HANDLE_VALUE;
  const bool reportExisting =
      existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  // The last error is set on success too, as it is how callers of CREATE_ALWAYS and OPEN_ALWAYS
  // learn whether the file was already there.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Reads from the descriptor's current position and moves it. The end of the file is a success with
// a count of 0, not an error. The count is cleared first so that an early failure leaves no stale
// value.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     struct _OVERLAPPED *lpOverlapped)
{
  if (lpNumberOfBytesRead != nullptr)
    *lpNumberOfBytesRead = 0;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  struct stat st;
  // A file gives all that was asked for up to its end; a pipe gives what it has.
  const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  auto *bytes = static_cast<char *>(lpBuffer);
  DWORD done = 0;
  // Asked for 100 bytes of a 60-byte file, the first read gives 60, the second 0, and the call
  // succeeds with 60. A pipe holding 60 stops after the first read, since a second could block. A
  // request for 0 bytes skips the loop.
  while (done < nNumberOfBytesToRead) {
    const ssize_t got = ::read(fd, bytes + done, nNumberOfBytesToRead - done);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // Bytes read before the error are still reported.
      if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = done;
      return FailIo(errno);
    }
    done += static_cast<DWORD>(got);
    if (got == 0 || !whole)
      break;
  }
  if (lpNumberOfBytesRead != nullptr)
    *lpNumberOfBytesRead = done;
  return TRUE;
}

// Unlike ReadFile, keeps going for pipes as well as files until all bytes are taken or an error
// occurs; the count then tells how much went out.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, struct _OVERLAPPED *lpOverlapped)
{
  if (lpNumberOfBytesWritten != nullptr)
    *lpNumberOfBytesWritten = 0;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  const auto *bytes = static_cast<const char *>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    const ssize_t written = ::write(fd, bytes + done, nNumberOfBytesToWrite - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = done;
      // No progress without an error would repeat forever, so it counts as a failed write.
      if (written == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
      }
      return FailIo(errno);
    }
    done += static_cast<DWORD>(written);
  }
  if (lpNumberOfBytesWritten != nullptr)
    *lpNumberOfBytesWritten = done;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  if (lpFileSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return FailWithErrno(errno);
  // Pipes, devices and folders report 0.
  lpFileSize->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod)
{
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  int whence;
  switch (dwMoveMethod) {
  case FILE_BEGIN:
    whence = SEEK_SET;
    break;
  case FILE_CURRENT:
    whence = SEEK_CUR;
    break;
  case FILE_END:
    whence = SEEK_END;
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The distance is signed, and a position past the end is allowed; the file grows only when
  // something is written there.
  const off_t position = ::lseek(fd, liDistanceToMove.QuadPart, whence);
  if (position < 0) {
    // The origin was checked above, so EINVAL points to a position before the start, such as
    // moving -10 from position 4.
    if (errno == EINVAL) {
      SetLastError(ERROR_NEGATIVE_SEEK);
      return FALSE;
    }
    return FailWithErrno(errno);
  }
  if (lpNewFilePointer != nullptr)
    lpNewFilePointer->QuadPart = position;
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile)
{
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  // A seek by 0 only reads the position, which becomes the new length: at 100, a 300-byte file is
  // cut to 100 bytes and a 40-byte one is filled with zeros up to 100.
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(fd, position) != 0)
    return FailWithErrno(errno);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile)
{
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  // Waits until the kernel has passed the file's data on to the device.
  return ::fsync(fd) == 0 ? TRUE : FailIo(errno);
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime)
{
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  FileStatus status;
  // The empty name makes GetFileStatus ask about the descriptor itself.
  if (!GetFileStatus(fd, "", status))
    return FailWithErrno(errno);
  if (lpCreationTime != nullptr)
    *lpCreationTime = status.creation;
  if (lpLastAccessTime != nullptr)
    *lpLastAccessTime = status.lastAccess;
  if (lpLastWriteTime != nullptr)
    *lpLastWriteTime = status.lastWrite;
  return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime, const FILETIME *lpLastAccessTime,
                        const FILETIME *lpLastWriteTime)
{
  (void)lpCreationTime;
  std::shared_ptr<KernelObject> object;
  const int fd = DescriptorOf(hFile, object);
  if (fd < 0)
    return FALSE;
  // UTIME_OMIT leaves a time as it is, so a null pointer changes nothing. futimens has no slot for
  // a creation time, so that argument is ignored.
  struct timespec times[2];
  times[0] = lpLastAccessTime ? TimespecFromFileTime(*lpLastAccessTime) : timespec{0, UTIME_OMIT};
  times[1] = lpLastWriteTime ? TimespecFromFileTime(*lpLastWriteTime) : timespec{0, UTIME_OMIT};
  return ::futimens(fd, times) == 0 ? TRUE : FailWithErrno(errno);
}

} // extern "C"
