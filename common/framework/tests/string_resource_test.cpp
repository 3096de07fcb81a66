/*
 * Checks how texts are found in the program's string table and an optional language library, how
 * the language is chosen and stored, and the helpers that format, trim and fetch error texts.
 * Environment variables and the held language module belong to the whole process, so the fixture
 * resets them around each test and points the registry at a temporary folder. Its helpers write
 * and read the registry directly, which lets a test prepare or inspect the stored choice without
 * the functions being tested. Tests that need none of this state do without the fixture.
 */
#include "framework/string_resource.h"
#include "fw_test_ids.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <thread>

namespace {

const wchar_t *const kProgramKey = L"Software\\Aurik\\FwTest";

// Whether the satellite's file is mapped into the process, that is, still loaded.
bool SatelliteMapped()
{
  // Linux lists the process's file mappings here, so a module reference that was never released
  // shows up as a line that stays.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/framework_string_test.lang-de.so") != std::string::npos)
      return true;
  return false;
}

// Each test gets a fresh registry and no language module, whatever the one before left.
class StringResources : public testing::Test
{
protected:
  void SetUp() override
  {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char pattern[] = "/tmp/fw-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    setenv("AUR_REGISTRY_DIR", pattern, 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both must go for the LANG values set by
    // the tests to count.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C", 1);
    aur::FreeLanguageModule();
  }

  void TearDown() override
  {
    aur::FreeLanguageModule();
    // With an error code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  // A failed ASSERT_EQ leaves only this helper; the test that called it carries on.
  static void CreateProgramKey()
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // RegCreateKeyExW opens the key if it exists already, so this can be called repeatedly and
  // replaces the earlier code.
  static void StoreLanguage(const wchar_t *code)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "de" is stored as three wide characters.
    ASSERT_EQ(RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE *>(code),
                             static_cast<DWORD>((std::wcslen(code) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The stored value and its type, or false when there is none.
  static bool ReadLanguage(std::wstring &text, DWORD &type, DWORD &size)
  {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    wchar_t value[64] = {};
    // One character less than the buffer holds, so the zeroed last one ends the text even if the
    // stored data has no terminator.
    size = sizeof(value) - sizeof(wchar_t);
    const LONG result =
        RegQueryValueExW(key, L"Language", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    // Set whatever the result was; the text means something only when true is returned.
    text = value;
    return result == ERROR_SUCCESS;
  }

  static bool ProgramKeyExists()
  {
    HKEY key = nullptr;
    // Opening, unlike creating, leaves the registry as it is, so the check cannot bring about the
    // key it looks for.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  std::string m_folder;
};

} // namespace

TEST_F(StringResources, ProgramTable)
{
  // Id 0, an empty entry, an entry of the satellite alone and an id without an entry all give the
  // same empty text; a caller cannot tell them apart.
  EXPECT_EQ(aur::LoadString(0), L"");
  EXPECT_EQ(aur::LoadString(IDS_PROGRAM_ONLY), L"Text of the program only");
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Program text");
  EXPECT_EQ(aur::LoadString(IDS_EMPTY), L"");
  EXPECT_EQ(aur::LoadString(IDS_SATELLITE_ONLY), L"");
  EXPECT_EQ(aur::LoadString(IDS_UNUSED_NEIGHBOUR), L"");
  EXPECT_EQ(aur::LoadString(65535), L"");
}

TEST_F(StringResources, SatelliteOverridesEntryByEntry)
{
  ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
  EXPECT_NE(aur::GetLanguageModule(), nullptr);
  // Each id is looked up on its own: the satellite's text wins where it has one, and the program's
  // table fills in for the rest.
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Text der Sprachbibliothek");
  EXPECT_EQ(aur::LoadString(IDS_SATELLITE_ONLY), L"Nur in der Sprachbibliothek");
  EXPECT_EQ(aur::LoadString(IDS_PROGRAM_ONLY), L"Text of the program only");
  EXPECT_EQ(aur::LoadString(0), L"");

  // Freeing the module must take effect on the very next lookup, so no satellite text may linger.
  aur::FreeLanguageModule();
  EXPECT_EQ(aur::GetLanguageModule(), nullptr);
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Program text");
  EXPECT_EQ(aur::LoadString(IDS_SATELLITE_ONLY), L"");
}

TEST_F(StringResources, FailedLoadKeepsTheModuleHeld)
{
  ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
  // Each refused code below must leave exactly this module in place.
  const HMODULE held = aur::GetLanguageModule();
  // A folder next to the program that a code with path characters could walk through; a
  // relative name is resolved from the current folder.
  wchar_t program[4096] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, 4096), 0u);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(program).parent_path());
  std::error_code ignored;
  std::filesystem::create_directory("framework_string_test.lang-x", ignored);
  // The fourth code would turn the file name into
  // framework_string_test.lang-x/../framework_string_test.lang-de, which leads to the real library
  // through the folder just made. Its refusal must therefore come from the characters in the code,
  // not from a missing file.
  const wchar_t *refused[] = {L"",      nullptr,  L"fr", L"x/../framework_string_test.lang-de",
                              L"../de", L"de.so", L"d e"};
  for (const wchar_t *code : refused) {
    EXPECT_FALSE(aur::LoadLanguageModule(code)) << (code ? code : L"(null)");
    EXPECT_EQ(aur::GetLanguageModule(), held);
  }
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Text der Sprachbibliothek");
  // The name is relative, so the folder has to be removed before the current path is restored.
  std::filesystem::remove("framework_string_test.lang-x", ignored);
  std::filesystem::current_path(previous);
}

TEST_F(StringResources, SetLanguageModuleReplacesAndFrees)
{
  const wchar_t *satellite = L"framework_string_test.lang-de.dll";
  // Makes sure that any mapping seen below comes from this test.
  ASSERT_FALSE(SatelliteMapped());
  ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
  EXPECT_TRUE(SatelliteMapped());
  // Loading again, or setting the module held, keeps exactly one reference.
  ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
  // Setting the module already held must not free it, or the next lookup would read from an
  // unloaded library.
  aur::SetLanguageModule(aur::GetLanguageModule());
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Text der Sprachbibliothek");
  // This single release must unmap the file, which shows that the repeated load and set left no
  // second reference.
  aur::SetLanguageModule(nullptr);
  EXPECT_EQ(aur::GetLanguageModule(), nullptr);
  EXPECT_FALSE(SatelliteMapped());
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Program text");

  // A module handed over by the caller is freed when replaced.
  HMODULE own = LoadLibraryExW(satellite, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(own, nullptr);
  // The handle now belongs to the language layer, so the test must not free it itself.
  aur::SetLanguageModule(own);
  EXPECT_EQ(aur::LoadString(IDS_SATELLITE_ONLY), L"Nur in der Sprachbibliothek");
  aur::FreeLanguageModule();
  EXPECT_FALSE(SatelliteMapped());
}

TEST_F(StringResources, InitLanguageLoadsTheStoredChoice)
{
  // SetUp left LANG at "C", so only the stored choice can lead to the German texts.
  StoreLanguage(L"de");
  aur::InitLanguage(L"FwTest");
  EXPECT_NE(aur::GetLanguageModule(), nullptr);
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Text der Sprachbibliothek");
}

TEST_F(StringResources, InitLanguageFallsBackToTheUsersLanguage)
{
  // The language is the part before the underscore, here "de".
  setenv("LANG", "de_DE.UTF-8", 1);
  // No stored choice, then a stored choice without a library, then one with path characters.
  const wchar_t *stored[] = {nullptr, L"fr", L"../../de"};
  for (const wchar_t *code : stored) {
    // Without this, the library loaded in the previous round would satisfy the check.
    aur::FreeLanguageModule();
    // The round without a stored choice has to come first, because the later rounds leave their
    // value in the registry.
    if (code)
      StoreLanguage(code);
    aur::InitLanguage(L"FwTest");
    EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Text der Sprachbibliothek") << (code ? code : L"(none)");
  }
}

TEST_F(StringResources, InitLanguageWithoutLibraryKeepsTheProgramsTexts)
{
  // Neither the stored language nor the user's has a library, so no module is held in the end.
  setenv("LANG", "fr_FR.UTF-8", 1);
  StoreLanguage(L"it");
  aur::InitLanguage(L"FwTest");
  EXPECT_EQ(aur::GetLanguageModule(), nullptr);
  EXPECT_EQ(aur::LoadString(IDS_OVERRIDDEN), L"Program text");
}

TEST_F(StringResources, GetLanguageReadsStoredChoiceThenUsersLanguage)
{
  setenv("LANG", "de_DE.UTF-8", 1);
  wchar_t buffer[8];
  // The filler shows which characters the call wrote and which it left alone.
  std::wmemset(buffer, L'#', 8);
  ASSERT_TRUE(aur::GetLanguage(L"FwTest", 8, buffer));
  EXPECT_STREQ(buffer, L"de");
  // The rest of the copied count is cleared, as wcsncpy does.
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(buffer[i], L'\0') << i;

  // With LANG still German, the answer "fr" shows that the stored choice goes first; no library is
  // needed for it to be returned.
  StoreLanguage(L"fr");
  std::wmemset(buffer, L'#', 8);
  ASSERT_TRUE(aur::GetLanguage(L"FwTest", 8, buffer));
  EXPECT_STREQ(buffer, L"fr");

  // A code that does not fit with its terminator is refused, and the buffer left terminated.
  std::wmemset(buffer, L'#', 8);
  // "fr" needs three characters with its terminator, so a count of 2 is refused and 3 is just
  // enough. The filler at index 2 shows that nothing is written beyond the count.
  EXPECT_FALSE(aur::GetLanguage(L"FwTest", 2, buffer));
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(buffer[2], L'#');
  EXPECT_TRUE(aur::GetLanguage(L"FwTest", 3, buffer));
  EXPECT_STREQ(buffer, L"fr");
}

// The result tells whether the stored choice was changed: false covers a missing key as well as a
// choice that is already in place.
TEST_F(StringResources, SetLanguageStoresAndRemovesTheChoice)
{
  // Without the program's key nothing is written, and no key is made.
  EXPECT_FALSE(aur::SetLanguage(L"FwTest", L"de"));
  EXPECT_FALSE(ProgramKeyExists());

  CreateProgramKey();
  EXPECT_TRUE(aur::SetLanguage(L"FwTest", L"de"));
  std::wstring text;
  DWORD type = 0, size = 0;
  ASSERT_TRUE(ReadLanguage(text, type, size));
  EXPECT_EQ(text, L"de");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 3 * sizeof(wchar_t));

  EXPECT_FALSE(aur::SetLanguage(L"FwTest", L"de")); // unchanged
  EXPECT_TRUE(aur::SetLanguage(L"FwTest", L"fr"));
  ASSERT_TRUE(ReadLanguage(text, type, size));
  EXPECT_EQ(text, L"fr");

  // A null code removes the value but leaves the program's key, which may hold other settings.
  EXPECT_TRUE(aur::SetLanguage(L"FwTest", nullptr));
  EXPECT_FALSE(ReadLanguage(text, type, size));
  EXPECT_FALSE(aur::SetLanguage(L"FwTest", nullptr)); // nothing left to remove
  EXPECT_TRUE(ProgramKeyExists());
}

TEST(FormatString, TwoArgumentsInOrderOrByPosition)
{
  EXPECT_EQ(aur::FormatString2(L"{} via {}", L"VRD", L"gw-1"), L"VRD via gw-1");
  EXPECT_EQ(aur::FormatString2(L"{1}/{0}", L"a", L"b"), L"b/a");
}

TEST(FormatString, PositionalAndAutomaticFields)
{
  const aur::tstring name(L"busprobe");
  EXPECT_EQ(aur::FormatString(L"Hello {0}!", name), L"Hello busprobe!");
  EXPECT_EQ(aur::FormatString(L"[{}]", name), L"[busprobe]");
  // A numbered field may repeat, and the same argument fills it each time.
  EXPECT_EQ(aur::FormatString(L"{0} and {0}", name), L"busprobe and busprobe");
  EXPECT_EQ(aur::FormatString(L"no fields", name), L"no fields");
  // Doubled braces stand for literal ones, so the first group comes out as {0} and only the second
  // is filled.
  EXPECT_EQ(aur::FormatString(L"{{0}} is {0}", name), L"{0} is busprobe");
  // Characters outside ASCII, among them a surrogate pair, pass through unchanged.
  EXPECT_EQ(aur::FormatString(L"{0}", aur::tstring(L"\x00E9\xD83D\xDE00")), L"\x00E9\xD83D\xDE00");
  EXPECT_EQ(
      aur::FormatString(L"An error report has been created at: \n\n{0}\n\nPlease restart.",
                        aur::tstring(L"/home/u/.config/Aurik/busprobe.dmp")),
      L"An error report has been created at: \n\n/home/u/.config/Aurik/busprobe.dmp\n\nPlease restart.");
}

TEST(FormatString, MalformedFormatRaisesFormatError)
{
  const aur::tstring arg(L"x");
  // An unclosed brace, an index beyond the single argument and a number format for a text are all
  // found at run time, so a caller with a faulty format gets an exception.
  EXPECT_THROW(aur::FormatString(L"{", arg), fmt::format_error);
  EXPECT_THROW(aur::FormatString(L"{1}", arg), fmt::format_error);
  EXPECT_THROW(aur::FormatString(L"{0:d}", arg), fmt::format_error);
}

TEST_F(StringResources, FormatResourceFillsTheTableText)
{
  EXPECT_EQ(aur::FormatResource<aur::tstring>(IDS_GREETING, aur::tstring(L"world")), L"Hello world!");
  // The fields are filled from the text found for the id, so a translation may put them in another
  // order.
  EXPECT_EQ(aur::FormatResource(IDS_VIA_GATEWAY, aur::tstring(L"KT6"), aur::tstring(L"GW-17")),
            L"KT6 via gateway GW-17");
  // Arguments need not be texts: the integer 2 is formatted as well.
  EXPECT_EQ(aur::FormatResource(IDS_VIA_GATEWAY, aur::tstring(L"Bus"), 2), L"Bus via gateway 2");
  // A missing text drops its arguments.
  EXPECT_EQ(aur::FormatResource(IDS_SATELLITE_ONLY, aur::tstring(L"x")), L"");
}

TEST(FormatWin32Error, SystemTextWithItsLineBreak)
{
  const aur::tstring text = aur::FormatWin32Error(ERROR_ACCESS_DENIED);
  // Stops here if the text is too short, since substr would throw with a start position beyond the
  // end.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
  EXPECT_NE(text.find(L"denied"), aur::tstring::npos) << std::wstring(text);
  // A code the system has no message for gives an empty text, not an error.
  EXPECT_EQ(aur::FormatWin32Error(0x2FFFFFFF), L"");
}

TEST(WithoutLineEnd, DropsOnlyTheEntrysClosingBreak)
{
  const aur::tstring entry = aur::FormatMessageText(FORMAT_MESSAGE_FROM_SYSTEM, ERROR_ACCESS_DENIED,
                                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  ASSERT_EQ(entry, aur::FormatWin32Error(ERROR_ACCESS_DENIED));
  const aur::tstring line = aur::WithoutLineEnd(entry);
  // Putting the break back must restore the entry exactly, which shows that nothing else was
  // dropped.
  EXPECT_EQ(line + L"\r\n", entry);
  EXPECT_EQ(aur::FormatString(L"Failed: {0}.", line).find(L"\r\n"), aur::tstring::npos);
  // The whole run of closing line breaks goes, so two newlines vanish together, while breaks
  // inside the text and leading blanks stay.
  struct Case
  {
    const wchar_t *in;
    const wchar_t *out;
  } cases[] = {
      {L"Timeout\r\n", L"Timeout"},
      {L"First line\r\nsecond line\r\n", L"First line\r\nsecond line"},
      {L"  indented\n\n", L"  indented"},
      {L"no break", L"no break"},
      {L"\r\n", L""},
      {L"", L""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(aur::WithoutLineEnd(c.in), c.out) << std::wstring(c.in);
}

TEST(TrimText, Table)
{
  // A count of 0 means up to the terminator. Otherwise the text is cut first and trimmed
  // afterwards: three characters of "  abcdef" are "  a", which leaves "a". Null gives an empty
  // text.
  struct Case
  {
    const wchar_t *in;
    size_t count;
    const wchar_t *out;
  } cases[] = {
      {L"  abc  ", 0, L"abc"}, {L"\t\r\n x y \r\n", 0, L"x y"},
      {L"abc", 0, L"abc"},     {L"", 0, L""},
      {L"    ", 0, L""},       {L" ", 0, L""},
      {L"  abcdef", 3, L"a"},  {L"ab", 10, L"ab"}, // a count beyond the terminator stops there
      {nullptr, 0, L""},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(aur::TrimText(c.in, c.count), c.out) << (c.in ? c.in : L"(null)");
}

TEST(TrimText, LongTextIsCutToTheBuffer)
{
  const std::wstring text = L" " + std::wstring(2000, L'x') + L" ";
  const wchar_t *trimmed = aur::TrimText(text.c_str(), 0);
  // The result holds at most 510 characters, whether the length is found from the terminator or
  // passed in.
  EXPECT_EQ(std::wcslen(trimmed), 510u);
  const wchar_t *counted = aur::TrimText(text.c_str(), text.size());
  EXPECT_EQ(std::wcslen(counted), 510u);
}

TEST(TrimText, ThreadsDoNotOverwriteEachOthersResult)
{
  // The pointer is kept across a call in another thread, so the buffer behind it must belong to
  // one thread alone.
  const wchar_t *mine = aur::TrimText(L"  main thread  ", 0);
  std::thread other([] { EXPECT_STREQ(aur::TrimText(L" worker ", 0), L"worker"); });
  // Joining first makes sure the worker's call is over before the earlier result is compared.
  other.join();
  EXPECT_STREQ(mine, L"main thread");
}
