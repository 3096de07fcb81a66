// A program's preference tree over the real registry store, which the test main keeps in a
// scratch folder of its own: the suite's keys are cleared before each test, the manager is
// started as the program's start-up does it, and the application context that is given it is
// released after the test.
#pragma once

#include "framework/app_context.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace aur::test {

template <class TPrefsMgr> class CPrefsTest : public ::testing::Test
{
protected:
  static constexpr int32_t kUser = 1;
  static constexpr int32_t kMachine = 2;

  // The program's app key ("Aurik.BP") and the registry folder of its own values.
  CPrefsTest(const char *appKey, const wchar_t *programFolder)
      : m_appKey(appKey), m_programFolder(programFolder)
  {
  }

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
    if (m_inAppContext)
      ReleaseAppContext();
    if (prefs)
      prefs->Release();
  }

  CComObjectNoLock<TPrefsMgr> *Start() const
  {
    auto *created = new CComObjectNoLock<TPrefsMgr>();
    created->AddRef();
    created->Initialise();
    created->SetAppKey(m_appKey);
    created->Load();
    return created;
  }

  // A fresh manager that reads what the store holds now.
  void Restart()
  {
    prefs->Release();
    prefs = Start();
  }

  // The manager becomes the application context's, as the program's start-up makes it.
  void InstallInAppContext()
  {
    GetAppContext()->SetPrefsMgr(prefs);
    m_inAppContext = true;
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
    // Runs of backslashes are one separator in the registry.
    std::wstring text = path;
    for (size_t at; (at = text.find(L"\\\\")) != std::wstring::npos;)
      text.erase(at, 1);
    return text;
  }

  // Values written straight into the program's folder, as another tool or an older version
  // would leave them.
  void WriteDword(HKEY hive, const wchar_t *name, DWORD value) const
  {
    Write(hive, name, REG_DWORD, &value, sizeof value);
  }
  void WriteString(HKEY hive, const wchar_t *name, const std::wstring &value) const
  {
    Write(hive, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  CComObjectNoLock<TPrefsMgr> *prefs = nullptr;

private:
  void Write(HKEY hive, const wchar_t *name, DWORD type, const void *data, DWORD size) const
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, m_programFolder, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  const char *m_appKey;
  const wchar_t *m_programFolder;
  bool m_inAppContext = false;
};

} // namespace aur::test
