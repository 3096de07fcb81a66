#include "apps/busprobe/core/busprobe_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kUser = 1;
constexpr int32_t kMachine = 2;

class BusprobePrefs : public testing::Test
{
protected:
  void SetUp() override
  {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const LSTATUS rc = RegDeleteTreeW(hive, L"SOFTWARE\\Aurik");
      ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
    }
    prefs = Start();
  }
  void TearDown() override
  {
    if (prefs)
      prefs->Release();
  }

  // As busprobe's start-up does it.
  static CComObjectNoLock<CBusprobePrefsMgr> *Start()
  {
    auto *created = new CComObjectNoLock<CBusprobePrefsMgr>();
    created->AddRef();
    created->Initialise();
    created->SetAppKey("Aurik.BP");
    created->Load();
    return created;
  }

  std::wstring String(const char *name)
  {
    IAurString *text = nullptr;
    if (!prefs->GetString(name, &text))
      return L"<unknown>";
    std::wstring value = text->GetText();
    text->Release();
    return value;
  }

  std::wstring Path(const char *name)
  {
    wchar_t path[256] = {};
    prefs->GetRegistryPath(name, path, 256);
    // Runs of backslashes are one separator in the registry.
    std::wstring text = path;
    for (size_t at; (at = text.find(L"\\\\")) != std::wstring::npos;)
      text.erase(at, 1);
    return text;
  }

  CComObjectNoLock<CBusprobePrefsMgr> *prefs = nullptr;
};

TEST_F(BusprobePrefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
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
  prefs->SetString("Aurik.BP.Gateway", L"0B:1234:Bench");
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Gateway", kUser));
  prefs->Release();
  prefs = Start();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"0B:1234:Bench");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 2) << "the machine's value where the user has none";
}

// The gateway transport reads its switch through the application context under the name the
// app key makes.
TEST_F(BusprobePrefs, TheTrafficLogSwitchIsReadUnderTheAppKey)
{
  GetAppContext()->SetPrefsMgr(prefs);
  IPrefsMgr *context = GetAppContext()->GetPrefsMgr();
  const cstring name = context->MakeAppName("GWTransportLoggingEnabled");
  EXPECT_EQ(name, "Aurik.BP.GWTransportLoggingEnabled");
  EXPECT_EQ(context->GetIntValue(name.c_str(), -1), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\Busprobe\\1.0", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  EXPECT_EQ(RegSetValueExW(key, L"GWTransportLoggingEnabled", 0, REG_DWORD,
                           reinterpret_cast<const BYTE *>(&on), sizeof on),
            ERROR_SUCCESS);
  RegCloseKey(key);
  context->Load();
  EXPECT_EQ(context->GetIntValue(name.c_str(), -1), 1);
  ReleaseAppContext();
}

} // namespace
