/*
 * Checks conversion between wide text and UTF-8 or ANSI bytes, the growing per-thread buffer, and
 * the split and trim helpers. The conversion tables pass each row through several entry points
 * that must agree. Wide text holds UTF-16 units, so a character above U+FFFF takes two of them.
 * The buffer tests use CThreadSafeBuffer directly and also watch the calling thread's buffer grow
 * through conversions, then follow its life to the end of a thread and of the process.
 */
#include "framework/split.h"
#include "framework/text.h"
#include "framework/thread_safe_buffer.h"

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using aur::cstring;
using aur::tstring;

namespace {

// The explicit length keeps embedded NULs, where a string built from a bare literal would stop at
// the first one.
std::string Bytes(const char *text, size_t length)
{
  return std::string(text, length);
}

// Every wide-to-UTF-8 member must give the same bytes for the same input.
void ExpectAllNarrow(const std::wstring &in, const std::string &expected)
{
  const tstring t(in);
  EXPECT_EQ(aur::WideToUtf8(t), expected);
  EXPECT_EQ(aur::MakeUtf8(t), expected);
  EXPECT_EQ(aur::WideToUtf8String(t), expected);
  EXPECT_EQ(cstring(t), expected);
  EXPECT_EQ(cstring(in), expected);
}

void ExpectAllWiden(const std::string &in, const std::wstring &expected)
{
  const cstring c(in);
  EXPECT_EQ(aur::Utf8ToWide(c), expected);
  EXPECT_EQ(aur::Utf8ToWide(in), expected);
  EXPECT_EQ(aur::Utf8ToWideString(c), expected);
  EXPECT_EQ(tstring(in), expected);
  // Old content makes a conversion that appends, or that does nothing for empty input, fail.
  tstring target(L"previous text");
  // The returned C string ends at the first NUL, so expected is cut the same way through c_str().
  // The next line checks the full content, NULs included.
  EXPECT_EQ(std::wstring(target.AssignUtf8(in)), std::wstring(expected.c_str()));
  EXPECT_EQ(target, expected);
}

} // namespace

TEST(TextConversion, WideToUtf8Table)
{
  struct Case
  {
    // A surrogate without its partner becomes U+FFFD, bytes EF BF BD, and the unit after it is
    // still converted. The pair D83D DE00 is the single character U+1F600. The last row splits its
    // literals because b would otherwise be read as another hex digit.
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {std::wstring(L"a\0b", 3), Bytes("a\0b", 3)},
      {std::wstring(L"\0", 1), Bytes("\0", 1)},
      {L"\x00E9t\x00E9", "\xC3\xA9t\xC3\xA9"},
      {L"\x20AC", "\xE2\x82\xAC"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"}, // one character as a surrogate pair
      {L"\xD800", "\xEF\xBF\xBD"},           // lone high surrogate
      {L"\xDC00x", "\xEF\xBF\xBDx"},         // lone low surrogate
      {L"a\xD800"
       L"b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto &c : cases) {
    // PrintToString escapes unprintable bytes, so a failing row can be recognised in the output.
    SCOPED_TRACE(testing::PrintToString(c.out));
    ExpectAllNarrow(c.in, c.out);
  }
}

TEST(TextConversion, Utf8ToWideTable)
{
  struct Case
  {
    // Malformed input is replaced, not dropped, and the number of U+FFFD matters. C0 can never
    // start a character, so C0 and AF count separately; ED cannot be followed by A0, so ED, A0 and
    // 80 give three.
    std::string in;
    std::wstring out;
  } cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {Bytes("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"\xC3\xA9", L"\x00E9"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"\xFF", L"\xFFFD"},                     // never a UTF-8 byte
      {"a\xC3", L"a\xFFFD"},                   // cut short
      {"\xC0\xAF", L"\xFFFD\xFFFD"},           // overlong
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"}, // encoded surrogate
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    ExpectAllWiden(c.in, c.out);
  }
}

TEST(TextConversion, NullCStringsGiveEmptyResults)
{
  // The nulls are typed variables so that overload resolution picks the C-string forms.
  const wchar_t *wide = nullptr;
  const char *narrow = nullptr;
  EXPECT_TRUE(aur::WideToUtf8(wide).empty());
  EXPECT_TRUE(aur::MakeUtf8(wide).empty());
  EXPECT_TRUE(aur::WideToUtf8String(wide).empty());
  EXPECT_TRUE(aur::WideToAnsi(wide).empty());
  EXPECT_TRUE(aur::MakeAnsi(wide).empty());
  EXPECT_TRUE(aur::WideToAnsiString(wide).empty());
  EXPECT_TRUE(cstring(wide).empty());
  EXPECT_TRUE(aur::Utf8ToWide(narrow).empty());
  EXPECT_TRUE(aur::Utf8ToWideString(narrow).empty());
  EXPECT_TRUE(tstring(narrow).empty());

  tstring target(L"old");
  // A null source still gives a valid pointer to empty text, so the caller can read the result
  // without a check.
  const wchar_t *text = target.AssignUtf8(narrow);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, L'\0');
  EXPECT_TRUE(target.empty());
  target = L"old";
  EXPECT_EQ(*target.AssignAnsi(narrow), L'\0');
  EXPECT_TRUE(target.empty());
}

TEST(TextConversion, CStringsStopAtTheirTerminator)
{
  // Passed as bare pointers, the literals carry no length, so the text ends at the first NUL.
  // String objects in the tables keep theirs.
  EXPECT_EQ(aur::WideToUtf8(L"ab\0cd"), "ab");
  EXPECT_EQ(aur::Utf8ToWide("ab\0cd"), L"ab");
}

TEST(TextConversion, AnsiRoundTripsPlainText)
{
  const std::wstring text = L"Busprobe 1.0 (ASCII)";
  // Copying unit by unit is a correct narrowing only because the text is pure ASCII.
  const std::string narrow(text.begin(), text.end());
  EXPECT_EQ(aur::WideToAnsi(text), narrow);
  EXPECT_EQ(aur::MakeAnsi(text.c_str()), narrow);
  EXPECT_EQ(aur::WideToAnsiString(text), narrow);
  tstring back;
  back.AssignAnsi(narrow);
  EXPECT_EQ(back, text);
  // Embedded NULs survive the ANSI path too.
  const std::wstring withNul(L"x\0y", 3);
  const std::string narrowNul = aur::WideToAnsiString(withNul);
  EXPECT_EQ(narrowNul, Bytes("x\0y", 3));
  back.AssignAnsi(narrowNul);
  EXPECT_EQ(back, withNul);
  // The ANSI code page is UTF-8 on this system, so nothing is lost to a default character.
  EXPECT_EQ(aur::WideToAnsiString(L"\x00E9\x20AC"), "\xC3\xA9\xE2\x82\xAC");
  back.AssignAnsi("\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(back, L"\x00E9\x20AC");
}

TEST(TextConversion, LongInputsRoundTrip)
{
  // Longer than several growth steps, with multi-byte characters on both sides of each step.
  std::wstring wide;
  for (int i = 0; i < 5000; ++i)
    wide += (i % 3 == 0) ? L"\x00E9" : (i % 3 == 1) ? L"\xD83D\xDE00" : L"a";
  const std::string narrow = aur::WideToUtf8String(wide);
  // 5000 / 3 is 1666 full rounds of 2 + 4 + 1 bytes, or 11662. The two steps left over add a
  // two-byte and a four-byte character, which makes 11668.
  EXPECT_EQ(narrow.size(), 5000u / 3 * (2 + 4 + 1) + 2 + 4);
  EXPECT_EQ(aur::Utf8ToWideString(narrow), wide);
}

TEST(ThreadSafeBuffer, ReserveGrowsInWholeSteps)
{
  tsb::CThreadSafeBuffer<char> buffer;
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
  struct Step
  {
    // A block is kept while the request is no larger than its capacity: 1024 stays in 1024, and
    // 1025 moves to 2048. 10000 goes up to 10240, the next multiple of 1024, and a later request
    // for 1 does not shrink it.
    size_t request;
    size_t capacity;
    bool keepsBlock;
  } steps[] = {
      {1, 1024, false},   {1023, 1024, true},  {1024, 1024, true},    {1025, 2048, false}, {500, 2048, true},
      {2048, 2048, true}, {2049, 3072, false}, {10000, 10240, false}, {1, 10240, true},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.request);
    char *before = buffer.Data();
    char *data = buffer.Reserve(s.request);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, buffer.Data());
    EXPECT_EQ(buffer.Capacity(), s.capacity);
    // Nothing is asserted about the address of a new block, since the allocator may hand out the
    // old address again.
    if (s.keepsBlock) {
      EXPECT_EQ(data, before);
    }
    // The whole block is usable.
    data[s.capacity - 1] = 'x';
  }
}

TEST(ThreadSafeBuffer, FirstRequestRoundsStrictlyAbove)
{
  struct Case
  {
    // With no block yet, the capacity is the first multiple of 1024 above the request, so 1024
    // gives 2048. The same request is met by 1024 once a block of that size exists, as the steps
    // in the previous test show.
    size_t request;
    size_t capacity;
  } cases[] = {{0, 1024}, {1023, 1024}, {1024, 2048}, {1500, 2048}, {2048, 3072}};
  for (const auto &c : cases) {
    tsb::CThreadSafeBuffer<wchar_t> buffer;
    EXPECT_NE(buffer.Reserve(c.request), nullptr);
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.request;
  }
}

TEST(ThreadSafeBuffer, ImpossibleRequestThrowsAndLeavesBufferUsable)
{
  tsb::CThreadSafeBuffer<wchar_t> buffer;
  buffer.Reserve(10);
  // Rounding the largest size_t up to a multiple of 1024 would wrap to 0, so the request must be
  // refused and not answered with a tiny block.
  EXPECT_THROW(buffer.Reserve(static_cast<size_t>(-1)), std::bad_alloc);
  EXPECT_NE(buffer.Reserve(100), nullptr);
  EXPECT_GE(buffer.Capacity(), 100u);
}

TEST(ThreadSafeBuffer, FreshThreadGrowsItsNarrowBufferAndReusesIt)
{
  size_t before = 1, afterLong = 0, afterShort = 0;
  char *longData = nullptr, *shortData = nullptr;
  // A new thread starts with an untouched buffer, while the main thread's may already have grown
  // in earlier tests.
  std::thread worker([&] {
    tsb::CThreadSafeBuffer<char> *buffer = tsb::CThreadSafeBuffer<char>::Get();
    before = buffer->Capacity();
    // 1500 bytes round up to a capacity of 2048, and the ten bytes converted next fit into the
    // same block.
    EXPECT_EQ(aur::WideToUtf8(std::wstring(1500, L'a')).size(), 1500u);
    afterLong = buffer->Capacity();
    longData = buffer->Data();
    EXPECT_EQ(aur::WideToUtf8(std::wstring(10, L'b')), std::string(10, 'b'));
    afterShort = buffer->Capacity();
    shortData = buffer->Data();
    // The other direction has a buffer of its own.
    EXPECT_EQ(tsb::CThreadSafeBuffer<wchar_t>::Get()->Capacity(), 0u);
    EXPECT_EQ(aur::Utf8ToWide(std::string(3000, 'c')).size(), 3000u);
    EXPECT_EQ(tsb::CThreadSafeBuffer<wchar_t>::Get()->Capacity(), 3072u);
    EXPECT_EQ(buffer->Capacity(), 2048u);
  });
  worker.join();
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(afterLong, 2048u);
  EXPECT_EQ(afterShort, 2048u);
  EXPECT_EQ(shortData, longData);
}

TEST(ThreadSafeBuffer, ThreadsConvertingTogetherUseDifferentBuffers)
{
  constexpr int kThreads = 4;
  std::barrier sync(kThreads);
  tsb::CThreadSafeBuffer<char> *buffers[kThreads] = {};
  char *blocks[kThreads] = {};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes only its own slot, and the main thread reads the slots after the joins,
      // so the arrays need no lock.
      buffers[t] = tsb::CThreadSafeBuffer<char>::Get();
      // Letter and length differ from thread to thread, so text leaking from another thread's
      // buffer would not compare equal.
      const std::wstring mine(2000 + t, static_cast<wchar_t>(L'a' + t));
      const std::string expected(mine.begin(), mine.end());
      aur::WideToUtf8(mine);
      // Recorded before the first meeting, while the four threads are still alive. Equal addresses
      // could then only mean a shared block, not memory reused after a thread ended.
      blocks[t] = buffers[t]->Data();
      // All threads hold their buffers at once while converting again and again.
      sync.arrive_and_wait();
      for (int i = 0; i < 200; ++i)
        if (aur::WideToUtf8(mine) != expected)
          ++mismatches;
      sync.arrive_and_wait();
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int a = 0; a < kThreads; ++a)
    for (int b = a + 1; b < kThreads; ++b) {
      EXPECT_NE(buffers[a], buffers[b]);
      EXPECT_NE(blocks[a], blocks[b]);
    }
}

namespace {

// Counts its destructions, so a test sees the block of a thread's buffer being freed.
struct Counted
{
  static inline std::atomic<size_t> destroyed{0};
  ~Counted() { ++destroyed; }
};

} // namespace

TEST(ThreadSafeBuffer, BufferIsFreedWhenItsThreadEnds)
{
  // The counter is shared by the whole process, so it is reset before use.
  Counted::destroyed = 0;
  tsb::CThreadSafeBuffer<Counted> *seen = nullptr;
  std::thread worker([&] {
    seen = tsb::CThreadSafeBuffer<Counted>::Get();
    EXPECT_EQ(tsb::CThreadSafeBuffer<Counted>::Get(), seen);
    seen->Reserve(1500);
    EXPECT_EQ(Counted::destroyed.load(), 0u);
  });
  worker.join();
  EXPECT_NE(seen, nullptr);
  // A request for 1500 makes a block of 2048 elements, so 2048 destructions show that the whole
  // block went when the thread ended. seen no longer points to a live buffer here and is only
  // compared.
  EXPECT_EQ(Counted::destroyed.load(), 2048u);
}

namespace {

// Converts in its destructor, which runs at exit after everything made later is gone.
struct ConvertsAtExit
{
  ~ConvertsAtExit()
  {
    // 3000 characters need more room than "first" did, so the narrow buffer must still be able to
    // grow this late.
    const bool ok = aur::WideToUtf8(std::wstring(3000, L'z')) == std::string(3000, 'z') &&
                    aur::Utf8ToWide(std::string("\xC3\xA9")) == L"\x00E9";
    // The verdict goes to stderr, where the death test matches it, as the exit code is already
    // fixed by then.
    std::fputs(ok ? "late conversion ok\n" : "late conversion wrong\n", stderr);
  }
};

} // namespace

TEST(ThreadSafeBufferDeathTest, ConversionInADestructorAtExitWorks)
{
  // The threadsafe style starts the test program afresh for the child, so no buffers or statics
  // from earlier tests exist in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Made before the first conversion, so destroyed after the buffers' own statics.
        static ConvertsAtExit late;
        aur::WideToUtf8(L"first");
        aur::Utf8ToWide("first");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "late conversion ok");
}

TEST(TextSplit, PiecesBetweenWholeSeparators)
{
  struct Case
  {
    const char *text;
    const char *separator;
    // Empty pieces count, so n separators give n + 1 pieces and "::" split by itself gives two.
    // Empty text gives none, and an empty separator leaves the text in one piece.
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", ",", {}},
      {"a", ",", {"a"}},
      {"a,b", ",", {"a", "b"}},
      {",a,,b,", ",", {"", "a", "", "b", ""}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"::", "::", {"", ""}},
      {"a,b", "", {"a,b"}},
  };
  for (const Case &c : cases) {
    // The stale entry must be gone afterwards, even when the text yields no pieces.
    std::vector<std::string> pieces{"stale"};
    EXPECT_EQ(aur::Split(c.text, c.separator, pieces), c.pieces.size()) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
    EXPECT_EQ(aur::SplitText(c.text, c.separator, pieces), c.pieces.size()) << c.text;
  }
  std::vector<std::wstring> wide;
  EXPECT_EQ(aur::Split(L"0F:1234:x", L":", wide), 3u);
  EXPECT_EQ(wide, (std::vector<std::wstring>{L"0F", L"1234", L"x"}));
}

TEST(TextSplit, TrimRemovesOneCharacterFromBothEnds)
{
  struct Case
  {
    std::string text;
    std::string trimmed;
  };
  // Whole runs of the character go from both ends, while a quote inside the text stays. c is a
  // copy because Trim changes its argument and the elements of an initializer list are const.
  for (Case c : {Case{"\"gw_set=1\"", "gw_set=1"}, Case{"\"\"a\"b\"\"", "a\"b"}, Case{"\"\"\"", ""},
                 Case{"", ""}, Case{"plain", "plain"}}) {
    aur::Trim(c.text, '"');
    EXPECT_EQ(c.text, c.trimmed);
  }
  std::wstring wide = L"  x y  ";
  aur::Trim(wide, L' ');
  EXPECT_EQ(wide, L"x y");
}
