// What a path does on the file system: queries, creation, removal, copying, moving, the trash.
#include "framework/path.h"
#include "platform/kernel/command_line.h"

#include <algorithm>
#include <cstring>
#include <shellapi.h>
#include <shlwapi.h>
#include <windows.h>

namespace aur {

namespace {

// RemoveFolder passes these bits as its exclude mask, so entries carrying either one are not
// listed and not deleted, and the folder that holds one stays.
constexpr DWORD kTemporaryOrSystem = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SYSTEM;
// FOF_ALLOWUNDO is what sends the files to the trash; without it FO_DELETE removes them for good.
// The other flags suppress dialogs, so a failure shows only in the result code.
constexpr FILEOP_FLAGS kRecycleFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;

const tstring kTempFilePrefix = L"AUR";

// Runs use on the file opened for its times and size; the handle is always closed.
template <class Use> bool WithFile(const tstring &path, DWORD access, DWORD flags, Use use)
{
  // OPEN_EXISTING makes a missing file fail instead of being created, which matters for Touch, the
  // one caller that asks for write access.
  HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            flags, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  const bool ok = use(file);
  CloseHandle(file);
  return ok;
}

bool RecycleList(const tstring &list)
{
  // pFrom is a list: each name ends in a NUL and one more NUL ends the list. Callers append a NUL
  // to each name and c_str() supplies the last one, so "a", NUL, "b", NUL is complete.
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = kRecycleFlags;
  return SHFileOperationW(&operation) == 0;
}

bool IsLink(const CPath &path)
{
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

bool CPath::Exists() const
{
  return PathFileExistsW(m_text.c_str()) != FALSE;
}

bool CPath::IsDirectory() const
{
  return PathIsDirectoryW(m_text.c_str()) != FALSE;
}

bool CPath::GetAttributes(WIN32_FILE_ATTRIBUTE_DATA &data) const
{
  std::memset(&data, 0, sizeof data);
  return GetFileAttributesExW(m_text.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

bool CPath::GetSize(uint64_t &size) const
{
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, so with flags 0 a folder
  // gives false. The output is written only on success.
  return WithFile(m_text, GENERIC_READ, 0, [&size](HANDLE file) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file, &value))
      return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
  });
}

bool CPath::GetLastAccessTime(FILETIME &time) const
{
  return WithFile(m_text, GENERIC_READ, 0,
                  [&time](HANDLE file) { return GetFileTime(file, nullptr, &time, nullptr) != FALSE; });
}

bool CPath::GetLastWriteTime(FILETIME &time) const
{
  return WithFile(m_text, GENERIC_READ, 0,
                  [&time](HANDLE file) { return GetFileTime(file, nullptr, nullptr, &time) != FALSE; });
}

bool CPath::Touch() const
{
  // The backup flag lets a folder be touched as well as a file. The null passed to SetFileTime
  // leaves the creation time as it is.
  return WithFile(m_text, GENERIC_WRITE, FILE_FLAG_BACKUP_SEMANTICS, [](HANDLE file) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return SetFileTime(file, nullptr, &now, &now) != FALSE;
  });
}

bool CPath::CreateDirectories() const
{
  if (m_text.empty())
    return false;
  // Anything already at this path ends the climb, a file as well as a folder.
  if (Exists())
    return true;
  if (IsRoot())
    return false;
  // A folder written with its trailing separator is its own directory; climb from the bare name.
  CPath folder(*this);
  folder.RemoveBackslash();
  const CPath parent = folder.GetDirectory();
  // CreateDirectoryW makes only the last folder of a path, so the parents come first: for a/b/c
  // with only a present, the calls climb to a, then make b, then c. The equality test ends the
  // recursion when GetDirectory has nothing left to strip.
  if (parent == folder || !parent.CreateDirectories())
    return false;
  return CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
}

bool CPath::CreateParentDirectories() const
{
  return GetDirectory().CreateDirectories();
}

bool CPath::Delete() const
{
  if (!Exists())
    return false;
  return DeleteFileW(m_text.c_str()) != FALSE;
}

bool CPath::Recycle() const
{
  if (!Exists())
    return false;
  tstring list = m_text;
  list.push_back(L'\0');
  return RecycleList(list);
}

bool CPathList::Recycle() const
{
  // Names are joined with NUL directly: '|' is an ordinary character in a file name here.
  tstring list;
  for (const CPath &path : *this) {
    // Missing names are skipped so that the others can still go; if none is left, the result is
    // false and the shell is not called.
    if (!path.Exists())
      continue;
    list += path.GetText();
    list.push_back(L'\0');
  }
  return !list.empty() && RecycleList(list);
}

bool CPath::RemoveFolder(bool recursive) const
{
  if (IsRoot() || !Exists())
    return false;
  // A link to a folder goes as the link, or the folder it leads to would be emptied.
  if (recursive && !IsLink(*this)) {
    CPathList entries;
    // Full paths of this level only, since the recursion happens below. The list is complete
    // before the first deletion, so nothing is removed while the search is still running.
    FindFilesByAttributes(L"*.*", entries, false, 0, kTemporaryOrSystem, false);
    for (const CPath &entry : entries) {
      // The first failure stops the work, and what was deleted before it stays deleted. A link to
      // a folder also takes the RemoveFolder branch, where IsLink keeps its target untouched.
      const bool removed = entry.IsDirectory() ? entry.RemoveFolder(true) : entry.Delete();
      if (!removed)
        return false;
    }
  }
  // RemoveDirectoryW takes only an empty folder, so a call that is not recursive fails on one with
  // content.
  return RemoveDirectoryW(m_text.c_str()) != FALSE;
}

bool CPath::CopyTo(const CPath &destination, bool overwrite) const
{
  if (!Exists())
    return false;
  // The last parameter of CopyFileW means "fail if it exists", the reverse of overwrite.
  return CopyFileW(m_text.c_str(), destination.c_str(), overwrite ? FALSE : TRUE) != FALSE;
}

bool CPath::MoveTo(const CPath &destination)
{
  if (!Exists())
    return false;
  // A file may move to another volume by copy and delete. An existing destination makes the move
  // fail, because MOVEFILE_REPLACE_EXISTING is not given. After a success this object names the
  // new place.
  if (!MoveFileExW(m_text.c_str(), destination.c_str(), MOVEFILE_COPY_ALLOWED))
    return false;
  *this = destination;
  return true;
}

void CPath::ShowInExplorer() const
{
  const CPath folder = GetDirectory();
  if (folder.IsEmpty())
    return;
  // An argument vector, not a shell: the folder is one argument whatever it holds, and as a
  // full path it starts with '/', so it is never read as an option.
  tstring commandLine = L"xdg-open " + aur::platform::QuoteArgument(folder.GetText());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, hence the mutable string. Closing both handles
  // does not end the started program; it only releases them here.
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

bool CPath::CreateTempFile()
{
  return CreateTempFile(GetTempDirectory(), kTempFilePrefix.c_str());
}

bool CPath::CreateTempFile(const CPath &folder, const wchar_t *prefix)
{
  wchar_t name[MAX_PATH];
  // With 0 as the number, the system picks a free name and creates the empty file, which reserves
  // it. On failure this path keeps its old value.
  if (GetTempFileNameW(folder.c_str(), prefix, 0, name) == 0)
    return false;
  *this = name;
  return true;
}

tstring MakeTempFileName(const tstring &folder, const tstring &prefix)
{
  // An empty folder means the temporary directory and the default prefix, and the given prefix is
  // then ignored. Otherwise its first three characters count: "report" gives "rep". The file
  // exists on return, and an empty result means failure.
  CPath path;
  const bool made = folder.empty() ? path.CreateTempFile()
                                   : path.CreateTempFile(CPath(folder), prefix.substr(0, 3).c_str());
  return made ? path.GetText() : tstring();
}

bool ReadFileBytes(std::vector<uint8_t> &bytes, const tstring &path, size_t maxBytes, DWORD shareMode)
{
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  constexpr size_t kChunk = 64 * 1024;
  bool ok = true;
  for (;;) {
    size_t want = kChunk;
    // A limit of 0 means no limit. With 100000 the rounds ask for 65536, then 34464, then 0, which
    // ends the loop.
    if (maxBytes != 0)
      want = std::min(want, maxBytes - bytes.size());
    if (want == 0)
      break;
    const size_t start = bytes.size();
    bytes.resize(start + want);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + start, static_cast<DWORD>(want), &got, nullptr)) {
      ok = false;
      break;
    }
    // The buffer was grown by the full request, so it is cut back to what arrived; a read of 0
    // bytes is the end of the file.
    bytes.resize(start + got);
    if (got == 0)
      break;
  }
  // A failed read drops the part already read, so the caller gets either the content up to the
  // limit or nothing.
  CloseHandle(file);
  if (!ok)
    bytes.clear();
  return ok;
}

} // namespace aur
