// The traffic log as the sessions' transports write it: real datagrams to the fake gateway, the
// file read back from a temporary folder of the test's own.
#include "framework/app_context.h"
#include "framework/tests/busprobe_prefs.h"
#include "gw/logging_transport.h"
#include "gw/min_req_cmd.h"
#include "gw/seq_counter.h"
#include "gw/traffic_log.h"
#include "platform/testing/scoped_environment.h"
#include "tests/support/fake_gateway.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(TrafficLine, TimeAndBytesAsTheLogWritesThem)
{
  const uint8_t six[] = {0x80, 0x81, 0x86, 0x06, 0x01, 0xAB};
  const struct
  {
    const char *tag;
    int64_t nanoseconds;
    size_t length;
    const char *line;
  } table[] = {
      {"w", 5'250'000'000, 6, "000005.250000 (w): 80 81 86 06 01 AB "},
      {"r", 1'234'567'890'123, 1, "001234.567890 (r): 80 "},
      {"r", 0, 2, "000000.000000 (r): 80 81 "},
      {"r", 1'234'567'000'000'000, 1, "1234567.000000 (r): 80 "},
      {"w", 7'000'000'000, 0, ""},
  };
  for (const auto &row : table)
    EXPECT_EQ(row.line, aur::gw::FormatTrafficLine(row.tag, row.nanoseconds, six, row.length)) << row.line;
}

// The temporary folder, where the log goes, is one of the test's own.
class TempFolderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    m_folder = fs::temp_directory_path() / ("aur-traffic-" + std::to_string(getpid()));
    fs::create_directories(m_folder);
    // Only a folder of the user's alone serves as the temporary folder.
    fs::permissions(m_folder, fs::perms::owner_all);
    m_temp.emplace("TMPDIR", m_folder.string());
  }

  void TearDown() override
  {
    m_temp.reset();
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
  std::optional<aur::testing::CScopedEnvironment> m_temp;
};

class TrafficLogTest : public TempFolderTest
{
protected:
  void SetUp() override
  {
    TempFolderTest::SetUp();
    m_prefs = StartBusprobePrefs();
    GetAppContext()->SetPrefsMgr(m_prefs);
    ASSERT_TRUE(m_fake.Start());
    m_fake.SetCheckSessions(false);
  }

  void TearDown() override
  {
    GetAppContext()->SetPrefsMgr(nullptr);
    m_prefs->Release();
    ReleaseAppContext();
    TempFolderTest::TearDown();
  }

  aur::CIPAddress Address() const
  {
    const aur::test::GatewayTarget target = m_fake.Target();
    aur::CIPAddress address;
    address.family = 23;
    address.port = target.port;
    std::memcpy(address.address, target.address.data(), 16);
    return address;
  }

  std::unique_ptr<aur::gw::CTransport> Connect()
  {
    auto transport = std::make_unique<aur::gw::CTransport>();
    EXPECT_TRUE(transport->SetAddress(Address()));
    EXPECT_TRUE(transport->Open());
    return transport;
  }

  std::vector<fs::path> LogFiles() const
  {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(m_folder))
      files.push_back(entry.path());
    return files;
  }

  // The log's lines once it holds at least count (the writer thread is behind by a batch).
  std::vector<std::string> WaitForLines(const fs::path &file, size_t count) const
  {
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 500; ++attempt) {
      lines.clear();
      std::ifstream in(file, std::ios::binary);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
      if (lines.size() >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  CComObjectNoLock<CTestBusprobePrefsMgr> *m_prefs{nullptr};
  aur::test::CFakeGateway m_fake;
};

TEST_F(TrafficLogTest, SwitchedOffLeavesNoFile)
{
  auto transport = Connect();
  aur::gw::CSeqCounter counter(0);
  aur::gw::CVersionCmd version(transport.get(), &counter, 1, 1);
  EXPECT_EQ(0, version.Execute({}));
  EXPECT_EQ(nullptr, aur::gw::CTrafficLog::Get());
  EXPECT_TRUE(LogFiles().empty());
}

TEST_F(TrafficLogTest, OneFileForEveryConnectionOfTheProcess)
{
  m_prefs->SetInt("Aurik.BP.GWTransportLoggingEnabled", 1);
  // Two sessions' threads make their transports at the same moment: still one log.
  std::vector<std::thread> sessions;
  for (int i = 0; i < 2; ++i)
    sessions.emplace_back([this] {
      auto transport = Connect();
      aur::gw::CSeqCounter counter(0);
      aur::gw::CVersionCmd version(transport.get(), &counter, 1, 1);
      EXPECT_EQ(0, version.Execute({}));
    });
  for (std::thread &session : sessions)
    session.join();

  const std::vector<fs::path> files = LogFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(Aurik\.Comms_\d{14}_0\.log)")))
      << files[0];
  EXPECT_EQ(files[0].string(), aur::gw::CTrafficLog::Get()->GetPath());

  // A request and its answer per connection, each line as the log writes them.
  const std::vector<std::string> lines = WaitForLines(files[0], 4);
  ASSERT_EQ(4u, lines.size());
  int written = 0;
  for (const std::string &line : lines) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{6,}\.\d{6} \([rw]\): ([0-9A-F]{2} )+\r)"))) << line;
    written += line.find("(w)") != std::string::npos;
  }
  EXPECT_EQ(2, written);

  // A six-byte datagram is six groups; a failed receive adds nothing.
  auto transport = Connect();
  const uint8_t six[] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(transport->Send(six, sizeof six));
  transport->Close();
  uint8_t buffer[64];
  uint32_t received = 0;
  EXPECT_FALSE(transport->Recv(buffer, sizeof buffer, &received));
  // A marker sent afterwards must follow the six bytes directly.
  auto marker = Connect();
  const uint8_t end[] = {0xEE};
  EXPECT_TRUE(marker->Send(end, sizeof end));
  const std::vector<std::string> more = WaitForLines(files[0], 6);
  ASSERT_EQ(6u, more.size());
  EXPECT_NE(std::string::npos, more[4].find(" (w): 01 02 03 04 05 06 \r")) << more[4];
  EXPECT_NE(std::string::npos, more[5].find(" (w): EE \r")) << more[5];
  EXPECT_EQ(1u, LogFiles().size());
}

// The log's name is predictable and the temporary folder may be shared: what another user
// planted there under every name the next log could take.
class PlantedLogTest : public TempFolderTest
{
protected:
  // Every name a log made within the next seconds could take (the counter is the process's).
  std::vector<fs::path> Candidates(const std::string &name) const
  {
    std::vector<fs::path> names;
    const time_t now = time(nullptr);
    for (time_t t = now; t < now + 3; ++t) {
      tm local{};
      localtime_r(&t, &local);
      char stamp[32];
      strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
      for (int n = 0; n < 64; ++n)
        names.push_back(m_folder / (name + "_" + stamp + "_" + std::to_string(n) + ".log"));
    }
    return names;
  }

  static std::string Content(const fs::path &file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PlantedLogTest, ALinkUnderTheLogsNameIsNotFollowed)
{
  const fs::path victim = m_folder / "victim";
  std::ofstream(victim) << "keep me";
  for (const fs::path &name : Candidates("Aurik.Planted"))
    fs::create_symlink(victim, name);
  {
    aur::gw::CTrafficLog log("Aurik.Planted");
    EXPECT_EQ("", log.GetPath());
    const uint8_t bytes[] = {0x80, 0x81};
    log.Write("w", bytes, sizeof bytes);
  }
  EXPECT_EQ("keep me", Content(victim));
}

TEST_F(PlantedLogTest, AFileOfAnotherUserIsNotUsedButOurOwnIsTruncated)
{
  const auto names = Candidates("Aurik.Owned");
  for (const fs::path &name : names) {
    std::ofstream(name) << "someone else's";
    ASSERT_EQ(0, chown(name.c_str(), 65534, 65534)) << "the test runs as root";
  }
  {
    aur::gw::CTrafficLog log("Aurik.Owned");
    EXPECT_EQ("", log.GetPath());
  }
  for (const fs::path &name : names)
    EXPECT_EQ("someone else's", Content(name)) << name;

  // A file of our own under the name is an earlier log: it starts again, readable only by us.
  const auto ours = Candidates("Aurik.Again");
  for (const fs::path &name : ours)
    std::ofstream(name) << "an earlier log";
  std::string path;
  {
    aur::gw::CTrafficLog log("Aurik.Again");
    path = log.GetPath();
    const uint8_t bytes[] = {0x0A};
    log.Write("r", bytes, sizeof bytes);
  }
  ASSERT_NE("", path);
  EXPECT_NE(ours.end(), std::find(ours.begin(), ours.end(), fs::path(path)));
  EXPECT_TRUE(std::regex_match(Content(path), std::regex(R"(\d{6,}\.\d{6} \(r\): 0A \r\n)")))
      << Content(path);
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(path).permissions() & fs::perms::all);
  fs::remove(path);
  for (const fs::path &name : ours)
    fs::remove(name);
  {
    aur::gw::CTrafficLog log("Aurik.Fresh");
    ASSERT_NE("", log.GetPath());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(log.GetPath()).permissions() & fs::perms::all);
  }
}

} // namespace
