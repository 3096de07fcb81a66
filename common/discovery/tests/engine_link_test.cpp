// The engine is linked with this module's socket layer and interface monitor: the archive's
// own Linux members (its socket code, its netlink monitor) must not be in the program at all.
#include "tests/support/child_process.h"

#include <avahi-core/core.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <windows.h>

namespace {

std::string SelfPath()
{
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(EngineLink, TheProjectsSocketLayerAndMonitorReplaceTheArchives)
{
  // Only the engine is referenced here, as by the module's users: the engine's own references
  // decide which definitions of the platform functions are linked.
  volatile auto server = &avahi_server_new;
  ASSERT_NE(server, nullptr);

  const aur::test::ChildResult symbols = aur::test::RunChild({"/usr/bin/nm", "-C", SelfPath()});
  ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
  std::istringstream lines(symbols.out);
  bool ownSharedBind = false, ownMonitorUpdate = false, engineServer = false;
  int socketOpeners = 0;
  for (std::string line; std::getline(lines, line);) {
    // Local helpers of the archive's socket.o and of its netlink interface monitor.
    EXPECT_EQ(line.find("ipv4_pktinfo"), std::string::npos) << line;
    EXPECT_EQ(line.find("bind_with_warn"), std::string::npos) << line;
    EXPECT_EQ(line.find("netlink_callback"), std::string::npos) << line;
    EXPECT_EQ(line.find("avahi_netlink_"), std::string::npos) << line;
    if (line.find(" T avahi_open_socket_ipv6") != std::string::npos)
      ++socketOpeners;
    if (line.find("SharedBind(") != std::string::npos)
      ownSharedBind = true;
    if (line.find("Update(AvahiInterfaceMonitor") != std::string::npos)
      ownMonitorUpdate = true;
    if (line.find(" T avahi_server_new") != std::string::npos)
      engineServer = true;
  }
  EXPECT_TRUE(engineServer) << "the engine itself is linked in";
  EXPECT_EQ(socketOpeners, 1);
  EXPECT_TRUE(ownSharedBind) << "the socket layer of this module is the one linked";
  EXPECT_TRUE(ownMonitorUpdate) << "the interface monitor of this module is the one linked";
}

TEST(EngineLink, TheEngineDescribesTheHostAsTheWindowsSystemDoes)
{
  // Code linked into the program with the engine, as the engine's server and host-name code
  // are, reaches the engine's description of the host, not the C library's.
  struct utsname host;
  std::memset(&host, 0x55, sizeof host);
  ASSERT_EQ(uname(&host), 0);
  EXPECT_STREQ(host.sysname, "Windows XP");
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  char expected[65];
  std::snprintf(expected, sizeof expected, "%lu.%02lu", static_cast<unsigned long>(version.dwMajorVersion),
                static_cast<unsigned long>(version.dwMinorVersion));
  EXPECT_EQ(std::string(host.version).substr(0, std::strlen(expected)), expected);
  EXPECT_EQ(std::string(host.release).rfind("build ", 0), 0u) << host.release;
  char computer[65] = {};
  DWORD size = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &size));
  EXPECT_STREQ(host.nodename, computer);
  EXPECT_STREQ(host.domainname, "") << "the sixth field stays empty";
  EXPECT_STRNE(host.machine, "");
}

} // namespace
