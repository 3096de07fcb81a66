// ostrel's preference tree on the real registry store: defaults, names, places, and a
// per-user value over the machine-wide one.
#include "apps/ostrel/core/ostrel_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "tests/support/prefs_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class OstrelPrefs : public aur::test::CPrefsTest<COstrelPrefsMgr>
{
protected:
  // The prefix of the group's preference names and the registry key its values live under.
  OstrelPrefs() : CPrefsTest("Aurik.Ostrel", L"SOFTWARE\\Aurik\\Ostrel\\1.0") {}
};

TEST_F(OstrelPrefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // Fatal, because the variable is converted to wide text below.
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  EXPECT_EQ(String("Aurik.Directories.MiniDumpFolder"), aur::Utf8ToWide(config) + L"/Aurik") << "%APPDATA%";
  EXPECT_EQ(Path("Aurik.Locale"), L"SOFTWARE\\Aurik\\Locale");
  EXPECT_EQ(Path("Aurik.Directories.MiniDumpFolder"), L"SOFTWARE\\Aurik\\Directories\\MiniDumpFolder");
  const struct
  {
    const char *name;
    int32_t value;
  } integers[] = {
      {"UDPReceiveBufferSize", 1024}, {"UDPReceiveBufferResetEnabled", 1}, {"GWTransportLoggingEnabled", 0}};
  // The short name serves twice, as the last part of the preference's full name and as the name of
  // its registry value.
  for (const auto &i : integers) {
    const std::string name = std::string("Aurik.Ostrel.") + i.name;
    EXPECT_EQ(Int(name.c_str()), i.value) << name;
    EXPECT_EQ(Path(name.c_str()), L"SOFTWARE\\Aurik\\Ostrel\\1.0\\" + aur::Utf8ToWide(i.name));
  }
  EXPECT_EQ(prefs->MakeAppName("GWTransportLoggingEnabled"), "Aurik.Ostrel.GWTransportLoggingEnabled")
      << "the name the gateway transport asks for";
  // A name outside the tree yields this text, which proves that no such preference was added.
  EXPECT_EQ(String("Aurik.Ostrel.Gateway"), L"<unknown>") << "the gateway is asked for on every connect";
}

TEST_F(OstrelPrefs, APerUserValueOverridesTheMachineWideOne)
{
  // Values are written to the store behind the manager's back, so a restart has to follow before
  // the new value can be seen.
  WriteDword(HKEY_LOCAL_MACHINE, L"UDPReceiveBufferSize", 4096);
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 4096) << "the machine's value over the default";

  WriteDword(HKEY_CURRENT_USER, L"UDPReceiveBufferSize", 256);
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 256) << "the user's own value wins";

  // Removes one layer at a time: 256 gives way to the machine's 4096, and that to the built-in
  // 1024.
  ASSERT_TRUE(prefs->DeleteValue("Aurik.Ostrel.UDPReceiveBufferSize", kUser));
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 4096) << "the machine's again once the user's is gone";
  ASSERT_TRUE(prefs->DeleteValue("Aurik.Ostrel.UDPReceiveBufferSize", kMachine));
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 1024);
}

} // namespace
