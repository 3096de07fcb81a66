// Text rules of POSIX paths shared by the layer's file and shell functions: nothing here touches
// the file system. '/' separates and is the root; a backslash is an ordinary character.
#pragma once

#include <string>
#include <string_view>

namespace aur::platform {

inline bool IsAbsolutePath(std::wstring_view path)
{
  return !path.empty() && path.front() == L'/';
}

// Resolves "." and ".." segments and collapses repeated separators. A trailing separator stays
// (a folder written as such); ".." never climbs above the root, and leading ".." segments of a
// relative path are kept. A relative path that resolves to nothing becomes ".".
std::wstring CanonicalizePath(std::wstring_view path);

// PathCombine's rule: an absolute name replaces the folder, an empty part gives the other; the
// join is canonicalised.
std::wstring CombinePath(std::wstring_view folder, std::wstring_view name);

// Index of the last component (after the last separator); the size when the path ends with one.
size_t FileNameOffset(std::wstring_view path);

// One wildcard pattern against a name: '*' any run, '?' one character, case-sensitive. As on
// Windows a pattern ending in ".*" also matches the name without any extension, so "*.*" matches
// every name.
bool MatchPattern(std::wstring_view name, std::wstring_view pattern);

// Percent-encodes the bytes of a path for a file URL or a trash record: letters, digits, '/' and
// the characters "-._~!$&'()*+,;=:@" stay, everything else (controls, space, '%', '#', '?',
// non-ASCII bytes ...) becomes %XX.
std::string PercentEncodePath(std::string_view bytes);

} // namespace aur::platform
