// The simulator's announcements on a link of their own: through the suite's mDNS engine on the
// near end of a veth pair, read by another implementation (python-zeroconf) on the far end.
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/veth_namespaces.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string &line)
{
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');)
    fields.push_back(field);
  return fields;
}

// Announced through the suite's engine on the near end of a veth pair, the gateway and a
// device behind it are seen by another implementation (python-zeroconf) on the far end, with
// the gateway's TXT strings in their order and the near end's link-local address.
TEST(GatewaySim, AnnouncesTheGatewayAndItsDevicesOnTheLink)
{
  aur::test::CVethNamespaces net;
  if (!net.Made())
    GTEST_SKIP() << "no test network: " << net.Why();
  const std::string link = aur::test::CVethNamespaces::kNearLink;
  aur::test::CPeerProcess simulator(net.Near(), {aur::test::GatewaySimPath(), "--canif", "2", "--name",
                                                 "Bench gateway", "fe80::1%" + link, "47810"});
  ASSERT_TRUE(simulator.Started());
  ASSERT_TRUE(simulator.WaitForLine("ready 47810", 10));
  ASSERT_TRUE(simulator.WriteLine("place vrd 1234"));
  ASSERT_TRUE(simulator.WaitForLine("ok", 5));
  ASSERT_TRUE(simulator.WriteLine("announce"));

  const char *root = std::getenv("AUR_SOURCE_DIR");
  const std::string browse = std::string(root ? root : ".") + "/tests/support/zeroconf_browse.py";
  const auto gateway = aur::test::RunChild({"/usr/bin/ip", "netns", "exec", net.Far(), "/usr/bin/python3",
                                            browse, "_aurik-gw-can._udp", "20", "1"},
                                           "", std::chrono::seconds(40));
  ASSERT_EQ(gateway.exitCode, 0) << gateway.err;
  const std::vector<std::string> fields = Fields(Lines(gateway.out).empty() ? "" : Lines(gateway.out)[0]);
  ASSERT_GE(fields.size(), 3u) << "nothing seen: " << gateway.out << gateway.err;
  EXPECT_EQ(fields[0], "Bench gateway");
  EXPECT_EQ(fields[1], "47810");
  EXPECT_NE(fields[2].find("fe80::1"), std::string::npos) << fields[2];
  const std::vector<std::string> txt(fields.begin() + 3, fields.end());
  const std::vector<std::string> expected{"txtvers=1",       "canif=2",      "cankbaud=1000", "gw_set=1024",
                                          "gw_examine=1024", "gw_pkt=65000", "gw_overlap=2",  "gw_ver=7"};
  EXPECT_EQ(txt, expected);

  const auto device = aur::test::RunChild(
      {"/usr/bin/ip", "netns", "exec", net.Far(), "/usr/bin/python3", browse, "_aurik-0F._udp", "20", "1"},
      "", std::chrono::seconds(40));
  EXPECT_NE(device.out.find("0F:1234"), std::string::npos) << device.out << device.err;
  EXPECT_EQ(simulator.Finish(10), 0);
}

// A browser already asking when the simulator announces itself gets the gateway whole: the
// first answer that names it carries its PTR, SRV, TXT and address records together, and
// python-zeroconf has it resolved as soon as it hears of it.
TEST(GatewaySim, AnAskingBrowserFirstHearsOfItWhole)
{
  aur::test::CVethNamespaces net;
  if (!net.Made())
    GTEST_SKIP() << "no test network: " << net.Why();
  const char *root = std::getenv("AUR_SOURCE_DIR");
  aur::test::CPeerProcess watch(
      net.Far(), {"/usr/bin/python3", std::string(root ? root : ".") + "/tests/support/mdns_first_answer.py",
                  aur::test::CVethNamespaces::kFarLink, "_aurik-gw-can._udp", "20"});
  ASSERT_TRUE(watch.WaitForLine("ready", 30));
  const std::string link = aur::test::CVethNamespaces::kNearLink;
  aur::test::CPeerProcess simulator(
      net.Near(), {aur::test::GatewaySimPath(), "--name", "Whole", "fe80::1%" + link, "47811"});
  ASSERT_TRUE(simulator.WaitForLine("ready 47811", 10));
  ASSERT_TRUE(simulator.WriteLine("announce"));
  std::string seen;
  EXPECT_TRUE(watch.ReadLine(seen, 25));
  EXPECT_EQ(seen, "whole: PTR SRV TXT AAAA; resolved");
  watch.Finish(10);
  EXPECT_EQ(simulator.Finish(10), 0);
}

// The private network of the README's run: a command on the far end finds the simulator by
// its announcement and reaches it, as root and as an ordinary user (through a user namespace).
TEST(SimNetwork, TheCommandOnTheOtherEndSeesTheAnnouncedSimulator)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  const std::string source = root ? root : ".";
  // The simulator of this build, whichever build it is.
  const std::vector<std::string> command{"/usr/bin/env",
                                         "AUR_GATEWAY_SIM=" + aur::test::GatewaySimPath(),
                                         source + "/scripts/sim-network",
                                         "--canif",
                                         "2",
                                         "--",
                                         "/usr/bin/python3",
                                         source + "/tests/support/zeroconf_browse.py",
                                         "_aurik-gw-can._udp",
                                         "20",
                                         "1"};
  std::vector<std::vector<std::string>> runs{command};
  if (geteuid() == 0 &&
      aur::test::RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           "/usr/bin/unshare", "--user", "--map-root-user", "--net", "true"},
                          "", std::chrono::seconds(10))
              .exitCode == 0) {
    std::vector<std::string> asUser{"/usr/bin/setpriv", "--reuid=65534",
                                    "--regid=65534",    "--clear-groups",
                                    "/usr/bin/env",     "HOME=/tmp",
                                    "TMPDIR=/tmp",      "AUR_GATEWAY_SIM=" + aur::test::GatewaySimPath()};
    asUser.insert(asUser.end(), command.begin(), command.end());
    runs.push_back(asUser);
  }
  for (const auto &argv : runs) {
    SCOPED_TRACE(argv[0]);
    const auto run = aur::test::RunChild(argv, "", std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("0B::Simulated gateway\t"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("fe80::1%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tcanif=2\t"), std::string::npos) << run.out;
  }
}

// sim-network running a shell command, as root or, when given, as that user through a user
// namespace; the environment is the test's with the changes given (-u NAME or NAME=value).
std::vector<std::string> SimNetworkShell(const std::string &script,
                                         const std::vector<std::string> &environment, bool asUser)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  const std::string source = root ? root : ".";
  std::vector<std::string> argv;
  if (asUser)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back("/usr/bin/env");
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.insert(argv.end(), {"HOME=/tmp", "TMPDIR=/tmp", "AUR_GATEWAY_SIM=" + aur::test::GatewaySimPath()});
  argv.insert(argv.end(), {source + "/scripts/sim-network", "--", "/bin/sh", "-c", script});
  return argv;
}

bool UserNamespacesForOthers()
{
  return geteuid() == 0 &&
         aur::test::RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "/usr/bin/unshare", "--user", "--map-root-user", "--net", "true"},
                             "", std::chrono::seconds(10))
                 .exitCode == 0;
}

// The programs keep their single-instance locks in the runtime folder. An ordinary user with
// none would fall back, inside the user namespace, on the real root's /tmp/aurik-0 and be
// refused: the command gets a private folder then, and keeps a runtime folder of its own.
TEST(SimNetwork, TheCommandHasARuntimeFolderItOwns)
{
  if (!UserNamespacesForOthers())
    GTEST_SKIP() << "needs root and user namespaces for ordinary users";
  const std::string describe =
      "d=\"$XDG_RUNTIME_DIR\"; stat -c '%a %u' \"$d\"; "
      "case \"$d\" in \"$(dirname \"$AUR_SIM_CONTROL\")\"/*) echo private;; *) echo \"$d\";; esac";

  const auto none = aur::test::RunChild(SimNetworkShell(describe, {"-u", "XDG_RUNTIME_DIR"}, true), "",
                                        std::chrono::seconds(60));
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "700 0\nprivate\n") << none.err;

  char folder[] = "/tmp/aur-runtime-test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_EQ(chown(folder, 65534, 65534), 0);
  const auto own =
      aur::test::RunChild(SimNetworkShell(describe, {std::string("XDG_RUNTIME_DIR=") + folder}, true), "",
                          std::chrono::seconds(60));
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out, std::string("700 0\n") + folder + "\n") << own.err;

  // Another user's folder is no runtime folder for this one.
  ASSERT_EQ(chown(folder, 0, 0), 0);
  const auto foreign =
      aur::test::RunChild(SimNetworkShell(describe, {std::string("XDG_RUNTIME_DIR=") + folder}, true), "",
                          std::chrono::seconds(60));
  EXPECT_EQ(foreign.exitCode, 0) << foreign.err;
  EXPECT_EQ(foreign.out, "700 0\nprivate\n") << foreign.err;
  std::filesystem::remove(folder);

  // Root needs no namespace of users and keeps its own fallback.
  const auto asRoot = aur::test::RunChild(
      SimNetworkShell("echo \"${XDG_RUNTIME_DIR:-none}\"", {"-u", "XDG_RUNTIME_DIR"}, false), "",
      std::chrono::seconds(60));
  EXPECT_EQ(asRoot.exitCode, 0) << asRoot.err;
  EXPECT_EQ(asRoot.out, "none\n") << asRoot.err;
}

} // namespace
