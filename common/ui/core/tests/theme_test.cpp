/*
 * Calls the theme singleton's forwarders with no visual-styles library behind them and checks the
 * fallback that comes back. The fallback follows the return type: E_NOTIMPL where an HRESULT is
 * returned, null for handles, FALSE or 0 for flags, and an empty string for the theme name.
 */
#include "ui/core/theme.h"

#include <gtest/gtest.h>

// The visual-styles library does not exist here: every caller must be able to take its
// unthemed path, and no forwarder may call through a missing entry point.
TEST(Theme, WithoutTheLibraryEverythingFailsCleanly)
{
  CAurTheme &theme = CAurTheme::Instance();
  EXPECT_EQ(&CAurTheme::Instance(), &theme);
  EXPECT_FALSE(theme.IsLoaded());
  EXPECT_FALSE(theme.IsAppThemed());
  EXPECT_EQ(theme.IsAppThemedRaw(), FALSE);

  RECT rect{0, 0, 10, 10};
  COLORREF colour = 0;
  // Null is what a caller gets when it asks for a theme here, and the calls below pass null on, as
  // a caller that skipped the check would.
  EXPECT_EQ(theme.OpenThemeData(nullptr, L"BUTTON"), nullptr);
  EXPECT_EQ(theme.CloseThemeData(nullptr), E_NOTIMPL);
  EXPECT_EQ(theme.GetThemeColor(nullptr, 1, 1, 3803, &colour), E_NOTIMPL);
  EXPECT_EQ(theme.GetThemeTextExtent(nullptr, nullptr, 1, 1, L"x", 1, 0, nullptr, &rect), E_NOTIMPL);
  EXPECT_EQ(theme.DrawThemeBackground(nullptr, nullptr, 1, 1, &rect, nullptr), E_NOTIMPL);
  EXPECT_EQ(theme.DrawThemeParentBackground(nullptr, nullptr, &rect), E_NOTIMPL);
  EXPECT_EQ(theme.DrawThemeEdge(nullptr, nullptr, 1, 1, &rect, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(theme.DrawThemeText(nullptr, nullptr, 1, 1, L"x", 1, 0, 0, &rect), E_NOTIMPL);
  EXPECT_EQ(theme.GetWindowTheme(nullptr), nullptr);
  EXPECT_EQ(theme.SetWindowTheme(nullptr, L"explorer", nullptr), E_NOTIMPL);
  EXPECT_EQ(theme.IsThemeDialogTextureEnabled(nullptr), FALSE);
  EXPECT_EQ(theme.EnableThemeDialogTexture(nullptr, ETDT_ENABLETAB), E_NOTIMPL);
  EXPECT_EQ(theme.GetThemeAppProperties(), 0u);
  EXPECT_EQ(theme.IsThemeBackgroundPartiallyTransparent(nullptr, 1, 1), FALSE);
  EXPECT_STREQ(theme.GetCurrentThemeName(), L"");
}
