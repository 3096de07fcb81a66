// A stand-in visual-styles library for the theme binding test: it claims an active theme,
// records what reaches it, and leaves out DrawThemeEdge so that one entry point is missing.
#include <cwchar>
#include <uxtheme.h>

namespace {
// Counts the calls of DrawThemeParentBackground since the library was loaded; nothing resets it,
// so a test should compare differences.
int g_parentBackgrounds = 0;
// An arbitrary non-null value that is compared and handed out but not dereferenced here.
HTHEME const kTheme = reinterpret_cast<HTHEME>(0x7e57);
} // namespace

extern "C" {

// Keeps the functions visible to a lookup by name even in a build that hides symbols by default;
// extern "C" keeps their names unmangled.
#define FAKE_EXPORT __attribute__((visibility("default")))

// Matches the whole text and its case: "BUTTON" gets the handle, while "button" or "BUTTON;EDIT"
// gets null.
FAKE_EXPORT HTHEME WINAPI OpenThemeData(HWND, LPCWSTR classList)
{
  return classList && std::wcscmp(classList, L"BUTTON") == 0 ? kTheme : nullptr;
}
FAKE_EXPORT HRESULT WINAPI CloseThemeData(HTHEME theme)
{
  return theme == kTheme ? S_OK : E_HANDLE;
}
FAKE_EXPORT HRESULT WINAPI GetThemeColor(HTHEME, int, int, int, COLORREF *colour)
{
  *colour = RGB(1, 2, 3);
  return S_OK;
}
// Reports success but leaves the extent rectangle as the caller passed it.
FAKE_EXPORT HRESULT WINAPI GetThemeTextExtent(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, const RECT *,
                                              RECT *)
{
  return S_OK;
}
FAKE_EXPORT HRESULT WINAPI DrawThemeBackground(HTHEME, HDC, int, int, const RECT *, const RECT *)
{
  return S_OK;
}
FAKE_EXPORT HRESULT WINAPI DrawThemeParentBackground(HWND, HDC, const RECT *)
{
  ++g_parentBackgrounds;
  return S_OK;
}
FAKE_EXPORT HRESULT WINAPI DrawThemeText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT *)
{
  return S_OK;
}
FAKE_EXPORT BOOL WINAPI IsAppThemed(void)
{
  return TRUE;
}
FAKE_EXPORT HTHEME WINAPI GetWindowTheme(HWND)
{
  return kTheme;
}
FAKE_EXPORT HRESULT WINAPI SetWindowTheme(HWND, LPCWSTR, LPCWSTR)
{
  return S_OK;
}
FAKE_EXPORT BOOL WINAPI IsThemeDialogTextureEnabled(HWND)
{
  return TRUE;
}
FAKE_EXPORT HRESULT WINAPI EnableThemeDialogTexture(HWND, DWORD)
{
  return S_OK;
}
FAKE_EXPORT DWORD WINAPI GetThemeAppProperties(void)
{
  return STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS;
}
FAKE_EXPORT BOOL WINAPI IsThemeBackgroundPartiallyTransparent(HTHEME, int, int)
{
  return TRUE;
}
// The name has 13 characters, so a capacity of at least 14 is needed for a terminator. The colour
// and size buffers stay untouched.
FAKE_EXPORT HRESULT WINAPI GetCurrentThemeName(LPWSTR name, int capacity, LPWSTR, int, LPWSTR, int)
{
  std::wcsncpy(name, L"Fake.msstyles", static_cast<size_t>(capacity));
  return S_OK;
}
FAKE_EXPORT int FakeThemeParentBackgrounds()
{
  return g_parentBackgrounds;
}

} // extern "C"
