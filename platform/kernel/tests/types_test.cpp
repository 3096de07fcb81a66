/*
 * Pins the Win32 types to their Windows sizes on a 64-bit Unix build, and checks that the packing
 * macros place their bits as Windows does.
 */
#include <windows.h>

#include <gtest/gtest.h>

// Structures that cross files and the wire depend on these widths; LP64 must not widen them.
TEST(Types, Win32WidthsOnLp64)
{
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(ULONG), 4u);
  EXPECT_EQ(sizeof(WORD), 2u);
  EXPECT_EQ(sizeof(LONGLONG), 8u);
  EXPECT_EQ(sizeof(WPARAM), sizeof(void *));
  EXPECT_EQ(sizeof(LPARAM), sizeof(void *));
  EXPECT_EQ(sizeof(RECT), 16u);
  EXPECT_EQ(sizeof(FILETIME), 8u);
  EXPECT_EQ(sizeof(GUID), 16u);
}

TEST(Types, Macros)
{
  EXPECT_EQ(MAKELONG(0x1234, 0xABCD), (LONG)0xABCD1234);
  EXPECT_EQ(LOWORD(0xABCD1234u), 0x1234);
  EXPECT_EQ(HIWORD(0xABCD1234u), 0xABCD);
  // The failure bit and facility 7 are put above error code 2, while zero stays plain success.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  // The sublanguage sits above ten bits: 1 * 1024 + 9 = 1033.
  EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1033);
}
