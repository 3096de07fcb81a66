// The IPv6 check as an older system would run it (the layer's reported version set back), in
// network namespaces of the test's own: with ::1 answering, and with the loopback link down
// until a stand-in for the system's installer brings it up.
#include "framework/ipv6_check.h"
#include "platform/kernel/reported_version.h"
#include "platform/testing/message_box_capture.h"
#include "tests/support/network_namespace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <icmpapi.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reports a failed expectation of the namespace child on stderr and in its result.
int Expect(bool condition, const char *what)
{
  // A failure is only printed and counted, not thrown, so the remaining checks in the child still
  // run.
  if (!condition)
    std::fprintf(stderr, "not so: %s\n", what);
  // Gives 1 for a failure and 0 otherwise, so the lambdas can add up several calls and hand the
  // sum back as the child's result, where 0 means that everything held.
  return condition ? 0 : 1;
}

class Ipv6CheckTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp before m_folder is set, and TearDown still runs afterwards, so
    // it has to cope with an empty path.
    if (geteuid() != 0)
      GTEST_SKIP() << "ICMP and network namespaces need root";
    m_folder = fs::temp_directory_path() / ("aur-ipv6-" + std::to_string(getpid()));
    fs::create_directories(m_folder);
    setenv("AUR_SYSTEM_DIR", m_folder.c_str(), 1);
  }
  void TearDown() override
  {
    // Runs after every test, so a test that lowers the reported version to 5.1 cannot leave it
    // behind.
    aur::platform::SetReportedVersion(6, 2);
    if (!m_folder.empty())
      fs::remove_all(m_folder);
  }

  // An installer that records its arguments and, when asked, brings IPv6 back.
  void WriteInstaller(bool bringsUp)
  {
    // The format '%s|' is applied once per argument, so each ends in a bar: a lone install gives
    // "install|", and two arguments a and b would give "a|b|". That makes a missing or extra
    // argument visible in the text.
    const fs::path installer = m_folder / "ipv6.exe";
    std::ofstream(installer) << "#!/bin/sh\n"
                             << "printf '%s|' \"$@\" > \"" << (m_folder / "args").string() << "\"\n"
                             << (bringsUp ? "/usr/sbin/ip link set lo up\n" : "") << "exit 0\n";
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    fs::permissions(installer, fs::perms::owner_all);
  }

  std::string InstallerArguments() const
  {
    // A missing file leaves the stream failed and the text empty. The row answered with No relies
    // on this to show that the installer did not run.
    std::ifstream in(m_folder / "args");
    std::string text;
    std::getline(in, text);
    return text;
  }

  fs::path m_folder;
};

// No installer is written here, so the folder is empty when InstallIPv6 is expected to answer
// false.
TEST_F(Ipv6CheckTest, CurrentSystemsPassWithoutAsking)
{
  aur::testing::CMessageBoxCapture boxes;
  EXPECT_TRUE(aur::CheckIPv6Support(L"Busprobe"));
  EXPECT_EQ(0u, boxes.Count());
  EXPECT_FALSE(aur::InstallIPv6());
}

TEST_F(Ipv6CheckTest, OlderSystemWithIpv6AnsweringPassesSilently)
{
  // A new network namespace starts with its loopback link down. The one command brings it up, and
  // only then does ::1 answer.
  const auto run = aur::test::RunInNetworkNamespace({{"link", "set", "lo", "up"}}, [] {
    aur::platform::SetReportedVersion(5, 1);
    aur::testing::CMessageBoxCapture boxes;
    HANDLE icmp = Icmp6CreateFile();
    int failures = Expect(aur::PingIPv6LoopbackRepeatedly(icmp, 3), "three echoes answered");
    IcmpCloseHandle(icmp);
    failures += Expect(aur::CheckIPv6Support(L"Busprobe"), "the check passes");
    failures += Expect(boxes.Count() == 0, "nothing asked");
    failures += Expect(!aur::PingIPv6Loopback(INVALID_HANDLE_VALUE), "an invalid handle answers false");
    return failures;
  });
  // The result means something only when the namespace was made, so this check comes first and
  // stops the test with the reason.
  ASSERT_TRUE(run.made) << run.why;
  EXPECT_EQ(0, run.result);
}

TEST_F(Ipv6CheckTest, WithoutIpv6TheUserIsAskedAndTheInstallerRuns)
{
  const struct
  {
    // The button pressed in the first box. bringsUp decides whether the script repairs the
    // loopback link, and told is the text of the second box, null where none may appear.
    int answer;
    bool bringsUp;
    bool passes;
    const wchar_t *told;
  } table[] = {
      {IDNO, false, false, nullptr},
      {IDYES, true, true, L"TCP/IP version 6 installed successfully."},
      {IDYES, false, false, L"TCP/IP version 6 failed to install. Please contact your system administrator."},
  };
  for (const auto &row : table) {
    // The folder is shared by all the rows. Without this, the "install|" of one row could pass for
    // the record of the next.
    fs::remove(m_folder / "args");
    WriteInstaller(row.bringsUp);
    // With no commands the loopback link stays down, so the first ping fails and the check has to
    // ask.
    const auto run = aur::test::RunInNetworkNamespace({}, [&row] {
      aur::platform::SetReportedVersion(5, 1);
      aur::testing::CMessageBoxCapture boxes;
      // The answer must be queued before the check runs, since the question is asked from inside
      // it.
      boxes.QueueAnswer(row.answer);
      int failures = Expect(aur::CheckIPv6Support(L"Busprobe") == row.passes, "the check's answer");
      const auto asked = boxes.Requests();
      // Expect does not stop the child, so each check tests for an empty list again before it
      // reads asked[0].
      failures += Expect(!asked.empty() &&
                             asked[0].text ==
                                 L"Busprobe requires TCP/IP version 6.\nWould you like to install it now?",
                         "the question");
      failures +=
          Expect(!asked.empty() && asked[0].type == (MB_YESNO | MB_ICONQUESTION), "a yes/no question");
      failures +=
          Expect(!asked.empty() && asked[0].caption == L"TCP/IP version 6 network support check.", "caption");
      // After Yes there are two boxes, the question and the outcome. After No the question stays
      // the only one.
      if (row.told)
        failures += Expect(asked.size() == 2 && asked[1].text == row.told, "the result told");
      else
        failures += Expect(asked.size() == 1, "nothing more after No");
      return failures;
    });
    ASSERT_TRUE(run.made) << run.why;
    EXPECT_EQ(0, run.result) << row.answer << " " << row.bringsUp;
    // Only the network is separate in the child, so the script's file can be read here once the
    // child is done.
    EXPECT_EQ(row.answer == IDYES ? "install|" : "", InstallerArguments());
  }
}

} // namespace
