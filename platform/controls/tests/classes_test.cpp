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
