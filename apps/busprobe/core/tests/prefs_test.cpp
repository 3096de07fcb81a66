/*
 * Checks the busprobe preferences through three routes: the defaults of an empty store with the
 * registry path of each name, a value saved for the machine against one saved for the user, and a
 * switch read through the application context. The fixture is built with the name prefix
 * "Aurik.BP" and the Busprobe 1.0 key, so a name with that prefix lands under this key, while
 * other "Aurik." names land directly under Aurik.
 */
#include "apps/busprobe/core/busprobe_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "tests/support/prefs_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class BusprobePrefs : public aur::test::CPrefsTest<CBusprobePrefsMgr>
{
protected:
  BusprobePrefs() : CPrefsTest("Aurik.BP", L"SOFTWARE\\Aurik\\Busprobe\\1.0") {}
};

TEST_F(BusprobePrefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
  // The expected MiniDumpFolder is built from this variable, so the test ends here when it is
  // unset instead of passing a null on.
  const char *config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  EXPECT_EQ(String("Aurik.Directories.MiniDumpFolder"), aur::Utf8ToWide(config) + L"\\Aurik")
      << "%APPDATA% expanded";
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"");
  const struct
  {
    const char *name;
    int32_t value;
  } integers[] = {{"Aurik.BP.CANBus", 0},
                  {"Aurik.BP.CANBusRate", 0},
                  {"Aurik.BP.UDPReceiveBufferSize", 1024},
                  {"Aurik.BP.UDPReceiveBufferResetEnabled", 1},
                  {"Aurik.BP.GWTransportLoggingEnabled", 0}};
  for (const auto &i : integers) {
    // No default in the table is -1, so a read that leaves the value untouched fails the
    // comparison.
    int32_t value = -1;
    EXPECT_TRUE(prefs->GetInt(i.name, &value)) << i.name;
    EXPECT_EQ(value, i.value) << i.name;
  }
  EXPECT_EQ(Path("Aurik.Locale"), L"SOFTWARE\\Aurik\\Locale");
  EXPECT_EQ(Path("Aurik.Directories.MiniDumpFolder"), L"SOFTWARE\\Aurik\\Directories\\MiniDumpFolder");
  EXPECT_EQ(Path("Aurik.BP.CANBusRate"), L"SOFTWARE\\Aurik\\Busprobe\\1.0\\CANBusRate");
  EXPECT_EQ(Path("Aurik.BP.GWTransportLoggingEnabled"),
            L"SOFTWARE\\Aurik\\Busprobe\\1.0\\GWTransportLoggingEnabled");
}

TEST_F(BusprobePrefs, TheUsersValueWinsOverTheMachines)
{
  prefs->SetString("Aurik.BP.Gateway", L"machine-gw");
  prefs->SetInt("Aurik.BP.CANBus", 2);
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Gateway", kMachine));
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.CANBus", kMachine));
  // Set after the machine's save, so the two stores hold different strings. CANBus gets no user
  // value and has to come from the machine's.
  prefs->SetString("Aurik.BP.Gateway", L"0B:1234:Bench");
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Gateway", kUser));
  Restart();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"0B:1234:Bench");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 2) << "the machine's value where the user has none";
}

// The gateway transport reads its switch through the application context under the name the
// app key makes.
TEST_F(BusprobePrefs, TheTrafficLogSwitchIsReadUnderTheAppKey)
{
  InstallInAppContext();
  IPrefsMgr *context = GetAppContext()->GetPrefsMgr();
  const cstring name = context->MakeAppName("GWTransportLoggingEnabled");
  EXPECT_EQ(name, "Aurik.BP.GWTransportLoggingEnabled");
  EXPECT_EQ(context->GetIntValue(name.c_str(), -1), 0);

  WriteDword(HKEY_CURRENT_USER, L"GWTransportLoggingEnabled", 1);
  // The value was written to the registry past the manager, so it is loaded again before the
  // second read.
  context->Load();
  EXPECT_EQ(context->GetIntValue(name.c_str(), -1), 1);
}

} // namespace
