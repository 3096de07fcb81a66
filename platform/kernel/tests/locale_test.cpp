/*
 * Checks how the locale functions derive the user's locale from the POSIX environment and what
 * they report about it. The fixture empties the locale variables before each test, and each test
 * then sets the ones it needs. Changing a variable between two calls must change the next answer,
 * so a locale cached at first use would fail here. The remaining tests cover buffer sizes, numeric
 * results, names against identifiers and the per-thread setting.
 */
#include "errhandlingapi.h"
#include "winnls.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace {

// Keeps the locale variables of the test process and puts them back.
class Locale : public ::testing::Test
{
protected:
  // Copies each value before unsetting it, because the pointer from getenv may not outlive a
  // change to the environment. An empty optional marks a variable that was not set, which differs
  // from one set to an empty string.
  void SetUp() override
  {
    for (int i = 0; i < 3; ++i) {
      const char *value = getenv(kNames[i]);
      m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override
  {
    for (int i = 0; i < 3; ++i) {
      if (m_saved[i])
        setenv(kNames[i], m_saved[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  // The count from GetLocaleInfoW includes the terminator, so "GB" comes back as 3 and yields two
  // characters. A failure gives a visible marker instead of an empty string, which could pass for
  // a real value.
  static std::wstring Info(LCID lcid, LCTYPE type)
  {
    wchar_t buffer[128];
    const int n = GetLocaleInfoW(lcid, type, buffer, 128);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : L"<failed>";
  }

  static constexpr const char *kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> m_saved[3];
};

TEST_F(Locale, UserLocaleFromPosixVariables)
{
  // The encoding after the dot and the modifier after the @ do not affect the result. Austrian
  // German falls back to 1031, the entry for its language, while C, POSIX and an unknown language
  // all end at 1033.
  struct Case
  {
    const char *lang;
    LCID lcid;
  } cases[] = {
      {"en_GB.UTF-8", 2057}, {"de_DE", 1031},      {"C", 1033},           {"POSIX", 1033},
      {"C.UTF-8", 1033},     {"fr_FR@euro", 1036}, {"sv_SE.UTF-8", 1053}, {"es_ES", 3082},
      {"it_IT", 1040},       {"nl_NL", 1043},      {"ja_JP.UTF-8", 1041}, {"zh_CN.GB18030", 2052},
      {"de_AT.UTF-8", 1031}, {"xx_YY", 1033},
  };
  for (const auto &c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << c.lang;
    EXPECT_EQ(GetUserDefaultLangID(), LANGIDFROMLCID(c.lcid)) << c.lang;
  }
  unsetenv("LANG");
  EXPECT_EQ(GetUserDefaultLCID(), 1033u) << "no locale at all";
  // The variables are added from weakest to strongest without removing the earlier ones, so each
  // step proves that the new one overrides those already set.
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultLCID(), 1036u) << "LC_MESSAGES before LANG";
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultLCID(), 1053u) << "LC_ALL before both";
  // 0x041D is 1053, so the interface language follows the same variable.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x041D);
}

TEST_F(Locale, InformationOfTheUserLocale)
{
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), L"en");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), L"GB");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), L"en-GB");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE), L"English");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY), L"United Kingdom");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), L".");
  // The identifier as four hexadecimal digits: 2057 is 0x0809.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), L"0809");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE), L"dd/MM/yyyy");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDATE), L"/");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), L",");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), L".");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDATE), L".");
  // The override flag is combined with the type and must be masked off before the lookup.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME | LOCALE_NOUSEROVERRIDE), L"Deutsch");
  // An explicit identifier wins over LANG, which is still German here: French groups thousands
  // with a no-break space.
  EXPECT_EQ(Info(MAKELCID(0x040C, SORT_DEFAULT), LOCALE_STHOUSAND), L"\u00A0");
  EXPECT_EQ(Info(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL), 0), LOCALE_SNAME), L"ja-JP")
      << "a language alone takes its country";
  EXPECT_EQ(Info(LOCALE_INVARIANT, LOCALE_SENGLANGUAGE), L"Invariant Language");
}

TEST_F(Locale, BufferRules)
{
  setenv("LANG", "de_DE.UTF-8", 1);
  // A size of 0 only asks for the length: the comma and its terminator make 2. With a larger
  // buffer the result is still 2, not the size passed in.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2)
      << "size with the terminator";
  wchar_t buffer[8];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 5), 2);
  SetLastError(0);
  // "German" needs 7 characters with its terminator, so 6 is short by exactly one.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, buffer, 6), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x1234, LOCALE_SDECIMAL, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0);
  // A null buffer is accepted only together with a size of 0.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  char narrow[8];
  // The no-break space is one wide character but two bytes in UTF-8, so with the terminator the
  // result is 3.
  EXPECT_EQ(GetLocaleInfoA(MAKELCID(0x040C, SORT_DEFAULT), LOCALE_STHOUSAND, narrow, sizeof narrow), 3)
      << "bytes of the narrow text";
  EXPECT_EQ(std::string(narrow), "\xC2\xA0");
}

TEST_F(Locale, ReturnNumber)
{
  setenv("LANG", "en_US.UTF-8", 1);
  DWORD value = 0;
  // With LOCALE_RETURN_NUMBER the DWORD is written into the text buffer, whose size is still
  // counted in characters. The wide call therefore takes and returns this quotient, the narrow one
  // sizeof(DWORD).
  const int units = sizeof(DWORD) / sizeof(WCHAR);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&value), units),
            units);
  // Days count from Monday as 0, which makes Sunday 6.
  EXPECT_EQ(value, 6u) << "Sunday";
  EXPECT_EQ(GetLocaleInfoW(MAKELCID(0x0809, 0), LOCALE_IMEASURE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&value), units),
            units);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPSTR>(&value), sizeof value),
            static_cast<int>(sizeof value));
  EXPECT_EQ(value, 1252u);
  SetLastError(0);
  // The decimal separator is text with no numeric form, so the flag is refused rather than
  // ignored.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&value), units),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST_F(Locale, NamesAndIdentifiersRoundTrip)
{
  for (LCID lcid : {1033u, 2057u, 1031u, 1036u, 1053u, 3082u, 1040u, 1043u, 1041u, 2052u}) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    const int n = LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0);
    ASSERT_GT(n, 0) << lcid;
    EXPECT_EQ(LocaleNameToLCID(name, 0), lcid) << lcid;
    wchar_t viaName[16];
    wchar_t viaLcid[16];
    // The same field is read once by name and once by identifier, so both lookups must reach the
    // same locale entry.
    GetLocaleInfoEx(name, LOCALE_SDECIMAL, viaName, 16);
    GetLocaleInfoW(lcid, LOCALE_SDECIMAL, viaLcid, 16);
    EXPECT_EQ(std::wstring(viaName), std::wstring(viaLcid)) << lcid;
  }
  SetLastError(0);
  EXPECT_EQ(LocaleNameToLCID(L"xx-XX", 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Locale, ThreadLocaleIsPerThread)
{
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(GetThreadLocale(), 2057u);
  ASSERT_TRUE(SetThreadLocale(1031));
  EXPECT_EQ(GetThreadLocale(), 1031u);
  LCID other = 0;
  // A new thread starts from the user's locale in LANG, not from the setting of the thread that
  // created it. The join comes before the check, so other is written by then.
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, 2057u);
  // A refused identifier leaves the earlier choice of 1031 in place.
  EXPECT_FALSE(SetThreadLocale(0x1234));
  EXPECT_EQ(GetThreadLocale(), 1031u);
  ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
  EXPECT_EQ(GetThreadLocale(), 2057u);
  EXPECT_EQ(SetThreadUILanguage(0x0407), 0x0407);
  EXPECT_EQ(GetThreadUILanguage(), 0x0407);
  // Passing 0 drops the thread's own choice, and the language follows LANG again. The test thread
  // is thus left without a setting that later tests would inherit.
  SetThreadUILanguage(0);
  EXPECT_EQ(GetThreadUILanguage(), 0x0809);
}

} // namespace
