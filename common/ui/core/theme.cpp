/*
 * Loads uxtheme.dll at run time and forwards theme calls through function pointers looked up by
 * name. A single shared object, made on first use, loads the library and fills the pointers in its
 * constructor. Each wrapper then tests its own pointer and, where it is null, returns a fallback:
 * E_NOTIMPL for HRESULT calls, null for theme handles, and FALSE, 0 or an empty string for the
 * rest. Callers can therefore run without the library, but must be ready to draw unthemed.
 */
#include "ui/core/theme.h"

#include <algorithm>
#include <iterator>

namespace {

// GetProcAddress returns null for a name the library does not export, so one missing entry point
// disables only its own wrapper. The target type is deduced from the member, and the compiler
// cannot check it against the library: a wrong signature or calling convention would show only
// when called.
template <class Function> void Bind(HMODULE module, const char *name, Function &pointer)
{
  // Through void * because the entry points' real types differ from the generic one.
  pointer = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

CAurTheme &CAurTheme::Instance()
{
  // Initialised once even if several threads arrive together. The object is destroyed at program
  // exit, so static objects that are destroyed later must not use it.
  static std::unique_ptr<CAurTheme> instance(new CAurTheme());
  return *instance;
}

CAurTheme::CAurTheme() : m_module(LoadLibraryW(L"uxtheme.dll"))
{
  // Without the library no lookup is made, and the wrappers rely on their pointers having started
  // out null.
  if (!m_module)
    return;
  Bind(m_module, "OpenThemeData", m_openThemeData);
  Bind(m_module, "CloseThemeData", m_closeThemeData);
  Bind(m_module, "GetThemeColor", m_getThemeColor);
  Bind(m_module, "GetThemeTextExtent", m_getThemeTextExtent);
  Bind(m_module, "DrawThemeBackground", m_drawThemeBackground);
  Bind(m_module, "DrawThemeParentBackground", m_drawThemeParentBackground);
  Bind(m_module, "DrawThemeEdge", m_drawThemeEdge);
  Bind(m_module, "DrawThemeText", m_drawThemeText);
  Bind(m_module, "IsAppThemed", m_isAppThemed);
  Bind(m_module, "GetWindowTheme", m_getWindowTheme);
  Bind(m_module, "SetWindowTheme", m_setWindowTheme);
  Bind(m_module, "IsThemeDialogTextureEnabled", m_isThemeDialogTextureEnabled);
  Bind(m_module, "EnableThemeDialogTexture", m_enableThemeDialogTexture);
  Bind(m_module, "GetThemeAppProperties", m_getThemeAppProperties);
  Bind(m_module, "IsThemeBackgroundPartiallyTransparent", m_isThemeBackgroundPartiallyTransparent);
  Bind(m_module, "GetCurrentThemeName", m_getCurrentThemeName);
}

CAurTheme::~CAurTheme()
{
  // The pointers lead into this library, so no wrapper may be called after this.
  if (m_module)
    FreeLibrary(m_module);
}

// Gives a plain bool and reads a missing library or entry point as not themed. IsAppThemedRaw
// passes the BOOL on unchanged.
bool CAurTheme::IsAppThemed()
{
  return m_module && m_isAppThemed && m_isAppThemed() != FALSE;
}

HTHEME CAurTheme::OpenThemeData(HWND hwnd, LPCWSTR classList)
{
  // Null is also what the system returns when no class in the list matches, so one null check
  // covers both cases.
  return m_openThemeData ? m_openThemeData(hwnd, classList) : nullptr;
}

HRESULT CAurTheme::CloseThemeData(HTHEME theme)
{
  return m_closeThemeData ? m_closeThemeData(theme) : E_NOTIMPL;
}

// With E_NOTIMPL the colour is not written, so check the result before using it. The same holds
// for the extent and content rectangles of the wrappers below.
HRESULT CAurTheme::GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF *colour)
{
  return m_getThemeColor ? m_getThemeColor(theme, part, state, property, colour) : E_NOTIMPL;
}

HRESULT CAurTheme::GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                      DWORD flags, const RECT *bounding, RECT *extent)
{
  return m_getThemeTextExtent
             ? m_getThemeTextExtent(theme, dc, part, state, text, count, flags, bounding, extent)
             : E_NOTIMPL;
}

// E_NOTIMPL means that nothing was drawn, so the caller has to paint the background some other
// way.
HRESULT CAurTheme::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT *rect,
                                       const RECT *clip)
{
  return m_drawThemeBackground ? m_drawThemeBackground(theme, dc, part, state, rect, clip) : E_NOTIMPL;
}

HRESULT CAurTheme::DrawThemeParentBackground(HWND hwnd, HDC dc, const RECT *rect)
{
  return m_drawThemeParentBackground ? m_drawThemeParentBackground(hwnd, dc, rect) : E_NOTIMPL;
}

HRESULT CAurTheme::DrawThemeEdge(HTHEME theme, HDC dc, int part, int state, const RECT *dest, UINT edge,
                                 UINT flags, RECT *content)
{
  return m_drawThemeEdge ? m_drawThemeEdge(theme, dc, part, state, dest, edge, flags, content) : E_NOTIMPL;
}

HRESULT CAurTheme::DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                 DWORD flags, DWORD flags2, const RECT *rect)
{
  return m_drawThemeText ? m_drawThemeText(theme, dc, part, state, text, count, flags, flags2, rect)
                         : E_NOTIMPL;
}

BOOL CAurTheme::IsAppThemedRaw()
{
  return m_isAppThemed ? m_isAppThemed() : FALSE;
}

HTHEME CAurTheme::GetWindowTheme(HWND hwnd)
{
  return m_getWindowTheme ? m_getWindowTheme(hwnd) : nullptr;
}

HRESULT CAurTheme::SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList)
{
  return m_setWindowTheme ? m_setWindowTheme(hwnd, subAppName, subIdList) : E_NOTIMPL;
}

BOOL CAurTheme::IsThemeDialogTextureEnabled(HWND hwnd)
{
  return m_isThemeDialogTextureEnabled ? m_isThemeDialogTextureEnabled(hwnd) : FALSE;
}

HRESULT CAurTheme::EnableThemeDialogTexture(HWND hwnd, DWORD flags)
{
  return m_enableThemeDialogTexture ? m_enableThemeDialogTexture(hwnd, flags) : E_NOTIMPL;
}

DWORD CAurTheme::GetThemeAppProperties()
{
  return m_getThemeAppProperties ? m_getThemeAppProperties() : 0;
}

BOOL CAurTheme::IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state)
{
  return m_isThemeBackgroundPartiallyTransparent ? m_isThemeBackgroundPartiallyTransparent(theme, part, state)
                                                 : FALSE;
}

// Returns a pointer to one static buffer, which the next call overwrites. Copy the text if it must
// last longer.
const wchar_t *CAurTheme::GetCurrentThemeName()
{
  static wchar_t name[256];
  std::fill(std::begin(name), std::end(name), L'\0');
  // The size is in characters, not bytes. The null pointers with size 0 leave out the colour and
  // size names, and a failed call counts as an empty name.
  if (!m_getCurrentThemeName || FAILED(m_getCurrentThemeName(name, 256, nullptr, 0, nullptr, 0)))
    name[0] = L'\0';
  // Keeps the text terminated whatever the call wrote, so a name holds at most 255 characters.
  name[255] = L'\0';
  return name;
}
