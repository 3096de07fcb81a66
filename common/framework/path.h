// The library's file-system path: a path text that keeps itself canonical (absolute paths only)
// and the file and folder operations programs need. Operations report failure through their
// result and then leave the path as it was; none throws on a file-system error.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <fileapi.h>
#include <functional>
#include <iosfwd>
#include <vector>

namespace aur {

class CPathList;

class CPath
{
public:
  // Components of a path in order; each call returns true to go on.
  class IComponentVisitor
  {
  public:
    virtual bool OnRoot(const tstring &root) = 0;
    // A folder keeps its trailing separator.
    virtual bool OnFolder(const tstring &folder) = 0;
    virtual bool OnFile(const tstring &file) = 0;

  protected:
    ~IComponentVisitor() = default;
  };

  CPath() = default;
  CPath(const wchar_t *text);
  CPath(const tstring &text);
  CPath(const CPath &folder, const wchar_t *name);
  CPath(const tstring &folder, const wchar_t *name);
  CPath(const CPath &other) = default;
  CPath(CPath &&other) noexcept = default;
  ~CPath();

  CPath &operator=(const wchar_t *text);
  CPath &operator=(const tstring &text);
  CPath &operator=(const CPath &other);
  CPath &operator=(CPath &&other);

  const tstring &GetText() const { return m_text; }
  const wchar_t *c_str() const { return m_text.c_str(); }
  bool IsEmpty() const { return m_text.empty(); }

  void Clear();
  CPath &Canonicalize();
  CPath &Combine(const CPath &other);
  tstring Quoted() const;
  bool IsRoot() const;
  bool IsRelative() const;
  CPath GetDirectory() const;
  tstring GetFileName(bool withExtension = true) const;
  tstring GetExtension() const;
  CPath &AddExtension(const wchar_t *extension);
  CPath &RemoveExtension();
  CPath &RenameExtension(const wchar_t *extension);
  CPath &RemoveBlanks();
  CPath &RemoveBackslash();
  CPath &ReplaceChar(wchar_t character, wchar_t replacement);
  bool MakeRelativeTo(const CPath &folder);
  CPath GetRelativePath(const CPath &other) const;
  bool ToUrl(tstring &url) const;
  bool ToUrl(cstring &url) const;
  void Visit(IComponentVisitor &visitor) const;

  bool Exists() const;
  bool IsDirectory() const;
  bool GetAttributes(WIN32_FILE_ATTRIBUTE_DATA &data) const;
  bool GetSize(uint64_t &size) const;
  bool GetLastAccessTime(FILETIME &time) const;
  bool GetLastWriteTime(FILETIME &time) const;
  bool Touch() const;
  bool CreateDirectories() const;
  bool CreateParentDirectories() const;
  bool Delete() const;
  bool Recycle() const;
  // A linked folder inside is removed as the link; what it leads to is never touched.
  bool RemoveFolder(bool recursive) const;
  bool CopyTo(const CPath &destination, bool overwrite) const;
  bool MoveTo(const CPath &destination);
  // Opens the folder that holds the path in the desktop's file manager.
  void ShowInExplorer() const;

  // The searches append to out; they return false only when this folder could not be searched.
  // patterns is one wildcard pattern or several joined by ';'.
  bool FindFiles(const tstring &patterns, CPathList &out, bool namesOnly, bool includeFolders,
                 bool includeHidden, bool recurse) const;
  bool FindFilesByAttributes(const tstring &patterns, CPathList &out, bool namesOnly, DWORD includeMask,
                             DWORD excludeMask, bool recurse) const;
  bool FindFilesEx(const tstring &patterns, CPathList &out, bool relative,
                   const std::function<bool()> &cancel,
                   const std::function<bool(const tstring &)> &folderFilter, const CPath &base) const;

  bool IsValidName() const;
  bool MakeValidName(wchar_t replacement);
  bool CreateTempFile();
  bool CreateTempFile(const CPath &folder, const wchar_t *prefix);

  // Exact comparisons of the text: the file system tells letter cases apart.
  friend bool operator==(const CPath &a, const CPath &b) { return a.m_text == b.m_text; }
  friend bool operator!=(const CPath &a, const CPath &b) { return a.m_text != b.m_text; }
  friend bool operator<(const CPath &a, const CPath &b) { return a.m_text < b.m_text; }

private:
  tstring m_text;
};

// UTF-8 on narrow streams; reading takes one whitespace-delimited word.
std::ostream &operator<<(std::ostream &stream, const CPath &path);
std::istream &operator>>(std::istream &stream, CPath &path);

class CPathList : public std::vector<CPath>
{
public:
  using std::vector<CPath>::vector;

  // Moves every listed path that exists to the trash in one operation; false when none exists.
  bool Recycle() const;
};

CPath GetModulePath();
CPath GetModuleDirectory();
CPath GetCurrentDirectory();
CPath GetTempDirectory();

// A new, empty file with a unique name in folder, named from the first three characters of
// prefix; the user's temporary folder and "AUR" when folder is empty. Empty when no file could
// be made.
tstring MakeTempFileName(const tstring &folder = {}, const tstring &prefix = {});
// Reads the file (opened with the given share mode) into bytes, at most maxBytes of it (0: all);
// false, with bytes empty, when it cannot be opened or read.
bool ReadFileBytes(std::vector<uint8_t> &bytes, const tstring &path, size_t maxBytes = 0,
                   DWORD shareMode = FILE_SHARE_READ);

// 0 for a valid file name; -1 for an empty or too long one; the code of the first refused
// character; or the negative code of a reserved device name (see file_name_check.cpp). The
// narrow form reads UTF-8 bytes.
int32_t CheckFileName(const wchar_t *name);
int32_t CheckFileName(const char *name);

// Copies the content of source into the existing folder destination, creating sub-folders as
// needed and replacing existing files; a filter may skip entries. Goes on after a failed copy and
// reports false at the end.
bool CopyFolder(const CPath &destination, const CPath &source,
                const std::function<bool(const CPath &folder, const tstring &name)> &filter = {});

} // namespace aur
