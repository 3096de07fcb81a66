// The visual-styles interface. The library behind it ("uxtheme.dll") does not exist on this
// platform: callers load it at run time, find it missing and draw the classic look. These
// declarations give the entry points their documented shapes for GetProcAddress users.
#pragma once

#include "windows.h"

// Declares the handle type, flag values and C signatures for themed drawing, so that a caller can
// give the right type to each pointer it gets from GetProcAddress. A caller opens an HTHEME for a
// window and a class list, passes it with part, state and property numbers to the drawing and
// measuring calls, and ends with CloseThemeData. HTHEME is a plain alias of HANDLE, so the
// compiler does not stop another kind of handle from being passed.
typedef HANDLE HTHEME;

// EnableThemeDialogTexture
#define ETDT_DISABLE 0x00000001
#define ETDT_ENABLE 0x00000002
#define ETDT_USETABTEXTURE 0x00000004
// Both bits together, 0x2 | 0x4 = 0x6. A test with a bare & also matches ETDT_ENABLE alone, so
// compare the masked value with the whole constant.
#define ETDT_ENABLETAB (ETDT_ENABLE | ETDT_USETABTEXTURE)

// GetThemeAppProperties
#define STAP_ALLOW_NONCLIENT (1UL << 0)
#define STAP_ALLOW_CONTROLS (1UL << 1)
#define STAP_ALLOW_WEBCONTENT (1UL << 2)

#ifdef __cplusplus
extern "C" {
#endif

HTHEME WINAPI OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
HRESULT WINAPI CloseThemeData(HTHEME hTheme);
HRESULT WINAPI GetThemeColor(HTHEME hTheme, int iPartId, int iStateId, int iPropId, COLORREF *pColor);
HRESULT WINAPI GetThemeTextExtent(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText,
                                  int cchCharCount, DWORD dwTextFlags, const RECT *pBoundingRect,
                                  RECT *pExtentRect);
HRESULT WINAPI DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT *pRect,
                                   const RECT *pClipRect);
HRESULT WINAPI DrawThemeParentBackground(HWND hwnd, HDC hdc, const RECT *prc);
HRESULT WINAPI DrawThemeEdge(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT *pDestRect,
                             UINT uEdge, UINT uFlags, RECT *pContentRect);
HRESULT WINAPI DrawThemeText(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText, int cchText,
                             DWORD dwTextFlags, DWORD dwTextFlags2, const RECT *pRect);
BOOL WINAPI IsAppThemed(void);
HTHEME WINAPI GetWindowTheme(HWND hwnd);
HRESULT WINAPI SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList);
BOOL WINAPI IsThemeDialogTextureEnabled(HWND hwnd);
HRESULT WINAPI EnableThemeDialogTexture(HWND hwnd, DWORD dwFlags);
DWORD WINAPI GetThemeAppProperties(void);
BOOL WINAPI IsThemeBackgroundPartiallyTransparent(HTHEME hTheme, int iPartId, int iStateId);
// Each of the three buffers has its own capacity, counted in characters and not in bytes.
HRESULT WINAPI GetCurrentThemeName(LPWSTR pszThemeFileName, int cchMaxNameChars, LPWSTR pszColorBuff,
                                   int cchMaxColorChars, LPWSTR pszSizeBuff, int cchMaxSizeChars);

#ifdef __cplusplus
}
#endif
