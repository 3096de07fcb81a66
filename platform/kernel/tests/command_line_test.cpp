/*
 * Checks how a command line is split into arguments, that QuoteArgument produces text which splits
 * back to the same argument, and that the process's own command line agrees with its real argv.
 * The split and quoting tests work on fixed texts, while the others read /proc and start the test
 * program again. In that last test one body serves both processes: an environment variable tells
 * the child to write its arguments to a file, which the parent reads after the child has ended.
 */
#include "platform/kernel/command_line.h"
#include "platform/kernel/utf.h"
#include "processenv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using aur::platform::QuoteArgument;
using aur::platform::SplitCommandLine;

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLine, SplitTable)
{
  // Backslashes count as escapes only in front of a quote. An even number is halved and the quote
  // opens or closes a quoted part, so a\\\\"b c" gives a\\b c. An odd number is halved, rounding
  // down, and the quote is literal, so a\\\"b gives a\"b. In a\\\b no quote follows and all three
  // stay.
  struct Case
  {
    // A line that starts with a blank has an empty program name, while an empty line gives no
    // arguments at all.
    const wchar_t *line;
    Args args;
  } cases[] = {
      {LR"(prog "a b c" d e)", {L"prog", L"a b c", L"d", L"e"}},
      {LR"(prog "ab\"c" "\\" d)", {L"prog", L"ab\"c", L"\\", L"d"}},
      {LR"(prog a\\\b d"e f"g h)", {L"prog", LR"(a\\\b)", L"de fg", L"h"}},
      {LR"(prog a\\\"b c d)", {L"prog", LR"(a\"b)", L"c", L"d"}},
      {LR"(prog a\\\\"b c" d e)", {L"prog", LR"(a\\b c)", L"d", L"e"}},
      // A doubled quote inside quotes is one literal quote, and the quoted part ends there.
      {LR"(prog a"b"" c d)", {L"prog", L"ab\"", L"c", L"d"}},
      {LR"(prog """a)", {L"prog", L"\"a"}},
      {LR"(prog "" x "")", {L"prog", L"", L"x", L""}},
      {L"prog \t a  \t b  ", {L"prog", L"a", L"b"}},
      {LR"(prog trailing\)", {L"prog", LR"(trailing\)"}},
      {LR"(prog "open quote)", {L"prog", L"open quote"}},
      // The program name takes backslashes and quotes literally and ends at a blank or its quote.
      {LR"("C:\Program Files\app.exe" /RegServer)", {LR"(C:\Program Files\app.exe)", L"/RegServer"}},
      {LR"(C:\dir\"x y)", {LR"(C:\dir\"x)", L"y"}},
      {LR"("prog"rest x)", {L"prog", L"rest", L"x"}},
      {LR"("unterminated program)", {L"unterminated program"}},
      {L" a", {L"", L"a"}},
      {L"prog", {L"prog"}},
      {L"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuoteArgumentRoundTrip)
{
  EXPECT_EQ(QuoteArgument(L"plain"), L"plain");
  EXPECT_EQ(QuoteArgument(L"C:\\path\\file"), L"C:\\path\\file") << "backslashes alone need no quotes";
  // Without quotes an empty argument would vanish between two blanks.
  EXPECT_EQ(QuoteArgument(L""), L"\"\"");
  EXPECT_EQ(QuoteArgument(L"a b"), L"\"a b\"");
  // The last backslash is doubled because the closing quote follows it and would otherwise be
  // escaped. The inner one has no quote after it and stays single.
  EXPECT_EQ(QuoteArgument(L"dir\\ with\\"), L"\"dir\\ with\\\\\"");
  const Args args = {L"",       L"a b",        L"say \"hi\"", L"trailing\\",     L"two\\\\",
                     L"\\\"",   L"tab\there",  L"\"",         L"\"\"",           L"gr\u00FC\u00DF",
                     L"-debug", L"a\\\\\"b c", L"new\nline",  L"\\server\\x y\\"};
  // The first word is split by the rules for program names, so the quoted arguments have to come
  // after one.
  std::wstring line = L"prog";
  for (const auto &a : args)
    line += L" " + QuoteArgument(a);
  Args expected = {L"prog"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

TEST(CommandLine, ProcessCommandLineSplitsToArgv)
{
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Args argv;
  // Each argument in the file ends with a zero byte. Two zeros in a row therefore stand for an
  // empty argument, which is kept, and a last piece without its zero is taken up to the end.
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos)
      end = raw.size();
    argv.push_back(aur::platform::Utf8ToUtf16(raw.substr(start, end - start)));
    start = end + 1;
  }
  ASSERT_FALSE(argv.empty());
  EXPECT_EQ(SplitCommandLine(GetCommandLineW()), argv);
  // This compares the two pointers and not the characters they point to.
  EXPECT_EQ(GetCommandLineW(), GetCommandLineW()) << "one stable text for the life of the process";
  EXPECT_EQ(std::string(GetCommandLineA()), aur::platform::Utf16ToUtf8(GetCommandLineW()));
}

// Started again as a child with awkward arguments, the test program reports how its own
// command line splits.
TEST(CommandLine, ChildSeesItsArgumentsUnchanged)
{
  // Only the child has this variable. It must return before the code below, or each child would
  // start another one.
  if (const char *out = getenv("AUR_TEXT_CHILD_OUT")) {
    std::ofstream report(out, std::ios::binary);
    for (const auto &arg : SplitCommandLine(GetCommandLineW()))
      report << aur::platform::Utf16ToUtf8(arg) << '\0';
    return;
  }
  char exe[4096];
  // readlink does not write a terminator, so one byte is kept free for the zero added below.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  const std::string reportPath = testing::TempDir() + "aur_text_cmdline_" + std::to_string(getpid());
  // This list is both what the child is given and what it must report, program path and filter
  // included. The filter keeps the child from running the other tests.
  const std::vector<std::string> args = {exe,
                                         "--gtest_filter=CommandLine.ChildSeesItsArgumentsUnchanged",
                                         "a b",
                                         "say \"hi\"",
                                         "trailing\\",
                                         "",
                                         "gr\xC3\xBC\xC3\x9F",
                                         "\\\"",
                                         "tab\there"};
  std::vector<char *> argv;
  // The pointers refer to the strings in args, which must stay alive and unchanged until the child
  // has been started.
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    env.emplace_back(*e);
  env.push_back("AUR_TEXT_CHILD_OUT=" + reportPath);
  std::vector<char *> envp;
  // The pointers are taken only once env is complete, since adding a string could move the others.
  for (auto &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe, nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  // Waiting first makes sure the report is finished before it is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream report(reportPath, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  std::remove(reportPath.c_str());
  std::vector<std::string> seen;
  for (size_t start = 0; start < raw.size();) {
    const size_t end = raw.find('\0', start);
    seen.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(seen, args);
}

} // namespace
