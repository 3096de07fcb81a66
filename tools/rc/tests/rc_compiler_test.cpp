// The resource compiler: what scripts mean, how their faults are reported, and the command line.
#include "compiler.h"
#include "diagnostics.h"
#include "libloaderapi.h"
#include "resource_section.h"
#include "winerror.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunCompiler passes it to posix_spawn so that the
// child inherits the test's environment.
extern char **environ;

namespace {

using aur::platform::ResourceKey;
using aur::platform::ResourceSection;

// Replaces the disk with a map from path to contents. Paths are compared as exact strings, so a
// test file must be stored under the very path the compiler builds, such as /src/msg.mc for a
// "msg.mc" named in /src/main.rc.
class CMemoryFiles : public aur::rc::IFileSource
{
public:
  std::map<std::string, std::string> files;

  bool Exists(const std::string &path) override { return files.count(path) != 0; }
  bool Read(const std::string &path, std::string &contents) override
  {
    auto found = files.find(path);
    if (found == files.end())
      return false;
    contents = found->second;
    return true;
  }
};

// Pairs the section's bytes with the reader attached to their buffer, so that both live equally
// long. Returning it by value moves or elides the vector, and neither reallocates that buffer.
struct Compiled
{
  std::vector<uint8_t> bytes;
  ResourceSection section;

  // The data of one resource, in the fallback order of languages.
  std::string Data(LPCWSTR type, LPCWSTR name, WORD language = 0)
  {
    const aur::platform::res::Entry *entry = nullptr;
    // Find returns zero on success, so any other result turns into a marker text that makes the
    // caller's comparison fail with a readable value.
    if (section.Find(ResourceKey::From(type), ResourceKey::From(name), language, language != 0, entry))
      return "<missing>";
    // The size is passed explicitly because resource data may contain zero bytes, which would
    // otherwise end the string early.
    return std::string(static_cast<const char *>(section.Data(*entry)), entry->dataSize);
  }
};

// A script fault leaves here as an exception and fails the calling test, so tests that expect
// faults call CompileScript themselves.
Compiled Compile(CMemoryFiles &files, const std::string &script = "/src/main.rc")
{
  Compiled compiled;
  compiled.bytes = aur::rc::CompileScript(files, script, {"/include"}).section;
  // The reader wants its block on an 8-byte boundary, as the linker places it.
  compiled.bytes.reserve(compiled.bytes.size() + 8);
  // Attaching has to follow the reserve above, which may move the bytes to a new buffer.
  EXPECT_TRUE(compiled.section.Attach(compiled.bytes.data(), compiled.bytes.size()));
  return compiled;
}

Compiled Compile(const std::string &script)
{
  CMemoryFiles files;
  files.files["/src/main.rc"] = script;
  return Compile(files);
}

// The units of a string table block entry, as LoadStringW would find them.
std::wstring StringEntry(const std::string &block, unsigned index)
{
  std::vector<uint16_t> units(block.size() / 2);
  std::memcpy(units.data(), block.data(), units.size() * 2);
  size_t at = 0;
  // An entry is a length unit followed by that many units, with no terminator, so skipping one
  // advances by its length plus one. In a block that starts with "one", index 1 begins at unit 0 +
  // 3 + 1 = 4. The index must lie within the block.
  for (unsigned i = 0; i < index; ++i)
    at += units[at] + 1;
  return std::wstring(units.begin() + at + 1, units.begin() + at + 1 + units[at]);
}

TEST(RcScripts, PreprocessorChoosesAndExpands)
{
  CMemoryFiles files;
  // The #error lines make a wrongly chosen branch fail the compilation. No windows.h is in the
  // map, so the compiler has to accept that include without reading it from there.
  files.files["/src/main.rc"] = R"(
#include "ids.h"
#include "ids.h"
#include <windows.h>
#define LEVEL 2
#define TEXT_ONE "one"
#define ALIAS TEXT_ONE
#if LEVEL > 3
#error not this branch
#elif defined(IDS_FIRST) && LEVEL == 2
STRINGTABLE BEGIN IDS_FIRST ALIAS END
#else
#error nor this one
#endif
#ifdef NO_SUCH_MACRO
#bogus directive in a skipped branch
#endif
#undef LEVEL
#ifndef LEVEL
STRINGTABLE { IDS_FIRST + 1, "two" " joined" }
#endif
)";
  // Stored only under /include, so finding it needs the fallback from the script's own folder. The
  // class line checks that C++ declarations in a header are passed over, even with a brace inside
  // a character literal.
  files.files["/include/ids.h"] = R"(#pragma once
#define IDS_FIRST 16 // a comment
/* a block
   comment */
class NotForResources { int x = '}'; };
#define IDS_UNUSED 17)";
  Compiled compiled = Compile(files);
  // String ids are grouped sixteen to a block, numbered id / 16 + 1: ids 16 and 17 both land in
  // block 2, at indexes 0 and 1, although two separate STRINGTABLE statements define them.
  const std::string block = compiled.Data(RT_STRING, MAKEINTRESOURCE(2));
  EXPECT_EQ(StringEntry(block, 0), L"one");
  EXPECT_EQ(StringEntry(block, 1), L"two joined");
}

TEST(RcScripts, StylesApplyTermsInTurn)
{
  Compiled compiled = Compile(R"(
1 RCDATA BEGIN
  WS_CHILD | WS_VISIBLE, 2 + 3 * 4, (1 << 4) | 1, ~0 & 0xFF, -1
END
2 RCDATA { 0xFFFFFFFFL, 070, "x\101\x42", L"\x263A" }
)");
  // Multiplication binds before addition, so 2 + 3 * 4 is 14 (0x0E); (1 << 4) | 1 is 17 (0x11),
  // and -1 becomes 0xFFFF. The explicit length keeps the zero bytes of the expected literal.
  const std::string data = compiled.Data(RT_RCDATA, MAKEINTRESOURCE(1));
  // 16-bit numbers: WS_CHILD | WS_VISIBLE keeps only its low half.
  EXPECT_EQ(data, std::string("\x00\x00\x0e\x00\x11\x00\xff\x00\xff\xff", 10));
  // The L suffix widens a number to 4 bytes, while octal 070 is 56 (0x38) in 2 bytes. The strings
  // add no terminator: three bytes for xAB and two for the wide character, 4 + 2 + 3 + 2 = 11 in
  // all.
  EXPECT_EQ(compiled.Data(RT_RCDATA, MAKEINTRESOURCE(2)),
            std::string("\xff\xff\xff\xff\x38\x00xAB\x3a\x26", 11));
}

TEST(RcScripts, MessageTableBlocksFollowTheIds)
{
  CMemoryFiles files;
  files.files["/src/main.rc"] = "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n1 MESSAGETABLE \"msg.mc\"\n";
  // The empty MessageId= takes the previous id plus one, here 2. Messages without a Language line
  // take the script's LANGUAGE, 0x0407, and the English one goes into a separate resource under
  // 0x0409.
  files.files["/src/msg.mc"] =
      "MessageId=1\nEins\n.\nMessageId=\nZwei\n.\nMessageId=5\nLanguage=English\nFive\n.\n";
  Compiled compiled = Compile(files);
  const std::string german = compiled.Data(RT_MESSAGETABLE, MAKEINTRESOURCE(1), 0x0407);
  const std::string english = compiled.Data(RT_MESSAGETABLE, MAKEINTRESOURCE(1), 0x0409);
  auto dword = [](const std::string &s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  };
  // Sixteen bytes hold the block count and one block's low id, high id and entry offset. ASSERT
  // ends the test on shorter data, before dword could read past its end.
  ASSERT_GE(german.size(), 16u);
  EXPECT_EQ(dword(german, 0), 1u); // one block: ids 1 and 2
  EXPECT_EQ(dword(german, 4), 1u);
  EXPECT_EQ(dword(german, 8), 2u);
  ASSERT_GE(english.size(), 16u);
  EXPECT_EQ(dword(english, 0), 1u);
  EXPECT_EQ(dword(english, 4), 5u);
}

TEST(RcScripts, FaultsNameTheirFileAndLine)
{
  struct Case
  {
    const char *script;
    const char *file;
    int line;
    const char *message;
  };
  const Case cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"one\"\n  1 \"again\"\nEND\n", "/src/main.rc", 4, "defined twice"},
      {"STRINGTABLE\nBEGIN\n  70000 \"big\"\nEND\n", "/src/main.rc", 3, "between 0 and 65535"},
      {"1 RCDATA\nBEGIN\n  1, 2\n", "/src/main.rc", 3, "END expected"},
      {"\n\n1 BITMAP \"missing.bmp\"\n", "/src/main.rc", 3, "cannot find file 'missing.bmp'"},
      {"#include \"nowhere.h\"\n", "/src/main.rc", 1, "cannot find include file"},
      {"#include \"bad.h\"\n", "/include/bad.h", 2, "#error broken header"},
      {"#if 1\n1 RCDATA { 1 }\n", "/src/main.rc", 1, "#if without #endif"},
      {"#endif\n", "/src/main.rc", 1, "#endif without #if"},
      {"#frobnicate\n", "/src/main.rc", 1, "unknown directive"},
      {"#define F(x) x\n1 RCDATA { F(1) }\n", "/src/main.rc", 2, "function-like macro 'F'"},
      {"1 RCDATA { UNDEFINED_ID }\n", "/src/main.rc", 1, "undefined symbol 'UNDEFINED_ID'"},
      {"1 RCDATA { 1 / 0 }\n", "/src/main.rc", 1, "division by zero"},
      {"1 RCDATA { \"open\n }\n", "/src/main.rc", 1, "unterminated string"},
      {"/* never closed\n\n", "/src/main.rc", 1, "unterminated comment"},
      {"1 MENU BEGIN END\n", "/src/main.rc", 1, "MENU resources are not supported"},
      {"1 DIALOG 0, 0, 10, 10 BEGIN END\n", "/src/main.rc", 1, "write DIALOGEX"},
      {"1 DIALOGEX 0, 0, 10\nBEGIN END\n", "/src/main.rc", 2, "',' expected"},
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  BOGUS \"x\", 1, 0, 0, 1, 1\nEND\n", "/src/main.rc", 3,
       "control statement"},
      {"1 DIALOGEX 0, 0, 100000, 10 BEGIN END\n", "/src/main.rc", 1, "does not fit in 16 bits"},
      {"1 VERSIONINFO\nBEGIN\n  VALUE \"x\", \"text\", 1\nEND\n", "/src/main.rc", 3,
       "mixes text and numbers"},
      {"1 VERSIONINFO FILEVERSION 70000 BEGIN END\n", "/src/main.rc", 1, "version part"},
      {"1 MESSAGETABLE \"bad.mc\"\n", "/src/bad.mc", 2, "closing \".\" line"},
      {"1 ICON \"bad.ico\"\n", "/src/main.rc", 1, "not an icon file"},
      {"LANGUAGE 0x400, 1\n", "/src/main.rc", 1, "out of range"},
      {"1 RCDATA { 1 }\n1 RCDATA { 2 }\n", "/src/main.rc", 2, "defined twice"},
      {"1 RCDATA { 1 } @\n", "/src/main.rc", 1, "unexpected character '@'"},
      {"1 RCDATA { 99999999999 }\n", "/src/main.rc", 1, "does not fit in 32 bits"},
  };
  for (const Case &c : cases) {
    CMemoryFiles files;
    files.files["/src/main.rc"] = c.script;
    files.files["/include/bad.h"] = "#define OK 1\n#error broken header\n";
    files.files["/src/bad.mc"] = "MessageId=1\nLanguage=English\nno end\n";
    files.files["/src/bad.ico"] = "not an icon";
    try {
      aur::rc::CompileScript(files, "/src/main.rc", {"/include"});
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const aur::rc::CompileError &error) {
      EXPECT_EQ(error.Where().file, c.file) << c.script;
      EXPECT_EQ(error.Where().line, c.line) << c.script << " -> " << error.Describe();
      // Only a fragment is matched, which leaves the rest of the wording free to change.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.Describe();
    }
  }
}

std::string Repeat(const std::string &text, int times)
{
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// M0 is two M1, each two M2 ...: 2^levels tokens if nothing stopped it.
std::string DoublingMacros(int levels)
{
  // With levels = 2, M0 becomes M1 M1, then M2 M2 M2 M2, which is four times "1,". With 40 levels
  // it would be about 10^12 copies, so the expansion itself must be bounded.
  std::string script;
  for (int i = 0; i < levels; ++i)
    script +=
        "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" + std::to_string(i + 1) + "\n";
  script += "#define M" + std::to_string(levels) + " 1,\n1 RCDATA { M0 }\n";
  return script;
}

TEST(RcScripts, DeepNestingIsAnErrorNotACrash)
{
  // The parentheses and the BLOCKs are balanced, the extra END closing VERSIONINFO itself, so
  // depth is all that can be wrong with them. Running out of stack would end the whole test
  // process instead of throwing.
  for (const std::string &script :
       {"1 RCDATA { " + std::string(5000, '(') + "1" + std::string(5000, ')') + " }",
        "1 RCDATA { " + std::string(5000, '-') + "1 }",
        std::string("#define A B\n#define B A\n1 RCDATA { A }\n"), DoublingMacros(40),
        "1 VERSIONINFO BEGIN " + Repeat("BLOCK \"b\" BEGIN ", 5000) + Repeat("END ", 5001)}) {
    CMemoryFiles files;
    files.files["/src/main.rc"] = script;
    EXPECT_THROW(aur::rc::CompileScript(files, "/src/main.rc", {}), aur::rc::CompileError);
  }
  CMemoryFiles files;
  files.files["/src/main.rc"] = "#include \"main.rc\"\n";
  EXPECT_THROW(aur::rc::CompileScript(files, "/src/main.rc", {}), aur::rc::CompileError);
}

// Runs the compiler program with an argument vector; its stderr lands in a file.
int RunCompiler(const std::vector<std::string> &arguments, std::string &errors)
{
  // The process id keeps test processes that run at the same time from sharing the file.
  const std::string errorFile = testing::TempDir() + "rc_errors_" + std::to_string(getpid()) + ".txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> argv{const_cast<char *>(AUR_RC_PATH)};
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns an error number directly. On failure there is no child to wait for, and
  // errors keeps its former value.
  const int spawned = posix_spawn(&child, AUR_RC_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  // The child must have ended before its error file is read, or the text could be incomplete.
  waitpid(child, &status, 0);
  std::ifstream in(errorFile);
  std::ostringstream text;
  text << in.rdbuf();
  errors = text.str();
  // Death by a signal gives -1, which no test here expects, so a crash can't pass for a reported
  // error.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RcProgram, BadScriptFailsWithFileAndLineAndWritesNothing)
{
  const std::string folder = testing::TempDir() + "rc_program_test_" + std::to_string(getpid()) + "/";
  mkdir(folder.c_str(), 0755);
  const std::string script = folder + "bad.rc";
  const std::string output = folder + "bad.cpp";
  // A leftover from an earlier run would defeat the check below that no output was written.
  std::remove(output.c_str());
  std::ofstream(script) << "// fine\nSTRINGTABLE\nBEGIN\n  1 \"one\"\n  2 NOT_A_STRING\nEND\n";
  std::string errors;
  EXPECT_EQ(RunCompiler({"-o", output, script}, errors), 1);
  EXPECT_NE(errors.find(script + ":5: error:"), std::string::npos) << errors;
  struct stat status;
  EXPECT_NE(stat(output.c_str(), &status), 0);
  EXPECT_NE(stat((output + ".tmp").c_str(), &status), 0);

  std::ofstream(script) << "STRINGTABLE\nBEGIN\n  1 \"one\"\nEND\n";
  EXPECT_EQ(RunCompiler({"-o", output, "--depfile", output + ".d", script}, errors), 0) << errors;
  EXPECT_EQ(stat(output.c_str(), &status), 0);
  std::ifstream depfile(output + ".d");
  std::ostringstream rule;
  rule << depfile.rdbuf();
  EXPECT_NE(rule.str().find(script), std::string::npos);

  // A wrong command line exits with 2, distinct from the 1 of a faulty script.
  EXPECT_EQ(RunCompiler({"only-a-script.rc"}, errors), 2);
  for (const std::string &file : {script, output, output + ".d"})
    std::remove(file.c_str());
  // rmdir removes only an empty folder, hence the files go first.
  rmdir(folder.c_str());
}

} // namespace
