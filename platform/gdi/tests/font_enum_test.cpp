// EnumFontFamiliesExW over the installed families: one call per family without a face name,
// the styles of one family with it, a callback that stops the walk, and a face that is not
// installed.
#include "windows.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// One callback's worth of data. Collect fills it by position, so the order of the fields must
// match its initializer.
struct Seen
{
  std::wstring face;
  std::wstring style;
  LONG weight;
  BYTE italic;
  BYTE pitchAndFamily;
  BYTE tmPitch;
  DWORD type;
};

// Appends to the vector whose address travels in param. Returning 1 keeps the walk going and is
// also the result that Enumerate expects.
int CALLBACK Collect(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD type, LPARAM param)
{
  // The LOGFONTW is the first member of the ENUMLOGFONTEXW that the enumeration passes, which is
  // what makes the style name reachable.
  const auto *elf = reinterpret_cast<const ENUMLOGFONTEXW *>(lf);
  reinterpret_cast<std::vector<Seen> *>(param)->push_back({lf->lfFaceName, elf->elfStyle, lf->lfWeight,
                                                           lf->lfItalic, lf->lfPitchAndFamily,
                                                           tm->tmPitchAndFamily, type});
  return 1;
}

std::vector<Seen> Enumerate(const wchar_t *face)
{
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator for a
  // name that long.
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  std::vector<Seen> seen;
  HDC screen = GetDC(nullptr);
  // The result is expected to be 1 even when no face matches, as with the missing face asked for
  // below.
  EXPECT_EQ(EnumFontFamiliesExW(screen, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  ReleaseDC(nullptr, screen);
  return seen;
}

TEST(FontEnumTest, FamiliesOnceEach)
{
  const std::vector<Seen> all = Enumerate(L"");
  std::set<std::wstring> names;
  for (const Seen &s : all) {
    // The insertion reports false for a name already in the set, which exposes a family listed
    // twice.
    EXPECT_TRUE(names.insert(s.face).second) << "twice: " << std::string(s.face.begin(), s.face.end());
    EXPECT_EQ(s.type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  }
  EXPECT_TRUE(names.count(L"DejaVu Sans"));
  EXPECT_TRUE(names.count(L"Liberation Sans"));
  for (const Seen &s : all)
    if (s.face == L"DejaVu Sans Mono") {
      EXPECT_EQ(s.pitchAndFamily & 0x3, FIXED_PITCH);
      EXPECT_EQ(s.tmPitch & TMPF_FIXED_PITCH, 0) << "the bit means a variable pitch";
    }
}

TEST(FontEnumTest, TheStylesOfOneFamily)
{
  const std::vector<Seen> styles = Enumerate(L"liberation sans");
  // Stops the test before styles[0] is read from an empty list.
  ASSERT_GE(styles.size(), 4u);
  EXPECT_EQ(styles[0].weight, FW_NORMAL) << "regular first";
  EXPECT_EQ(styles[0].italic, 0);
  bool boldItalic = false;
  for (const Seen &s : styles) {
    // The query was in lower case, but the installed spelling must come back.
    EXPECT_EQ(s.face, L"Liberation Sans");
    boldItalic = boldItalic || (s.weight == FW_BOLD && s.italic);
  }
  EXPECT_TRUE(boldItalic);

  EXPECT_TRUE(Enumerate(L"No Such Face 123").empty());
  LOGFONTW symbol{};
  symbol.lfCharSet = SYMBOL_CHARSET;
  std::vector<Seen> none;
  EnumFontFamiliesExW(nullptr, &symbol, Collect, reinterpret_cast<LPARAM>(&none), 0);
  EXPECT_TRUE(none.empty()) << "no symbol fonts here";
  EXPECT_EQ(EnumFontFamiliesExW(nullptr, nullptr, Collect, 0, 0), 0);
}

TEST(FontEnumTest, ACallbackStopsTheWalk)
{
  int calls = 0;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  const int result = EnumFontFamiliesExW(
      nullptr, &lf,
      [](const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM param) -> int {
        // The first call returns 1 and the second 0, so the walk ends after two calls with 0 as
        // its result. This needs at least two installed families.
        return ++*reinterpret_cast<int *>(param) < 2 ? 1 : 0;
      },
      reinterpret_cast<LPARAM>(&calls), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 2);
  std::vector<Seen> serif;
  EnumFontFamiliesW(nullptr, L"DejaVu Serif", Collect, reinterpret_cast<LPARAM>(&serif));
  ASSERT_FALSE(serif.empty());
  // The high four bits hold the family and the low ones the pitch, so the mask leaves the pitch
  // out.
  EXPECT_EQ(serif[0].pitchAndFamily & 0xF0, FF_ROMAN);
}

} // namespace
