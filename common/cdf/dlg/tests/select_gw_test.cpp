// The gateway selection over real discovery: python-zeroconf peers in the far one of two test
// namespaces announce gateways while the dialog runs modally in the near one, beside the
// sessions' discovery adapter.
#include "cdf/dlg/select_gw.h"
#include "common/cdf/tests/cdf_fixture.h"
#include "discovery/device_identity.h"
#include "discovery/session_discovery.h"
#include "dlg_test_support.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/window_finder.h"
#include "tests/support/child_process.h"
#include "tests/support/veth_namespaces.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <unistd.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

using namespace cdftest;
using namespace dlgtest;
using aur::cdf::CSelectGW;
using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;
namespace drive = aur::testing;

// Runs the selection dialog modally on the test's own thread while a second thread drives it with
// window messages, keys and clicks; the script stores what it sees in locals, which the test
// checks once the dialog has ended. Gateways reach the dialog's list from peer processes through
// discovery, or in one test by direct event calls. The service type must match
// CSelectGW::kServiceType, or the announcements would not be the ones the dialog browses for. The
// fixture enters the near namespace before discovery starts and leaves it after discovery has
// stopped and the look-ups have been waited for.
constexpr const char *kType = "_aurik-gw-can._udp";

// The dialog with its window published to the test's driving thread once it is set up.
class CTestSelectGW : public CSelectGW
{
public:
  using CSelectGW::CSelectGW;
  bool OnInitDialog() override
  {
    const bool result = CSelectGW::OnInitDialog();
    // Stored only after the base has finished its set-up: scripts test Window() first and then
    // dereference the control pointers, which start out null.
    m_window.store(m_hWnd);
    return result;
  }
  HWND Window() const { return m_window.load(); }

private:
  // Written on the dialog's thread and polled on the driving one, hence atomic. It keeps its value
  // after the dialog has ended, so a script that needs a live window must ask IsWindow as well.
  std::atomic<HWND> m_window{nullptr};
};

class SelectGateway : public testing::Test
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp with near and main still null. TearDown runs all the same, which
    // is why it tests both.
    if (!net.Made())
      GTEST_SKIP() << "no test network: " << net.Why();
    // Entered before discovery starts, so that its sockets and threads belong to the near
    // namespace: on Linux a new thread inherits the network namespace of the thread that creates
    // it.
    near = std::make_unique<CVethNamespaces::Scope>(net.Near());
    ASSERT_TRUE(near->Entered());
    aur::cdf::CDiscovery::Instance().Start({kType}, true, false);
    // A plain visible window takes the part of the application's main window; Run also hands it to
    // DoModal as the dialog's parent.
    main = CreateWindowExW(0, L"STATIC", L"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                           nullptr, nullptr, nullptr, nullptr);
    GetAppContext()->SetMainWindow(main);
  }
  void TearDown() override
  {
    peers.clear();
    if (main) {
      // Taken out of the context before it is destroyed, so that the context never holds a dead
      // handle.
      GetAppContext()->SetMainWindow(nullptr);
      DestroyWindow(main);
    }
    if (near) {
      aur::cdf::CDiscovery::Instance().Stop();
      // An ended dialog can leave look-ups running. They get up to 15 seconds to finish while the
      // namespace scope still exists; only then is it given up.
      EXPECT_TRUE(CSelectGW::WaitForLookUps(15000));
      near.reset();
    }
  }

  // Announced by a peer in the far namespace, or by one on this side with this host's own
  // address; server names the host the services are announced on.
  CPeerProcess &Announce(const std::string &name, const std::string &canif = "1",
                         const std::string &server = "", bool fromHere = false)
  {
    std::vector<std::string> argv{aur::test::PythonPath(), SupportFile("zeroconf_peer.py")};
    // The trailing dot makes the host name absolute in DNS terms: "bench.local" is passed as
    // "--server=bench.local.". The option goes ahead of the positional arguments, and without it
    // the peer picks the host name.
    if (!server.empty())
      argv.push_back("--server=" + server + ".");
    // The address has to fit the side the peer runs on: fe80::1 in the near namespace, fe80::2 in
    // the far one. The test of this host's own adapter depends on that difference.
    argv.insert(argv.end(), {kType, name, "3210", fromHere ? "fe80::1" : "fe80::2"});
    for (std::string item :
         {"txtvers=1", "hw=0x0B000001", "cankbaud=500", "gw_set=256", "gw_examine=256", "gw_overlap=1"})
      argv.push_back(item);
    // The item the tests vary: "2" makes the dialog offer two CAN buses, "1" a single one.
    argv.push_back("canif=" + canif);
    // Held by pointer, so that a reference returned earlier stays valid when the vector grows; it
    // ends when TearDown clears the vector.
    peers.push_back(std::make_unique<CPeerProcess>(fromHere ? net.Near() : net.Far(), argv));
    // An EXPECT, since a fatal assertion can only be used in a function that returns void. A peer
    // that never reports ready is recorded as a failure and the test goes on.
    EXPECT_TRUE(peers.back()->WaitForLine("ready", 30)) << name;
    return *peers.back();
  }

  // Runs the dialog modally on this thread while the script drives it from another; the
  // dialog's end code.
  int Run(CSelectGW &dialog, const std::function<void()> &script)
  {
    // Started before DoModal, because DoModal does not return until the dialog ends. The script
    // may therefore run before the window exists and has to wait for it first.
    std::thread driver([&] {
      // A failing ASSERT inside the script returns from the script's lambda alone, so the step
      // below still ends the dialog and DoModal comes back.
      script();
      // Whatever the script left open is cancelled, so that the run ends; an end the
      // dialog reached by itself stays.
      if (dialog.GetEndCode() == 0)
        dialog.EndModal(IDCANCEL);
    });
    const int code = dialog.DoModal(main);
    // After the join the script no longer writes to the locals it captured by reference, so the
    // caller can read them without further locking, even those that are not atomic.
    driver.join();
    return code;
  }

  // Reads the first column through messages, which the dialog's thread answers. An empty list
  // holds the row "No Gateways found.", so a size of 1 alone does not prove that a gateway is
  // listed. The list can change between two messages; scripts therefore poll until it has settled.
  static std::vector<std::wstring> Rows(CSelectGW &dialog)
  {
    std::vector<std::wstring> rows;
    HWND list = dialog.GetGatewayList()->GetHwnd();
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[512] = {};
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text;
      item.cchTextMax = 512;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      rows.push_back(text);
    }
    return rows;
  }
  static int Selected(CSelectGW &dialog)
  {
    // Starting at -1 searches from the first row on. The result is the index of the first selected
    // row, or -1 when none is selected.
    return static_cast<int>(SendMessageW(dialog.GetGatewayList()->GetHwnd(), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  // The keyboard focus belongs to the dialog's thread; it is moved there.
  static void FocusOnItsThread(CSelectGW &dialog, HWND window)
  {
    std::atomic<bool> moved{false};
    dialog.PostAsync([&] {
      SetFocus(window);
      moved = true;
    });
    // Waits for the focus to have moved, so that the key pressed next reaches the intended
    // control.
    Eventually([&] { return moved.load(); }, 5s);
  }
  static std::vector<std::wstring> Entries(CAurComboBox *box)
  {
    std::vector<std::wstring> entries;
    const int count = static_cast<int>(SendMessageW(box->GetHwnd(), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      // CB_GETLBTEXT is told no buffer length, so an entry must fit in 256 characters with its
      // terminator; the bit rates and bus names are far shorter.
      SendMessageW(box->GetHwnd(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }

  // Declared ahead of near and so destroyed after it: the scope inside a namespace goes before the
  // namespaces themselves.
  CVethNamespaces net;
  std::unique_ptr<CVethNamespaces::Scope> near;
  HWND main = nullptr;
  std::vector<std::unique_ptr<CPeerProcess>> peers;
};

TEST_F(SelectGateway, WithNothingAnnouncedItShowsNoGatewaysAndOnlyCancelWorks)
{
  CTestSelectGW dialog(L"", 0, 6, false);
  // Index 3 is the fourth of the six rates, 125 Kbps. It is to be selected in a box the user
  // cannot change.
  dialog.SetFixedBitRate(3);
  std::atomic<bool> hiddenAtFirst{false}, shown{false};
  std::vector<std::wstring> rows, rates;
  // Each flag starts as the opposite of what is expected, so a script that stops at its first
  // ASSERT cannot make the later checks pass.
  bool listEnabled = true, okEnabled = true, rateEnabled = true;
  int rateSelection = -1;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually([&] { return dialog.Window() && IsWindow(dialog.Window()); }));
    hiddenAtFirst = !IsWindowVisible(dialog.Window());
    // The dialog shows itself after kShowAnywayMs, 2000 ms, at the latest; the other 500 ms are
    // slack for a busy machine.
    shown = Eventually([&] { return IsWindowVisible(dialog.Window()) != FALSE; }, 2500ms);
    rows = Rows(dialog);
    listEnabled = IsWindowEnabled(dialog.GetGatewayList()->GetHwnd());
    okEnabled = IsWindowEnabled(dialog.GetOkButton()->GetHwnd());
    rates = Entries(dialog.GetBitRateBox());
    rateEnabled = IsWindowEnabled(dialog.GetBitRateBox()->GetHwnd());
    rateSelection = static_cast<int>(SendMessageW(dialog.GetBitRateBox()->GetHwnd(), CB_GETCURSEL, 0, 0));
    EXPECT_TRUE(drive::CaptureWindowToPng(dialog.Window(), ArtefactPath("select_gateway_none.png")));
    SetForegroundWindow(dialog.Window());
    drive::PressKey(VK_ESCAPE);
    // Gives the key time to end the dialog before Run looks at the end code, where 0 means still
    // open.
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_TRUE(hiddenAtFirst.load()) << "hidden until discovery reports";
  EXPECT_TRUE(shown.load()) << "shown within two seconds";
  EXPECT_EQ(rows, std::vector<std::wstring>{L"No Gateways found."});
  EXPECT_FALSE(listEnabled);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(rates, (std::vector<std::wstring>{L"1 Mbps (Default)", L"500 Kbps", L"250 Kbps", L"125 Kbps",
                                              L"66 Kbps", L"33 Kbps"}));
  EXPECT_FALSE(rateEnabled);
  EXPECT_EQ(rateSelection, 3);
  EXPECT_EQ(code, IDCANCEL);
}

TEST_F(SelectGateway, ListsSortedSelectsTheFirstArrivedFollowsBusesAndAcceptsWithEnter)
{
  Announce("a gateway");
  // The mixed case tells the sort orders apart: by code value "B" (0x42) comes before "a" (0x61),
  // while an order that ignores case would put "a gateway" first. It is also the only one of the
  // three with two buses.
  Announce("B gateway", "2");
  Announce("c gateway");
  // A bit rate count of 1 leaves only the first rate in the box.
  CTestSelectGW dialog(L"", 0, 1, false);
  std::vector<std::wstring> rows, rates, busesOfB, busesOfA;
  bool busEnabledForB = false, busEnabledForA = true;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually([&] { return dialog.Window() && IsWindowVisible(dialog.Window()); }, 10s));
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 3; }, 15s));
    rows = Rows(dialog);
    rates = Entries(dialog.GetBitRateBox());
    // Choose "B gateway" (row 0) with the keyboard: the bus box follows its two buses.
    SetForegroundWindow(dialog.Window());
    FocusOnItsThread(dialog, dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_HOME);
    // The bus count comes from a look-up that may finish after the selection has changed, so the
    // box is polled and not read at once.
    Eventually([&] { return Entries(dialog.GetBusBox()).size() == 2; }, 10s);
    busesOfB = Entries(dialog.GetBusBox());
    busEnabledForB = IsWindowEnabled(dialog.GetBusBox()->GetHwnd());
    EXPECT_TRUE(drive::CaptureWindowToPng(dialog.Window(), ArtefactPath("select_gateway_three.png")));
    // Moves from row 0 to row 1, "a gateway", which has one bus: the second entry must go and the
    // box become disabled.
    drive::PressKey(VK_DOWN);
    Eventually([&] { return Entries(dialog.GetBusBox()).size() == 1; }, 10s);
    busesOfA = Entries(dialog.GetBusBox());
    busEnabledForA = IsWindowEnabled(dialog.GetBusBox()->GetHwnd());
    drive::PressKey(VK_RETURN);
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"B gateway", L"a gateway", L"c gateway"})) << "wcscmp order";
  EXPECT_EQ(rates, std::vector<std::wstring>{L"1 Mbps (Default)"});
  EXPECT_EQ(busesOfB, (std::vector<std::wstring>{L"CAN Bus 1", L"CAN Bus 2"}));
  EXPECT_TRUE(busEnabledForB);
  EXPECT_EQ(busesOfA, std::vector<std::wstring>{L"CAN Bus 1"});
  EXPECT_FALSE(busEnabledForA);
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "a gateway");
  EXPECT_EQ(dialog.GetBitRateIndex(), 0);
  // Indices count from 0, so this is "CAN Bus 1".
  EXPECT_EQ(dialog.GetCanBusIndex(), 0);
}

TEST_F(SelectGateway, TheFirstArrivedIsSelectedAndTakesOverWhenTheSelectedOneIsWithdrawn)
{
  Announce("c gateway");
  // The last argument hides the bus row. The boxes must still exist, as the results are read from
  // the dialog in the same way.
  CTestSelectGW dialog(L"", 0, 6, true);
  std::wstring first, afterWithdrawal;
  bool boxesExist = false, boxesShown = true;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually(
        [&] { return dialog.Window() && Rows(dialog) == std::vector<std::wstring>{L"c gateway"}; }, 15s));
    boxesExist = IsWindow(dialog.GetBitRateBox()->GetHwnd()) && IsWindow(dialog.GetBusBox()->GetHwnd());
    // The dialog's thread lays the rows out after the list fills: give it the moment.
    boxesShown = !Eventually(
        [&] {
          return !IsWindowVisible(dialog.GetBitRateBox()->GetHwnd()) &&
                 !IsWindowVisible(dialog.GetBusBox()->GetHwnd());
        },
        5s);
    // Sorts ahead of "c gateway" and pushes it from row 0 to row 1, so the selection has to follow
    // the name and not the row number.
    CPeerProcess &later = Announce("a gateway");
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 2; }, 15s));
    first = Rows(dialog)[static_cast<size_t>(Selected(dialog))];
    // Select "a gateway" (row 0), then withdraw it.
    SetForegroundWindow(dialog.Window());
    FocusOnItsThread(dialog, dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_HOME);
    Eventually([&] { return Selected(dialog) == 0; }, 5s);
    // Ending the peer withdraws its gateway. That removes the selected row and leaves the dialog
    // to choose again.
    EXPECT_EQ(later.Finish(30), 0);
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 1; }, 15s));
    ASSERT_TRUE(Eventually([&] { return Selected(dialog) == 0; }, 5s))
        << "the first arrived is selected again";
    afterWithdrawal = Rows(dialog)[0];
    // With one row left, the double click takes the place of OK; the end code and the chosen name
    // below show that it accepted.
    drive::DoubleClick(dialog.GetGatewayList()->GetHwnd(), POINT{20, 30});
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(first, L"c gateway") << "the first arrived stays selected";
  EXPECT_EQ(afterWithdrawal, L"c gateway");
  EXPECT_TRUE(boxesExist) << "the hidden row's boxes exist";
  EXPECT_FALSE(boxesShown);
  EXPECT_EQ(dialog.GetBitRateIndex(), 0);
  EXPECT_EQ(dialog.GetCanBusIndex(), 0);
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "c gateway");
}

TEST_F(SelectGateway, ModeOneAcceptsTheWantedNameByItself)
{
  Announce("Workshop gateway");
  CTestSelectGW dialog(L"Workshop gateway", 1, 6, false);
  // Sends no input at all. Had the dialog not accepted within 20 seconds, Run would cancel it and
  // the code would be IDCANCEL.
  const int code = Run(dialog, [&] { Eventually([&] { return dialog.GetEndCode() != 0; }, 20s); });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "Workshop gateway");
}

TEST_F(SelectGateway, OddBusCountsAndManyAnnouncementsAreListedWithoutHarm)
{
  // 0 and 255 are the two ends of the range a uint8_t bus count can hold.
  Announce("zero buses", "0");
  Announce("0B:77:wide bus", "255");
  std::vector<std::string> argv{aur::test::PythonPath(),
                                SupportFile("zeroconf_peer.py"),
                                "--count=100",
                                kType,
                                "many",
                                "3210",
                                "fe80::2",
                                "canif=1"};
  peers.push_back(std::make_unique<CPeerProcess>(net.Far(), argv));
  ASSERT_TRUE(peers.back()->WaitForLine("ready", 120));
  CTestSelectGW dialog(L"", 0, 6, false);
  size_t rows = 0;
  std::wstring wide;
  const int code = Run(dialog, [&] {
    // The 100 services of the single peer plus the two above make 102 rows. The exact count is
    // checked after the run, so a surplus row would show as well.
    Eventually([&] { return dialog.Window() && Rows(dialog).size() >= 102; }, 60s);
    rows = Rows(dialog).size();
    // The dialog answers input throughout.
    SetForegroundWindow(dialog.Window());
    FocusOnItsThread(dialog, dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_END);
    // Rows count from 0, so the last of 102 is row 101.
    EXPECT_TRUE(Eventually([&] { return Selected(dialog) == static_cast<int>(rows) - 1; }, 5s));
    for (const std::wstring &row : Rows(dialog))
      if (row.find(L"wide bus") != std::wstring::npos)
        wide = row;
  });
  EXPECT_EQ(rows, 102u);
  EXPECT_EQ(wide, aur::Utf8ToWide(aur::FormatDeviceName("0B:77:wide bus")));
  // The script leaves the dialog open, so this is the cancel from Run's closing step.
  EXPECT_EQ(code, IDCANCEL);
}

std::string ThisHost()
{
  // One byte is held back from gethostname, so the zeroed buffer stays terminated even if a long
  // name is cut. A host called "bench" gives "bench.local", the form LocalHostName is compared
  // with.
  char host[260] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ".local";
}

TEST_F(SelectGateway, ModeTwoAcceptsTheHeskAdapterServedFromThisHostsOwnAddress)
{
  // Both signs of a local adapter are present: this host's name as the server, and a peer in the
  // near namespace with the address fe80::1.
  Announce("0B:4321:Own adapter", "1", ThisHost(), true);
  CTestSelectGW dialog(L"", 2, 6, false);
  const int code = Run(dialog, [&] { Eventually([&] { return dialog.GetEndCode() != 0; }, 20s); });
  EXPECT_EQ(code, IDOK) << "accepted without input";
  EXPECT_EQ(dialog.GetSelectedGateway(), "0B:4321:Own adapter");
  EXPECT_TRUE(dialog.IsSelectedHesk());
  EXPECT_EQ(CSelectGW::LocalHostName(), ThisHost());
}

TEST_F(SelectGateway, ModeTwoDoesNotTakeAPeerThatAnnouncesThisHostsName)
{
  // The same server name, but from the far namespace at fe80::2: a matching name alone must not
  // count as this computer.
  Announce("0B:4322:Impostor", "1", ThisHost());
  CTestSelectGW dialog(L"", 2, 6, false);
  std::vector<std::wstring> rows;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually(
        [&] { return dialog.Window() && Rows(dialog).size() == 1 && Selected(dialog) == 0; }, 15s));
    // Long enough for its look-up to have come back and been acted on.
    std::this_thread::sleep_for(3s);
    rows = Rows(dialog);
    EXPECT_EQ(dialog.GetEndCode(), 0) << "not accepted by itself";
    drive::Click(dialog.GetCancelButton()->GetHwnd());
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(rows, std::vector<std::wstring>{aur::Utf8ToWide(aur::FormatDeviceName("0B:4322:Impostor"))});
  EXPECT_EQ(code, IDCANCEL);
  // The map is keyed by display name, hence the formatting. An entry that is missing is created
  // here with localHesk false. The map belongs to the user-interface thread, which is this one,
  // since DoModal ran here.
  EXPECT_FALSE(CSelectGW::RememberedGateways()[aur::FormatDeviceName("0B:4322:Impostor")].localHesk);
}

TEST_F(SelectGateway, ItShowsWithinTwoSecondsWhenTheBrowseCannotStart)
{
  // Nothing else may use the multicast DNS port in this namespace.
  aur::cdf::CDiscovery::Instance().Stop();
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  // Taken before the dialog exists and without address reuse, so that the browse finds port 5353
  // occupied.
  const SOCKET holder = socket(AF_INET6, SOCK_DGRAM, 0);
  ASSERT_NE(holder, INVALID_SOCKET);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(5353);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  const SOCKET holder4 = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address4{};
  address4.sin_family = AF_INET;
  address4.sin_port = htons(5353);
  // The result is not checked: where the IPv6 socket already covers IPv4, this bind fails, and the
  // port is occupied either way.
  bind(holder4, reinterpret_cast<sockaddr *>(&address4), sizeof address4);

  CTestSelectGW dialog(L"", 0, 6, false);
  std::chrono::steady_clock::duration took{};
  bool shown = false;
  const int code = Run(dialog, [&] {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return dialog.Window() != nullptr; }));
    // Waits longer than the limit checked below, so that a late dialog is measured and reported as
    // late. The limit is the 2000 ms of kShowAnywayMs plus 500 ms.
    shown = Eventually([&] { return IsWindowVisible(dialog.Window()) != FALSE; }, 4s);
    took = std::chrono::steady_clock::now() - start;
    drive::Click(dialog.GetCancelButton()->GetHwnd());
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  closesocket(holder);
  closesocket(holder4);
  WSACleanup();
  EXPECT_TRUE(shown);
  EXPECT_LT(took, 2500ms);
  EXPECT_EQ(code, IDCANCEL);
}

TEST_F(SelectGateway, AGatewayAnnouncedAgainUnderANewNameTakesItAndOneNameIsListedOnce)
{
  CTestSelectGW dialog(L"", 0, 6, false);
  // The three instance names in this test all format to this one display name, so the list alone
  // cannot tell which of them is behind the row.
  const std::wstring display = aur::Utf8ToWide(aur::FormatDeviceName("0B:1234:Bench"));
  std::vector<std::wstring> together;
  const int code = Run(dialog, [&] {
    {
      CPeerProcess &first = Announce("0B:1234:Bench");
      ASSERT_TRUE(Eventually(
          [&] { return dialog.Window() && Rows(dialog) == std::vector<std::wstring>{display}; }, 15s));
      EXPECT_EQ(first.Finish(30), 0);
      // The first name must be gone from the list before the second is announced; otherwise the
      // second would be a duplicate and not a gateway that has returned.
      ASSERT_TRUE(
          Eventually([&] { return Rows(dialog) == std::vector<std::wstring>{L"No Gateways found."}; }, 15s));
    }
    Announce("0B:1234:Bench #2");
    ASSERT_TRUE(Eventually([&] { return Rows(dialog) == std::vector<std::wstring>{display}; }, 15s));
    Announce("0B:1234:Bench:3");
    // A duplicate changes nothing that could be polled for, so a fixed time is given for it to
    // arrive.
    std::this_thread::sleep_for(2s);
    together = Rows(dialog);
    drive::Click(dialog.GetOkButton()->GetHwnd());
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(together, std::vector<std::wstring>{display}) << "one display name, one row";
  EXPECT_EQ(code, IDOK);
  // Neither the withdrawn first name nor the third, which arrived while the row was already taken.
  EXPECT_EQ(dialog.GetSelectedGateway(), "0B:1234:Bench #2") << "the new instance name, not the first one";
}

TEST_F(SelectGateway, TheBusAndBitRateChosenWithTheKeyboardComeBackAndNothingArrivesAfterTheEnd)
{
  Announce("B gateway", "2");
  CTestSelectGW dialog(L"", 0, 6, false);
  HWND focus = nullptr, listWindow = nullptr;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually([&] { return dialog.Window() && IsWindowVisible(dialog.Window()); }, 10s));
    // Two entries in the bus box mean that the gateway has been selected and its look-up has come
    // back.
    ASSERT_TRUE(Eventually([&] { return Entries(dialog.GetBusBox()).size() == 2; }, 15s));
    listWindow = dialog.GetGatewayList()->GetHwnd();
    std::atomic<bool> asked{false};
    // GetFocus answers for the calling thread only, so it is asked on the dialog's. The focus is
    // written before the atomic flag, which makes it readable here once the flag is seen.
    dialog.PostAsync([&] {
      focus = GetFocus();
      asked = true;
    });
    Eventually([&] { return asked.load(); }, 5s);
    SetForegroundWindow(dialog.Window());
    FocusOnItsThread(dialog, dialog.GetBitRateBox()->GetHwnd());
    // The box starts at index 0, so two steps down give index 2, 250 Kbps. One step in the bus box
    // below gives index 1, "CAN Bus 2".
    drive::PressKey(VK_DOWN);
    drive::PressKey(VK_DOWN);
    Eventually([&] { return SendMessageW(dialog.GetBitRateBox()->GetHwnd(), CB_GETCURSEL, 0, 0) == 2; }, 5s);
    FocusOnItsThread(dialog, dialog.GetBusBox()->GetHwnd());
    drive::PressKey(VK_DOWN);
    Eventually([&] { return SendMessageW(dialog.GetBusBox()->GetHwnd(), CB_GETCURSEL, 0, 0) == 1; }, 5s);
    drive::Click(dialog.GetOkButton()->GetHwnd());
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(focus, listWindow) << "the list has the focus once shown";
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "B gateway");
  EXPECT_EQ(dialog.GetBitRateIndex(), 2);
  EXPECT_EQ(dialog.GetCanBusIndex(), 1);
  // The dialog's discovery is gone with its end: a later gateway reaches nobody.
  Announce("late gateway");
  std::this_thread::sleep_for(2s);
  // The dialog object outlives its window, so the names it had found can still be read; a late
  // event would have added a second one.
  EXPECT_EQ(dialog.GetFoundNames(), std::list<aur::tstring>{L"B gateway"});
}

TEST_F(SelectGateway, NamesNoPeerWouldSendAreListedAsFormattedAndTheDialogKeepsAnswering)
{
  // Names the network's own rules keep peers from announcing, handed to the dialog's event
  // face as a faulty engine would.
  const std::vector<std::string> names{std::string("bad \xC3\x28 utf8"), std::string("ctl\x01\x02 name"),
                                       std::string(300, 'x'), std::string("0B:12:\xFF\xFE")};
  CTestSelectGW dialog(L"", 0, 6, false);
  std::vector<std::wstring> rows;
  int selectedAfterEnd = -1;
  const int code = Run(dialog, [&] {
    // Once the dialog has started its discovery.
    ASSERT_TRUE(Eventually(
        [&] { return dialog.Window() && Rows(dialog) == std::vector<std::wstring>{L"No Gateways found."}; }));
    // Called on the driving thread, as discovery calls from its own. OnAdd only passes the event
    // on, so the rows appear later and are polled for.
    for (const std::string &name : names)
      dialog.OnAdd(kType, name, 1);
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == names.size(); }, 10s));
    rows = Rows(dialog);
    SetForegroundWindow(dialog.Window());
    FocusOnItsThread(dialog, dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_END);
    Eventually([&] { return Selected(dialog) == static_cast<int>(names.size()) - 1; }, 5s);
    selectedAfterEnd = Selected(dialog);
  });
  std::vector<std::wstring> expected;
  for (const std::string &name : names)
    expected.push_back(aur::Utf8ToWide(aur::FormatDeviceName(name)));
  // Repeats the list's own order, a comparison by code value, since the formatted names are not
  // known here in advance.
  std::sort(expected.begin(), expected.end(), [](const std::wstring &a, const std::wstring &b) {
    return std::wcscmp(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(rows, expected);
  // End reaching the fourth row, index 3, shows that the dialog still handles keys with these
  // names listed.
  EXPECT_EQ(selectedAfterEnd, static_cast<int>(names.size()) - 1);
  EXPECT_EQ(code, IDCANCEL);
}

} // namespace
