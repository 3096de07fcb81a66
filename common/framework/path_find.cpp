// Finding files by wildcard, and copying a folder's content.
#include "framework/path.h"

#include <shlwapi.h>
#include <string_view>
#include <windows.h>

namespace aur {

namespace {

// Cuts at each semicolon: "*.h;*.cpp" gives two pieces, and "*.h;" also gives two, the second one
// empty. An empty text gives none. At the last piece the count passed to substr is far too large,
// and substr clips it to the end.
std::vector<tstring> SplitPatterns(const tstring &patterns)
{
  std::vector<tstring> pieces;
  if (patterns.empty())
    return pieces;
  size_t start = 0;
  while (true) {
    const size_t semicolon = patterns.find(L';', start);
    pieces.push_back(patterns.substr(start, semicolon - start));
    if (semicolon == tstring::npos)
      return pieces;
    start = semicolon + 1;
  }
}

bool IsDotEntry(const wchar_t *name)
{
  return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

// folder joined with name; false when the join does not fit, so that a walk never goes round in
// the same folder.
bool Join(const CPath &folder, const wchar_t *name, CPath &out)
{
  // PathCombineW expects a buffer of MAX_PATH characters and returns null when the result does not
  // fit.
  wchar_t buffer[MAX_PATH];
  if (PathCombineW(buffer, folder.c_str(), name) == nullptr)
    return false;
  out = buffer;
  return true;
}

// Walks the entries that FindFirstFileW gives for search; false when nothing could be listed for
// another reason than an empty match.
template <class Visit> bool ForEachEntry(const CPath &search, Visit visit)
{
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(search.c_str(), &data);
  // A folder without a match reports ERROR_FILE_NOT_FOUND and counts as listed; a missing folder
  // reports another error and gives false.
  if (find == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  // FindFirstFileW has already filled in the first entry, so the visit comes before the step to
  // the next. A visitor that returns false ends the walk early, and the result is still true.
  do {
    if (!visit(data))
      break;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

} // namespace

bool CPath::FindFiles(const tstring &patterns, CPathList &out, bool namesOnly, bool includeFolders,
                      bool includeHidden, bool recurse) const
{
  // Turns the flags into an exclude mask. With neither folders nor hidden entries wanted it is
  // 0x100 | 0x4 | 0x10 | 0x2 = 0x116. The mask decides what is listed, not which folders are
  // entered.
  DWORD exclude = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SYSTEM;
  if (!includeFolders)
    exclude |= FILE_ATTRIBUTE_DIRECTORY;
  if (!includeHidden)
    exclude |= FILE_ATTRIBUTE_HIDDEN;
  return FindFilesByAttributes(patterns, out, namesOnly, 0, exclude, recurse);
}

bool CPath::FindFilesByAttributes(const tstring &patterns, CPathList &out, bool namesOnly, DWORD includeMask,
                                  DWORD excludeMask, bool recurse) const
{
  const std::vector<tstring> pieces = SplitPatterns(patterns);
  // One pattern is applied by the search itself; several are matched one by one below.
  const CPath search(*this, pieces.size() < 2 ? patterns.c_str() : L"*.*");
  return ForEachEntry(search, [&](const WIN32_FIND_DATAW &data) {
    const DWORD attributes = data.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Following "." or ".." would send the recursion round in the same folder or up out of it.
    if (folder && IsDotEntry(data.cFileName))
      return true;
    CPath entry;
    if (!Join(*this, data.cFileName, entry))
      return true;
    // This runs before the entry is judged, so a folder's content comes ahead of the folder itself
    // in out. A subfolder that cannot be listed does not change the result.
    if (recurse && folder)
      entry.FindFilesByAttributes(patterns, out, namesOnly, includeMask, excludeMask, true);
    // A mask of 0 sets no condition. Otherwise one shared bit is enough to include or to exclude:
    // a hidden archive file, 0x22, meets the exclude mask 0x116 in bit 0x2 and is dropped.
    bool selected =
        (includeMask == 0 || (attributes & includeMask)) && (excludeMask == 0 || !(attributes & excludeMask));
    if (selected && pieces.size() >= 2) {
      selected = false;
      // Stopping at the first match lists a file once even when several patterns fit it.
      for (const tstring &piece : pieces)
        if (PathMatchSpecW(data.cFileName, piece.c_str())) {
          selected = true;
          break;
        }
    }
    // With namesOnly the folder part is lost, for entries found deeper too.
    if (selected)
      out.push_back(namesOnly ? CPath(data.cFileName) : entry);
    return true;
  });
}

bool CPath::FindFilesEx(const tstring &patterns, CPathList &out, bool relative,
                        const std::function<bool()> &cancel,
                        const std::function<bool(const tstring &)> &folderFilter, const CPath &base) const
{
  const std::vector<tstring> pieces = SplitPatterns(patterns);
  // Cancelling is not a failure: the result stays true and the files found so far remain in out.
  if (cancel && cancel())
    return true;
  std::vector<tstring> folders;
  bool cancelled = false;
  // The search takes everything and the patterns are applied to files alone, so a subfolder is
  // entered whatever its name, unless folderFilter refuses it.
  const bool searched = ForEachEntry(CPath(*this, L"*"), [&](const WIN32_FIND_DATAW &data) {
    const std::wstring_view name(data.cFileName);
    if (name.front() == L'.' && (name.size() == 1 || name[1] == L'.'))
      return true;
    // Subfolders are only noted here and walked after the search is closed, so one search handle
    // is open at a time however deep the tree is.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!folderFilter || folderFilter(data.cFileName))
        folders.emplace_back(data.cFileName);
    } else {
      for (const tstring &piece : pieces) {
        if (PathMatchSpecW(data.cFileName, piece.c_str())) {
          CPath found;
          if (Join(relative ? base : *this, data.cFileName, found))
            out.push_back(found);
          break;
        }
      }
    }
    cancelled = cancel && cancel();
    return !cancelled;
  });
  if (cancelled)
    return searched;
  for (const tstring &name : folders) {
    CPath folder, folderBase;
    // base grows in step with the real folder: with base "out", a file f.txt in subfolder x is
    // reported as out/x/f.txt when relative is set.
    if (Join(*this, name.c_str(), folder) && Join(base, name.c_str(), folderBase))
      folder.FindFilesEx(patterns, out, relative, cancel, folderFilter, folderBase);
  }
  return searched;
}

// The destination should exist before the call, since CopyFileW makes no folders; subfolders are
// created on the way. A failed entry makes the result false but the rest is still copied, over
// existing files too.
bool CopyFolder(const CPath &destination, const CPath &source,
                const std::function<bool(const CPath &folder, const tstring &name)> &filter)
{
  bool result = true;
  const bool listed = [&] {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(CPath(source, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
      return false;
    do {
      // The filter also sees "." and "..", as it is asked before they are skipped. In this do
      // loop, continue goes on to FindNextFileW, so a refused entry does not stall the walk.
      if (filter && !filter(source, data.cFileName))
        continue;
      CPath to, from;
      if (!Join(destination, data.cFileName, to) || !Join(source, data.cFileName, from)) {
        result = false;
        continue;
      }
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Copying "." would descend into the same folder without end.
        if (IsDotEntry(data.cFileName))
          continue;
        to.CreateDirectories();
        if (!CopyFolder(to, from, filter))
          result = false;
      } else if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        result = false;
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
  }();
  return listed && result;
}

} // namespace aur
