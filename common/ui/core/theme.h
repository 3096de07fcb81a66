// Process-wide access to the visual-styles library, loaded at run time so that the programs
// also run where it is missing (as here: every caller then takes its unthemed path). Callers
// test IsAppThemed before themed drawing. A forwarder whose entry point is missing fails
// cleanly: E_NOTIMPL, a null theme, FALSE or 0. UI thread only.
#pragma once

#include <memory>
#include <uxtheme.h>
#include <windows.h>

class CAurTheme
{
public:
  // Made, and the library loaded, on the first call; kept until the process ends.
  static CAurTheme &Instance();

  CAurTheme(const CAurTheme &) = delete;
  CAurTheme &operator=(const CAurTheme &) = delete;
  virtual ~CAurTheme();

  // False without the library.
  bool IsAppThemed();
  bool IsLoaded() const { return m_module != nullptr; }

  HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
  HRESULT CloseThemeData(HTHEME theme);
  HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF *colour);
  HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags,
                             const RECT *bounding, RECT *extent);
  HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT *rect, const RECT *clip);
  HRESULT DrawThemeParentBackground(HWND hwnd, HDC dc, const RECT *rect);
  HRESULT DrawThemeEdge(HTHEME theme, HDC dc, int part, int state, const RECT *dest, UINT edge, UINT flags,
                        RECT *content);
  HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD flags,
                        DWORD flags2, const RECT *rect);
  BOOL IsAppThemedRaw();
  HTHEME GetWindowTheme(HWND hwnd);
  HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);
  BOOL IsThemeDialogTextureEnabled(HWND hwnd);
  HRESULT EnableThemeDialogTexture(HWND hwnd, DWORD flags);
  DWORD GetThemeAppProperties();
  BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);
  // The current theme's file name in a buffer of 256 characters shared by all calls; empty
  // when the call fails.
  const wchar_t *GetCurrentThemeName();

private:
  CAurTheme();

  HMODULE m_module = nullptr;
  decltype(&::OpenThemeData) m_openThemeData = nullptr;
  decltype(&::CloseThemeData) m_closeThemeData = nullptr;
  decltype(&::GetThemeColor) m_getThemeColor = nullptr;
  decltype(&::GetThemeTextExtent) m_getThemeTextExtent = nullptr;
  decltype(&::DrawThemeBackground) m_drawThemeBackground = nullptr;
  decltype(&::DrawThemeParentBackground) m_drawThemeParentBackground = nullptr;
  decltype(&::DrawThemeEdge) m_drawThemeEdge = nullptr;
  decltype(&::DrawThemeText) m_drawThemeText = nullptr;
  decltype(&::IsAppThemed) m_isAppThemed = nullptr;
  decltype(&::GetWindowTheme) m_getWindowTheme = nullptr;
  decltype(&::SetWindowTheme) m_setWindowTheme = nullptr;
  decltype(&::IsThemeDialogTextureEnabled) m_isThemeDialogTextureEnabled = nullptr;
  decltype(&::EnableThemeDialogTexture) m_enableThemeDialogTexture = nullptr;
  decltype(&::GetThemeAppProperties) m_getThemeAppProperties = nullptr;
  decltype(&::IsThemeBackgroundPartiallyTransparent) m_isThemeBackgroundPartiallyTransparent = nullptr;
  decltype(&::GetCurrentThemeName) m_getCurrentThemeName = nullptr;
};
