// Folder enumeration. A search takes its snapshot of the folder when it starts, so entries made or
// removed while the caller walks it do not disturb the walk.
#include "errhandlingapi.h"
#include "file_errors.h"
#include "file_status.h"
#include "posix_path.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

using namespace aur::platform;

namespace {

// Collects the matching entries of a folder into a FindState up front, then hands them out one per
// call. FindFirstFileW splits the path, gathers and sorts the entries, copies out the first and
// returns the address of the FindState as the search handle. FindNextFileW and FindClose accept a
// handle only while g_searches holds it. A search that matches nothing fails and creates no
// handle.
struct FindState
{
  std::vector<WIN32_FIND_DATAW> entries;
  // FindFirstFileW hands out entry 0 itself, so a registered search starts at 1.
  size_t next = 0;
};

// Guards the set and the position of each search in it. FindNextFileW copies its entry while
// holding it, so FindClose on another thread cannot delete the state midway.
std::mutex g_searchesLock;
std::unordered_set<FindState *> g_searches;

WIN32_FIND_DATAW MakeEntry(const std::wstring &name, const FileStatus &status)
{
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = status.attributes;
  data.ftCreationTime = status.creation;
  data.ftLastAccessTime = status.lastAccess;
  data.ftLastWriteTime = status.lastWrite;
  // A size of 0x123456789 becomes high 0x1 and low 0x23456789.
  data.nFileSizeHigh = static_cast<DWORD>(status.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(status.size);
  // Longer names are cut to leave room for the terminator.
  const size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::wmemcpy(data.cFileName, name.data(), length);
  data.cFileName[length] = L'\0';
  return data;
}

// Sort rank that keeps "." and ".." in front; by character value alone a name starting with '!'
// would come before them.
int DotRank(const wchar_t *name)
{
  if (std::wcscmp(name, L".") == 0)
    return 0;
  if (std::wcscmp(name, L"..") == 0)
    return 1;
  return 2;
}

bool HasWildcard(std::wstring_view namePattern)
{
  return namePattern.find_first_of(L"*?") != std::wstring_view::npos;
}

} // namespace

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring pattern(lpFileName);
  const size_t nameAt = FileNameOffset(pattern);
  const std::wstring namePattern = pattern.substr(nameAt);
  const std::wstring folder = nameAt == 0 ? std::wstring(L".") : pattern.substr(0, nameAt);
  if (namePattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string folderBytes;
  if (!NarrowPath(folder.c_str(), folderBytes))
    return INVALID_HANDLE_VALUE;

  auto state = std::make_unique<FindState>();
  const int dir = ::open(folderBytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    // A missing folder and a path that is not a folder both report the path as the problem;
    // ERROR_FILE_NOT_FOUND below means that nothing in the folder matched.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromFileErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  FileStatus status;
  // A plain name is looked up directly, without listing the folder, and is reported in the
  // caller's spelling. A failed lookup leaves entries empty.
  if (!HasWildcard(namePattern)) {
    std::string nameBytes;
    if (!NarrowPath(namePattern.c_str(), nameBytes)) {
      ::close(dir);
      return INVALID_HANDLE_VALUE;
    }
    if (GetFileStatus(dir, nameBytes.c_str(), status))
      state->entries.push_back(MakeEntry(namePattern, status));
    ::close(dir);
  } else {
    // On success the stream owns dir and closedir closes it; only the failure path closes dir
    // itself.
    DIR *stream = ::fdopendir(dir);
    if (stream == nullptr) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(dir);
      FailWithErrno(error);
      return INVALID_HANDLE_VALUE;
    }
    while (const dirent *entry = ::readdir(stream)) {
      const std::wstring name = WidePath(entry->d_name);
      // Entries that vanish between listing and looking are not reported.
      if (MatchPattern(name, namePattern) && GetFileStatus(::dirfd(stream), entry->d_name, status))
        state->entries.push_back(MakeEntry(name, status));
    }
    ::closedir(stream);
  }
  if (state->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(state->entries.begin(), state->entries.end(),
            [](const WIN32_FIND_DATAW &a, const WIN32_FIND_DATAW &b) {
              const int rankA = DotRank(a.cFileName), rankB = DotRank(b.cFileName);
              return rankA != rankB ? rankA < rankB : std::wcscmp(a.cFileName, b.cFileName) < 0;
            });
  *lpFindFileData = state->entries[0];
  state->next = 1;
  std::lock_guard lock(g_searchesLock);
  // From here the registered pointer owns the state, and FindClose deletes it.
  FindState *search = state.release();
  g_searches.insert(search);
  return search;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
  std::lock_guard lock(g_searchesLock);
  auto *state = static_cast<FindState *>(hFindFile);
  // The pointer is only compared with the set here and not dereferenced until it is found, so a
  // stray or closed handle is refused.
  if (g_searches.count(state) == 0 || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (state->next >= state->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = state->entries[state->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
  std::lock_guard lock(g_searchesLock);
  auto *state = static_cast<FindState *>(hFindFile);
  // Erasing doubles as the validity check: a second close finds nothing and fails.
  if (g_searches.erase(state) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete state;
  return TRUE;
}

} // extern "C"
