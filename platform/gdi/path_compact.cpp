// PathCompactPathW: a path shortened to a pixel width in the DC's font, the middle given up for
// "..." so that the start and the file name stay: "/home/us.../report.asc".
#include "shlwapi.h"
#include "windows.h"

#include <string>

namespace {

int WidthOf(HDC hdc, const std::wstring &text)
{
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

std::wstring Compact(HDC hdc, const std::wstring &path, int width)
{
  static const std::wstring kDots = L"...";
  if (WidthOf(hdc, path) <= width)
    return path;
  const size_t slash = path.find_last_of(L'/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash != std::wstring::npos && slash > 0) {
    const std::wstring name = path.substr(slash); // with its '/'
    // The longest start that fits before ".../name", each candidate shorter than the path.
    for (size_t keep = slash >= 4 ? slash - 3 : 0; keep-- > 0;) {
      const std::wstring candidate = path.substr(0, keep) + kDots + name;
      if (WidthOf(hdc, candidate) <= width)
        return candidate;
    }
    if (kDots.size() + name.size() < path.size() && WidthOf(hdc, kDots + name) <= width)
      return kDots + name;
  }
  // Not even the name fits: as much of it as does, and the dots.
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  for (size_t keep = name.size(); keep-- > 0;) {
    const std::wstring candidate = name.substr(0, keep) + kDots;
    if (candidate.size() < path.size() && WidthOf(hdc, candidate) <= width)
      return candidate;
  }
  return kDots.size() <= path.size() && WidthOf(hdc, kDots) <= width ? kDots : std::wstring();
}

} // namespace

extern "C" BOOL WINAPI PathCompactPathW(HDC hDC, LPWSTR pszPath, UINT dx)
{
  if (!pszPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HDC dc = hDC ? hDC : GetDC(nullptr);
  if (!dc)
    return FALSE;
  const std::wstring result = Compact(dc, pszPath, static_cast<int>(dx));
  if (!hDC)
    ReleaseDC(nullptr, dc);
  // Never longer than the path, so it fits the caller's buffer.
  result.copy(pszPath, result.size());
  pszPath[result.size()] = 0;
  return TRUE;
}
