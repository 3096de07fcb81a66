// The shell's path helpers: text rules only, except PathFileExistsW and PathIsDirectoryW.
#include "errhandlingapi.h"
#include "file_errors.h"
#include "posix_path.h"
#include "shlwapi.h"
#include "utf.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace aur::platform;

namespace {

// Puts a result into a MAX_PATH buffer; a result that does not fit leaves an empty text.
bool StoreMaxPath(const std::wstring &text, wchar_t *buffer)
{
  // The terminator needs a place too, so the longest text that fits has MAX_PATH - 1 characters.
  if (text.size() >= MAX_PATH) {
    buffer[0] = L'\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The views point into path's own text, which must outlive them. Empty parts are skipped, so
// "/a//b" gives "a" and "b".
std::vector<std::wstring_view> Components(std::wstring_view path)
{
  std::vector<std::wstring_view> parts;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find(L'/', pos);
    if (end == std::wstring_view::npos)
      end = path.size();
    if (end > pos)
      parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

template <typename Char> bool HasUrlScheme(std::basic_string_view<Char> text)
{
  // A letter, then letters, digits, '+', '-' or '.', then ':'; two characters at least, as
  // Windows reads a single letter before ':' as a drive.
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
    return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const Char c = text[i];
    // The first ':' decides: "ab:x" finds it at index 2 and passes, "c:x" at index 1 and fails.
    if (c == ':')
      return i >= 2;
    // Any other character before the colon, such as '/', rules a scheme out, so "a/b:c" is a plain
    // path.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return false;
  }
  return false;
}

template <typename Char> HRESULT StoreUrl(std::basic_string_view<Char> url, Char *buffer, DWORD *pcch)
{
  // On entry *pcch is the buffer's size with room for the terminator. A URL of 10 characters fails
  // with a size of 10 and stores 11, the size needed; with a size of 11 it succeeds and stores 10,
  // the length without the terminator.
  if (url.size() >= *pcch) {
    *pcch = static_cast<DWORD>(url.size() + 1);
    return E_POINTER;
  }
  std::memcpy(buffer, url.data(), url.size() * sizeof(Char));
  buffer[url.size()] = 0;
  *pcch = static_cast<DWORD>(url.size());
  return S_OK;
}

} // namespace

extern "C" {

BOOL WINAPI PathCanonicalizeW(LPWSTR pszBuf, LPCWSTR pszPath)
{
  if (pszBuf == nullptr || pszPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The result is built in a string of its own before the buffer is written, so pszBuf and pszPath
  // may be the same buffer.
  return StoreMaxPath(CanonicalizePath(pszPath), pszBuf);
}

LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile)
{
  // One null part is allowed and counts as empty; with both null there is nothing to join, and the
  // destination is left as an empty text.
  if (pszDest == nullptr || (pszDir == nullptr && pszFile == nullptr)) {
    if (pszDest != nullptr)
      pszDest[0] = L'\0';
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring joined = CombinePath(pszDir ? pszDir : L"", pszFile ? pszFile : L"");
  return StoreMaxPath(joined, pszDest) ? pszDest : nullptr;
}

BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath)
{
  // Null counts as relative, and so does an empty path.
  return pszPath == nullptr || !IsAbsolutePath(pszPath);
}

BOOL WINAPI PathIsRootW(LPCWSTR pszPath)
{
  if (pszPath == nullptr || *pszPath == L'\0')
    return FALSE;
  // Any run of separators is the root, so "//" passes as well as "/".
  return std::wstring_view(pszPath).find_first_not_of(L'/') == std::wstring_view::npos;
}

BOOL WINAPI PathIsFileSpecW(LPCWSTR pszPath)
{
  // Only a separator disqualifies a text, so an empty one passes.
  return pszPath != nullptr && std::wcschr(pszPath, L'/') == nullptr;
}

LPWSTR WINAPI PathFindExtensionW(LPCWSTR pszPath)
{
  if (pszPath == nullptr)
    return nullptr;
  const std::wstring_view path(pszPath);
  const size_t name = FileNameOffset(path);
  const size_t dot = path.rfind(L'.');
  // A dot before the last component belongs to a folder: in "/a.b/c" the dot is at 2 and the name
  // starts at 5, so the result points at the terminator. The result is null only for a null path,
  // which lets PathRemoveExtensionW write through it.
  const size_t at = (dot != std::wstring_view::npos && dot >= name) ? dot : path.size();
  return const_cast<LPWSTR>(pszPath + at);
}

void WINAPI PathRemoveExtensionW(LPWSTR pszPath)
{
  if (pszPath != nullptr)
    *PathFindExtensionW(pszPath) = L'\0';
}

void WINAPI PathRemoveBlanksW(LPWSTR pszPath)
{
  if (pszPath == nullptr)
    return;
  size_t start = 0;
  while (pszPath[start] == L' ')
    ++start;
  size_t end = std::wcslen(pszPath);
  // Stopping at start keeps a text of blanks only from running below it; such a text becomes
  // empty.
  while (end > start && pszPath[end - 1] == L' ')
    --end;
  // Source and target overlap, so this has to be a move. "  a b " has start 2 and end 5, and its
  // three characters "a b" go to the front.
  std::wmemmove(pszPath, pszPath + start, end - start);
  pszPath[end - start] = L'\0';
}

LPWSTR WINAPI PathRemoveBackslashW(LPWSTR pszPath)
{
  if (pszPath == nullptr)
    return nullptr;
  const size_t length = std::wcslen(pszPath);
  if (length == 0)
    return pszPath;
  // The root keeps its separator. After a removal the result points at the new terminator,
  // otherwise at the last character.
  if (pszPath[length - 1] == L'/' && !PathIsRootW(pszPath)) {
    pszPath[length - 1] = L'\0';
    return pszPath + length - 1;
  }
  return pszPath + length - 1;
}

LPWSTR WINAPI PathSkipRootW(LPCWSTR pszPath)
{
  if (pszPath == nullptr || *pszPath != L'/')
    return nullptr;
  // All leading separators are skipped: "//a" gives "a", and "/" gives the empty text at its end.
  while (*pszPath == L'/')
    ++pszPath;
  return const_cast<LPWSTR>(pszPath);
}

LPWSTR WINAPI PathFindNextComponentW(LPCWSTR pszPath)
{
  if (pszPath == nullptr || *pszPath == L'\0')
    return nullptr;
  // Only one separator is stepped over, so "a//b" gives "/b". The last component gives the
  // terminator, and the call after that returns null.
  const wchar_t *slash = std::wcschr(pszPath, L'/');
  return const_cast<LPWSTR>(slash ? slash + 1 : pszPath + std::wcslen(pszPath));
}

BOOL WINAPI PathRelativePathToW(LPWSTR pszPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo,
                                DWORD dwAttrTo)
{
  (void)dwAttrTo;
  if (pszPath == nullptr || pszFrom == nullptr || pszTo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Failures from here on leave an empty text in the buffer.
  pszPath[0] = L'\0';
  // Without a current folder to resolve against, an absolute and a relative path have no common
  // start.
  if (IsAbsolutePath(pszFrom) != IsAbsolutePath(pszTo))
    return FALSE;
  const std::wstring from = CanonicalizePath(pszFrom);
  const std::wstring to = CanonicalizePath(pszTo);
  std::vector<std::wstring_view> fromParts = Components(from);
  const std::vector<std::wstring_view> toParts = Components(to);
  // Steps are counted from a folder, so the file name of a start that is not marked as a directory
  // is dropped.
  if (!(dwAttrFrom & FILE_ATTRIBUTE_DIRECTORY) && !fromParts.empty())
    fromParts.pop_back();
  size_t common = 0;
  while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common])
    ++common;
  // A relative folder that climbs out of itself (leading "..") cannot be undone by names.
  for (size_t i = common; i < fromParts.size(); ++i)
    if (fromParts[i] == L"..")
      return FALSE;

  std::wstring relative;
  // From the folder "/a/b" to "/a/b/c" the whole start is shared and the result is "./c". From
  // "/a/b/c" to "/a/d" only "a" is shared, so two folders are climbed: "../../d".
  if (common == fromParts.size()) {
    relative = L".";
  } else {
    for (size_t i = common; i < fromParts.size(); ++i)
      relative += (i == common) ? L".." : L"/..";
  }
  for (size_t i = common; i < toParts.size(); ++i) {
    relative += L'/';
    relative += toParts[i];
  }
  return StoreMaxPath(relative, pszPath);
}

BOOL WINAPI PathFileExistsW(LPCWSTR pszPath)
{
  std::string bytes;
  struct stat st;
  if (!NarrowPath(pszPath, bytes))
    return FALSE;
  // stat follows links, so a link whose target is gone counts as missing.
  if (::stat(bytes.c_str(), &st) != 0)
    return FailWithErrno(errno);
  return TRUE;
}

BOOL WINAPI PathIsDirectoryW(LPCWSTR pszPath)
{
  std::string bytes;
  struct stat st;
  if (!NarrowPath(pszPath, bytes))
    return FALSE;
  if (::stat(bytes.c_str(), &st) != 0)
    return FailWithErrno(errno);
  // Success is the attribute bit, not TRUE, so callers must test for nonzero.
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

BOOL WINAPI PathMatchSpecW(LPCWSTR pszFile, LPCWSTR pszSpec)
{
  if (pszFile == nullptr || pszSpec == nullptr)
    return FALSE;
  const std::wstring_view name(pszFile);
  std::wstring_view specs(pszSpec);
  while (true) {
    const size_t semicolon = specs.find(L';');
    // Without a semicolon the count is npos, and substr takes all that is left.
    std::wstring_view piece = specs.substr(0, semicolon);
    while (!piece.empty() && piece.front() == L' ')
      piece.remove_prefix(1);
    // Only blanks in front of a pattern were dropped; blanks after it take part in the match. An
    // empty piece, as after a final ';', matches only an empty name.
    if (MatchPattern(name, piece))
      return TRUE;
    if (semicolon == std::wstring_view::npos)
      return FALSE;
    specs.remove_prefix(semicolon + 1);
  }
}

HRESULT WINAPI UrlCreateFromPathW(LPCWSTR pszPath, LPWSTR pszUrl, LPDWORD pcchUrl, DWORD dwFlags)
{
  (void)dwFlags;
  if (pszPath == nullptr || pszUrl == nullptr || pcchUrl == nullptr)
    return E_INVALIDARG;
  const std::wstring_view path(pszPath);
  if (HasUrlScheme(path)) {
    const HRESULT hr = StoreUrl(path, pszUrl, pcchUrl);
    // S_FALSE reports that the text already was a URL and was copied unchanged; a buffer that is
    // too small still gives E_POINTER.
    return hr == S_OK ? S_FALSE : hr;
  }
  std::string bytes;
  if (!IsAbsolutePath(path) || !Utf16ToUtf8(path, bytes, true))
    return E_INVALIDARG;
  const std::wstring url = Utf8ToUtf16("file://" + PercentEncodePath(bytes));
  return StoreUrl(std::wstring_view(url), pszUrl, pcchUrl);
}

HRESULT WINAPI UrlCreateFromPathA(LPCSTR pszPath, LPSTR pszUrl, LPDWORD pcchUrl, DWORD dwFlags)
{
  (void)dwFlags;
  if (pszPath == nullptr || pszUrl == nullptr || pcchUrl == nullptr)
    return E_INVALIDARG;
  const std::string_view path(pszPath);
  if (HasUrlScheme(path)) {
    const HRESULT hr = StoreUrl(path, pszUrl, pcchUrl);
    return hr == S_OK ? S_FALSE : hr;
  }
  // The bytes are taken as they are, with no conversion, and a relative path is refused as in the
  // wide version.
  if (path.empty() || path.front() != '/')
    return E_INVALIDARG;
  const std::string url = "file://" + PercentEncodePath(path);
  return StoreUrl(std::string_view(url), pszUrl, pcchUrl);
}

} // extern "C"
