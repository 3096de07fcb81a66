// The C-like lexer on a sample text: the style at chosen positions, and restyling after an
// edit that opens or closes a block comment further up.
#include "document.h"
#include "lexer.h"
#include "scintilla.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using aur::code_editor::CLikeLexer;
using aur::code_editor::Document;

const std::string kSample = "#include <stdio.h>\n"            // 0
                            "/** Adds. */\n"                  // 19
                            "int add(int a, int b) {\n"       // 32
                            "  // sum\n"                      // 56
                            "  return a + b * 0x1F; /* x\n"   // 65
                            "  y */ char c = '\\'';\n"        // 92
                            "  const char *s = \"a\\\"b\";\n" // 113
                            "}\n";

struct Probe
{
  std::string near; // the text that the probe finds in the sample
  int offset;       // within that text
  int style;
};

int StyleOf(const Document &doc, const std::string &near, int offset)
{
  const size_t at = doc.Text().find(near);
  EXPECT_NE(at, std::string::npos) << near;
  return doc.StyleAt(static_cast<int>(at) + offset);
}

TEST(CodeEditorLexer, StylesTheSample)
{
  Document doc;
  doc.Insert(0, kSample);
  CLikeLexer lexer;
  lexer.SetKeywords("int return  char const\tif");
  lexer.StyleTo(doc, doc.Length());
  EXPECT_EQ(doc.EndStyled(), doc.Length());
  const Probe probes[] = {
      {"#include", 0, SCE_C_PREPROCESSOR}, {"<stdio.h>", 3, SCE_C_PREPROCESSOR},
      {"/** Adds", 0, SCE_C_COMMENTDOC},   {"Adds. */", 7, SCE_C_COMMENTDOC},
      {"int add", 0, SCE_C_WORD},          {"int add", 3, SCE_C_DEFAULT},
      {"add(", 0, SCE_C_IDENTIFIER},       {"add(", 3, SCE_C_OPERATOR},
      {"{\n", 0, SCE_C_OPERATOR},          {"// sum", 4, SCE_C_COMMENTLINE},
      {"return", 5, SCE_C_WORD},           {"0x1F", 0, SCE_C_NUMBER},
      {"0x1F", 3, SCE_C_NUMBER},           {"/* x", 3, SCE_C_COMMENT},
      {"  y */", 2, SCE_C_COMMENT},        {"  y */", 5, SCE_C_COMMENT},
      {"char c", 0, SCE_C_WORD},           {"'\\''", 0, SCE_C_CHARACTER},
      {"'\\''", 3, SCE_C_CHARACTER},       {"\"a\\\"b\"", 5, SCE_C_STRING},
      {"*s", 1, SCE_C_IDENTIFIER},         {"}\n", 0, SCE_C_OPERATOR},
  };
  for (const Probe &probe : probes)
    EXPECT_EQ(StyleOf(doc, probe.near, probe.offset), probe.style) << probe.near << "+" << probe.offset;
}

TEST(CodeEditorLexer, RestylesWhatAnEditChanges)
{
  Document doc;
  doc.Insert(0, kSample);
  CLikeLexer lexer;
  lexer.SetKeywords("int return char const");
  lexer.StyleTo(doc, doc.Length());

  // Opening a comment turns the code below into comment up to its first "*/".
  const int at = doc.LineStart(2);
  doc.Insert(at, "/*");
  EXPECT_EQ(doc.EndStyled(), at);
  lexer.StyleTo(doc, doc.Length());
  EXPECT_EQ(StyleOf(doc, "int add", 0), SCE_C_COMMENT);
  EXPECT_EQ(StyleOf(doc, "return", 0), SCE_C_COMMENT);
  EXPECT_EQ(StyleOf(doc, "char c", 0), SCE_C_WORD);
  doc.Delete(at, 2);
  lexer.StyleTo(doc, doc.Length());
  EXPECT_EQ(StyleOf(doc, "int add", 0), SCE_C_WORD);

  // Styling only what is asked leaves the rest for later, and a later call goes on from there.
  doc.Insert(doc.LineStart(4), "/*");
  lexer.StyleTo(doc, doc.LineStart(5));
  EXPECT_LT(doc.EndStyled(), doc.Length());
  lexer.StyleTo(doc, doc.Length());
  EXPECT_EQ(StyleOf(doc, "  return", 4), SCE_C_COMMENT);
  EXPECT_EQ(StyleOf(doc, "  y */ char", 7), SCE_C_WORD);
}

} // namespace
