// Runs beside a stand-in "uxtheme.dll" (fake_uxtheme.cpp): the binding finds each entry point
// by name and forwards to it, and the one entry point the library lacks fails cleanly.
#include "ui/core/theme.h"

#include <gtest/gtest.h>

TEST(ThemeLoaded, EntryPointsAreBoundByNameAndAMissingOneFailsCleanly)
{
  CAurTheme &theme = CAurTheme::Instance();
  ASSERT_TRUE(theme.IsLoaded()) << "the stand-in library must lie beside the test";
  EXPECT_TRUE(theme.IsAppThemed());

  HTHEME button = theme.OpenThemeData(nullptr, L"BUTTON");
  EXPECT_NE(button, nullptr);
  EXPECT_EQ(theme.OpenThemeData(nullptr, L"EDIT"), nullptr);
  COLORREF colour = 0;
  EXPECT_EQ(theme.GetThemeColor(button, 1, 1, 3803, &colour), S_OK);
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_EQ(theme.CloseThemeData(button), S_OK);

  RECT rect{0, 0, 4, 4};
  auto counter = reinterpret_cast<int (*)()>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"uxtheme.dll"), "FakeThemeParentBackgrounds")));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(theme.DrawThemeParentBackground(nullptr, nullptr, &rect), S_OK);
  EXPECT_EQ(counter(), 1);

  EXPECT_EQ(theme.DrawThemeEdge(button, nullptr, 1, 1, &rect, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(theme.GetThemeAppProperties(), static_cast<DWORD>(STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS));
  EXPECT_EQ(theme.IsThemeDialogTextureEnabled(nullptr), TRUE);
  EXPECT_STREQ(theme.GetCurrentThemeName(), L"Fake.msstyles");
}
