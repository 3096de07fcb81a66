/*
 * Moves whole files between disk and a byte vector in pieces of at most 1 GiB. Loading by path
 * opens the file and leaves the work to the handle overload, which sizes the buffer first and then
 * fills it. Both directions treat a short transfer as failure and leave a reason in the thread's
 * last error.
 */
#include "framework/byte_buffer.h"

#include <algorithm>
#include <new>
#include <windows.h>

namespace aur {

namespace {

// ReadFile and WriteFile count in 32 bits; larger files go in pieces.
constexpr uint64_t kChunk = 1u << 30;

} // namespace

bool CByteBuffer::Load(const tstring &path, uint64_t maxBytes, DWORD shareMode)
{
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  const bool ok = Load(file, maxBytes);
  CloseHandle(file);
  return ok;
}

bool CByteBuffer::Load(HANDLE file, uint64_t maxBytes)
{
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return false;
  uint64_t count = static_cast<uint64_t>(size.QuadPart);
  // A limit also caps the count at 0xFFFFFFFF; a limit of 4096 on a 10000-byte file loads the
  // first 4096 bytes.
  if (maxBytes > 0)
    count = std::min({count, maxBytes, uint64_t{0xFFFFFFFF}});
  try {
    resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  for (uint64_t done = 0; done < count;) {
    const DWORD ask = static_cast<DWORD>(std::min(count - done, kChunk));
    DWORD got = 0;
    if (!ReadFile(file, data() + done, ask, &got, nullptr))
      return false;
    // The count comes from the whole file's size, so a handle already past the start can run out
    // of bytes and fail here.
    if (got < ask) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    done += got;
  }
  return true;
}

bool CByteBuffer::Save(const tstring &path) const
{
  // CREATE_ALWAYS empties an existing file at once, so its old content is gone even if the save
  // fails.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  bool ok = true;
  for (uint64_t done = 0; ok && done < size();) {
    const DWORD ask = static_cast<DWORD>(std::min<uint64_t>(size() - done, kChunk));
    DWORD written = 0;
    ok = WriteFile(file, data() + done, ask, &written, nullptr) && written == ask;
    done += written;
  }
  // Taken before the clean-up calls below can overwrite it.
  const DWORD error = GetLastError();
  // Must precede the deletion, since the handle was opened without FILE_SHARE_DELETE.
  CloseHandle(file);
  if (!ok) {
    // Only a plain file is removed; a device or a link written through stays as it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    constexpr DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & kNotPlain))
      DeleteFileW(path.c_str());
    // A short write that WriteFile reports as success may leave no error code, hence the fallback.
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
  }
  return ok;
}

} // namespace aur
