// The UI-file compiler against the About dialog's bytes and the capture view's size, and its
// errors with their lines.
#include "ui_compiler.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Reads a file below AUR_SOURCE_DIR, or below the working directory when that variable is unset. A
// file that cannot be opened gives an empty string, which still compiles, to the lone byte 'q', so
// a wrong path shows up as a byte or size mismatch and not as a compile error.
std::string ReadFixture(const std::string &path)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReadSource(const char *name)
{
  return ReadFixture(std::string("resources/ui/") + name);
}

void Append(std::vector<uint8_t> &bytes, std::initializer_list<uint8_t> more)
{
  bytes.insert(bytes.end(), more);
}
// The + 1 takes in the literal's closing NUL, since names and texts are stored NUL-terminated.
void AppendText(std::vector<uint8_t> &bytes, const char *text)
{
  bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

// The About dialog's 172 bytes, record by record.
std::vector<uint8_t> AboutBytes()
{
  std::vector<uint8_t> b;
  b.push_back('[');
  AppendText(b, "StaticProductVersion");
  AppendText(b, "CAurStatic");
  // An integer record: 0x69 is 'i', then key and value as four little-endian bytes each, here key
  // 2 (halign) with value 2.
  Append(b, {0x69, 2, 0, 0, 0, 2, 0, 0, 0});
  // A text record: 0x73 is 's', then key 0x3B = 59 (text), then "-" and its NUL.
  Append(b, {0x73, 0x3B, 0, 0, 0, 0x2D, 0});
  b.push_back(']');
  b.push_back('[');
  AppendText(b, "StaticCopyright");
  AppendText(b, "CAurStatic");
  Append(b, {0x69, 2, 0, 0, 0, 2, 0, 0, 0});
  Append(b, {0x69, 0x6E, 0, 0, 0, 1, 0, 0, 0});
  b.push_back(']');
  b.push_back('[');
  AppendText(b, "AurURL");
  AppendText(b, "CAurHyperLink");
  Append(b, {0x69, 2, 0, 0, 0, 2, 0, 0, 0});
  Append(b, {0x69, 0x6E, 0, 0, 0, 2, 0, 0, 0});
  b.push_back(']');
  b.push_back('[');
  AppendText(b, "HR");
  AppendText(b, "CAurHorizontalRule");
  Append(b, {0x69, 0x6E, 0, 0, 0, 3, 0, 0, 0});
  b.push_back(']');
  b.push_back('q');
  return b;
}

TEST(UiCompiler, AboutDialogByteForByte)
{
  const std::vector<uint8_t> expected = AboutBytes();
  // Checks the hand-written table first: the four controls take 50, 47, 41 and 33 bytes, and the
  // final 'q' makes 172.
  ASSERT_EQ(expected.size(), 172u);
  std::vector<uint8_t> bytes;
  uic::Diagnostic error;
  ASSERT_TRUE(uic::Compile(ReadFixture("common/ui/controls/tests/resources/bp_dlg_about.ui"), bytes, error))
      << error.line << ": " << error.message;
  EXPECT_EQ(bytes, expected);
}

TEST(UiCompiler, CaptureViewHasItsSizeAndShape)
{
  std::vector<uint8_t> bytes;
  uic::Diagnostic error;
  ASSERT_TRUE(uic::Compile(ReadSource("bp_exe_mainview.ui"), bytes, error))
      << error.line << ": " << error.message;
  EXPECT_EQ(bytes.size(), 463u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'p') >= 1, true);
  EXPECT_EQ(bytes.back(), 'q');
}

TEST(UiCompiler, NegativeAndHexValuesAndEscapes)
{
  std::vector<uint8_t> bytes;
  uic::Diagnostic error;
  // Negative values are stored as two's complement, so -16 becomes F0 FF FF FF. "1=0x10" shows
  // that the equals sign needs no spaces around it, and each escape ends up as one byte.
  ASSERT_TRUE(uic::Compile("control a B\n37 = -16\n1=0x10\ntext = \"x\\\"y\\\\\"\nend\n", bytes, error))
      << error.message;
  const std::vector<uint8_t> expected = {'[',  'a',  0,   'B', 0,   'i', 37,  0,    0, 0,   0xF0, 0xFF,
                                         0xFF, 0xFF, 'i', 1,   0,   0,   0,   0x10, 0, 0,   0,    's',
                                         59,   0,    0,   0,   'x', '"', 'y', '\\', 0, ']', 'q'};
  EXPECT_EQ(bytes, expected);
}

TEST(UiCompiler, Utf8TextsPassUnchanged)
{
  // Mixes sequences of one to four bytes and ends in U+FFFD, a valid character that must not be
  // taken for a decoding failure.
  const std::string text = "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9D\x84\x9E\xEF\xBF\xBD";
  std::vector<uint8_t> bytes;
  uic::Diagnostic error;
  ASSERT_TRUE(uic::Compile("control a B\ntext = \"" + text + "\"\nend\n", bytes, error)) << error.message;
  const std::string written(bytes.begin(), bytes.end());
  // The NUL in front is the last byte of key 59 and the one behind is the terminator, so a match
  // proves that the text begins and ends where it should.
  EXPECT_NE(written.find(std::string(1, '\0') + text + '\0'), std::string::npos);
}

TEST(UiCompiler, ErrorsNameTheLine)
{
  struct Case
  {
    // A std::string, because some sources hold a NUL: those are built with an explicit length, as
    // a bare literal would stop at the first NUL.
    std::string source;
    int line;
    const char *message;
  };
  // Errors found only at the end of the input carry the number of the last line read. The closing
  // UTF-8 cases are a Latin-1 byte, an overlong form, a surrogate and a sequence cut short.
  const Case cases[] = {
      {"text = \"x\"\n", 1, "property outside a control"},
      {"control a B\n\nend\nend\n", 4, "end without a control"},
      {"control a B\n", 1, "control \"a\" has no end"},
      {"control a B\nrow = 99999999999\nend\n", 2, "\"99999999999\" is not a 32-bit integer"},
      {"control a B\nrow = \"open\nend\n", 2, "text without its closing quote"},
      {"control a B\nend\nchildren\n", 3, "children without endchildren"},
      {"endchildren\n", 1, "endchildren without children"},
      {"children\n", 1, "children without a control before them"},
      {"control a\n", 1, "control needs a name and a class"},
      {"control a B\nsize = 3\nend\n", 2, "unknown property key \"size\""},
      {"control a B\nrow 3\nend\n", 2, "expected \"=\" after the key"},
      {"frobnicate\n", 1, "unknown statement \"frobnicate\""},
      {"control a B\ncontrol c D\n", 2, "control \"a\" has no end before the next control"},
      {std::string("control a\0b C\nend\n", 18), 1, "a control's name or class holds a NUL character"},
      {std::string("# x\ncontrol a CAur\0Panel\nend\n", 29), 2,
       "a control's name or class holds a NUL character"},
      {"control a B\ntext = \"Gr\xFC\xDF\"\nend\n", 2, "text is not UTF-8"},
      {"control a B\ntext = \"\xC0\xAF\"\nend\n", 2, "text is not UTF-8"},
      {"control a B\ntext = \"\xED\xA0\x80\"\nend\n", 2, "text is not UTF-8"},
      {"control a B\ntext = \"\xE2\x82\"\nend\n", 2, "text is not UTF-8"},
  };
  for (const Case &c : cases) {
    // Starts non-empty, so the last check proves that a failed compile clears what the caller
    // passed in.
    std::vector<uint8_t> bytes{1, 2, 3};
    uic::Diagnostic error;
    EXPECT_FALSE(uic::Compile(c.source, bytes, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_EQ(error.message, c.message) << c.source;
    EXPECT_TRUE(bytes.empty());
  }
}

} // namespace
