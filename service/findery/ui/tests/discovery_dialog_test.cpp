// The discovery dialog under Xvfb with real input, over the real discovery engine in the near
// one of two test namespaces: a python-zeroconf gateway on the far side and an adapter the
// fake adapter manager reports, both listed with their type images, TXT, address (link-local
// with its scope) and interface; the messages page with the level images; the warning icon;
// Hide, the tray's double click and Exit with its question; the resize map through the size
// grip; the tray menu in a real system tray; Hide and Show while the engine streams events.
#include "framework/app_context.h"
#include "framework/text.h"
#include "platform/display/x_tray.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/window_finder.h"
#include "platform/testing/x11/system_tray.h"
#include "service/findery/engine/tests/engine_fixture.h"
#include "service/findery/shell/prefs_mgr.h"
#include "service/findery/ui/message_window.h"
#include "tests/support/desktop/network_desktop_test.h"

#include <X11/Xutil.h>
#include <thread>

namespace {

using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;
using aur::testing::ListViewItemText;
using findery::ui::CDiscoveryMessageWindow;
using findery_test::CFakeManager;
using findery_test::Eventually;
using findery_test::Publisher;

// The service type each peer publishes and the engine browses for; together with the instance name
// it identifies a device in the lookups and events below.
constexpr const char *kGwType = "_aurik-gw-can._udp";

// One row of the devices list, copied out of the control: the strings are columns 0 to 3 in this
// order.
struct Row
{
  std::wstring name, properties, address, interface;
  int image{-1};
};

// Asks for the image alone. The row must exist: were the message to fail, the zeroed item would
// read as image 0, which is a valid image.
int ItemImage(HWND list, int row)
{
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

int ItemCount(HWND list)
{
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// The window lives on the test's thread and works its reports from the message loop, so the list
// does not change while it is being read here.
std::vector<Row> Rows(HWND list)
{
  std::vector<Row> rows;
  for (int i = 0; i < ItemCount(list); ++i)
    rows.push_back(Row{ListViewItemText(list, i, 0), ListViewItemText(list, i, 1),
                       ListViewItemText(list, i, 2), ListViewItemText(list, i, 3), ItemImage(list, i)});
  return rows;
}

// Counts rows, not devices: a location added twice counts twice, which the tests on duplicate
// additions rely on.
int CountNamed(HWND list, const std::wstring &name)
{
  int n = 0;
  for (const Row &row : Rows(list))
    n += row.name == name;
  return n;
}

// Returns -1 for a tab that has no image, as the Messages tab has before a line has set one.
int TabImage(HWND tabs, int index)
{
  TCITEMW item{};
  item.mask = TCIF_IMAGE;
  SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

RECT ScreenRect(HWND hwnd)
{
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

std::string Coordinate(LONG value)
{
  return std::to_string(value);
}

// The number is read as hexadecimal in either case, so "1B:0" and "1b:0" both give 5. It must fill
// the whole part before the colon: "15:1234:x" gives 0, while "15x:1", ":15" and a bare "15" fall
// to the default, 7.
TEST(DeviceImage, TheTypeBeforeTheFirstColonChoosesTheImage)
{
  const struct
  {
    const wchar_t *name;
    int image;
  } cases[] = {
      {L"15:1234:x", 0}, {L"12:1", 1}, {L"19:1", 2},   {L"20:9", 3}, {L"10:0", 4},
      {L"1B:0", 5},      {L"1b:0", 5}, {L"05:7", 6},   {L"2A:7", 7}, {L"no colon", 7},
      {L"15x:1", 7},     {L":15", 7},  {L"0B::GW", 7}, {L"15", 7},   {L"", 7},
  };
  for (const auto &c : cases)
    EXPECT_EQ(findery::ui::DeviceImageIndex(c.name), c.image) << std::wstring(c.name).size();
}

// Runs the dialog on the test's own thread against an engine whose threads live in the near
// namespace. Rows and log lines therefore appear only while the test serves messages, which is why
// most checks wait in RunUntil.
class DiscoveryDialogTest : public aur::testing::CNetworkDesktopTest
{
protected:
  void SetUp() override
  {
    CNetworkDesktopTest::SetUp();
    // The test framework calls TearDown after a skip or failure here too, so TearDown has to cope
    // with prefs and core still being null.
    if (IsSkipped() || HasFatalFailure())
      return;
    CFakeManager::Install();
    prefs = new CComObjectNoLock<CDiscoveryPrefsMgr>();
    // The object starts without a reference; this one belongs to the fixture and is given back in
    // TearDown.
    prefs->AddRef();
    prefs->Initialise();
    prefs->Load();
    GetAppContext()->SetPrefsMgr(prefs);
    // The engine's threads are born in the near namespace; the window system stays here.
    CVethNamespaces::Scope scope(m_net->Near());
    ASSERT_TRUE(scope.Entered());
    // Must be called inside the scope: a new thread inherits the network namespace of the thread
    // that starts it. The scope ends with SetUp, so the test's own thread does not stay there.
    core = CAurDiscovery::GetInstance();
  }

  void TearDown() override
  {
    // The window goes first: its destructor still takes off the tray icon, which needs the icon
    // host, and it may still be listening to the engine.
    window.reset();
    if (core) {
      core->EnableHeskDiscovery(false);
      core->Release();
      core = nullptr;
    }
    CAurDiscovery::ReleaseInstance();
    systemTray.reset();
    // A tray that is set means the test has exchanged the icon host, so the previous one is put
    // back before the tray is let go.
    if (tray) {
      aur::platform::user::SetNotifyIconHost(previousHost);
      tray.reset();
    }
    // The application context forgets the preferences before the fixture's reference to them is
    // released.
    GetAppContext()->SetPrefsMgr(nullptr);
    if (prefs)
      prefs->Release();
    prefs = nullptr;
    CNetworkDesktopTest::TearDown();
  }

  // Gives the dialog its keyboard handling in the test's loop. True means the message was consumed
  // and must not be dispatched again.
  bool PreTranslate(MSG &msg) override
  {
    return window && window->m_hWnd && IsDialogMessageW(window->m_hWnd, &msg);
  }

  // Leaves the dialog hidden; a test that needs it on screen calls Show itself. The log sink is
  // attached here, so lines logged earlier do not reach the Messages page.
  void OpenWindow()
  {
    window = std::make_unique<CDiscoveryMessageWindow>();
    ASSERT_TRUE(window->IsWindow());
    window->AttachLogSink();
  }

  HWND Devices() { return window->GetView().Devices(); }
  HWND Messages() { return window->GetView().Messages(); }
  HWND Item(int id) { return window->GetDlgItem(id); }

  // The one-line output of ip begins with the interface's index, and stoul stops at the colon
  // after it: "7: aurveth0..." gives 7. Output without a leading number makes stoul throw, which
  // fails the test.
  unsigned NearIndex()
  {
    const aur::test::ChildResult r = aur::test::RunChild(
        {"/usr/sbin/ip", "-n", m_net->Near(), "-o", "link", "show", CVethNamespaces::kNearLink}, {},
        std::chrono::seconds(10));
    return static_cast<unsigned>(std::stoul(r.out));
  }

  // A WM_QUIT that reached the test's loop, and its exit code.
  bool QuitPosted(int &code)
  {
    MSG msg;
    // Takes the message out of the queue, so one WM_QUIT is reported once. With none waiting, code
    // keeps its value, hence the -1 the callers start from.
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      return false;
    code = static_cast<int>(msg.wParam);
    return true;
  }

  CComObjectNoLock<CDiscoveryPrefsMgr> *prefs = nullptr;
  CAurDiscovery *core = nullptr;
  std::unique_ptr<CDiscoveryMessageWindow> window;
  std::shared_ptr<aur::platform::display::CXTray> tray;
  std::shared_ptr<aur::platform::user::INotifyIconHost> previousHost;
  std::unique_ptr<aur::testing::CSystemTray> systemTray;
};

// Follows two devices from discovery to removal, one published over the network by the peer and
// one reported by the fake adapter manager. In between it feeds the dialog's handlers by hand to
// pin down how duplicate and unknown locations are treated.
TEST_F(DiscoveryDialogTest, DevicesPageListsTheEnginesGatewaysAndAdapters)
{
  CPeerProcess peer(m_net->Far(), Publisher(kGwType, "15:1234:x", 4242, "fe80::2", {"txtvers=1", "canif=1"}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  core->QueueAddBrowser(kGwType);
  core->EnableHeskDiscovery(true);
  CFakeManager *manager = CFakeManager::current;
  ASSERT_NE(manager, nullptr);
  uint32_t adapter = 0;
  // The id returned here is kept, as the end of the test removes the adapter by it.
  manager->Call([&](Hesk::Manager::IDiscovery &sink) { adapter = sink.AddGateway(3, 4100, 2, 5, "GW"); });
  const std::wstring adapterName = aur::Utf8ToWide(("0B::GW 2 on " + core->GetHostName()).c_str());

  OpenWindow();
  window->Show();
  ASSERT_TRUE(Shown(window->m_hWnd));
  // The location's key as the engine spells it: with interface index 7 it is "7:1", and the
  // address below is "[fe80::2%7]:4242". The index is that of the near link, since a link-local
  // address means nothing without the local interface.
  const std::wstring loc = std::to_wstring(NearIndex()) + L":1";
  const std::wstring address = L"[fe80::2%" + std::to_wstring(NearIndex()) + L"]:4242";
  // Both resolved: the peer at its link-local address with the scope, the adapter at ours.
  ASSERT_TRUE(RunUntil(
      [&] {
        // Both flags start afresh at each try and the rows are matched by name, so neither the
        // order of arrival nor a row that is still unresolved matters.
        bool peerShown = false, adapterShown = false;
        for (const Row &row : Rows(Devices())) {
          peerShown |= row.name == L"15:1234:x" && row.address == address;
          adapterShown |= row.name == adapterName && !row.address.empty();
        }
        return peerShown && adapterShown;
      },
      std::chrono::seconds(30)))
      << ItemCount(Devices());
  for (const Row &row : Rows(Devices())) {
    if (row.name == L"15:1234:x") {
      EXPECT_EQ(row.image, 0);
      EXPECT_EQ(row.properties, L"\"txtvers=1\" \"canif=1\"");
      // rfind from position 0 tests for a prefix: the text must begin this way, while the index
      // that follows is left open.
      EXPECT_EQ(row.interface.rfind(L"loc=\"" + loc + L"\" family=\"23\" index=\"", 0), 0u) << row.interface;
      EXPECT_NE(row.interface.find(L"name=\"aurveth0\""), std::wstring::npos) << row.interface;
    } else if (row.name == adapterName) {
      EXPECT_EQ(row.image, 7) << "type 0B is not in the table";
      EXPECT_NE(row.properties.find(L"\"gw_ver=5\""), std::wstring::npos)
          << aur::WideToUtf8String(row.properties);
    }
  }
  EXPECT_TRUE(CapturePng(window->m_hWnd, "findery_discovery_devices"));

  // Two additions of one location give two rows; one removal takes the first only; the
  // resolution of a location without a row adds none.
  const int before = ItemCount(Devices());
  const std::string loc8 = aur::WideToUtf8String(loc);
  window->OnDeviceLocationAdded(kGwType, "15:1234:x", loc8.c_str());
  window->OnDeviceLocationAdded(kGwType, "15:1234:x", loc8.c_str());
  window->OnDeviceLocationResolved(kGwType, "15:1234:x", "99:1");
  window->OnDeviceLocationAdded(kGwType, "no such device", loc8.c_str());
  ASSERT_TRUE(RunUntil([&] { return CountNamed(Devices(), L"15:1234:x") == 3; }));
  window->OnDeviceLocationRemoved(kGwType, "15:1234:x", loc8.c_str());
  ASSERT_TRUE(RunUntil([&] { return CountNamed(Devices(), L"15:1234:x") == 2; }));
  // The removal was queued last and has been worked, so the reports on "99:1" and on the unknown
  // device have had their turn as well. Two rows added and one removed leave one more than before.
  EXPECT_EQ(ItemCount(Devices()), before + 1);

  // The peer goes: the engine removes its location once, one row stays until the next refresh.
  peer.Finish(30);
  ASSERT_TRUE(RunUntil([&] { return CountNamed(Devices(), L"15:1234:x") == 1; }, std::chrono::seconds(30)));
  window->Hide();
  EXPECT_EQ(ItemCount(Devices()), 0) << "a hidden dialog holds no rows";
  window->Show();
  // Checked without serving messages: Show itself reads the engine anew. The leftover row had no
  // location behind it any more, so it does not come back, while the adapter does.
  EXPECT_EQ(CountNamed(Devices(), L"15:1234:x"), 0);
  EXPECT_EQ(CountNamed(Devices(), adapterName), 1);
  manager->Call([&](Hesk::Manager::IDiscovery &sink) { sink.Remove(adapter); });
  EXPECT_TRUE(RunUntil([&] { return CountNamed(Devices(), adapterName) == 0; }, std::chrono::seconds(30)));
}

// Levels run from 0, the worst, upwards, and the tab carries the image of the worst level seen so
// far. The warning icon depends on two things, an error logged and no device found, so both are
// varied.
TEST_F(DiscoveryDialogTest, MessagesCarryTheirLevelsImageAndTheWarningShowsWhenNothingWasFound)
{
  OpenWindow();
  window->Show();
  ASSERT_TRUE(Shown(window->m_hWnd));
  HWND tabs = Item(findery::ui::IDC_TABS);
  HWND warning = Item(findery::ui::IDC_WARNING);
  EXPECT_EQ(TabImage(tabs, 0), 3);
  EXPECT_EQ(TabImage(tabs, 1), -1);
  // Lines that are already on the page are counted first, and the rows checked below are numbered
  // from there.
  const int first = ItemCount(Messages());
  CAurDiscovery::LogLine(3, "a notice");
  ASSERT_TRUE(RunUntil([&] { return ItemCount(Messages()) == first + 1; }));
  EXPECT_EQ(ItemImage(Messages(), first), 2) << "notices show as information";
  EXPECT_NE(ListViewItemText(Messages(), first, 0).find(L":    a notice"), std::wstring::npos);
  EXPECT_EQ(TabImage(tabs, 1), 2);
  CAurDiscovery::LogLine(1, "a warning");
  CAurDiscovery::LogLine(2, "information");
  ASSERT_TRUE(RunUntil([&] { return ItemCount(Messages()) == first + 3; }));
  EXPECT_EQ(ItemImage(Messages(), first + 1), 1);
  EXPECT_EQ(ItemImage(Messages(), first + 2), 2);
  // Level 2 came after level 1 but is milder, so the tab stays at image 1.
  EXPECT_EQ(TabImage(tabs, 1), 1) << "the worst level keeps its image";
  EXPECT_FALSE(IsWindowVisible(warning));

  // An error with nothing found shows the warning icon.
  CAurDiscovery::LogLine(0, "an error \xC3\xA4");
  ASSERT_TRUE(RunUntil([&] { return ItemCount(Messages()) == first + 4; }));
  EXPECT_EQ(ItemImage(Messages(), first + 3), 0);
  EXPECT_NE(ListViewItemText(Messages(), first + 3, 0).find(L"an error \u00E4"), std::wstring::npos);
  EXPECT_EQ(TabImage(tabs, 1), 0);
  EXPECT_TRUE(IsWindowVisible(warning));

  // The Messages tab through the mouse: its page in front, the devices' behind.
  RECT tab{};
  SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  // A rectangle is two points; mapping both to the null window turns the tab's client coordinates
  // into the screen coordinates that ClickAt needs.
  MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT *>(&tab), 2);
  ASSERT_TRUE(ClickAt(POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2}));
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(Messages()) && !IsWindowVisible(Devices()); }));
  // What the screen shows there is the list (its window colour), not the tab under it.
  const RECT page = ScreenRect(Messages());
  // The point lies near the list's lower right corner, clear of the few lines at its top. It is
  // polled because painting follows the click with a delay.
  EXPECT_TRUE(RunUntil([&] {
    return ScreenPixel(POINT{page.right - 30, page.bottom - 10}) == 0xFFFFFF;
  })) << std::hex
      << ScreenPixel(POINT{page.right - 30, page.bottom - 10});
  EXPECT_TRUE(CapturePng(window->m_hWnd, "findery_discovery_messages"));

  // Hiding keeps every line; a refresh that finds a device hides the warning at once, and a
  // later error does not show it again.
  CPeerProcess peer(m_net->Far(), Publisher(kGwType, "12:77", 4243, "fe80::2", {"txtvers=1"}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  core->QueueAddBrowser(kGwType);
  // Waits for the engine rather than for a row, so that the Show below is certain to find the
  // device when it refreshes.
  ASSERT_TRUE(RunUntil([&] { return core->FindDevice(kGwType, "12:77"); }, std::chrono::seconds(30)));
  window->Hide();
  window->Show();
  // At least, not exactly: the engine may have logged lines of its own while it was browsing.
  EXPECT_GE(ItemCount(Messages()), first + 4);
  EXPECT_EQ(window->GetView().DeviceCount(), 1);
  EXPECT_FALSE(IsWindowVisible(warning));
  CAurDiscovery::LogLine(0, "another error");
  ASSERT_TRUE(RunUntil([&] { return ItemCount(Messages()) >= first + 5; }));
  EXPECT_FALSE(IsWindowVisible(warning));
  peer.Finish(30);
}

TEST_F(DiscoveryDialogTest, HideTheTraysDoubleClickExitAndTheResizeMap)
{
  OpenWindow();
  EXPECT_FALSE(window->IsWindowVisible()) << "created hidden";
  EXPECT_EQ(std::wstring(L"Findery (1.5.0.0)"), [&] {
    wchar_t title[64] = {};
    GetWindowTextW(Item(findery::ui::IDC_TITLE), title, 64);
    return std::wstring(title);
  }());
  // The tray's double click shows it.
  window->PostMessageW(CDiscoveryMessageWindow::kTrayMessage, CDiscoveryMessageWindow::kTrayIconId,
                       WM_LBUTTONDBLCLK);
  ASSERT_TRUE(RunUntil([&] { return window->IsWindowVisible() != FALSE; }));
  ASSERT_TRUE(Shown(window->m_hWnd));
  EXPECT_EQ(GetFocus(), Item(IDCANCEL));

  // The size grip, dragged with the mouse: the map moves and stretches the controls.
  struct Place
  {
    int id;
    RECT before;
  };
  std::vector<Place> places;
  for (int id : std::initializer_list<int>{findery::ui::IDC_LOGO, findery::ui::IDC_WARNING,
                                           findery::ui::IDC_RULE, findery::ui::IDC_TABS,
                                           findery::ui::IDC_DEVICES, IDOK, IDCANCEL, findery::ui::IDC_TITLE})
    places.push_back(Place{id, ScreenRect(Item(id))});
  const RECT frameBefore = ScreenRect(window->m_hWnd);
  const RECT grip = ScreenRect(Item(ATL_IDW_SIZE_GRIP));
  // Three pixels inside the lower right corner, so that the press lands on the grip and not beside
  // it.
  const int gx = grip.right - 3, gy = grip.bottom - 3;
  // At a person's pace, while this thread runs the sizing loop the press starts.
  bool dragged = false;
  std::thread hand([&] {
    dragged = Xdotool({"mousemove", Coordinate(gx), Coordinate(gy), "mousedown", "1", "sleep", "0.3",
                       "mousemove", Coordinate(gx + 40), Coordinate(gy + 30), "sleep", "0.2", "mousemove",
                       Coordinate(gx + 80), Coordinate(gy + 60), "sleep", "0.3", "mouseup", "1"});
  });
  // A condition that is never true makes RunUntil serve messages for the whole time given. Here
  // that lets this thread run the sizing loop while the other one drags; dragged is read only
  // after the join.
  RunUntil([] { return false; }, std::chrono::seconds(2));
  hand.join();
  ASSERT_TRUE(dragged);
  ASSERT_TRUE(RunUntil([&] {
    const RECT now = ScreenRect(window->m_hWnd);
    return now.right - now.left == frameBefore.right - frameBefore.left + 80;
  }));
  const RECT frameAfter = ScreenRect(window->m_hWnd);
  const int dx = 80, dy = frameAfter.bottom - frameBefore.bottom;
  EXPECT_EQ(dy, 60);
  // For each control, mx and my are how far it moved, sx and sy how much it grew. With a drag of
  // 80 by 60 the logo gives (80, 0, 0, 0), Hide (80, 60, 0, 0) and the tabs (0, 0, 80, 60). The
  // title is not in the map and must stay put.
  for (const Place &p : places) {
    const RECT now = ScreenRect(Item(p.id));
    const int mx = now.left - p.before.left, my = now.top - p.before.top;
    const int sx = (now.right - now.left) - (p.before.right - p.before.left);
    const int sy = (now.bottom - now.top) - (p.before.bottom - p.before.top);
    switch (p.id) {
    case findery::ui::IDC_LOGO:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(dx, 0, 0, 0)) << "logo";
      break;
    case findery::ui::IDC_WARNING:
    case IDOK:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(0, dy, 0, 0)) << p.id;
      break;
    case findery::ui::IDC_RULE:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(0, 0, dx, 0)) << "rule";
      break;
    case findery::ui::IDC_TABS:
    case findery::ui::IDC_DEVICES:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(0, 0, dx, dy)) << p.id;
      break;
    case IDCANCEL:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(dx, dy, 0, 0)) << "Hide";
      break;
    default:
      EXPECT_EQ(std::make_tuple(mx, my, sx, sy), std::make_tuple(0, 0, 0, 0)) << "title";
      break;
    }
  }
  // Not smaller than it began.
  MINMAXINFO info{};
  window->SendMessageW(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The smallest size allowed is the one the dialog was created with, not the one it has been
  // dragged to.
  EXPECT_EQ(info.ptMinTrackSize.x, frameBefore.right - frameBefore.left);
  EXPECT_EQ(info.ptMinTrackSize.y, frameBefore.bottom - frameBefore.top);
  EXPECT_TRUE(CapturePng(window->m_hWnd, "findery_discovery_resized"));

  // Hide through its button.
  ASSERT_TRUE(Click(Item(IDCANCEL)));
  ASSERT_TRUE(RunUntil([&] { return !window->IsWindowVisible(); }));
  window->PostMessageW(CDiscoveryMessageWindow::kTrayMessage, CDiscoveryMessageWindow::kTrayIconId,
                       WM_LBUTTONDBLCLK);
  ASSERT_TRUE(RunUntil([&] { return window->IsWindowVisible() != FALSE; }));
  ASSERT_TRUE(Shown(window->m_hWnd));

  // Exit asks; No leaves everything as it was, Yes hides and ends the loop with 0.
  for (int answer : {IDNO, IDYES}) {
    std::wstring text;
    bool answered = false;
    // The question runs modally on this thread once the button is pressed, so the answer has to
    // come from another thread, which starts looking for the box before the click.
    std::thread user([&] {
      HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Exit Discovery?"));
      if (!box)
        return;
      text = aur::testing::MessageBoxText(box);
      answered = aur::testing::AnswerMessageBox(box, answer);
    });
    ASSERT_TRUE(Click(Item(IDOK)));
    const bool done = RunUntil([&] { return answered || !window->IsWindowVisible(); });
    user.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, L"Closing Device Discovery may cause device communications to fail for any running Aurik "
                    L"applications.\n\nAre you sure you want to Exit?");
    int code = -1;
    if (answer == IDNO) {
      // Nothing is expected after No, so messages are served for a second to give a wrongly posted
      // quit or hide the time to show itself.
      RunUntil([] { return false; }, std::chrono::seconds(1));
      EXPECT_TRUE(window->IsWindowVisible());
      EXPECT_FALSE(QuitPosted(code));
    } else {
      ASSERT_TRUE(RunUntil([&] { return !window->IsWindowVisible(); }));
      RunUntil([] { return false; }, std::chrono::seconds(1));
      ASSERT_TRUE(QuitPosted(code));
      EXPECT_EQ(code, 0);
      EXPECT_EQ(ItemCount(Devices()), 0);
    }
  }
}

// "#32768" is the window class the system uses for popup menus. The callback captures nothing, so
// the counter travels through its LPARAM; returning TRUE keeps the enumeration going.
int VisibleMenus()
{
  int menus = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM count) {
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) == L"#32768" && IsWindowVisible(hwnd))
          ++*reinterpret_cast<int *>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&menus));
  return menus;
}

// Opens the menu three times, with the dialog hidden, shown and hidden again, since Exit's state
// is decided each time the menu is built. The clicks are real ones at the icon's place on the
// screen.
TEST_F(DiscoveryDialogTest, TheTrayMenuOpensTheDialogAndExitsOnlyWhileItIsHidden)
{
  std::string error;
  tray = aur::platform::display::CXTray::Open(m_server.DisplayName(), &error);
  ASSERT_TRUE(tray) << error;
  // The host that was in use is kept so that TearDown can restore it, also when the test is
  // skipped two lines further on.
  previousHost = aur::platform::user::SetNotifyIconHost(tray);
  systemTray = std::make_unique<aur::testing::CSystemTray>(m_viewer);
  if (!systemTray->Start())
    GTEST_SKIP() << "trayer is not installed (scripts/setup)";
  OpenWindow();
  EXPECT_TRUE(window->AddTrayIcon());
  // Docking is a conversation with the tray and completes later than AddTrayIcon returns, so it is
  // waited for while messages are served.
  ASSERT_TRUE(RunUntil([&] { return tray->IsDocked(window->m_hWnd, CDiscoveryMessageWindow::kTrayIconId); }));
  const ::Window icon = tray->XWindowOf(window->m_hWnd, CDiscoveryMessageWindow::kTrayIconId);
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_viewer, icon, &attributes);
  int ix = 0, iy = 0;
  ::Window child = 0;
  // Turns the icon's origin into coordinates of the root window, because the tray has placed the
  // icon inside a window of its own; half the size added gives the centre to click.
  XTranslateCoordinates(m_viewer, icon, DefaultRootWindow(m_viewer), 0, 0, &ix, &iy, &child);
  const int cx = ix + attributes.width / 2, cy = iy + attributes.height / 2;
  RunUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(SaveScreenPng(RECT{0, 0, 160, 32}, "findery_tray_icon"));

  // A person at the tray, on a thread of its own while this one runs the menu's loop.
  auto asUser = [&](const std::function<void()> &script) {
    std::atomic<bool> done{false};
    std::thread user([&] {
      script();
      // A menu the script left open would hold this thread's loop for good.
      for (int i = 0; i < 3 && window->GetTrayMenu(); ++i) {
        Xdotool({"key", "Escape"});
        Eventually([&] { return !window->GetTrayMenu(); }, std::chrono::seconds(2));
      }
      done = true;
    });
    RunUntil([&] { return done.load(); }, std::chrono::seconds(30));
    user.join();
  };
  // The handle is stored before the menu is put on the screen, so both are awaited: a handle alone
  // would let the click on an item come too early.
  auto openMenu = [&] {
    return ClickAt(POINT{cx, cy}, 1, "3") &&
           Eventually([&] { return window->GetTrayMenu() && VisibleMenus() == 1; });
  };
  // The menu's first item lies just below its top edge, its last just above its bottom (the
  // item rectangles are known only to the menu's own thread).
  auto clickItem = [&](UINT index) {
    RECT menu{};
    if (!GetWindowRect(FindWindowW(L"#32768", nullptr), &menu))
      return false;
    const int x = (menu.left + menu.right) / 2;
    return ClickAt(POINT{x, index == 0 ? menu.top + 10 : menu.bottom - 10});
  };

  // Hidden: "Open..." is the default and opens the dialog; Exit is there to choose.
  bool opened = false, clicked = false;
  UINT defaultItem = 0, exitState = 0;
  int items = 0;
  std::wstring first, last;
  asUser([&] {
    opened = openMenu();
    HMENU menu = window->GetTrayMenu();
    items = GetMenuItemCount(menu);
    // FALSE asks for the default item's command id and not its position, to match kOpenCommand.
    defaultItem = GetMenuDefaultItem(menu, FALSE, 0);
    exitState = GetMenuState(menu, CDiscoveryMessageWindow::kExitCommand, MF_BYCOMMAND);
    wchar_t text[32] = {};
    GetMenuStringW(menu, 0, text, 32, MF_BYPOSITION);
    first = text;
    // Position 2 is Exit, since the separator counts as an item at position 1.
    GetMenuStringW(menu, 2, text, 32, MF_BYPOSITION);
    last = text;
    // The handle is cleared after the choice has been posted, so once it is null the dialog's
    // opening is already on its way.
    clicked = clickItem(0) && Eventually([&] { return !window->GetTrayMenu(); });
  });
  ASSERT_TRUE(opened);
  EXPECT_EQ(items, 3);
  EXPECT_EQ(defaultItem, CDiscoveryMessageWindow::kOpenCommand);
  EXPECT_FALSE(exitState & MF_GRAYED);
  EXPECT_EQ(first, L"Open...");
  EXPECT_EQ(last, L"Exit");
  EXPECT_TRUE(clicked);
  ASSERT_TRUE(RunUntil([&] { return window->IsWindowVisible() != FALSE; }));

  // Shown: Exit is greyed and chooses nothing; a second right click while the menu is open
  // opens no second menu.
  bool sameMenu = false, closed = false;
  int menusAfterSecondClick = 0;
  asUser([&] {
    opened = openMenu();
    HMENU menu = window->GetTrayMenu();
    exitState = GetMenuState(menu, CDiscoveryMessageWindow::kExitCommand, MF_BYCOMMAND);
    ClickAt(POINT{cx, cy}, 1, "3");
    // The expected result is that nothing changes, which cannot be waited for, so the second click
    // is simply given time to take effect.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sameMenu = window->GetTrayMenu() == menu;
    menusAfterSecondClick = VisibleMenus();
    clickItem(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A click on a greyed item may leave the menu open; Escape then closes it without choosing
    // anything.
    if (window->GetTrayMenu())
      Xdotool({"key", "Escape"});
    closed = Eventually([&] { return !window->GetTrayMenu(); });
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(exitState & MF_GRAYED);
  EXPECT_TRUE(sameMenu);
  EXPECT_EQ(menusAfterSecondClick, 1);
  EXPECT_TRUE(closed);
  RunUntil([] { return false; }, std::chrono::seconds(1));
  int code = -1;
  EXPECT_FALSE(QuitPosted(code)) << "a greyed Exit ends nothing";
  EXPECT_TRUE(window->IsWindowVisible());

  // Hidden again: Exit ends the loop without a question.
  window->Hide();
  asUser([&] {
    opened = openMenu();
    clicked = clickItem(2) && Eventually([&] { return !window->GetTrayMenu(); });
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(clicked);
  RunUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(QuitPosted(code));
  EXPECT_EQ(code, 0);
  window->RemoveTrayIcon();
  EXPECT_EQ(tray->XWindowOf(window->m_hWnd, CDiscoveryMessageWindow::kTrayIconId), 0u);
}

// Looks for a deadlock and for stale rows: one thread raises location events, another logs, and
// this one shows and hides the dialog, which subscribes and reads the engine each time.
TEST_F(DiscoveryDialogTest, HideAndShowWhileTheEngineStreamsEvents)
{
  CPeerProcess peer(m_net->Far(), Publisher(kGwType, "12:5", 4244, "fe80::2", {"txtvers=1"}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  core->QueueAddBrowser(kGwType);
  ASSERT_TRUE(RunUntil([&] { return core->FindDevice(kGwType, "12:5"); }, std::chrono::seconds(30)));
  CAurDiscoveryDevice *device = nullptr;
  // This lookup hands out a reference, returned by the Release below. The locations have been
  // copied into the vector by then, so the key can be taken afterwards.
  ASSERT_TRUE(core->FindDevice(kGwType, "12:5", &device));
  std::vector<CAurDiscoveryDeviceAddress> locations;
  device->GetLocations(locations);
  device->Release();
  ASSERT_FALSE(locations.empty());
  const std::string loc = locations.front().GetKey();

  OpenWindow();
  // Events raised through the engine's own list, under its lock, as its thread does; and log
  // lines from a second thread.
  std::atomic<bool> stop{false};
  std::atomic<int> raised{0};
  std::thread events([&] {
    // Each round ends with a removal, so a round worked in full leaves no row of its own behind.
    while (!stop) {
      core->GetEvents().OnDeviceLocationAdded(kGwType, "12:5", loc.c_str());
      core->GetEvents().OnDeviceLocationResolved(kGwType, "12:5", loc.c_str());
      core->GetEvents().OnDeviceLocationRemoved(kGwType, "12:5", loc.c_str());
      ++raised;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread lines([&] {
    for (int i = 0; !stop; ++i) {
      CAurDiscovery::LogLine(2, ("line " + std::to_string(i)).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int round = 0; round < 20; ++round) {
    window->Show();
    // Serves only what is waiting already, so that Hide comes while reports are still arriving.
    RunUntil([] { return false; }, std::chrono::seconds(0));
    window->Hide();
    EXPECT_EQ(ItemCount(Devices()), 0) << round;
  }
  window->Show();
  const int shown = raised;
  // Twenty more rounds must pass while the dialog is shown. Were the two threads waiting for each
  // other, the counter would stand still and the wait would run out.
  EXPECT_TRUE(RunUntil([&] { return raised > shown + 20; })) << "the engine was never held up";
  stop = true;
  // Joined without serving messages, which works because the handlers queue and post instead of
  // sending to this thread.
  events.join();
  lines.join();
  // Every add had its remove, and reports from before the last Show were dropped: once the
  // queue is worked, at most the refresh's one row remains.
  RunUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_LE(CountNamed(Devices(), L"12:5"), 1);
  EXPECT_GT(ItemCount(Messages()), 20);
  window->Hide();
  EXPECT_EQ(ItemCount(Devices()), 0);
  peer.Finish(30);
}

// Overfills the queue while the window's thread is blocked, then checks what is left of each kind
// of report: locations end in a single correct row, log lines in a bounded number and one closing
// notice.
TEST_F(DiscoveryDialogTest, AFloodWhileTheWindowIsBusyBecomesOneRefresh)
{
  CPeerProcess peer(m_net->Far(), Publisher(kGwType, "12:6", 4245, "fe80::2", {"txtvers=1"}));
  ASSERT_TRUE(peer.WaitForLine("ready", 30));
  core->QueueAddBrowser(kGwType);
  OpenWindow();
  window->Show();
  ASSERT_TRUE(RunUntil([&] { return CountNamed(Devices(), L"12:6") == 1; }, std::chrono::seconds(30)));
  const std::string loc = aur::WideToUtf8String(std::to_wstring(NearIndex()) + L":1");
  const int lines = ItemCount(Messages());
  // Nobody serves the window meanwhile: the reports pile up past the bound.
  std::thread flood([&] {
    // 25000 turns with two reports each make 50000, well over the bound of 20000, so both ways of
    // giving up reports are reached.
    for (size_t i = 0; i < CDiscoveryMessageWindow::kMaxReports + 5000; ++i) {
      core->GetEvents().OnDeviceLocationAdded(kGwType, "12:6", loc.c_str());
      CAurDiscovery::LogLine(2, "flood");
    }
  });
  // Joined before any message is served, so nothing leaves the queue during the flood. A handler
  // that waited for the window would hang here.
  flood.join();
  RunUntil([] { return false; }, std::chrono::seconds(2));
  // Had the queued additions been left as rows, the list would hold thousands for this one
  // location; the refresh reads the engine, which knows it once.
  EXPECT_EQ(CountNamed(Devices(), L"12:6"), 1) << "the refresh took the flood's place";
  const int shown = ItemCount(Messages()) - lines;
  // The one beyond the bound is the line that tells how many were dropped; it comes last and
  // carries the warning image.
  EXPECT_LE(shown, static_cast<int>(CDiscoveryMessageWindow::kMaxReports) + 1);
  EXPECT_NE(ListViewItemText(Messages(), ItemCount(Messages()) - 1, 0).find(L"log lines arrived faster"),
            std::wstring::npos);
  EXPECT_EQ(ItemImage(Messages(), ItemCount(Messages()) - 1), 1);
  peer.Finish(30);
}

} // namespace
