// The gateway selection over real discovery: python-zeroconf peers in the far one of two test
// namespaces announce gateways while the dialog runs modally in the near one, beside the
// sessions' discovery adapter.
#include "cdf/dlg/select_gw.h"
#include "common/cdf/tests/cdf_fixture.h"
#include "discovery/device_identity.h"
#include "discovery/session_discovery.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/window_finder.h"
#include "tests/support/child_process.h"
#include "tests/support/veth_namespaces.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace cdftest;
using aur::cdf::CSelectGW;
using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;
namespace drive = aur::testing;

constexpr const char *kType = "_aurik-gw-can._udp";

std::string SupportFile(const char *name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

std::string ArtefactPath(const char *name)
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

class SelectGateway : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!net.Made())
      GTEST_SKIP() << "no test network: " << net.Why();
    near = std::make_unique<CVethNamespaces::Scope>(net.Near());
    ASSERT_TRUE(near->Entered());
    aur::cdf::CDiscovery::Instance().Start({kType}, true, false);
    main = CreateWindowExW(0, L"STATIC", L"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                           nullptr, nullptr, nullptr, nullptr);
    GetAppContext()->SetMainWindow(main);
  }
  void TearDown() override
  {
    peers.clear();
    if (main) {
      GetAppContext()->SetMainWindow(nullptr);
      DestroyWindow(main);
    }
    if (near) {
      aur::cdf::CDiscovery::Instance().Stop();
      EXPECT_TRUE(CSelectGW::WaitForLookUps(15000));
      near.reset();
    }
  }

  CPeerProcess &Announce(const std::string &name, const std::string &canif = "1")
  {
    std::vector<std::string> argv{
        aur::test::PythonPath(), SupportFile("zeroconf_peer.py"), kType, name, "3210", "fe80::2"};
    for (std::string item :
         {"txtvers=1", "hw=0x0B000001", "cankbaud=500", "gw_set=256", "gw_examine=256", "gw_overlap=1"})
      argv.push_back(item);
    argv.push_back("canif=" + canif);
    peers.push_back(std::make_unique<CPeerProcess>(net.Far(), argv));
    EXPECT_TRUE(peers.back()->WaitForLine("ready", 30)) << name;
    return *peers.back();
  }

  // Runs the dialog modally on this thread while the script drives it from another; the
  // dialog's end code.
  int Run(CSelectGW &dialog, const std::function<void()> &script)
  {
    std::thread driver([&] {
      script();
      // Whatever the script left open is cancelled, so that the run ends.
      dialog.EndModal(IDCANCEL);
    });
    const int code = dialog.DoModal(main);
    driver.join();
    return code;
  }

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
    return static_cast<int>(SendMessageW(dialog.GetGatewayList()->GetHwnd(), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  static std::vector<std::wstring> Entries(CAurComboBox *box)
  {
    std::vector<std::wstring> entries;
    const int count = static_cast<int>(SendMessageW(box->GetHwnd(), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      SendMessageW(box->GetHwnd(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }

  CVethNamespaces net;
  std::unique_ptr<CVethNamespaces::Scope> near;
  HWND main = nullptr;
  std::vector<std::unique_ptr<CPeerProcess>> peers;
};

TEST_F(SelectGateway, WithNothingAnnouncedItShowsNoGatewaysAndOnlyCancelWorks)
{
  CSelectGW dialog(L"", 0, 6, false);
  dialog.SetFixedBitRate(3);
  std::atomic<bool> hiddenAtFirst{false}, shown{false};
  std::vector<std::wstring> rows, rates;
  bool listEnabled = true, okEnabled = true, rateEnabled = true;
  int rateSelection = -1;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually([&] { return dialog.GetHwnd() && IsWindow(dialog.GetHwnd()); }));
    hiddenAtFirst = !IsWindowVisible(dialog.GetHwnd());
    shown = Eventually([&] { return IsWindowVisible(dialog.GetHwnd()) != FALSE; }, 2500ms);
    rows = Rows(dialog);
    listEnabled = IsWindowEnabled(dialog.GetGatewayList()->GetHwnd());
    okEnabled = IsWindowEnabled(dialog.GetOkButton()->GetHwnd());
    rates = Entries(dialog.GetBitRateBox());
    rateEnabled = IsWindowEnabled(dialog.GetBitRateBox()->GetHwnd());
    rateSelection = static_cast<int>(SendMessageW(dialog.GetBitRateBox()->GetHwnd(), CB_GETCURSEL, 0, 0));
    EXPECT_TRUE(drive::CaptureWindowToPng(dialog.GetHwnd(), ArtefactPath("select_gateway_none.png")));
    SetForegroundWindow(dialog.GetHwnd());
    drive::PressKey(VK_ESCAPE);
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
  Announce("B gateway", "2");
  Announce("c gateway");
  CSelectGW dialog(L"", 0, 1, false);
  std::vector<std::wstring> rows, rates, busesOfB, busesOfA;
  bool busEnabledForB = false, busEnabledForA = true;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually([&] { return dialog.GetHwnd() && IsWindowVisible(dialog.GetHwnd()); }, 10s));
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 3; }, 15s));
    rows = Rows(dialog);
    rates = Entries(dialog.GetBitRateBox());
    // Choose "B gateway" (row 0) with the keyboard: the bus box follows its two buses.
    SetForegroundWindow(dialog.GetHwnd());
    SetFocus(dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_HOME);
    Eventually([&] { return Entries(dialog.GetBusBox()).size() == 2; }, 10s);
    busesOfB = Entries(dialog.GetBusBox());
    busEnabledForB = IsWindowEnabled(dialog.GetBusBox()->GetHwnd());
    EXPECT_TRUE(drive::CaptureWindowToPng(dialog.GetHwnd(), ArtefactPath("select_gateway_three.png")));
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
  EXPECT_EQ(dialog.GetCanBusIndex(), 0);
}

TEST_F(SelectGateway, TheFirstArrivedIsSelectedAndTakesOverWhenTheSelectedOneIsWithdrawn)
{
  Announce("c gateway");
  CSelectGW dialog(L"", 0, 6, true);
  std::wstring first, afterWithdrawal;
  const int code = Run(dialog, [&] {
    ASSERT_TRUE(Eventually(
        [&] { return dialog.GetHwnd() && Rows(dialog) == std::vector<std::wstring>{L"c gateway"}; }, 15s));
    CPeerProcess &later = Announce("a gateway");
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 2; }, 15s));
    first = Rows(dialog)[static_cast<size_t>(Selected(dialog))];
    // Select "a gateway" (row 0), then withdraw it.
    SetForegroundWindow(dialog.GetHwnd());
    SetFocus(dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_HOME);
    Eventually([&] { return Selected(dialog) == 0; }, 5s);
    EXPECT_EQ(later.Finish(30), 0);
    ASSERT_TRUE(Eventually([&] { return Rows(dialog).size() == 1; }, 15s));
    afterWithdrawal = Rows(dialog)[static_cast<size_t>(std::max(0, Selected(dialog)))];
    drive::DoubleClick(dialog.GetGatewayList()->GetHwnd(), POINT{20, 30});
    Eventually([&] { return dialog.GetEndCode() != 0; }, 5s);
  });
  EXPECT_EQ(first, L"c gateway") << "the first arrived stays selected";
  EXPECT_EQ(afterWithdrawal, L"c gateway");
  EXPECT_FALSE(IsWindowVisible(dialog.GetBusRow()->GetHwnd()));
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "c gateway");
}

TEST_F(SelectGateway, ModeOneAcceptsTheWantedNameByItself)
{
  Announce("Workshop gateway");
  CSelectGW dialog(L"Workshop gateway", 1, 6, false);
  const int code = Run(dialog, [&] { Eventually([&] { return dialog.GetEndCode() != 0; }, 20s); });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(dialog.GetSelectedGateway(), "Workshop gateway");
}

TEST_F(SelectGateway, OddBusCountsAndManyAnnouncementsAreListedWithoutHarm)
{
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
  CSelectGW dialog(L"", 0, 6, false);
  size_t rows = 0;
  std::wstring wide;
  const int code = Run(dialog, [&] {
    Eventually([&] { return dialog.GetHwnd() && Rows(dialog).size() >= 102; }, 60s);
    rows = Rows(dialog).size();
    // The dialog answers input throughout.
    SetForegroundWindow(dialog.GetHwnd());
    SetFocus(dialog.GetGatewayList()->GetHwnd());
    drive::PressKey(VK_END);
    EXPECT_TRUE(Eventually([&] { return Selected(dialog) == static_cast<int>(rows) - 1; }, 5s));
    for (const std::wstring &row : Rows(dialog))
      if (row.find(L"wide bus") != std::wstring::npos)
        wide = row;
  });
  EXPECT_EQ(rows, 102u);
  EXPECT_EQ(wide, aur::Utf8ToWide(aur::FormatDeviceName("0B:77:wide bus")));
  EXPECT_EQ(code, IDCANCEL);
}

} // namespace
