// The shell's path and URL helpers, on POSIX paths: '/' separates and is the root, there are no
// drive letters and a backslash is an ordinary character; comparisons are case-sensitive. Output
// buffers without a size hold MAX_PATH characters, and a result that does not fit is a failure.
#pragma once

#include "fileapi.h"
#include "minwindef.h"
#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif

// Resolves "." and ".." without looking at the file system; a trailing '/' stays.
BOOL WINAPI PathCanonicalizeW(LPWSTR pszBuf, LPCWSTR pszPath);
// An absolute file replaces the folder; the join is canonicalised. pszDest may be pszDir.
LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath);
BOOL WINAPI PathIsRootW(LPCWSTR pszPath);
// No separator in the text.
BOOL WINAPI PathIsFileSpecW(LPCWSTR pszPath);
// The last "." of the last component, or the terminator when it has none.
LPWSTR WINAPI PathFindExtensionW(LPCWSTR pszPath);
void WINAPI PathRemoveExtensionW(LPWSTR pszPath);
void WINAPI PathRemoveBlanksW(LPWSTR pszPath);
// Removes a trailing '/' (never the root's); returns where the text now ends.
LPWSTR WINAPI PathRemoveBackslashW(LPWSTR pszPath);
// The path after the root, or null for a relative path.
LPWSTR WINAPI PathSkipRootW(LPCWSTR pszPath);
// The text after the first separator, the terminator for the last component, null at the end.
LPWSTR WINAPI PathFindNextComponentW(LPCWSTR pszPath);
// From pszFrom (a folder when dwAttrFrom has FILE_ATTRIBUTE_DIRECTORY, else a file whose folder is
// taken) to pszTo; "./x" within the folder, "../x" above it. Both absolute or both relative.
BOOL WINAPI PathRelativePathToW(LPWSTR pszPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo,
                                DWORD dwAttrTo);
BOOL WINAPI PathFileExistsW(LPCWSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY for a folder (or a link to one), else FALSE.
BOOL WINAPI PathIsDirectoryW(LPCWSTR pszPath);
// pszSpec is one pattern or several separated by ';' (spaces after a ';' are skipped); '*' and
// '?' as in FindFirstFileW.
BOOL WINAPI PathMatchSpecW(LPCWSTR pszFile, LPCWSTR pszSpec);

// "file://" and the absolute path, its UTF-8 bytes percent-encoded where a URL needs it. S_FALSE
// and a copy when the text already is a URL; E_POINTER and the size needed in *pcchUrl when the
// buffer is too small.
HRESULT WINAPI UrlCreateFromPathW(LPCWSTR pszPath, LPWSTR pszUrl, LPDWORD pcchUrl, DWORD dwFlags);
// The same for a path given as its bytes (UTF-8).
HRESULT WINAPI UrlCreateFromPathA(LPCSTR pszPath, LPSTR pszUrl, LPDWORD pcchUrl, DWORD dwFlags);

// Colours in hue, luminance and saturation, each on the scale 0 to 240 (a grey has hue 160).
void WINAPI ColorRGBToHLS(COLORREF clrRGB, WORD *pwHue, WORD *pwLuminance, WORD *pwSaturation);
COLORREF WINAPI ColorHLSToRGB(WORD wHue, WORD wLuminance, WORD wSaturation);
// fScale: n in tenths of a percent moves the luminance that far towards white (positive) or
// black (negative); otherwise n in tenths of a percent is the new luminance. Clamped to the scale.
COLORREF WINAPI ColorAdjustLuma(COLORREF clrRGB, int n, BOOL fScale);

// Shortens the path in place to fit dx pixels in hDC's font (null: the screen's), "..." taking
// the place of the middle so that the start and the file name stay; TRUE unless pszPath is null.
BOOL WINAPI PathCompactPathW(HDC hDC, LPWSTR pszPath, UINT dx);
#define PathCompactPath PathCompactPathW

#ifdef __cplusplus
}
#endif
