// The conversions between clipboard blocks and what other X clients exchange, including blocks
// and lists that are malformed.
#include "platform/display/selection_formats.h"
#include "shellapi.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace aur::platform::display;

// Makes the expected blocks without the code under test. Only the text is copied; the NUL at the
// end comes from the string's zero fill.
std::string Block(const std::wstring &text)
{
  std::string block((text.size() + 1) * sizeof(wchar_t), '\0');
  std::memcpy(block.data(), text.c_str(), text.size() * sizeof(wchar_t));
  return block;
}

// Each row is checked in both directions, so it may hold only text that survives the round trip. A
// lone CR does, because neither direction touches it.
TEST(SelectionFormats, TextLineEndsAndTerminatorsAsEachSideKeepsThem)
{
  struct Case
  {
    std::wstring block;
    std::string utf8;
  } cases[] = {
      {L"a\r\nb", "a\nb"},
      {L"\r\n\r\n", "\n\n"},
      {L"lone\rCR", "lone\rCR"},
      {L"\xD83D\xDE00 \x00FC", "\xF0\x9F\x98\x80 \xC3\xBC"},
      {L"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.utf8, UnicodeBlockToUtf8(Block(c.block)));
    EXPECT_EQ(Block(c.block), Utf8ToUnicodeBlock(c.utf8));
  }
  // Text ends at the block's first NUL, and a block without one at its end.
  std::string cut = Block(L"before");
  // The second text lies behind the first one's NUL and must not be read.
  cut += Block(L"after");
  EXPECT_EQ("before", UnicodeBlockToUtf8(cut));
  // Three units without the NUL: the reader has to stop at the block's size.
  EXPECT_EQ("abc", UnicodeBlockToUtf8(Block(L"abc").substr(0, 3 * sizeof(wchar_t))));
  // Mixed line ends: the bare LF gains a CR, and the CR LF is not doubled.
  EXPECT_EQ(Block(L"x\r\ny\r\n"), Utf8ToUnicodeBlock("x\ny\r\n"));
  // 0xC3 opens a two-byte sequence that never comes, so one replacement character stands for it.
  EXPECT_EQ(Block(L"\xFFFD"), Utf8ToUnicodeBlock("\xC3"));
  // ü exists in Latin-1 and stays one byte, the euro becomes '?', CR LF becomes LF, and the two
  // surrogates give a single '?'.
  EXPECT_EQ("\xFC?\n?", UnicodeBlockToLatin1(Block(L"\x00FC\x20AC\r\n\xD83D\xDE00")));
  EXPECT_EQ(Block(L"\x00E9\r\n"), Latin1ToUnicodeBlock("\xE9\n"));
}

TEST(SelectionFormats, HtmlFormatHeaderIsReadAndWritten)
{
  const std::string block = HtmlToHtmlFormat("<html><body><p>x</p></body></html>");
  ASSERT_EQ('\0', block.back());
  EXPECT_EQ("<html><body><!--StartFragment--><p>x</p><!--EndFragment--></body></html>",
            HtmlFormatToHtml(block).value_or("<none>"));
  // 14 and 12 are the lengths of the two field names with their colons, and 10 is the width of the
  // number. The colon keeps the search from stopping at the marker comments in the HTML.
  const size_t start = std::stoul(block.substr(block.find("StartFragment:") + 14, 10));
  const size_t end = std::stoul(block.substr(block.find("EndFragment:") + 12, 10));
  EXPECT_EQ("<p>x</p>", block.substr(start, end - start));
  // UTF-16 with its mark, as some programs give text/html.
  const std::string utf16("\xFF\xFE<\0b\0>\0\xFC\0", 10);
  // There is no body here, so the markers enclose the whole text. The string is built with an
  // explicit length of 10 because its UTF-16 bytes contain NULs.
  EXPECT_EQ("<!--StartFragment--><b>\xC3\xBC<!--EndFragment-->", HtmlFormatToHtml(HtmlToHtmlFormat(utf16)));
  // In turn: no offsets at all, an end far beyond the block, and an end before the start.
  for (const char *bad : {"no header at all", "Version:0.9\r\nStartHTML:0000000050\r\nEndHTML:0000009999\r\n",
                          "Version:0.9\r\nStartHTML:0000000040\r\nEndHTML:0000000020\r\n"})
    EXPECT_FALSE(HtmlFormatToHtml(bad).has_value()) << bad;
}

TEST(SelectionFormats, FileListsAsUrisAndBack)
{
  // Two of the five lines name local files. "%25" must come back as "%25", which shows that it is
  // decoded once and escaped again, and the localhost form returns without its host.
  const std::optional<std::string> drop = UriListToDropFiles(
      "# comment\nfile:///a%20b\r\nhttp://host/x\nfile://localhost/c%25d\nfile://other/e\n");
  ASSERT_TRUE(drop.has_value());
  EXPECT_EQ("file:///a%20b\r\nfile:///c%25d\r\n", DropFilesToUriList(*drop).value_or("<none>"));
  EXPECT_FALSE(UriListToDropFiles("http://host/only\n").has_value());
  EXPECT_FALSE(UriListToDropFiles("file:///nul%00inside\n").has_value());

  DROPFILES header{};
  header.pFiles = 4096; // past the block's end
  std::string bad(sizeof(header) + 8, '\0');
  std::memcpy(bad.data(), &header, sizeof(header));
  EXPECT_FALSE(DropFilesToUriList(bad).has_value());
  EXPECT_FALSE(DropFilesToUriList("short").has_value());
  // Now the offset is valid and the zero fWide selects narrow names, but the name runs to the
  // block's end without a NUL.
  header.pFiles = sizeof(header);
  std::string unterminated(sizeof(header), '\0');
  std::memcpy(unterminated.data(), &header, sizeof(header));
  unterminated += "/no/end";
  EXPECT_FALSE(DropFilesToUriList(unterminated).has_value());
}

} // namespace
