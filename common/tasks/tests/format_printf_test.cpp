/*
 * Checks the printf-style formatter in wide and narrow form, with direct arguments and through a
 * va_list. The expected texts pin down the width taken from an argument, the meaning of %s, %S and
 * %ld, and the length at which the format itself comes back.
 */
#include "tasks/format_printf.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatPrintf, WideAndNarrowTable)
{
  EXPECT_EQ(aur::FormatPrintf(L"%s%0*d", L"-", 3, 7), L"-007");
  EXPECT_EQ(aur::FormatPrintf("%s%0*d", "-", 3, 7), "-007");
  EXPECT_EQ(aur::FormatPrintf(L"%s%0*d", L"", 1, 42), L"42");
  EXPECT_EQ(aur::FormatPrintf(L"%0*d", 4, 12), L"0012");
  EXPECT_EQ(aur::FormatPrintf(L""), L"");
  EXPECT_EQ(aur::FormatPrintf(""), "");
  // Windows conventions: in a wide format %s is wide and %S narrow (UTF-8); %ld is 32 bits.
  EXPECT_EQ(aur::FormatPrintf(L"%s|%S", L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"),
            L"\u00e9t\u00e9|\u00e9t\u00e9");
  EXPECT_EQ(aur::FormatPrintf("%s|%S", "a", L"\u00e9"), "a|\xc3\xa9");
  // Where long has 64 bits the argument is 4294967295; reading only its low 32 bits as signed
  // gives -1.
  EXPECT_EQ(aur::FormatPrintf(L"%ld", static_cast<long>(0xFFFFFFFFll)), L"-1");
}

TEST(FormatPrintf, OutputOf4096CharactersGivesTheFormat)
{
  const std::wstring wide4095(4095, L'w');
  const std::string narrow4095(4095, 'n');
  EXPECT_EQ(aur::FormatPrintf(L"%s", wide4095.c_str()), wide4095);
  EXPECT_EQ(aur::FormatPrintf("%s", narrow4095.c_str()), narrow4095);
  // 4095 characters plus the literal one make 4096, the first length that returns the format
  // instead of the text.
  EXPECT_EQ(aur::FormatPrintf(L"%sw", wide4095.c_str()), L"%sw");
  EXPECT_EQ(aur::FormatPrintf("%sn", narrow4095.c_str()), "%sn");
  EXPECT_EQ(aur::FormatPrintf(L"%0*d", 5000, 1), L"%0*d");
  // A format that is itself that long is given back unformatted.
  const std::wstring longFormat(4096, L'x');
  EXPECT_EQ(aur::FormatPrintf(longFormat.c_str()), longFormat);
}

tstring ThroughVaList(const wchar_t *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  tstring text = aur::FormatPrintfV(format, arguments);
  va_end(arguments);
  return text;
}

TEST(FormatPrintf, VaListForm)
{
  EXPECT_EQ(ThroughVaList(L"%s%0*d.%02u", L"-", 2, 3, 5u), L"-03.05");
}

} // namespace
