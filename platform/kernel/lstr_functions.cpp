// The lstr family and MulDiv. The lstr functions never fault on a null pointer, as on Windows,
// where they catch the access violation.
#include "utf.h"
#include "winbase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

// Word order as CompareString gives it for plain text: symbols before digits before letters,
// without regard to case first, then lower case before upper case.
int SortClass(wchar_t c)
{
  if ((c >= L'0' && c <= L'9'))
    return 1;
  // Everything from 0xC0 up counts as a letter, so accented and East Asian characters sort after
  // digits. The cast keeps the comparison unsigned whatever the sign of wchar_t.
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || static_cast<uint32_t>(c) >= 0xC0)
    return 2;
  return 0;
}

template <class CharT> int CompareWords(const CharT *a, const CharT *b, bool ignoreCase)
{
  // Null reads as an empty string and narrow text as UTF-8, so both forms are compared as wide
  // strings.
  std::wstring x, y;
  if constexpr (sizeof(CharT) == 1) {
    x = aur::platform::Utf8ToUtf16(a ? a : "");
    y = aur::platform::Utf8ToUtf16(b ? b : "");
  } else {
    x = a ? a : L"";
    y = b ? b : L"";
  }
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const wchar_t p = aur::platform::UpcaseChar(x[i]);
    const wchar_t q = aur::platform::UpcaseChar(y[i]);
    if (p == q)
      continue;
    // The class outranks the character code: "_" is 0x5F and "A" 0x41, yet "_" sorts first as a
    // symbol.
    const int classP = SortClass(p);
    const int classQ = SortClass(q);
    if (classP != classQ)
      return classP < classQ ? -1 : 1;
    return static_cast<uint32_t>(p) < static_cast<uint32_t>(q) ? -1 : 1;
  }
  // One string is a prefix of the other here, and the shorter comes first.
  if (x.size() != y.size())
    return x.size() < y.size() ? -1 : 1;
  if (ignoreCase)
    return 0;
  // Case breaks the tie. The lengths are equal by now, so one index serves both strings.
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i]) {
      // A character that upcasing changes is lower case, so "abc" sorts before "Abc".
      const bool xLower = aur::platform::UpcaseChar(x[i]) != x[i];
      return xLower ? -1 : 1;
    }
  }
  return 0;
}

template <class CharT> CharT *CopyN(CharT *dest, const CharT *src, int max)
{
  if (!dest || !src || max < 0)
    return nullptr;
  // No room even for a terminator, so dest is left unchanged.
  if (max == 0)
    return dest;
  int i = 0;
  // The limit includes the terminator: a max of 4 copies "abc" from "abcdef".
  for (; i < max - 1 && src[i]; ++i)
    dest[i] = src[i];
  dest[i] = CharT(0);
  return dest;
}

} // namespace

extern "C" {

int WINAPI lstrlenW(LPCWSTR lpString)
{
  return lpString ? static_cast<int>(std::wcslen(lpString)) : 0;
}
int WINAPI lstrlenA(LPCSTR lpString)
{
  return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2)
{
  // The caller must provide room for the whole source and its terminator.
  return lpString1 && lpString2 ? std::wcscpy(lpString1, lpString2) : nullptr;
}

LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2)
{
  return lpString1 && lpString2 ? std::strcpy(lpString1, lpString2) : nullptr;
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength)
{
  return CopyN(lpString1, lpString2, iMaxLength);
}

LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength)
{
  return CopyN(lpString1, lpString2, iMaxLength);
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2)
{
  // lpString1 must already be terminated and have room for both texts.
  return lpString1 && lpString2 ? std::wcscat(lpString1, lpString2) : nullptr;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2)
{
  return lpString1 && lpString2 ? std::strcat(lpString1, lpString2) : nullptr;
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2)
{
  return CompareWords(lpString1, lpString2, false);
}
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2)
{
  return CompareWords(lpString1, lpString2, false);
}
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2)
{
  return CompareWords(lpString1, lpString2, true);
}
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2)
{
  return CompareWords(lpString1, lpString2, true);
}

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator)
{
  // A return of -1 marks failure but can also be a true result, as in MulDiv(-1, 1, 1).
  if (nDenominator == 0)
    return -1;
  // Widened before multiplying; the product is at most 2^62 in size and fits.
  long long product = static_cast<long long>(nNumber) * nNumerator;
  long long denominator = nDenominator;
  // Moves the sign to the product so that half is never negative.
  if (denominator < 0) {
    product = -product;
    denominator = -denominator;
  }
  // Rounded half away from zero.
  const long long half = denominator / 2;
  // 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives (-5 - 1) / 2 = -3.
  const long long result = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  if (result > INT32_MAX || result < INT32_MIN)
    return -1;
  return static_cast<int>(result);
}

} // extern "C"
