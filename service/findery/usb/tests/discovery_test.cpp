// The presence messages a discovery hands to the sink, and device expiry across the 32-bit
// tick wrap (with an injected tick).
#include "framework/crc.h"
#include "usb/discovery.h"
#include "usb/tick.h"
#include "usb_fixture.h"

namespace {

// The tick stands still unless a test moves it, so elapsed time does not depend on how long the
// test runs.
std::atomic<uint32_t> g_now{0};
uint32_t Now()
{
  return g_now;
}

can_msg Presence(std::vector<uint8_t> data, bool goodCrc = true)
{
  can_msg m{};
  std::copy(data.begin(), data.end(), m.data);
  m.length = static_cast<uint8_t>(data.size());
  // The low 16 bits of the id carry the CRC of all seven data bytes; bytes not given are zero from
  // the initialisation.
  m.id = 0x9CF80000u | aur::Crc16(m.data, 7);
  // Flipping one CRC bit leaves the upper half of the id intact, so the CRC is the only thing
  // wrong.
  if (!goodCrc)
    m.id ^= 1;
  return m;
}

class DiscoveryTest : public testing::Test
{
protected:
  void SetUp() override { USB::SetTickSource(Now); }
  void TearDown() override { USB::SetTickSource(nullptr); }
  // Declared before the discovery, which holds its address: the sink is built first and destroyed
  // last.
  CRecordingSink m_sink;
  Hesk::Discovery::CDiscovery m_discovery{nullptr, 4000, 1, 1, 6, "adapter", &m_sink};
};

} // namespace

TEST_F(DiscoveryTest, PresenceMessagesInBothLayouts)
{
  struct Case
  {
    const char *what;
    can_msg record;
    const char *event; // null: ignored
  };
  // In layout A byte 0 is the comver and bytes 4 and 5 times 16 give the last two numbers: 0x0E
  // becomes 224. In layout B byte 4 is the 1 and bytes 5 and 6 are used instead: 0x36 becomes 864.
  // Both take the serial from bytes 2 and 3, high byte first, so 0x01, 0x02 is 258.
  const Case cases[] = {
      {"layout A", Presence({2, 0x0F, 0x01, 0x02, 0x0E, 0x0F, 9}),
       "device 1 type 15 serial 258 comver 2 224 240 #1"},
      {"layout B, type 5", Presence({0, 5, 0, 9, 1, 0x36, 0x37}),
       "device 2 type 5 serial 9 comver 1 864 880 #1"},
      {"layout B, type 26", Presence({0, 26, 0, 10, 1, 0x20, 0x21}),
       "device 3 type 26 serial 10 comver 1 512 528 #1"},
      {"type 5 without the 1 is layout A", Presence({4, 5, 0, 11, 2, 3, 0}),
       "device 4 type 5 serial 11 comver 4 32 48 #1"},
      {"bad CRC", Presence({2, 0x0F, 0, 12, 1, 1, 0}, false), nullptr},
      {"length 6",
       [] {
         auto m = Presence({2, 0x0F, 0, 13, 1, 1, 0});
         // Shortened after the CRC was made over seven bytes, so only the length can cause the
         // rejection.
         m.length = 6;
         return m;
       }(),
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = m_sink.Events().size();
    // All rows go to the same discovery, so the device numbers run on from row to row and their
    // order matters.
    m_discovery.OnRx(&c.record, 1);
    const auto events = m_sink.Events();
    if (c.event == nullptr) {
      EXPECT_EQ(events.size(), before);
    } else {
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back(), c.event);
    }
  }
}

TEST_F(DiscoveryTest, ChangesAreReportedOnceEachAndHostsMoveUs)
{
  const can_msg first = Presence({2, 0x0F, 0, 1, 0x0E, 0x0F, 0});
  const can_msg changed = Presence({3, 0x0F, 0, 1, 0x0E, 0x0F, 5});
  // The repeats must stay silent: four messages give one device event and one update.
  const can_msg batch[] = {first, first, changed, changed};
  m_discovery.OnRx(batch, 4);
  EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"device 1 type 15 serial 1 comver 2 224 240 #1",
                                                       "update 1 3 224 240"}));

  auto &keepAlive = m_discovery.GetKeepAlive();
  EXPECT_EQ(keepAlive.GetHostId(), 0);
  const can_msg host0 = Presence({7, 0, 0, 0, 0x36, 0x37, 1});
  const can_msg host1 = Presence({7, 0, 0, 1, 0x36, 0x37, 1});
  // Id 1 is announced before the clash over id 0, so that the move has to step over an id already
  // noted.
  m_discovery.OnRx(&host1, 1);
  EXPECT_EQ(keepAlive.GetHostId(), 0) << "another host's id 1 does not move us";
  m_discovery.OnRx(&host0, 1);
  EXPECT_EQ(keepAlive.GetHostId(), 2) << "id 0 taken, 1 taken: we move to 2";
  EXPECT_FALSE(keepAlive.IsDue()) << "our next presence message waits 2 s";
  EXPECT_EQ(keepAlive.GetRequestBase(), 54);
  EXPECT_EQ(keepAlive.GetResponseBase(), 55);
}

TEST_F(DiscoveryTest, AHostWhoseEveryIdIsTakenKeepsItsOwn)
{
  auto &keepAlive = m_discovery.GetKeepAlive();
  // The counter is wider than an id: a 16-bit one would wrap from 0xFFFF to 0 and never end the
  // loop.
  for (uint32_t id = 1; id <= 0xFFFF; ++id)
    keepAlive.NoteUsedId(static_cast<uint16_t>(id));
  ASSERT_EQ(keepAlive.GetHostId(), 0);
  keepAlive.NoteUsedId(0);
  EXPECT_EQ(keepAlive.GetHostId(), 0) << "no free id: ours stays";
  keepAlive.ForgetId(40000);
  // A second clash over our id 0 is what makes the search run again, now with 40000 free.
  keepAlive.NoteUsedId(0);
  EXPECT_EQ(keepAlive.GetHostId(), 40000) << "the one id set free again";
}

TEST_F(DiscoveryTest, SilentDevicesExpireAfterSixtySecondsAcrossTheWrap)
{
  // The second start lies 4096 ticks before the wrap, so start + 30000 is 25904 and a plain
  // comparison of tick values would go wrong.
  for (const uint32_t start : {1000u, 0xFFFFF000u}) {
    SCOPED_TRACE(start);
    m_sink.Clear();
    g_now = start;
    const can_msg device = Presence({2, 0x0F, 0, 1, 0x0E, 0x0F, 0});
    // The first round ends with the device removed, so the second must report it as new again.
    m_discovery.OnRx(&device, 1);
    ASSERT_EQ(m_sink.Count("device"), 1u);
    g_now = start + 30000;
    // An empty batch still has to run the expiry check, as a silent bus brings no messages to
    // trigger it.
    m_discovery.OnRx(nullptr, 0);
    EXPECT_EQ(m_sink.Count("remove"), 0u) << "not yet";
    g_now = start + 60000;
    m_discovery.OnRx(nullptr, 0);
    EXPECT_EQ(m_sink.Count("remove"), 0u) << "exactly 60 s is not past";
    g_now = start + 60001;
    m_discovery.OnRx(nullptr, 0);
    EXPECT_EQ(m_sink.Count("remove"), 1u);
  }
}
