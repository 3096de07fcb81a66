/*
 * Works on path text alone: resolving and joining paths, matching wildcards and encoding for URLs.
 * CombinePath passes each of its results through CanonicalizePath, and MatchPattern runs Glob once
 * or twice.
 */
#include "posix_path.h"

#include <vector>

namespace aur::platform {

std::wstring CanonicalizePath(std::wstring_view path)
{
  if (path.empty())
    return {};
  const bool absolute = IsAbsolutePath(path);
  std::vector<std::wstring_view> segments;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find(L'/', pos);
    if (end == std::wstring_view::npos)
      end = path.size();
    const std::wstring_view segment = path.substr(pos, end - pos);
    if (segment == L"..") {
      // "/a/../../b" gives "/b", as the second ".." has nothing to remove and the root stops it.
      // The relative "a/../../b" keeps that ".." and gives "../b"; a kept ".." is never removed by
      // a later one.
      if (!segments.empty() && segments.back() != L"..")
        segments.pop_back();
      else if (!absolute)
        segments.push_back(segment);
    } else if (!segment.empty() && segment != L".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  // This returns before the trailing separator is looked at, so "a/../" gives "." and not "./".
  if (segments.empty())
    return absolute ? std::wstring(L"/") : std::wstring(L".");
  std::wstring out;
  for (const auto segment : segments) {
    if (absolute || !out.empty())
      out += L'/';
    out += segment;
  }
  // "/a/." names the folder itself; "/a/./" keeps saying it is a folder.
  if (path.back() == L'/')
    out += L'/';
  return out;
}

std::wstring CombinePath(std::wstring_view folder, std::wstring_view name)
{
  if (name.empty())
    return CanonicalizePath(folder);
  if (folder.empty() || IsAbsolutePath(name))
    return CanonicalizePath(name);
  std::wstring joined(folder);
  if (joined.back() != L'/')
    joined += L'/';
  joined += name;
  return CanonicalizePath(joined);
}

size_t FileNameOffset(std::wstring_view path)
{
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring_view::npos ? 0 : slash + 1;
}

namespace {

bool Glob(std::wstring_view name, std::wstring_view pattern)
{
  size_t n = 0, p = 0;
  size_t starP = std::wstring_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      // The star first stands for nothing, and its place is remembered for later retries.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::wstring_view::npos) {
      // After a mismatch the last star takes one more character and matching resumes behind it.
      // For "aab" against "*ab" the 'b' fails at index 1, the star takes the first 'a', and "ab"
      // then fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left over match the empty rest of the name.
  while (p < pattern.size() && pattern[p] == L'*')
    ++p;
  return p == pattern.size();
}

} // namespace

bool MatchPattern(std::wstring_view name, std::wstring_view pattern)
{
  if (Glob(name, pattern))
    return true;
  // "a.*" fails on "a" for lack of a dot, then matches as "a".
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
         Glob(name, pattern.substr(0, pattern.size() - 2));
}

std::string PercentEncodePath(std::string_view bytes)
{
  static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // A plain char may be negative, which would spoil the table index below. Byte 0xC3 gives 12
    // and 3, written as "%C3".
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

} // namespace aur::platform
