// The capture-start dialog's stored choice, bad stored values included, and the About box.
#include "apps/busprobe/core/busprobe_prefs_mgr.h"
#include "apps/busprobe/exe/about_dialog.h"
#include "apps/busprobe/exe/gateway_dialog.h"
#include "framework/app_context.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/scoped_environment.h"

#include <atlcom.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using BP::dlg::CGateway;

const wchar_t kKey[] = L"SOFTWARE\\Aurik\\Busprobe\\1.0";

// The registry values and the dialog's static choice both outlive a test, so each test begins by
// clearing the two. The order inside a test matters: store the values, call LoadPrefs, then
// construct the dialog, whose statics are checked afterwards.
class StartDialog : public testing::Test
{
protected:
  void SetUp() override
  {
    const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik");
    // A tree that was never there is as good as a deleted one; any other error could leave old
    // values for the test to read.
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
    CGateway::s_Gateway.clear();
    CGateway::s_CANBus = 0;
    CGateway::s_CANBusRate = 0;
  }
  void TearDown() override { ReleaseAppContext(); }

  void Write(const wchar_t *name, DWORD type, const void *data, DWORD size)
  {
    HKEY key = nullptr;
    // Creates the key when it is absent. A failed ASSERT_EQ returns from this helper only, so the
    // test itself would run on without the value.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size));
    RegCloseKey(key);
  }
  void Store(const wchar_t *name, DWORD value) { Write(name, REG_DWORD, &value, sizeof value); }
  void Store(const wchar_t *name, const std::wstring &text)
  {
    // The registry counts bytes and wants the ending null included: the 12 characters of
    // "0B:180:Bench" are written as 13 * sizeof(wchar_t) bytes.
    Write(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  bool Stored(const wchar_t *name)
  {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    // Null for type, data and size asks just whether the value exists. A missing key also answers
    // false, above.
    const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }
  // As start-up loads the preferences.
  void LoadPrefs()
  {
    auto *prefs = new CComObjectNoLock<CBusprobePrefsMgr>();
    // A new COM object starts with a count of zero, so this reference holds it through loading;
    // the Release at the end gives it up once the context has the manager.
    prefs->AddRef();
    prefs->Initialise();
    prefs->SetAppKey("Aurik.BP");
    prefs->Load();
    GetAppContext()->SetPrefsMgr(prefs);
    prefs->Release();
  }
};

TEST_F(StartDialog, AStoredChoiceIsConfirmedWithTheBusCountedFromOne)
{
  Store(L"Gateway", L"0B:180:Bench");
  Store(L"CANBus", 1);
  Store(L"CANBusRate", 2);
  LoadPrefs();
  CGateway dialog;
  EXPECT_EQ("0B:180:Bench", CGateway::s_Gateway);
  EXPECT_EQ(1, CGateway::s_CANBus);
  EXPECT_EQ(2, CGateway::s_CANBusRate);
  const std::wstring text = dialog.GetMessageControl()->GetTextResource().GetText();
  // The stored bus counts from zero, so 1 reads as "Bus 2", while the stored rate 2 is an index
  // that reads as 250 Kbps.
  EXPECT_EQ(L"Capture 'Hesk #180 Bench' CAN Bus 2 @ 250 Kbps?", text) << "the display name";
  EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
}

TEST_F(StartDialog, BadStoredRateAndBusAreDeletedAndIgnored)
{
  // 3 and 4 differ from the zeros of SetUp, so a dialog that reset the choice instead of keeping
  // it would fail here.
  CGateway::s_CANBusRate = 3;
  CGateway::s_CANBus = 4;
  Store(L"CANBusRate", 6);
  // Stored as 0xFFFFFFFF, since a DWORD has no sign.
  Store(L"CANBus", static_cast<DWORD>(-1));
  LoadPrefs();
  CGateway dialog;
  EXPECT_EQ(3, CGateway::s_CANBusRate) << "the rate in use stays";
  EXPECT_EQ(4, CGateway::s_CANBus) << "the bus in use stays";
  EXPECT_FALSE(Stored(L"CANBusRate"));
  EXPECT_FALSE(Stored(L"CANBus"));
  EXPECT_EQ(std::wstring(L"Select gateway..."), dialog.GetMessageControl()->GetTextResource().GetText());
  EXPECT_FALSE(dialog.GetOkButton()->IsEnabled()) << "no gateway chosen yet";
}

TEST(About, ShowsTheFileVersionTheCopyrightAndOneButtonLabelledOk)
{
  BP::dlg::CAbout about;
  auto *version = about.GetBuilder().GetControl<CAurStatic>("StaticProductVersion");
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(std::wstring(L"Version: 2.2.0.205"), version->GetTextResource().GetText());
  auto *copyright = about.GetBuilder().GetControl<CAurStatic>("StaticCopyright");
  ASSERT_NE(nullptr, copyright);
  EXPECT_EQ(std::wstring(L"Copyright (C) Aurik"), copyright->GetTextResource().GetText());
  // The single button on show is the cancel button, relabelled.
  EXPECT_FALSE(about.GetOkButton()->IsVisible());
  EXPECT_EQ(std::wstring(L"&OK"), about.GetCancelButton()->GetTextResource().GetText());
}

TEST(About, TheLinkWithNoDesktopOpenerSaysThatNoBrowserCouldBeStarted)
{
  // The process id keeps test runs at the same time from sharing, and deleting, one folder.
  const auto empty =
      std::filesystem::temp_directory_path() / ("busprobe_no_opener_" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  // With an empty folder as the whole PATH, a search for an opener finds nothing.
  aur::testing::CScopedEnvironment path("PATH", empty.string());
  BP::dlg::CAbout about;
  std::wstring text;
  // The click does not return until its message box is answered, so a second thread, started
  // first, has to answer it. If no box appears in time, text stays empty and the last check fails.
  std::thread answerer([&text] {
    if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"About Aurik Busprobe"), 20000)) {
      text = aur::testing::MessageBoxText(box);
      aur::testing::AnswerMessageBox(box, IDOK);
    }
  });
  about.OnLinkClicked(CEventArgs(nullptr));
  // Joined before text is read, as the thread writes to it.
  answerer.join();
  std::filesystem::remove_all(empty);
  EXPECT_EQ(L"No web browser could be started to open https://www.example.com/.", text);
}

} // namespace
