// findery end to end, every part a real process: the service started on demand by its first
// client inside a test network namespace, a gateway announced from the far namespace, the
// simulated USB adapter that findery bridges, and clients that watch the events, are
// stopped, continued and killed.
#include "tests/support/child_process.h"
#include "tests/support/veth_namespaces.h"
#include "platform/testing/x11/xvfb_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;
using namespace std::chrono_literals;

constexpr const char *kGatewayType = "_aurik-gw-can._udp";
constexpr const char *kFarAddress = "fe800000000000000000000000000002";
constexpr int kFarPort = 17001;

std::string SupportFile(const std::string &name)
{
  return std::string(std::getenv("AUR_SOURCE_DIR")) + "/tests/support/" + name;
}

std::vector<std::string> FarGateway(const std::string &name, int port)
{
  return {aur::test::PythonPath(),
          SupportFile("zeroconf_peer.py"),
          kGatewayType,
          name,
          std::to_string(port),
          "fe80::2",
          "txtvers=1",
          "canif=2",
          "gw_ver=6"};
}

// A client process and what it has printed so far.
class CClient
{
public:
  explicit CClient(const std::string &ns) : m_process(ns, {CLIENT_PATH}) {}

  bool Ready()
  {
    return Await([](const std::string &line) { return line == "ready"; }, 30);
  }
  pid_t Pid() const { return m_process.Pid(); }

  // The first line from `from` on that the test accepts, reading more as they come.
  bool Await(const std::function<bool(const std::string &)> &wanted, int seconds, size_t from = 0)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      for (size_t i = from; i < m_lines.size(); ++i)
        if (wanted(m_lines[i])) {
          m_found = i;
          return true;
        }
      from = m_lines.size();
      const auto left =
          std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
      std::string line;
      if (left.count() <= 0 || !m_process.ReadLine(line, static_cast<int>(left.count()) + 1))
        return false;
      m_lines.push_back(line);
    }
  }
  bool AwaitLine(const std::string &line, int seconds = 30)
  {
    return Await([&](const std::string &l) { return l == line; }, seconds);
  }
  bool AwaitPrefix(const std::string &prefix, int seconds = 30)
  {
    return Await([&](const std::string &l) { return l.rfind(prefix, 0) == 0; }, seconds);
  }
  // The command's answer: the first line after it that starts with its word.
  std::string Command(const std::string &command, int seconds = 15)
  {
    const std::string word = command.substr(0, command.find(' ')) + " ";
    const size_t from = m_lines.size();
    if (!m_process.WriteLine(command))
      return "<not written>";
    if (!Await([&](const std::string &l) { return l.rfind(word, 0) == 0; }, seconds, from))
      return "<no answer>";
    return m_lines[m_found].substr(word.size());
  }
  // Where a line is in the transcript, -1 when it is not there.
  int IndexOf(const std::string &line) const
  {
    for (size_t i = 0; i < m_lines.size(); ++i)
      if (m_lines[i] == line)
        return static_cast<int>(i);
    return -1;
  }
  int IndexOfPrefix(const std::string &prefix) const
  {
    for (size_t i = 0; i < m_lines.size(); ++i)
      if (m_lines[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    return -1;
  }
  const std::string &Found() const { return m_lines[m_found]; }
  const std::string &Line(int index) const { return m_lines.at(static_cast<size_t>(index)); }
  std::string Transcript() const
  {
    std::string all;
    for (const std::string &line : m_lines)
      all += line + "\n";
    return all;
  }
  int Finish() { return m_process.Finish(15); }

private:
  CPeerProcess m_process;
  std::vector<std::string> m_lines;
  size_t m_found = 0;
};

// The findery process whose runtime folder is ours: it was started by a client, not by us.
pid_t FinderyPid(const std::string &runtime)
{
  const std::string program = std::filesystem::canonical(FINDERY_PATH).string();
  const std::string mark = "XDG_RUNTIME_DIR=" + runtime;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error).string() != program)
      continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0'))
      if (variable == mark)
        return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

bool Gone(pid_t pid)
{
  // Not our child: gone, or a zombie its parent has not reaped yet.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0)
      return line.find('Z') != std::string::npos;
  return true;
}

template <class Condition> bool Eventually(Condition condition, std::chrono::milliseconds limit)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class FinderyEndToEnd : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!net.Made())
      GTEST_SKIP() << "no test namespaces: " << net.Why();
    runtime = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // What the clients, and through them findery, inherit: the simulated adapter library and
    // one adapter plugged in.
    setenv("LD_LIBRARY_PATH", FTDI_SIM_DIR, 1);
    setenv("AUR_FTDI_SIM_ADAPTERS", "81", 1);
    const aur::test::ChildResult registered =
        aur::test::RunChild({FINDERY_PATH, "-RegServerPerUser"}, std::string(), 30s);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
  }
  void TearDown() override
  {
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("AUR_FTDI_SIM_ADAPTERS");
    const pid_t left = runtime.empty() ? -1 : FinderyPid(runtime);
    if (left > 0)
      kill(left, SIGKILL);
  }

  CVethNamespaces net;
  std::string runtime;
};

TEST_F(FinderyEndToEnd, ClientsSeeGatewaysAndTheBridgedAdapterAndADeadOrStoppedClientLosesWhatItHeld)
{
  CPeerProcess gateway(net.Far(), FarGateway("far-gateway", kFarPort));
  ASSERT_TRUE(gateway.WaitForLine("ready", 30));

  // The first client starts findery, in the near namespace where the client runs.
  auto watcher = std::make_unique<CClient>(net.Near());
  ASSERT_TRUE(watcher->Ready()) << watcher->Transcript();
  const pid_t findery = FinderyPid(runtime);
  ASSERT_GT(findery, 0) << "activation started findery";
  // Not on the client's input and output, which it would outlive.
  for (const char *fd : {"0", "1"})
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(findery) + "/fd/" + fd).string(),
              "/dev/null");
  EXPECT_EQ(watcher->Command(std::string("types ") + kGatewayType), "0");
  EXPECT_EQ(watcher->Command("hesk 3"), "0");

  // The far gateway: both interfaces' events, each pair in its order.
  const std::string added = std::string("e2 1 ") + kGatewayType + " far-gateway";
  ASSERT_TRUE(watcher->AwaitLine(added)) << watcher->Transcript();
  const std::string location = std::string("e2 3 ") + kGatewayType + " far-gateway ";
  ASSERT_TRUE(watcher->AwaitPrefix(location)) << watcher->Transcript();
  // Each event waits for the one before it was answered: a pair is never split.
  ASSERT_GE(watcher->IndexOf(added), 1);
  EXPECT_EQ(watcher->Line(watcher->IndexOf(added) - 1), "e1 1") << watcher->Transcript();
  EXPECT_EQ(watcher->Line(watcher->IndexOfPrefix(location) - 1),
            std::string("e1 2 ") + kGatewayType + " far-gateway")
      << watcher->Transcript();
  EXPECT_LT(watcher->IndexOf(added), watcher->IndexOfPrefix(location));
  // The simulated adapter, bridged as a gateway of this host and announced.
  const std::string bridged = std::string("e2 1 ") + kGatewayType + " 0B::Hesk USB-CAN ";
  ASSERT_TRUE(watcher->AwaitPrefix(bridged, 30)) << watcher->Transcript();
  const std::string bridgedName =
      watcher->Found().substr(std::strlen("e2 1 ") + std::strlen(kGatewayType) + 1);
  // ... which the far side sees on the network: both gateways, with the adapter's gw_ver.
  CPeerProcess browser(net.Far(),
                       {aur::test::PythonPath(), SupportFile("zeroconf_browse.py"), kGatewayType, "20", "2"});
  std::string seen, line;
  while (browser.ReadLine(line, 25))
    seen += line + "\n";
  EXPECT_NE(seen.find(bridgedName + "\t"), std::string::npos) << seen;
  EXPECT_NE(seen.find("far-gateway\t" + std::to_string(kFarPort)), std::string::npos) << seen;
  // The device list matches the peer: its name, port and address.
  EXPECT_NE(watcher->Command("devices"), "0");
  EXPECT_GE(watcher->IndexOf("device " + std::string(kGatewayType) + " far-gateway " +
                             std::to_string(kFarPort) + " " + kFarAddress),
            0)
      << watcher->Transcript();

  // A second client that holds the adapters at rate 6 keeps others from another rate; killed,
  // it gives them back.
  auto holder = std::make_unique<CClient>(net.Near());
  ASSERT_TRUE(holder->Ready());
  EXPECT_EQ(holder->Command("hesk 3"), "0");
  auto bystander = std::make_unique<CClient>(net.Near());
  ASSERT_TRUE(bystander->Ready());
  EXPECT_EQ(bystander->Command(std::string("types ") + kGatewayType), "0");
  EXPECT_EQ(bystander->Command("rate 4"), "80004005") << "two clients hold the adapters at rate 3";
  kill(holder->Pid(), SIGKILL);
  holder->Finish();
  holder.reset();
  EXPECT_EQ(bystander->Command("rate 4"), "80004005") << "the watcher still holds them";

  // The watcher stopped: the next event goes unanswered, and after 5 s findery drops it and
  // takes back its adapters; the others go on meanwhile.
  kill(watcher->Pid(), SIGSTOP);
  const auto stopped = std::chrono::steady_clock::now();
  CPeerProcess second(net.Far(), FarGateway("far-gateway-2", kFarPort + 1));
  ASSERT_TRUE(second.WaitForLine("ready", 30));
  ASSERT_TRUE(bystander->AwaitLine(std::string("e2 1 ") + kGatewayType + " far-gateway-2"))
      << bystander->Transcript();
  EXPECT_TRUE(Eventually([&] { return bystander->Command("rate 4") == "0"; }, 20s))
      << "the stopped client's adapters were not taken back";
  EXPECT_GE(std::chrono::steady_clock::now() - stopped, 4s) << "dropped before its 5 s were up";
  kill(watcher->Pid(), SIGCONT);
  // Continued, it has lost its connection: it hears of nothing more.
  EXPECT_EQ(second.Finish(15), 0);
  ASSERT_TRUE(bystander->AwaitLine(std::string("e2 2 ") + kGatewayType + " far-gateway-2"))
      << bystander->Transcript();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(watcher->IndexOf(std::string("e2 2 ") + kGatewayType + " far-gateway-2"), -1)
      << watcher->Transcript();
  EXPECT_NE(watcher->Command("rate 3"), "0") << "a dropped client's calls fail";
  EXPECT_EQ(watcher->Finish(), 0);
  watcher.reset();

  // The last client gone, findery closes and exits about a second later.
  EXPECT_EQ(bystander->Finish(), 0);
  bystander.reset();
  const auto lastGone = std::chrono::steady_clock::now();
  EXPECT_TRUE(Eventually([&] { return Gone(findery); }, 10s)) << "findery outlived its last client";
  EXPECT_GE(std::chrono::steady_clock::now() - lastGone, 700ms) << "findery pauses a second after its loop";
}

// Every orderly end of findery withdraws its records: a peer on the far side sees the bridged
// adapter's gateway go at once, not when its TTL runs out, and a client still holding objects
// then finds them disconnected.
enum class ExitPath
{
  Sigterm,
  Sigint,
  Sighup,
  LastClientGone,
  TrayExit,   // the tray menu's Exit, with the dialog hidden
  DialogExit, // the dialog's Exit, answered Yes
};

// xdotool's answer, empty when it failed.
std::string Xdotool(const std::vector<std::string> &args)
{
  std::vector<std::string> argv{aur::test::FindProgram("xdotool")};
  argv.insert(argv.end(), args.begin(), args.end());
  const aur::test::ChildResult r = aur::test::RunChild(argv, std::string(), 10s);
  return r.exitCode == 0 ? r.out : std::string();
}

// The visible windows of that name.
size_t Visible(const std::string &name)
{
  std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}));
  size_t n = 0;
  for (std::string id; std::getline(ids, id);)
    n += !id.empty();
  return n;
}

// A person ends findery through its tray icon, as the X display shows it: the menu's Exit, or
// the dialog opened with a double click, its Exit and Yes, by keyboard as far as possible.
bool ExitThroughTheDesktop(ExitPath path, pid_t findery)
{
  std::string icon;
  if (!Eventually([&] { return !(icon = Xdotool({"search", "--class", "aur-tray-icon"})).empty(); }, 20s))
    return false;
  icon = icon.substr(0, icon.find('\n'));
  const std::string geometry = Xdotool({"getwindowgeometry", "--shell", icon});
  auto value = [&](const std::string &key) {
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
  };
  const std::string x = std::to_string(value("X") + value("WIDTH") / 2);
  const std::string y = std::to_string(value("Y") + value("HEIGHT") / 2);
  // A key that came before the menu or the box was up is lost: the person tries again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (path == ExitPath::TrayExit) {
      // Exit is the menu's last item.
      Xdotool({"mousemove", x, y, "click", "3", "sleep", "0.5", "key", "Up", "key", "Return"});
    } else {
      Xdotool({"mousemove", x, y, "click", "--repeat", "2", "--delay", "80", "1"});
      // The dialog, beside the tray icon of the same title; the focus is on Hide, Exit next.
      if (!Eventually([] { return Visible("Aurik Device Discovery") == 2; }, 5s))
        continue;
      Xdotool({"key", "Tab", "key", "space"});
      if (Eventually([] { return Visible("Exit Discovery\\?") == 1; }, 5s))
        Xdotool({"key", "Return"});
    }
    if (Eventually([&] { return Gone(findery); }, 5s))
      return true;
    Xdotool({"key", "Escape"});
  }
  return false;
}

class FinderyExit : public FinderyEndToEnd, public testing::WithParamInterface<ExitPath>
{
};

TEST_P(FinderyExit, PeersSeeTheGoodbyes)
{
  // The desktop's ways out need a display with a system tray, which findery inherits from its
  // client.
  const bool desktop = GetParam() == ExitPath::TrayExit || GetParam() == ExitPath::DialogExit;
  aur::test::CXvfbServer display;
  pid_t tray = -1;
  if (desktop) {
    std::string error;
    if (aur::test::FindProgram("trayer").empty() || aur::test::FindProgram("xdotool").empty() ||
        display.Start("1280x1024x24", error) != aur::test::CXvfbServer::Outcome::Started)
      GTEST_SKIP() << "no X display with a tray: " << error;
    tray = aur::test::SpawnSilenced({aur::test::FindProgram("trayer"), "--edge", "top", "--align", "left", "--widthtype", "request",
                                     "--height", "32"});
    ASSERT_GT(tray, 0);
    // The test's own headless mark would keep findery off the display.
    unsetenv("AUR_HEADLESS");
  }
  CPeerProcess browser(net.Far(), {aur::test::PythonPath(),
                                   std::string(std::getenv("AUR_SOURCE_DIR")) +
                                       "/service/findery/engine/tests/mdns_peer.py",
                                   "browse", kGatewayType});
  ASSERT_TRUE(browser.WaitForLine("ready", 30));
  auto client = std::make_unique<CClient>(net.Near());
  ASSERT_TRUE(client->Ready()) << client->Transcript();
  const pid_t findery = FinderyPid(runtime);
  ASSERT_GT(findery, 0);
  EXPECT_EQ(client->Command("hesk 3"), "0");
  std::string line, bridged;
  while (bridged.empty() && browser.ReadLine(line, 30))
    if (line.rfind("add|0B::Hesk USB-CAN ", 0) == 0)
      bridged = line.substr(4, line.find('|', 4) - 4);
  ASSERT_FALSE(bridged.empty()) << "the far side never saw the bridged adapter";

  switch (GetParam()) {
  case ExitPath::Sigterm:
    kill(findery, SIGTERM);
    break;
  case ExitPath::Sigint:
    kill(findery, SIGINT);
    break;
  case ExitPath::Sighup:
    kill(findery, SIGHUP);
    break;
  case ExitPath::LastClientGone:
    EXPECT_EQ(client->Finish(), 0);
    client.reset();
    break;
  case ExitPath::TrayExit:
  case ExitPath::DialogExit:
    EXPECT_TRUE(ExitThroughTheDesktop(GetParam(), findery));
    break;
  }
  // The records' TTLs are minutes: only a goodbye removes the gateway this soon.
  EXPECT_TRUE(browser.WaitForLine("remove|" + bridged, 5)) << "no goodbye for " << bridged;
  EXPECT_TRUE(Eventually([&] { return Gone(findery); }, 10s)) << "findery did not end";
  if (client) {
    EXPECT_EQ(client->Command("rate 3"), "80010108") << "a held object answers after the end";
    EXPECT_EQ(client->Finish(), 0);
  }
  browser.Finish(10);
  if (tray > 0) {
    kill(tray, SIGTERM);
    waitpid(tray, nullptr, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrderlyEnd, FinderyExit,
                         testing::Values(ExitPath::Sigterm, ExitPath::Sigint, ExitPath::Sighup,
                                         ExitPath::LastClientGone, ExitPath::TrayExit, ExitPath::DialogExit),
                         [](const testing::TestParamInfo<ExitPath> &info) {
                           switch (info.param) {
                           case ExitPath::Sigterm:
                             return std::string("Sigterm");
                           case ExitPath::Sigint:
                             return std::string("Sigint");
                           case ExitPath::Sighup:
                             return std::string("Sighup");
                           case ExitPath::TrayExit:
                             return std::string("TrayExit");
                           case ExitPath::DialogExit:
                             return std::string("DialogExit");
                           default:
                             return std::string("LastClientGone");
                           }
                         });

} // namespace
