// ShellExecuteW with the desktop's opener faked through PATH: URLs, documents and folders reach
// it as one argument each, whatever they hold; programs start with their parameters; bad
// requests give the shell's error numbers and start nothing.
#include "platform/kernel/utf.h"
#include "shellapi.h"
#include "windows.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class ShellExecuteTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_root = fs::temp_directory_path() / ("aur_shell_execute_" + std::to_string(getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "bin");
    // Stand-ins that write their arguments, one a line, then rename the record into place.
    for (const char *name : {"xdg-open", "tool"}) {
      std::ofstream script(m_root / "bin" / name);
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << Record(name)
             << ".part\"\n"
             << "pwd >> \"" << Record(name) << ".part\"\nmv \"" << Record(name) << ".part\" \""
             << Record(name) << "\"\n";
      script.close();
      fs::permissions(m_root / "bin" / name, fs::perms::owner_all);
    }
    const char *path = std::getenv("PATH");
    m_oldPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", ((m_root / "bin").string() + ":" + m_oldPath).c_str(), 1);
    SetEnvironmentVariableW(L"PATH",
                            aur::platform::Utf8ToUtf16((m_root / "bin").string() + ":" + m_oldPath).c_str());
  }
  void TearDown() override
  {
    setenv("PATH", m_oldPath.c_str(), 1);
    SetEnvironmentVariableW(L"PATH", aur::platform::Utf8ToUtf16(m_oldPath).c_str());
    fs::remove_all(m_root);
  }

  std::string Record(const std::string &name) const { return (m_root / (name + ".args")).string(); }
  // The arguments and folder the stand-in saw; empty when it did not run in time.
  std::string Seen(const std::string &name)
  {
    for (int i = 0; i < 400 && !fs::exists(Record(name)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(Record(name));
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(Record(name));
    return text.str();
  }
  std::wstring W(const fs::path &path) const { return aur::platform::Utf8ToUtf16(path.string()); }

  fs::path m_root;
  std::string m_oldPath;
};

TEST_F(ShellExecuteTest, UrlsAndDocumentsGoToTheOpenerAsOneArgument)
{
  const wchar_t *url = L"https://example.invalid/a b?q=\"x\";$(touch pwned)`id`&r=1";
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL)),
            32);
  const std::string seen = Seen("xdg-open");
  EXPECT_EQ(seen.substr(0, seen.find('\n') + 1), aur::platform::Utf16ToUtf8(url) + "\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

  std::ofstream(m_root / "it's a \"log\".asc") << "x";
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(
                nullptr, nullptr, W(m_root / "it's a \"log\".asc").c_str(), nullptr, nullptr, SW_SHOW)),
            32);
  const std::string document = Seen("xdg-open");
  EXPECT_EQ(document.substr(0, document.find('\n')), (m_root / "it's a \"log\".asc").string());

  // A relative name is found in the folder given, where the opener also runs.
  EXPECT_GT(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, L"explore", L"bin", nullptr, W(m_root).c_str(), SW_SHOW)),
            32);
  EXPECT_EQ(Seen("xdg-open"), (m_root / "bin").string() + "\n" + m_root.string() + "\n");
}

TEST_F(ShellExecuteTest, ProgramsStartWithTheirParameters)
{
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", W(m_root / "bin" / "tool").c_str(),
                                                    L"one \"two words\" ;three", W(m_root).c_str(), SW_SHOW)),
            32);
  EXPECT_EQ(Seen("tool"), "one\ntwo words\n;three\n" + m_root.string() + "\n");
}

TEST_F(ShellExecuteTest, BadRequestsGiveTheShellsErrors)
{
  struct Case
  {
    const wchar_t *verb;
    std::wstring file;
    INT_PTR expected;
  } cases[] = {
      {L"open", W(m_root / "missing.txt"), SE_ERR_FNF},
      {L"open", L"", SE_ERR_FNF},
      {L"open", L"--help", SE_ERR_FNF},              // never an option of the opener
      {L"print", W(m_root / "bin"), SE_ERR_NOASSOC}, // no such verb here
      {L"explore", W(m_root / "bin" / "tool"), SE_ERR_PNF},
      {L"explore", L"https://example.invalid/", SE_ERR_NOASSOC},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOW)),
        c.expected)
        << aur::platform::Utf16ToUtf8(c.file);
  EXPECT_FALSE(fs::exists(Record("xdg-open")));

  // Without an opener on PATH the file is "not found", as Windows says of a missing program.
  SetEnvironmentVariableW(L"PATH", L"/nonexistent");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, L"open", L"https://example.invalid/", nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
}

} // namespace
