/*
 * Tests the Base64 encoders and decoders in both alphabets, standard with padding and URL-safe
 * without, first on fixed values and then against Python on random buffers. It also drives the
 * transform helpers with small fake transforms, some of which break the expected protocol. Several
 * tests fill the output beforehand to see that a refusal leaves it alone.
 */
#include "framework/base64.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

TEST(Base64, OutputLengthsFollowThePaddingRules)
{
  struct Case
  {
    size_t bytes;
    size_t standard;
    size_t url;
  };
  // The first three bytes split into the six-bit values 62, 63, 62, 63, so they bring out just the
  // two characters in which the alphabets differ.
  const uint8_t data[] = {0xFB, 0xFF, 0xBF, 0x00, 0x10};
  // Standard text rounds up to whole groups of four; the URL form drops the padding. Four bytes
  // make 8 characters with two of padding, hence 6.
  for (const Case c : {Case{1, 4, 2}, Case{2, 4, 3}, Case{3, 4, 4}, Case{4, 8, 6}, Case{5, 8, 7}}) {
    cstring standard, url;
    ASSERT_TRUE(aur::Base64Encode(data, c.bytes, standard));
    ASSERT_TRUE(aur::Base64UrlEncode(data, c.bytes, url));
    EXPECT_EQ(standard.size(), c.standard) << c.bytes;
    EXPECT_EQ(url.size(), c.url) << c.bytes;
  }
  cstring one;
  ASSERT_TRUE(aur::Base64Encode(data, 1, one));
  EXPECT_EQ(one, "+w==");
  ASSERT_TRUE(aur::Base64UrlEncode(data, 3, one));
  EXPECT_EQ(one, "-_-_");
}

TEST(Base64, EmptyInputIsRefusedAndLeavesTheOutputAlone)
{
  cstring text = "unchanged";
  EXPECT_FALSE(aur::Base64Encode("x", 0, text));
  EXPECT_FALSE(aur::Base64UrlEncode(nullptr, 4, text));
  EXPECT_EQ(text, "unchanged");
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_FALSE(aur::Base64Decode("", 0, bytes));
  EXPECT_FALSE(aur::Base64UrlDecode(nullptr, 8, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Base64, TheByteVectorFormGivesAnEmptyTextForNoBytes)
{
  aur::cstring out = "kept";
  // Unlike the pointer form above, no bytes is a success here and the old text is replaced. The
  // last argument chooses the URL-safe form.
  EXPECT_TRUE(aur::Base64Encode(std::vector<uint8_t>{}, out, false));
  EXPECT_EQ(out, "");
  const std::vector<uint8_t> bytes{0xFB, 0xFF};
  ASSERT_TRUE(aur::Base64Encode(bytes, out, false));
  EXPECT_EQ(out, "+/8=");
  ASSERT_TRUE(aur::Base64Encode(bytes, out, true));
  EXPECT_EQ(out, "-_8");
}

TEST(Base64, DecodersAreLenientButRejectTruncatedQuads)
{
  std::vector<uint8_t> out;
  ASSERT_TRUE(aur::Base64Decode("+w==", 4, out));
  EXPECT_EQ(out, std::vector<uint8_t>{0xFB});
  // Characters outside the alphabet are skipped.
  ASSERT_TRUE(aur::Base64Decode("+ w\n==", 6, out));
  EXPECT_EQ(out, std::vector<uint8_t>{0xFB});
  ASSERT_TRUE(aur::Base64UrlDecode("-_-_", 4, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFB, 0xFF, 0xBF}));
  // A single character cannot carry a byte.
  EXPECT_FALSE(aur::Base64Decode("A", 1, out));
}

TEST(Base64, TransformProtocolReportsEveryRefusal)
{
  const unsigned char in[] = {1, 2, 3};
  cstring text = "kept";
  // A transform that does not answer the size query with "buffer too small".
  aur::BufferTransform noQuery = [](const unsigned char *, unsigned long, unsigned char *, unsigned long *n) {
    *n = 10;
    // Answering the size query with 0 instead of the too-small code makes the helper give up,
    // whatever length was stored.
    return 0;
  };
  EXPECT_FALSE(aur::TransformToString(noQuery, in, 3, text));
  EXPECT_EQ(text, "kept");
  // One that fails on the real call.
  aur::BufferTransform failsLater = [](const unsigned char *, unsigned long, unsigned char *,
                                       unsigned long *n) {
    // A length of 0 marks the size query; the second call arrives with room and gets an error
    // code.
    if (*n == 0) {
      *n = 4;
      return aur::kTransformBufferTooSmall;
    }
    return 16;
  };
  EXPECT_FALSE(aur::TransformToString(failsLater, in, 3, text));
  EXPECT_EQ(text, "kept");
  // Text without a terminating NUL is kept whole.
  aur::BufferTransform noNul = [](const unsigned char *, unsigned long, unsigned char *out,
                                  unsigned long *n) {
    if (*n < 3) {
      *n = 3;
      return aur::kTransformBufferTooSmall;
    }
    out[0] = 'a', out[1] = 'b', out[2] = 'c';
    return 0;
  };
  ASSERT_TRUE(aur::TransformToString(noNul, in, 3, text));
  EXPECT_EQ(text, "abc");

  std::vector<uint8_t> bytes;
  aur::BufferTransform shrinks = [](const unsigned char *, unsigned long len, unsigned char *out,
                                    unsigned long *n) {
    // The byte form makes no size query: it offers a buffer as long as the input and cuts the
    // result to the length reported back.
    EXPECT_EQ(*n, len);
    out[0] = 42;
    *n = 1;
    return 0;
  };
  ASSERT_TRUE(aur::TransformToBytes(shrinks, in, 3, bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>{42});
  // With 3 bytes of room offered at once, failsLater goes straight to its error.
  EXPECT_FALSE(aur::TransformToBytes(failsLater, in, 3, bytes));
}

// Encodes each hex line with Python's base64 module and prints standard, then URL-safe text.
const char *kPythonBase64 = R"(
import base64, sys
for line in sys.stdin:
    d = bytes.fromhex(line.strip())
    print(base64.b64encode(d).decode(), base64.urlsafe_b64encode(d).decode().rstrip('='))
)";

TEST(Base64, AgreesWithPythonAndRoundTrips)
{
  std::mt19937 rng(99);
  std::vector<std::vector<uint8_t>> buffers;
  for (int i = 0; i < 60; ++i) {
    // Thirty buffers of 1 to 8 bytes aim at the padding cases, thirty more run up to 3000. None is
    // empty, since an empty encoding would print no word and put the reads below out of step.
    std::vector<uint8_t> b(1 + rng() % (i < 30 ? 8 : 3000));
    for (auto &x : b)
      x = static_cast<uint8_t>(rng());
    buffers.push_back(std::move(b));
  }
  std::ostringstream input;
  for (const auto &b : buffers) {
    for (uint8_t x : b)
      input << "0123456789abcdef"[x >> 4] << "0123456789abcdef"[x & 15];
    input << '\n';
  }
  const auto run = aur::test::RunChild({aur::test::PythonPath(), "-c", kPythonBase64}, input.str());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  for (const auto &b : buffers) {
    std::string standard, url;
    ASSERT_TRUE(lines >> standard >> url);
    cstring ours;
    ASSERT_TRUE(aur::Base64Encode(b.data(), b.size(), ours));
    EXPECT_EQ(ours, standard);
    ASSERT_TRUE(aur::Base64UrlEncode(b.data(), b.size(), ours));
    EXPECT_EQ(ours, url);
    std::vector<uint8_t> back;
    ASSERT_TRUE(aur::Base64Decode(standard.data(), standard.size(), back));
    EXPECT_EQ(back, b);
    ASSERT_TRUE(aur::Base64UrlDecode(url.data(), url.size(), back));
    EXPECT_EQ(back, b);
  }
}

} // namespace
