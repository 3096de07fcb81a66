// ostrel's preference tree on the real registry store: defaults, names, places, and a
// per-user value over the machine-wide one.
#include "apps/ostrel/core/ostrel_prefs_mgr.h"
#include "framework/app_context.h"
#include "framework/text.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kUser = 1;
constexpr int32_t kMachine = 2;

class OstrelPrefs : public testing::Test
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

  // As ostrel's start-up does it.
  static CComObjectNoLock<COstrelPrefsMgr> *Start()
  {
    auto *created = new CComObjectNoLock<COstrelPrefsMgr>();
    created->AddRef();
    created->Initialise();
    created->SetAppKey("Aurik.Ostrel");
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

  int32_t Int(const char *name)
  {
    int32_t value = -12345;
    EXPECT_TRUE(prefs->GetInt(name, &value)) << name;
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

  static void WriteDword(HKEY hive, const wchar_t *name, DWORD value)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, L"SOFTWARE\\Aurik\\Ostrel\\1.0", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  CComObjectNoLock<COstrelPrefsMgr> *prefs = nullptr;
};

TEST_F(OstrelPrefs, AnEmptyStoreGivesTheDefaultsAtTheirRegistryPlaces)
{
  const char *config = std::getenv("XDG_CONFIG_HOME");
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
  for (const auto &i : integers) {
    const std::string name = std::string("Aurik.Ostrel.") + i.name;
    EXPECT_EQ(Int(name.c_str()), i.value) << name;
    EXPECT_EQ(Path(name.c_str()), L"SOFTWARE\\Aurik\\Ostrel\\1.0\\" + aur::Utf8ToWide(i.name));
  }
  EXPECT_EQ(prefs->MakeAppName("GWTransportLoggingEnabled"), "Aurik.Ostrel.GWTransportLoggingEnabled")
      << "the name the gateway transport asks for";
  EXPECT_EQ(String("Aurik.Ostrel.Gateway"), L"<unknown>") << "the gateway is asked for on every connect";
}

TEST_F(OstrelPrefs, APerUserValueOverridesTheMachineWideOne)
{
  WriteDword(HKEY_LOCAL_MACHINE, L"UDPReceiveBufferSize", 4096);
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 4096) << "the machine's value over the default";

  WriteDword(HKEY_CURRENT_USER, L"UDPReceiveBufferSize", 256);
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 256) << "the user's own value wins";

  ASSERT_TRUE(prefs->DeleteValue("Aurik.Ostrel.UDPReceiveBufferSize", kUser));
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 4096) << "the machine's again once the user's is gone";
  ASSERT_TRUE(prefs->DeleteValue("Aurik.Ostrel.UDPReceiveBufferSize", kMachine));
  Restart();
  EXPECT_EQ(Int("Aurik.Ostrel.UDPReceiveBufferSize"), 1024);
}

} // namespace
