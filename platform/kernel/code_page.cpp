// Code-page conversions. UTF-8 is the only narrow encoding here: the ANSI, OEM and thread code
// pages are UTF-8 too. CP_UTF8 checks its flags and arguments exactly as Windows does; the
// ANSI-style pages accept the legacy flags and default-character arguments their callers pass.
#include "errhandlingapi.h"
#include "stringapiset.h"
#include "utf.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

enum class Page
{
  Utf8,
  Ansi, // CP_ACP and its kin: UTF-8 too
  Unknown,
};

// Keeps CP_UTF8 apart from the ANSI-style pages although both convert the same way, because the
// callers check flags and default-character arguments differently for each.
Page Classify(UINT codePage)
{
  switch (codePage) {
  case CP_UTF8:
    return Page::Utf8;
  case CP_ACP:
  case CP_OEMCP:
  case CP_MACCP:
  case CP_THREAD_ACP:
    return Page::Ansi;
  default:
    return Page::Unknown;
  }
}

// Treats both buffers as half-open byte ranges, so buffers that merely touch do not overlap: 4
// bytes at 100 and a buffer at 104 pass.
bool Overlap(const void *a, size_t aBytes, const void *b, size_t bBytes)
{
  const auto *x = static_cast<const char *>(a);
  const auto *y = static_cast<const char *>(b);
  return x < y + bBytes && y < x + aBytes;
}

// Hands a converted text to the caller: its length when capacity is 0, else the text when it
// fits; what fits, with ERROR_INSUFFICIENT_BUFFER, when it does not.
template <class Text, class Char> int StoreConverted(const Text &out, Char *buffer, int capacity)
{
  // The result is an int, so a longer text could not report its length.
  if (out.size() > INT32_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(out.size());
  if (capacity == 0)
    return needed;
  if (needed > capacity) {
    // The prefix gets no terminator and may end in the middle of a character. The return value is
    // still 0, so the caller learns the needed size only by asking again with capacity 0.
    std::copy_n(out.begin(), capacity, buffer);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), buffer);
  return needed;
}

} // namespace

extern "C" {

UINT WINAPI GetACP(void)
{
  return CP_UTF8;
}

UINT WINAPI GetOEMCP(void)
{
  return CP_UTF8;
}

BOOL WINAPI IsValidCodePage(UINT CodePage)
{
  // The ANSI-style identifiers such as CP_ACP answer FALSE here although the conversions below
  // accept them.
  return CodePage == CP_UTF8;
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar)
{
  const Page page = Classify(CodePage);
  // An input count of 0 is an error, not an empty conversion, and -1 is the only negative count
  // allowed. A null output buffer is fine only when its size is 0.
  if (page == Page::Unknown || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed = page == Page::Utf8
                            ? MB_ERR_INVALID_CHARS
                            : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator counts as input and so reaches the output: "abc" gives 4 units. With an
  // explicit count, nothing adds a terminator.
  const size_t inBytes =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  if (cchWideChar > 0 && Overlap(lpMultiByteStr, inBytes, lpWideCharStr, sizeof(WCHAR) * cchWideChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The whole text is converted before the caller's buffer is touched, so invalid input under
  // MB_ERR_INVALID_CHARS leaves that buffer as it was.
  std::wstring out;
  if (!aur::platform::Utf8ToUtf16(std::string_view(lpMultiByteStr, inBytes), out,
                                  (dwFlags & MB_ERR_INVALID_CHARS) != 0)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return StoreConverted(out, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                               LPBOOL lpUsedDefaultChar)
{
  const Page page = Classify(CodePage);
  if (page == Page::Unknown || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || (page == Page::Utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed = page == Page::Utf8 ? WC_ERR_INVALID_CHARS
                                           : WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                                 WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS;
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t inUnits =
      cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  if (cbMultiByte > 0 && Overlap(lpWideCharStr, sizeof(WCHAR) * inUnits, lpMultiByteStr, cbMultiByte)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring_view in(lpWideCharStr, inUnits);
  std::string out;
  const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
  // The unit-by-unit path is needed only when the caller supplies a default character or asks
  // whether one was used. Strict mode skips it, since a lone surrogate must then fail instead of
  // being replaced.
  if (page == Page::Ansi && !strict && (lpDefaultChar || lpUsedDefaultChar)) {
    // Convert unit by unit so that a lone surrogate takes the caller's default character.
    BOOL usedDefault = FALSE;
    // Only the first byte of the caller's default character is used. A null or empty one falls
    // back to a fixed three-byte replacement.
    const std::string replacement =
        lpDefaultChar && *lpDefaultChar ? std::string(1, *lpDefaultChar) : "\xEF\xBF\xBD";
    for (size_t i = 0; i < in.size(); ++i) {
      const uint32_t u = static_cast<uint32_t>(in[i]) & 0xFFFF;
      const bool high = u >= 0xD800 && u <= 0xDBFF;
      // The bounds check comes first, so a high surrogate at the very end counts as lone.
      const bool pairs = high && i + 1 < in.size() && (static_cast<uint32_t>(in[i + 1]) & 0xFC00) == 0xDC00;
      // The mask matches the whole surrogate range D800 to DFFF. A low surrogate reaching this
      // point is always lone, because a paired one is skipped together with its high half below.
      if ((u & 0xF800) == 0xD800 && !pairs) {
        out += replacement;
        usedDefault = TRUE;
        continue;
      }
      // Both halves of a pair must go in one call to become one character: D83D DE00 gives the
      // four bytes F0 9F 98 80.
      out += aur::platform::Utf16ToUtf8(in.substr(i, pairs ? 2 : 1));
      if (pairs)
        ++i;
    }
    if (lpUsedDefaultChar)
      *lpUsedDefaultChar = usedDefault;
  } else {
    // The pointer is non-null here only for an ANSI-style page in strict mode, where nothing is
    // ever replaced. It is written before the conversion, so it is set even when that fails.
    if (lpUsedDefaultChar)
      *lpUsedDefaultChar = FALSE;
    if (!aur::platform::Utf16ToUtf8(in, out, strict)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  return StoreConverted(out, lpMultiByteStr, cbMultiByte);
}

} // extern "C"
