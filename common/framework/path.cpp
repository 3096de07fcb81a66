// The path text: canonical form, combination, parts and components.
#include "framework/path.h"

#include "framework/text.h"

#include <cwchar>
#include <istream>
#include <ostream>
#include <psapi.h>
#include <shlwapi.h>
#include <windows.h>

namespace aur {

namespace {

// Calls a Win32 function that fills a buffer and, when the buffer is too small, answers the size
// it needs; grows the buffer so that nothing is cut.
template <class Fill> tstring FillBuffer(Fill fill)
{
  // When the text fits, the answer excludes the terminator; otherwise it includes it. A
  // 300-character path first answers 301, the buffer grows to 302, and the next call answers 300.
  // The loop repeats because the value may grow between two calls.
  tstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

struct FullPath
{
  tstring text;
  size_t fileAt = tstring::npos; // where the file part starts; npos without one
};

FullPath GetFullPath(const tstring &path)
{
  FullPath full;
  wchar_t *filePart = nullptr;
  tstring buffer(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
  if (length >= buffer.size()) {
    // The needed size counts the terminator, so this fits exactly. The second call also sets
    // filePart again, since the resize may have moved the buffer.
    buffer.resize(length);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
  }
  if (length == 0 || length >= buffer.size())
    return full;
  buffer.resize(length);
  full.text = buffer;
  // Kept as an offset, because the pointer is good only inside this local buffer. A path ending in
  // a separator has no file part.
  if (filePart != nullptr)
    full.fileAt = static_cast<size_t>(filePart - buffer.data());
  return full;
}

} // namespace

CPath::CPath(const wchar_t *text) : m_text(text ? text : L"")
{
  Canonicalize();
}

CPath::CPath(const tstring &text) : m_text(text)
{
  Canonicalize();
}

CPath::CPath(const CPath &folder, const wchar_t *name) : m_text(folder.m_text)
{
  Canonicalize();
  // A fully qualified name replaces the folder instead of being appended to it.
  Combine(CPath(name));
}

CPath::CPath(const tstring &folder, const wchar_t *name) : CPath(CPath(folder), name) {}

CPath::~CPath() = default;

CPath &CPath::operator=(const wchar_t *text)
{
  m_text = text ? text : L"";
  return Canonicalize();
}

CPath &CPath::operator=(const tstring &text)
{
  m_text = text;
  return Canonicalize();
}

CPath &CPath::operator=(const CPath &other)
{
  // Assignment canonicalizes again, while copy construction takes the text as it is. The
  // difference can show after ReplaceChar, which edits the text without canonicalizing.
  m_text = other.m_text;
  return Canonicalize();
}

CPath &CPath::operator=(CPath &&other)
{
  m_text = std::move(other.m_text);
  return Canonicalize();
}

void CPath::Clear()
{
  m_text.clear();
}

CPath &CPath::Canonicalize()
{
  // Relative paths keep their text, so leading ".." parts survive until the path is combined with
  // a folder.
  if (PathIsRelativeW(m_text.c_str()))
    return *this;
  wchar_t buffer[MAX_PATH];
  // The result is limited to MAX_PATH characters; when the call fails, the text stays as given.
  if (PathCanonicalizeW(buffer, m_text.c_str()))
    m_text = buffer;
  return *this;
}

CPath &CPath::Combine(const CPath &other)
{
  wchar_t buffer[MAX_PATH];
  if (PathCombineW(buffer, m_text.c_str(), other.m_text.c_str()) != nullptr)
    *this = buffer;
  return *this;
}

tstring CPath::Quoted() const
{
  return L"\"" + m_text + L"\"";
}

bool CPath::IsRoot() const
{
  return PathIsRootW(m_text.c_str()) != FALSE;
}

bool CPath::IsRelative() const
{
  return PathIsRelativeW(m_text.c_str()) != FALSE;
}

CPath CPath::GetDirectory() const
{
  // Resolves a relative path against the current directory first. For "/a/b.txt" the file part
  // starts at 3, so the first 2 characters, "/a", remain; a path ending in a separator is returned
  // whole.
  const FullPath full = GetFullPath(m_text);
  if (full.text.empty())
    return CPath();
  if (full.fileAt == tstring::npos)
    return CPath(full.text);
  // The root keeps its separator: the folder of "/file.txt" is "/".
  return CPath(full.text.substr(0, full.fileAt == 1 ? 1 : full.fileAt - 1));
}

tstring CPath::GetFileName(bool withExtension) const
{
  const FullPath full = GetFullPath(m_text);
  if (full.fileAt == tstring::npos)
    return {};
  tstring name = full.text.substr(full.fileAt);
  if (!withExtension) {
    // Only a terminator is written over the dot, so the length must be cut to match: "a.txt" would
    // otherwise keep 5 characters instead of 1.
    PathRemoveExtensionW(name.data());
    name.resize(std::wcslen(name.c_str()));
  }
  return name;
}

tstring CPath::GetExtension() const
{
  // Includes the dot; without an extension the call points at the terminator, which gives an empty
  // text.
  return PathFindExtensionW(m_text.c_str());
}

CPath &CPath::AddExtension(const wchar_t *extension)
{
  if (extension == nullptr)
    return *this;
  tstring suffix = extension;
  // "txt" and ".txt" mean the same, and an empty extension stands for a lone dot. The ending is
  // compared with case, so "a.TXT" with "txt" becomes "a.TXT.txt".
  if (suffix.empty() || suffix.front() != L'.')
    suffix.insert(suffix.begin(), L'.');
  if (m_text.size() < suffix.size() ||
      m_text.compare(m_text.size() - suffix.size(), suffix.size(), suffix) != 0)
    m_text += suffix;
  return *this;
}

// The three edits below work on the whole text, so they hold for paths of any length.
CPath &CPath::RemoveExtension()
{
  tstring text = m_text;
  PathRemoveExtensionW(text.data());
  text.resize(std::wcslen(text.c_str()));
  return *this = text;
}

CPath &CPath::RenameExtension(const wchar_t *extension)
{
  RemoveExtension();
  return AddExtension(extension);
}

CPath &CPath::RemoveBlanks()
{
  tstring text = m_text;
  PathRemoveBlanksW(text.data());
  text.resize(std::wcslen(text.c_str()));
  return *this = text;
}

CPath &CPath::RemoveBackslash()
{
  tstring text = m_text;
  PathRemoveBackslashW(text.data());
  text.resize(std::wcslen(text.c_str()));
  return *this = text;
}

CPath &CPath::ReplaceChar(wchar_t character, wchar_t replacement)
{
  for (wchar_t &c : m_text)
    if (c == character)
      c = replacement;
  return *this;
}

bool CPath::MakeRelativeTo(const CPath &folder)
{
  wchar_t buffer[MAX_PATH];
  // Treats the folder as a directory and this path as a file without looking at the disk. Fails
  // when the two have no common prefix.
  if (!PathRelativePathToW(buffer, folder.c_str(), FILE_ATTRIBUTE_DIRECTORY, m_text.c_str(),
                           FILE_ATTRIBUTE_NORMAL))
    return false;
  *this = buffer;
  return true;
}

CPath CPath::GetRelativePath(const CPath &other) const
{
  // Here the file system is asked, because a folder as the starting point counts as a whole, while
  // for a file its last component is left out.
  const DWORD fromAttributes = IsDirectory() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const DWORD toAttributes = other.IsDirectory() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  wchar_t buffer[MAX_PATH];
  if (!PathRelativePathToW(buffer, m_text.c_str(), fromAttributes, other.c_str(), toAttributes))
    return other;
  return CPath(buffer);
}

bool CPath::ToUrl(tstring &url) const
{
  wchar_t buffer[MAX_PATH];
  DWORD size = MAX_PATH;
  const HRESULT result = UrlCreateFromPathW(m_text.c_str(), buffer, &size, 0);
  // S_FALSE means the text was a URL already and was copied unchanged, so it counts as success.
  if (result != S_OK && result != S_FALSE)
    return false;
  url = buffer;
  return true;
}

bool CPath::ToUrl(cstring &url) const
{
  const cstring text = WideToUtf8(m_text);
  char buffer[MAX_PATH];
  DWORD size = MAX_PATH;
  const HRESULT result = UrlCreateFromPathA(text.c_str(), buffer, &size, 0);
  if (result != S_OK && result != S_FALSE)
    return false;
  url = buffer;
  return true;
}

void CPath::Visit(IComponentVisitor &visitor) const
{
  const wchar_t *text = m_text.c_str();
  const wchar_t *position = text;
  if (const wchar_t *afterRoot = PathSkipRootW(text)) {
    if (!visitor.OnRoot(tstring(text, afterRoot)))
      return;
    position = afterRoot;
  }
  while (const wchar_t *next = PathFindNextComponentW(position)) {
    const tstring component(position, next);
    // A component with its separator is no plain file name, so it goes to OnFolder; a last one
    // without a separator goes to OnFile even if it names a folder on disk.
    const bool goOn =
        PathIsFileSpecW(component.c_str()) ? visitor.OnFile(component) : visitor.OnFolder(component);
    if (!goOn)
      return;
    position = next;
  }
}

std::ostream &operator<<(std::ostream &stream, const CPath &path)
{
  return stream << WideToUtf8String(path.GetText());
}

std::istream &operator>>(std::istream &stream, CPath &path)
{
  std::string word;
  // A failed read leaves path as it was.
  if (stream >> word)
    path = Utf8ToWideString(word);
  return stream;
}

CPath GetModulePath()
{
  tstring path(MAX_PATH, L'\0');
  DWORD length;
  while ((length = GetModuleFileNameExW(GetCurrentProcess(), nullptr, path.data(),
                                        static_cast<DWORD>(path.size()))) == 0 &&
         GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    path.resize(path.size() * 2);
  // Any other failure left length at 0, which gives an empty path.
  path.resize(length);
  return CPath(path);
}

CPath GetModuleDirectory()
{
  return GetModulePath().GetDirectory();
}

CPath GetCurrentDirectory()
{
  // The lambda swaps the arguments, since the Win32 function takes the size first.
  return CPath(FillBuffer([](wchar_t *buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); }));
}

CPath GetTempDirectory()
{
  return CPath(FillBuffer([](wchar_t *buffer, DWORD size) { return ::GetTempPathW(size, buffer); }));
}

} // namespace aur
