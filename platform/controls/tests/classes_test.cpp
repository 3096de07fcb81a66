#include "commctrl.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace {

// The standard classes exist without an init call, whatever the program asks first.
TEST(ControlClasses, ExistWithoutAnInitCall)
{
  for (const wchar_t *name : {L"Button", L"BUTTON", L"Static", L"STATIC"}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_NE(GetClassInfoExW(nullptr, name, &wc), 0) << "class " << name;
    EXPECT_TRUE(wc.style & CS_GLOBALCLASS);
  }
}

} // namespace

namespace {

// Initialising answers whether the groups asked for exist; the ones that do not yet say so.
TEST(ControlClasses, InitialisingReportsTheGroupsThatExist)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  INITCOMMONCONTROLSEX icc{sizeof(icc), 0};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  icc.dwICC = ICC_LISTVIEW_CLASSES;
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  EXPECT_TRUE(GetClassInfoExW(nullptr, WC_LISTVIEWW, &wc) && GetClassInfoExW(nullptr, WC_HEADERW, &wc));
  icc.dwICC = ICC_HOTKEY_CLASS;
  EXPECT_FALSE(InitCommonControlsEx(&icc)) << "no hot-key control here";
  icc.dwICC = ICC_STANDARD_CLASSES;
  EXPECT_EQ(InitCommonControlsEx(&icc),
            GetClassInfoExW(nullptr, L"Edit", &wc) && GetClassInfoExW(nullptr, L"ScrollBar", &wc) &&
                GetClassInfoExW(nullptr, L"ListBox", &wc) && GetClassInfoExW(nullptr, L"ComboBox", &wc));
  icc.dwSize = 3;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  EXPECT_TRUE(GetClassInfoExW(nullptr, TOOLTIPS_CLASSW, &wc));
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"#32770", &wc));
  EXPECT_EQ(wc.cbWndExtra, DLGWINDOWEXTRA);
}

} // namespace
