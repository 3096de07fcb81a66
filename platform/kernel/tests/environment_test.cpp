/*
 * Tests reading, setting and expanding environment variables through the Windows functions, and
 * that the changes show up in the process environment seen by getenv. Names are matched without
 * regard to case, although getenv itself distinguishes case. Returned sizes follow two rules: a
 * read that fits gives the length without the terminator, while a buffer that is too small gives
 * the size needed with it. The environment belongs to the whole process, so tests clean up the
 * variables they set.
 */
#include "errhandlingapi.h"
#include "platform/kernel/environment.h"
#include "processenv.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Clears the shared test variable before and after each test. Only this exact spelling is covered;
// a test that sets another name or spelling has to remove it itself.
class Environment : public ::testing::Test
{
protected:
  void SetUp() override { unsetenv("AUR_TEXT_TEST"); }
  void TearDown() override { unsetenv("AUR_TEXT_TEST"); }
};

TEST_F(Environment, GetReportsSizesAsWindows)
{
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_TEXT_TEST", L"value"));
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", nullptr, 0), 6u) << "needed size with the terminator";
  // One place too few for "value" and its terminator. The result 6 is larger than the buffer
  // passed, which is how a caller recognises the failure.
  wchar_t small[5] = L"####";
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", small, 5), 6u);
  wchar_t exact[6];
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", exact, 6), 5u) << "length without the terminator";
  EXPECT_EQ(std::wstring(exact), L"value");
  EXPECT_STREQ(getenv("AUR_TEXT_TEST"), "value") << "children inherit the real environment";

  // Cleared so that the error checked next must come from the call in between.
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST_MISSING", exact, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(L"", exact, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(Environment, NamesIgnoreCaseAndNullValueDeletes)
{
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_TEXT_TEST", L"one"));
  wchar_t buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(L"aur_text_test", buffer, 16), 3u);
  EXPECT_EQ(std::wstring(buffer), L"one");
  ASSERT_TRUE(SetEnvironmentVariableW(L"Aur_Text_Test", L"two"))
      << "replaces the variable, whatever its case";
  // getenv distinguishes case, so a null here proves that the old spelling is gone and no second
  // variable stands beside it.
  EXPECT_EQ(getenv("AUR_TEXT_TEST"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", buffer, 16), 3u);
  EXPECT_EQ(std::wstring(buffer), L"two");
  ASSERT_TRUE(SetEnvironmentVariableW(L"aur_text_test", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", buffer, 16), 0u);
  // The fixture removes just the upper-case spelling, so this one is cleared here in case the
  // deletion above failed.
  unsetenv("Aur_Text_Test");

  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_TEXT_TEST", L""));
  // A result of 0 means either an empty value or no variable, and the last error tells them apart.
  // It starts as an error so that the success code must have been set by the call.
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "an empty value exists";

  SetLastError(0);
  EXPECT_FALSE(SetEnvironmentVariableW(L"A=B", L"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Environment, NarrowFormsCountBytes)
{
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_TEXT_TEST", L"gr\u00FC\u00DF"));
  char buffer[16];
  // Six UTF-8 bytes for four characters, plus the terminator.
  EXPECT_EQ(GetEnvironmentVariableA("AUR_TEXT_TEST", nullptr, 0), 7u);
  EXPECT_EQ(GetEnvironmentVariableA("AUR_TEXT_TEST", buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer), "gr\xC3\xBC\xC3\x9F");
  ASSERT_TRUE(SetEnvironmentVariableA("AUR_TEXT_TEST", "caf\xC3\xA9"));
  wchar_t wide[8];
  EXPECT_EQ(GetEnvironmentVariableW(L"AUR_TEXT_TEST", wide, 8), 4u);
  EXPECT_EQ(std::wstring(wide), L"caf\u00E9");
}

TEST_F(Environment, ExpandKnownAndUnknownNames)
{
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_TEXT_TEST", L"C:\\Aurik"));
  // An unknown name stays in the output with both its percent signs, and its closing sign does not
  // open the next name, so a known variable directly after it is still expanded.
  struct Case
  {
    const wchar_t *in;
    std::wstring out;
  } cases[] = {
      {L"%AUR_TEXT_TEST%\\dumps", L"C:\\Aurik\\dumps"},
      {L"%aur_text_test%", L"C:\\Aurik"},
      {L"%AUR_NO_SUCH_VARIABLE%\\x", L"%AUR_NO_SUCH_VARIABLE%\\x"},
      {L"%AUR_NO_SUCH_VARIABLE%%AUR_TEXT_TEST%", L"%AUR_NO_SUCH_VARIABLE%C:\\Aurik"},
      {L"100% sure", L"100% sure"},
      {L"%%", L"%%"},
      {L"", L""},
  };
  for (const auto &c : cases) {
    wchar_t buffer[64];
    // The result counts the terminator even on success, unlike GetEnvironmentVariableW; the empty
    // input gives 1.
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buffer, 64), c.out.size() + 1) << c.in;
    EXPECT_EQ(std::wstring(buffer), c.out) << c.in;
  }
  wchar_t small[4] = L"###";
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%AUR_TEXT_TEST%", small, 4), 9u) << "the size it needs";
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%AUR_TEXT_TEST%", nullptr, 0), 9u);
  char narrow[16];
  // Two brackets, eight characters of value and the terminator make 11.
  EXPECT_EQ(ExpandEnvironmentStringsA("[%AUR_TEXT_TEST%]", narrow, sizeof narrow), 11u);
  EXPECT_EQ(std::string(narrow), "[C:\\Aurik]");
}

TEST_F(Environment, FolderVariablesStandIn)
{
  const char *savedAppData = getenv("APPDATA");
  // Copied at once, because the pointer from getenv may not outlive the changes below. Afterwards
  // the pointer serves only to tell whether the variable was set.
  const std::string keep = savedAppData ? savedAppData : "";
  const char *savedXdg = getenv("XDG_CONFIG_HOME");
  const std::string keepXdg = savedXdg ? savedXdg : "";
  unsetenv("APPDATA");
  setenv("XDG_CONFIG_HOME", "/tmp/aur-text-config", 1);
  wchar_t buffer[64];
  // 20 characters of folder, 6 of "/Aurik" and the terminator.
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%APPDATA%/Aurik", buffer, 64), 27u);
  EXPECT_EQ(std::wstring(buffer), L"/tmp/aur-text-config/Aurik");
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L"/elsewhere"));
  EXPECT_EQ(GetEnvironmentVariableW(L"APPDATA", buffer, 64), 10u) << "a variable that is set wins";
  if (savedAppData)
    setenv("APPDATA", keep.c_str(), 1);
  else
    unsetenv("APPDATA");
  if (savedXdg)
    setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Environment, RunTimeSetter)
{
  EXPECT_EQ(_wputenv(L"AUR_TEXT_TEST=C:\\Program Files\\Aurik"), 0);
  EXPECT_STREQ(getenv("AUR_TEXT_TEST"), "C:\\Program Files\\Aurik");
  EXPECT_EQ(_wputenv(L"AUR_TEXT_TEST="), 0) << "an empty value removes the variable";
  EXPECT_EQ(getenv("AUR_TEXT_TEST"), nullptr);
  EXPECT_EQ(_wputenv(L"no equals sign"), -1);
  EXPECT_EQ(_wputenv(L"=x"), -1);
}

// Each thread owns one name, so it must read back exactly what it wrote while the other threads
// change the same environment.
TEST_F(Environment, ConcurrentWritersAndReaders)
{
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::wstring name = L"AUR_TEXT_TEST_" + std::to_wstring(t);
      for (int i = 0; i < 500; ++i) {
        const std::wstring value = std::to_wstring(i);
        SetEnvironmentVariableW(name.c_str(), value.c_str());
        wchar_t buffer[16];
        // A failed ASSERT leaves the thread's function, not the test, and then skips the removal
        // of its variable.
        ASSERT_EQ(GetEnvironmentVariableW(name.c_str(), buffer, 16), value.size());
        ASSERT_EQ(std::wstring(buffer), value);
        // The result is dropped; the call reads the whole environment while other threads are
        // writing to it.
        aur::platform::EnvironmentSnapshot();
      }
      SetEnvironmentVariableW(name.c_str(), nullptr);
    });
  }
  for (auto &t : threads)
    t.join();
}

} // namespace
