// kt6config's preference tree on the real registry store: defaults, names, places, and the
// machine's value showing through until the user's own is written.
#include "apps/kt6config/core/kt6_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "tests/support/prefs_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class KT6Prefs : public aur::test::CPrefsTest<CKT6PrefsMgr>
{
protected:
  // The names the tests ask for start with this application name, and its own values lie under
  // this key, as the paths checked below show.
  KT6Prefs() : CPrefsTest("Aurik.KT6", L"SOFTWARE\\Aurik\\KT6\\1.0") {}
};

TEST_F(KT6Prefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // Stops the test here, since building the expected folder from a null pointer would be
  // undefined.
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  EXPECT_EQ(String("Aurik.Directories.MiniDumpFolder"), aur::Utf8ToWide(config) + L"/Aurik") << "%APPDATA%";
  EXPECT_EQ(String("Aurik.KT6.Gateway"), L"");
  EXPECT_EQ(Path("Aurik.KT6.Gateway"), L"SOFTWARE\\Aurik\\KT6\\1.0\\Gateway");
  EXPECT_EQ(Path("Aurik.Locale"), L"SOFTWARE\\Aurik\\Locale");
  EXPECT_EQ(Path("Aurik.Directories.MiniDumpFolder"), L"SOFTWARE\\Aurik\\Directories\\MiniDumpFolder");
  // The names are short here; the loop puts the application's prefix before them for the lookup
  // and the key before them for the path.
  const struct
  {
    const char *name;
    int32_t value;
  } integers[] = {{"CANBus", 0},
                  {"CANBusRate", 0},
                  {"UDPReceiveBufferSize", 1024},
                  {"UDPReceiveBufferResetEnabled", 1},
                  {"GWTransportLoggingEnabled", 0}};
  for (const auto &i : integers) {
    const std::string name = std::string("Aurik.KT6.") + i.name;
    // None of the expected values is −1, so a GetInt that succeeds without storing a value fails
    // the comparison below.
    int32_t value = -1;
    EXPECT_TRUE(prefs->GetInt(name.c_str(), &value)) << name;
    EXPECT_EQ(value, i.value) << name;
    EXPECT_EQ(Path(name.c_str()), L"SOFTWARE\\Aurik\\KT6\\1.0\\" + aur::Utf8ToWide(i.name));
  }
  EXPECT_EQ(prefs->MakeAppName("GWTransportLoggingEnabled"), "Aurik.KT6.GWTransportLoggingEnabled")
      << "the name the gateway transport asks for";
}

TEST_F(KT6Prefs, TheMachinesGatewayIsUsedUntilTheUserWritesOne)
{
  const std::wstring machine = L"0B:0001:Workshop";
  WriteString(HKEY_LOCAL_MACHINE, L"Gateway", machine);
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), machine);

  // SetString alone is not the stored state: SaveValue writes the user's place, and the restart
  // after it shows that the value comes back from the store and not from memory.
  prefs->SetString("Aurik.KT6.Gateway", L"0B:1234:Bench");
  ASSERT_TRUE(prefs->SaveValue("Aurik.KT6.Gateway", kUser));
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), L"0B:1234:Bench") << "the user's own value wins";

  // Only the user's value is deleted; the one written under HKEY_LOCAL_MACHINE stays and must show
  // through again.
  ASSERT_TRUE(prefs->DeleteValue("Aurik.KT6.Gateway", kUser));
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), machine) << "the machine's again once the user's is gone";
}

} // namespace
