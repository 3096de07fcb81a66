/*
 * Drives swscanf, swscanf_s and sscanf_s and compares both the return count and the stored values
 * with the rules of the Windows run time. LONG and %ld are 32 bits wide here, so much of the
 * checking is about how many bytes a conversion writes. The return value carries meaning too: it
 * counts stored items, is 0 when the input does not match, and is EOF when the input ends before
 * the first conversion. In the _s functions a string or character target is followed by its size,
 * while plain swscanf takes none.
 */
#include "corecrt_wstdio.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CrtScan, LongIsThirtyTwoBits)
{
  // Guards on both sides catch a conversion that writes 64 bits into a LONG.
  struct
  {
    LONG guard1 = 0x11111111;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    LONG guard2 = 0x22222222;
  } r;
  EXPECT_EQ(swscanf(L"-10,20,-30,40", L"%ld,%ld,%ld,%ld", &r.left, &r.top, &r.right, &r.bottom), 4);
  EXPECT_EQ(r.left, -10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, -30);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(r.guard1, 0x11111111);
  EXPECT_EQ(r.guard2, 0x22222222);
}

// Every size prefix stores as many bytes as its type has, in narrow and wide formats: -1 read
// into a slot of 0xAA bytes shows how many bytes were written.
TEST(CrtScan, SizePrefixesStoreTheirWidth)
{
  struct Case
  {
    const char *format;
    size_t bytes;
  };
  const Case cases[] = {
      {"%hhd", 1},
      {"%hd", 2},
      {"%d", 4},
      {"%ld", 4},
      {"%I32d", 4},
      {"%lld", 8},
      {"%I64d", 8},
      {"%jd", 8},
      {"%zd", sizeof(void *)},
      {"%td", sizeof(void *)},
      {"%Id", sizeof(void *)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    for (bool wide : {false, true}) {
      // Sixteen bytes are twice the widest conversion, so an oversized write still lands inside
      // the slot and can be counted.
      unsigned char slot[16];
      std::memset(slot, 0xAA, sizeof slot);
      // The formats are plain ASCII, so widening them character by character gives the same format
      // for swscanf.
      const std::string format(c.format);
      const int got = wide ? swscanf(L"-1", std::wstring(format.begin(), format.end()).c_str(), slot)
                           : sscanf_s("-1", format.c_str(), slot);
      EXPECT_EQ(got, 1) << wide;
      size_t written = 0;
      // -1 is all one bits at every width, so the leading 0xFF bytes are the ones written: %hd
      // turns bytes 0 and 1 into 0xFF and the count stops at the 0xAA in byte 2.
      while (written < sizeof slot && slot[written] == 0xFF)
        ++written;
      EXPECT_EQ(written, c.bytes) << wide;
      EXPECT_EQ(slot[written], 0xAA) << wide;
    }
  }
  // A prefix at the very end of the format is no conversion.
  int untouched = 7;
  EXPECT_EQ(sscanf_s("5", "%I6", &untouched), 0);
  EXPECT_EQ(untouched, 7);
}

TEST(CrtScan, ResultsAndIntegerForms)
{
  int v = -1;
  double d = -1;
  // A value of -1 in the table means that nothing was stored. "x" with "x%d" gives EOF because the
  // literal uses up the input, "abc" gives 0 because a character is there but does not match, and
  // %*d reads the 7 without storing or counting it.
  struct Case
  {
    const wchar_t *input;
    const wchar_t *format;
    int result;
    int value;
  } cases[] = {
      {L"42", L"%d", 1, 42},    {L"  -17xyz", L"%d", 1, -17}, {L"0x1F", L"%i", 1, 31},
      {L"017", L"%i", 1, 15},   {L"-0x10", L"%i", 1, -16},    {L"ff", L"%x", 1, 255},
      {L"0xff", L"%x", 1, 255}, {L"12345", L"%3d", 1, 123},   {L"abc", L"%d", 0, -1},
      {L"", L"%d", EOF, -1},    {L"   ", L"%d", EOF, -1},     {L"x", L"x%d", EOF, -1},
      {L"7", L"%*d", 0, -1},    {L"0xg", L"%x", 1, 0},
  };
  for (const auto &c : cases) {
    // Reset for each case, or a value left by the previous one could pass for a store.
    v = -1;
    EXPECT_EQ(swscanf_s(c.input, c.format, &v), c.result) << c.input << " with " << c.format;
    EXPECT_EQ(v, c.value) << c.input << " with " << c.format;
  }
  int a = 0, b = 0, e = 0, f = 0;
  EXPECT_EQ(swscanf(L"1, 2,3,4 trailing", L"%i,%i,%i,%i", &a, &b, &e, &f), 4);
  EXPECT_EQ(a + b + e + f, 10);

  EXPECT_EQ(swscanf_s(L"1.5", L"%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_EQ(swscanf_s(L"-2.5e3x", L"%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, -2500);
  float fl = 0;
  EXPECT_EQ(swscanf_s(L"0.25", L"%f", &fl), 1) << "%f stores a float";
  EXPECT_FLOAT_EQ(fl, 0.25f);
  d = 0;
  EXPECT_EQ(swscanf_s(L"", L"%lf", &d), EOF);
  EXPECT_EQ(swscanf_s(L"x", L"%lf", &d), 0);

  LONGLONG big = 0;
  short s = 0;
  // The first number does not fit in 32 bits, so a store of the wrong width would change it.
  EXPECT_EQ(swscanf_s(L"-9000000000 -3", L"%I64d %hd", &big, &s), 2);
  EXPECT_EQ(big, -9000000000LL);
  EXPECT_EQ(s, -3);
}

TEST(CrtScan, StringsTakeSizesInTheSecureForm)
{
  wchar_t word[6];
  // The size counts characters with the terminator: "hello" needs exactly 6.
  EXPECT_EQ(swscanf_s(L"hello world", L"%s", word, 6u), 1);
  EXPECT_EQ(std::wstring(word), L"hello");
  // A marker in the first place makes it visible that the failed scan empties the target.
  word[0] = L'#';
  EXPECT_EQ(swscanf_s(L"toolong", L"%s", word, 6u), 0) << "a target too small stops the scan";
  EXPECT_EQ(word[0], L'\0');

  char narrow[8];
  // In a wide format %S means a narrow target. It is filled with UTF-8: two letters of one byte
  // and two of two bytes, 6 in all, plus the terminator.
  EXPECT_EQ(swscanf_s(L"gr\u00FC\u00DF", L"%S", narrow, 8u), 1);
  EXPECT_EQ(std::string(narrow), "gr\xC3\xBC\xC3\x9F");

  wchar_t two[2];
  // %2c adds no terminator, so a size of 2 is enough and the string below must be built with its
  // length.
  EXPECT_EQ(swscanf_s(L"xy", L"%2c", two, 2u), 1);
  EXPECT_EQ(std::wstring(two, 2), L"xy");

  char utf8[8];
  EXPECT_EQ(sscanf_s("caf\xC3\xA9 au lait", "%s", utf8, 8u), 1);
  EXPECT_EQ(std::string(utf8), "caf\xC3\xA9");
  wchar_t fromNarrow[8];
  EXPECT_EQ(sscanf_s("caf\xC3\xA9", "%S", fromNarrow, 8u), 1);
  EXPECT_EQ(std::wstring(fromNarrow), L"caf\u00E9");
}

TEST(CrtScan, FontDescriptionRoundTrip)
{
  // The text of a font as the framework stores it: five LONGs, eight bytes and the face name.
  struct
  {
    LONG height, width, escapement, orientation, weight;
    BYTE italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    WCHAR faceName[32];
  } font{};
  // Thirteen numbers and the name make 14. The set %[^"] runs up to the quote and so keeps the
  // blank in the name, where %s would stop.
  const int read = swscanf(L"-12,0,0,0,700,1,0,0,200,3,2,1,34,Arial Narrow\"rest",
                           L"%ld,%ld,%ld,%ld,%ld,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%hhd,%[^\"]",
                           &font.height, &font.width, &font.escapement, &font.orientation, &font.weight,
                           &font.italic, &font.underline, &font.strikeOut, &font.charSet, &font.outPrecision,
                           &font.clipPrecision, &font.quality, &font.pitchAndFamily, font.faceName);
  EXPECT_EQ(read, 14);
  EXPECT_EQ(font.height, -12);
  EXPECT_EQ(font.weight, 700);
  EXPECT_EQ(font.italic, 1);
  EXPECT_EQ(font.charSet, 200) << "a byte written as 128 to 255 reads back as the same byte";
  EXPECT_EQ(font.pitchAndFamily, 34);
  EXPECT_EQ(std::wstring(font.faceName), L"Arial Narrow");
}

} // namespace
