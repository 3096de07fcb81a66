#include "ui/core/gdi_text.h"

#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// A fixed block of exactly these bytes: nothing beyond them is the block's, so a sanitizer
// build catches any access past its end.
HGLOBAL Block(const std::string &bytes)
{
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

std::string BytesOf(HANDLE block)
{
  const auto *p = static_cast<const char *>(GlobalLock(block));
  if (!p)
    return "<unlockable>";
  std::string s(p, GlobalSize(block));
  GlobalUnlock(block);
  return s;
}

void Put(UINT format, HANDLE data)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  if (data) {
    ASSERT_EQ(SetClipboardData(format, data), data);
  }
  ASSERT_TRUE(CloseClipboard());
}

// The clipboard's text afterwards, or "<none>", and checks that it was left closed.
std::string ClipboardBytes(UINT format = CF_TEXT)
{
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  // Another thread can open it, so nobody holds it any more.
  EXPECT_TRUE(std::async(std::launch::async, [] {
                if (!OpenClipboard(nullptr))
                  return false;
                return CloseClipboard() != FALSE;
              }).get());
  if (!OpenClipboard(nullptr))
    return "<not open>";
  HANDLE data = GetClipboardData(format);
  std::string bytes = data ? BytesOf(data) : "<none>";
  CloseClipboard();
  return bytes;
}

struct StripCase
{
  const char *name;
  std::string block; // the whole CF_TEXT block
  std::string expected;
};

TEST(StripClipboardTextToAscii, BlanksEveryHighByteAndStaysInsideTheBlock)
{
  using namespace std::string_literals;
  const StripCase cases[] = {
      {"high bytes",
       "Gr\xC3\xBC\xC3\x9F"
       "e \x80\xFF!\0"s,
       "Gr    e   !\0"s},
      {"ascii kept", "plain text 123\0"s, "plain text 123\0"s},
      // The copy ends at the first NUL; the rest of the new block is whatever it held, so only
      // the part up to the NUL is compared below.
      {"stops at the terminator", "ab\0\xE9\xE9"s, "ab\0"s},
      // Without a terminator the last byte of the block becomes the NUL.
      {"no terminator",
       "ab\xE9"
       "d"s,
       "ab \0"s},
      {"one byte", "\xE9"s, "\0"s},
  };
  for (const StripCase &c : cases) {
    SCOPED_TRACE(c.name);
    Put(CF_TEXT, Block(c.block));
    StripClipboardTextToAscii();
    const std::string after = ClipboardBytes();
    ASSERT_EQ(after.size(), c.block.size()); // a block of the same size
    EXPECT_EQ(after.substr(0, c.expected.size()), c.expected);
  }
}

TEST(StripClipboardTextToAscii, LeavesOnlyTheCleanedText)
{
  // Text set as Unicode is read through the narrow page (UTF-8), so each byte of a non-ASCII
  // character becomes a blank.
  const std::wstring wide = L"na\u00EFve";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(WCHAR));
  std::wmemcpy(static_cast<WCHAR *>(GlobalLock(block)), wide.c_str(), wide.size() + 1);
  GlobalUnlock(block);
  Put(CF_UNICODETEXT, block);
  StripClipboardTextToAscii();
  // CF_TEXT is the one format set; the other text formats are now made from the cleaned text.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
  HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_STREQ(static_cast<const WCHAR *>(GlobalLock(unicode)), L"na  ve");
  GlobalUnlock(unicode);
  ASSERT_TRUE(CloseClipboard());
  const std::string after = ClipboardBytes();
  EXPECT_STREQ(after.c_str(), "na  ve");
  EXPECT_EQ(GetClipboardOwner(), nullptr);
}

TEST(StripClipboardTextToAscii, ChangesNothingWithoutText)
{
  const UINT format = RegisterClipboardFormatW(L"Aur Strip Test Format");
  HGLOBAL other = Block("\xE9\xE9");
  Put(format, other);
  const DWORD before = GetClipboardSequenceNumber();
  StripClipboardTextToAscii();
  EXPECT_EQ(GetClipboardSequenceNumber(), before);
  EXPECT_EQ(ClipboardBytes(format), "\xE9\xE9");
  EXPECT_EQ(ClipboardBytes(CF_TEXT), "<none>");

  Put(0, nullptr); // empty
  StripClipboardTextToAscii();
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(ClipboardBytes(), "<none>");
}

TEST(StripClipboardTextToAscii, KeepsTheTextWhenItCannotBeRead)
{
  // A moveable block of no bytes cannot be locked.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  Put(CF_TEXT, empty);
  StripClipboardTextToAscii();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardData(CF_TEXT), empty);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(ClipboardBytes(), "<unlockable>");
}

TEST(StripClipboardTextToAscii, DoesNothingWhileAnotherThreadHoldsTheClipboard)
{
  Put(CF_TEXT, Block(std::string("caf\xC3\xA9\0", 6)));
  std::promise<void> opened, release;
  std::future<void> releaseSignal = release.get_future();
  std::thread holder([&] {
    EXPECT_TRUE(OpenClipboard(nullptr));
    opened.set_value();
    releaseSignal.wait();
    EXPECT_TRUE(CloseClipboard()); // still its own to close
  });
  opened.get_future().wait();
  const DWORD before = GetClipboardSequenceNumber();
  StripClipboardTextToAscii();
  EXPECT_EQ(GetClipboardSequenceNumber(), before);
  EXPECT_FALSE(OpenClipboard(nullptr));
  release.set_value();
  holder.join();
  EXPECT_EQ(ClipboardBytes(), std::string("caf\xC3\xA9\0", 6));
}

} // namespace
