// kt6config's preference tree on the real registry store: defaults, names, places, and the
// machine's value showing through until the user's own is written.
#include "apps/kt6config/core/kt6_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kUser = 1;

class KT6Prefs : public testing::Test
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

  // As kt6config's start-up does it.
  static CComObjectNoLock<CKT6PrefsMgr> *Start()
  {
    auto *created = new CComObjectNoLock<CKT6PrefsMgr>();
    created->AddRef();
    created->Initialise();
    created->SetAppKey("Aurik.KT6");
    created->Load();
    return created;
  }

  void Restart()
  {
    prefs->Release();
    prefs = Start();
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
    std::wstring text = path;
    for (size_t at; (at = text.find(L"\\\\")) != std::wstring::npos;)
      text.erase(at, 1);
    return text;
  }

  CComObjectNoLock<CKT6PrefsMgr> *prefs = nullptr;
};

TEST_F(KT6Prefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
  const char *config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  EXPECT_EQ(String("Aurik.Directories.MiniDumpFolder"), aur::Utf8ToWide(config) + L"/Aurik") << "%APPDATA%";
  EXPECT_EQ(String("Aurik.KT6.Gateway"), L"");
  EXPECT_EQ(Path("Aurik.KT6.Gateway"), L"SOFTWARE\\Aurik\\KT6\\1.0\\Gateway");
  EXPECT_EQ(Path("Aurik.Locale"), L"SOFTWARE\\Aurik\\Locale");
  EXPECT_EQ(Path("Aurik.Directories.MiniDumpFolder"), L"SOFTWARE\\Aurik\\Directories\\MiniDumpFolder");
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
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik\\KT6\\1.0", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring machine = L"0B:0001:Workshop";
  ASSERT_EQ(RegSetValueExW(key, L"Gateway", 0, REG_SZ, reinterpret_cast<const BYTE *>(machine.c_str()),
                           static_cast<DWORD>((machine.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), machine);

  prefs->SetString("Aurik.KT6.Gateway", L"0B:1234:Bench");
  ASSERT_TRUE(prefs->SaveValue("Aurik.KT6.Gateway", kUser));
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), L"0B:1234:Bench") << "the user's own value wins";

  ASSERT_TRUE(prefs->DeleteValue("Aurik.KT6.Gateway", kUser));
  Restart();
  EXPECT_EQ(String("Aurik.KT6.Gateway"), machine) << "the machine's again once the user's is gone";
}

} // namespace
