// PathCompactPathW: paths that fit stay; longer ones lose their middle to "..." and keep the
// start and the file name, never growing, always within the width when anything can be.
#include "shlwapi.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <string>

namespace {

int Width(HDC dc, const std::wstring &text)
{
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

TEST(PathCompact, KeepsTheStartAndTheNameWithinTheWidth)
{
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const std::wstring path = L"/home/operator/captures/2026/december/bench-run-17/report.asc";
  const int full = Width(dc, path);
  for (int width : {full + 10, full, full * 3 / 4, full / 2, Width(dc, L".../report.asc") + 1}) {
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, path.c_str());
    ASSERT_TRUE(PathCompactPathW(dc, buffer, static_cast<UINT>(width)));
    const std::wstring result = buffer;
    EXPECT_LE(Width(dc, result), width) << width;
    EXPECT_LE(result.size(), path.size());
    if (width >= full) {
      EXPECT_EQ(result, path) << "a path that fits is left alone";
      continue;
    }
    ASSERT_GE(result.size(), 14u);
    EXPECT_EQ(result.substr(result.size() - 14), L".../report.asc") << width;
    EXPECT_EQ(path.compare(0, result.size() - 14, result, 0, result.size() - 14), 0) << "the start is kept";
  }
  // Narrower than the name: as much of the name as fits.
  wchar_t buffer[MAX_PATH];
  wcscpy(buffer, path.c_str());
  ASSERT_TRUE(PathCompactPathW(dc, buffer, static_cast<UINT>(Width(dc, L"rep..."))));
  EXPECT_EQ(std::wstring(buffer), L"rep...");
  wcscpy(buffer, L"ab");
  ASSERT_TRUE(PathCompactPathW(dc, buffer, 1));
  EXPECT_LE(wcslen(buffer), 2u) << "never longer than the path";
  EXPECT_FALSE(PathCompactPathW(dc, nullptr, 100));
  DeleteDC(dc);
}

} // namespace
