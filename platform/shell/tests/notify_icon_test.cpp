// Shell_NotifyIconW's table over a recording host: the checks of its arguments, the fields
// merged by their flags, hidden icons, icons of windows that went and the absent host.
#include "platform/user/notify_icon_host.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using aur::platform::user::INotifyIconHost;
using aur::platform::user::NotifyIcon;

// Displays nothing and records the calls in order, so a test can count what reached the host and
// look at the merged fields.
class CRecordingHost final : public INotifyIconHost
{
public:
  bool ShowIcon(const NotifyIcon &icon) override
  {
    shown.push_back(icon);
    // The handle passed in belongs to the host, which has to destroy it. The value kept in shown
    // is then good for comparing but not for drawing.
    if (icon.icon)
      DestroyIcon(icon.icon);
    return answer;
  }
  void RemoveIcon(HWND owner, UINT id) override { removed.emplace_back(owner, id); }

  // What ShowIcon reports; false plays a tray that cannot show the icon.
  bool answer{true};
  std::vector<NotifyIcon> shown;
  std::vector<std::pair<HWND, UINT>> removed;
};

class NotifyIconTable : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The host is one setting for the process, so the former one is kept and put back in TearDown.
    previous = aur::platform::user::SetNotifyIconHost(host);
    owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The stock icon is shared and must not be destroyed; the copy may be, and TearDown does so.
    icon = CopyIcon(LoadIconW(nullptr, IDI_INFORMATION));
  }
  void TearDown() override
  {
    // Deletes the icon while its window and the recording host are still there, so no entry is
    // carried into the next test. The answer is ignored because a test may have left nothing to
    // delete.
    NOTIFYICONDATAW data = Data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (owner)
      DestroyWindow(owner);
    DestroyIcon(icon);
    aur::platform::user::SetNotifyIconHost(previous);
  }
  // Fills every field used here whatever the flags say, so a test can show that the flags, not the
  // values, decide what counts.
  NOTIFYICONDATAW Data(UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP)
  {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 7;
    data.uFlags = flags;
    data.uCallbackMessage = WM_USER + 1;
    data.hIcon = icon;
    wcscpy(data.szTip, L"first");
    return data;
  }

  std::shared_ptr<CRecordingHost> host = std::make_shared<CRecordingHost>();
  std::shared_ptr<INotifyIconHost> previous;
  HWND owner{nullptr};
  HICON icon{nullptr};
};

TEST_F(NotifyIconTable, BadArgumentsAnswerFalseAndReachNoHost)
{
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
  NOTIFYICONDATAW data = Data();
  data.cbSize = 8;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "too small a structure";
  data = Data();
  // A made-up handle that belongs to no window.
  data.hWnd = reinterpret_cast<HWND>(0x7777);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "no such window";
  data = Data();
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data)) << "not added";
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data)) << "not added";
  EXPECT_FALSE(Shell_NotifyIconW(99, &data));
  // The refusals above happen before the host is asked for anything.
  EXPECT_TRUE(host->shown.empty());
  EXPECT_TRUE(host->removed.empty());
}

TEST_F(NotifyIconTable, FieldsAreMergedByTheirFlags)
{
  NOTIFYICONDATAW data = Data();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  ASSERT_EQ(host->shown.size(), 1u);
  EXPECT_EQ(host->shown[0].owner, owner);
  EXPECT_EQ(host->shown[0].id, 7u);
  EXPECT_EQ(host->shown[0].callbackMessage, WM_USER + 1u);
  EXPECT_NE(host->shown[0].icon, nullptr);
  EXPECT_NE(host->shown[0].icon, icon) << "the host gets a copy of its own";
  EXPECT_EQ(host->shown[0].tip, L"first");

  // Only the tip changes; a tip without its terminator is cut at the field's end.
  data = Data(NIF_TIP);
  // These two are cleared without their flags being set, so the first message and icon must
  // survive the change.
  data.uCallbackMessage = 0;
  data.hIcon = nullptr;
  // Fills all 128 characters and leaves no terminator; the table keeps 127 of them.
  for (wchar_t &c : data.szTip)
    c = L'x';
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  ASSERT_EQ(host->shown.size(), 2u);
  EXPECT_EQ(host->shown[1].callbackMessage, WM_USER + 1u);
  EXPECT_NE(host->shown[1].icon, nullptr);
  EXPECT_EQ(host->shown[1].tip, std::wstring(127, L'x'));

  // Version 0 is the only one spoken.
  data.uVersion = 0;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
  data.uVersion = 4;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_SETVERSION, &data));
}

TEST_F(NotifyIconTable, HiddenIconsLeaveTheHostAndComeBack)
{
  NOTIFYICONDATAW data = Data();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  data = Data(NIF_STATE);
  // The mask selects which state bits the call changes, and dwState gives their new values.
  data.dwState = NIS_HIDDEN;
  data.dwStateMask = NIS_HIDDEN;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  // Hiding reaches the host as a removal and not as another ShowIcon, so shown stays at one.
  ASSERT_EQ(host->removed.size(), 1u);
  EXPECT_EQ(host->shown.size(), 1u);
  // The mask is still set, so a zero state clears the hidden bit and the whole icon is shown
  // again.
  data.dwState = 0;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  EXPECT_EQ(host->shown.size(), 2u);
  EXPECT_EQ(host->shown[1].tip, L"first");
}

TEST_F(NotifyIconTable, NoTrayAnswersFalseButKeepsTheIcon)
{
  // A refused icon still enters the table: the second add fails as a duplicate, and the delete
  // succeeds and reaches the host.
  host->answer = false;
  NOTIFYICONDATAW data = Data();
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "already in the table";
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_EQ(host->removed.size(), 1u);

  // No host at all: nothing can show.
  aur::platform::user::SetNotifyIconHost(nullptr);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // Puts the recording host back for the delete in TearDown.
  aur::platform::user::SetNotifyIconHost(host);
}

TEST_F(NotifyIconTable, AnIconWhoseWindowWentLeavesAtTheNextCall)
{
  NOTIFYICONDATAW data = Data();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  DestroyWindow(owner);
  // The call that finds the window gone fails and drops the entry, and the host is told to remove
  // id 7.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
  ASSERT_EQ(host->removed.size(), 1u);
  EXPECT_EQ(host->removed[0].second, 7u);
  // The window no longer exists, so TearDown must not destroy it again.
  owner = nullptr;
}

} // namespace
