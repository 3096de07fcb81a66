/*
 * Drives the session's discovery adapter without a network. The adapter gets its browsing client
 * from a factory, so the fixture gives it a FakeClient and reports services through the handler
 * that client received. GetLocation then resolves through the same client, and the port in the
 * answer tells which interface was used. Start has to come before a test touches the client, as
 * the factory runs only then. The first test covers an adapter that was never started.
 */
#include "discovery/session_discovery.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using aur::discovery::comms::CLocation;

constexpr char kType[] = "_aurik-gw-can._udp";
constexpr char kName[] = "0B:1:x";

TEST(SessionDiscovery, StoppedAdapterAnswersAtOnceWithNothing)
{
  aur::cdf::CDiscovery adapter;
  const auto asked = std::chrono::steady_clock::now();
  const CLocation location = adapter.GetLocation(kType, kName);
  // The bound is generous for slow machines; the answer must come without waiting for any resolve.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5))
      << "a stopped adapter must not resolve";
  EXPECT_FALSE(location.IsValid());
  EXPECT_EQ(location.GetServiceType(), "");
  // Handing back an invalid location, and stopping what never started, must both be accepted.
  adapter.DiscardLocation(location);
  int calls = 0;
  adapter.EnumerateServices([&](const std::string &, const std::string &) { ++calls; });
  adapter.EnumerateLocations(kType, kName, [&](const CLocation &) { ++calls; });
  EXPECT_EQ(calls, 0);
  adapter.Stop();
  EXPECT_EQ(&aur::cdf::CDiscovery::Instance(), &aur::cdf::CDiscovery::Instance());
}

// A resolved service whose port tells the interface it was resolved on.
class Details final : public aur::discovery::IDetails
{
public:
  // Interface 5 gives port 5005; Interface() in the fixture takes the 5000 off again.
  explicit Details(int32_t interfaceIndex) : m_port(static_cast<uint16_t>(5000 + interfaceIndex)) {}
  void Release() override { delete this; }
  uint16_t GetFamily() const override { return 23; }
  const uint8_t *GetAddress() const override { return m_address; }
  uint16_t GetPort() const override { return m_port; }
  std::string GetTxt() const override { return "\"gw_set=256\""; }
  std::string GetHostName() const override { return "gw.local"; }
  std::vector<std::string> GetTxtItems() const override { return {"gw_set=256"}; }

private:
  uint16_t m_port;
  uint8_t m_address[16] = {0xfe, 0x80};
};

// The browsing client as the adapter sees it: the test reports its events, and it resolves a
// service on the interfaces it was told resolve.
class FakeClient final : public aur::discovery::IDiscovery
{
public:
  explicit FakeClient(aur::discovery::IEventHandler *handler) : handler(handler) {}
  void Release() override { delete this; }
  aur::discovery::IDetails *Resolve(const std::string &, const std::string &, int32_t interfaceIndex) override
  {
    ++resolves;
    // Runs in the middle of the resolve, before the result is decided, so a test can change things
    // while the adapter waits.
    if (onResolve)
      onResolve();
    // Null is a failed resolve. The default of -1 matches no interface the tests use.
    return interfaceIndex == unresolvable ? nullptr : new Details(interfaceIndex);
  }

  aur::discovery::IEventHandler *handler;
  std::atomic<int> resolves{0};
  int32_t unresolvable = -1;
  std::function<void()> onResolve;
};

class SessionAdapter : public testing::Test
{
protected:
  // The factory runs again when discovery is restarted, so client points to the newest one. The
  // client deletes itself on Release, so the fixture must not.
  SessionAdapter()
      : adapter([this](aur::discovery::IEventHandler *handler, const std::vector<std::string> &, bool) {
          client = new FakeClient(handler);
          return client;
        })
  {
    adapter.m_added = [this](const std::string &, const std::string &name) {
      events.push_back("added " + name);
    };
    adapter.m_removed = [this](const std::string &, const std::string &name) {
      events.push_back("removed " + name);
    };
  }

  int32_t Interface()
  {
    return static_cast<int32_t>(adapter.GetLocation(kType, kName).GetAddress().port) - 5000;
  }

  FakeClient *client = nullptr;
  // Declared before the adapter and so destroyed after it: the adapter's callbacks write here.
  std::vector<std::string> events;
  aur::cdf::CDiscovery adapter;
};

TEST_F(SessionAdapter, AHandedBackLocationTurnsToTheNextInterface)
{
  adapter.Start({kType}, true, false);
  client->handler->OnAdd(kType, kName, 5);
  client->handler->OnAdd(kType, kName, 7);
  EXPECT_EQ(events, std::vector<std::string>{"added 0B:1:x"}) << "a second interface adds silently";
  EXPECT_EQ(Interface(), 5);
  // Handing back a location moves the turn on: 5 to 7, and then past the end back to 5. A
  // GetLocation alone does not move it, as the Interface() calls between show.
  adapter.DiscardLocation(adapter.GetLocation(kType, kName));
  EXPECT_EQ(Interface(), 7);
  adapter.DiscardLocation(adapter.GetLocation(kType, kName));
  EXPECT_EQ(Interface(), 5);
  client->handler->OnRemove(kType, kName, 7);
  adapter.DiscardLocation(adapter.GetLocation(kType, kName));
  EXPECT_EQ(Interface(), 5) << "with one interface left nothing turns";
}

TEST_F(SessionAdapter, AnInterfaceReportedTwiceGoesWithOneRemoval)
{
  adapter.Start({kType}, true, false);
  client->handler->OnAdd(kType, kName, 5);
  // The repeated report must not be counted; otherwise the single removal below would leave the
  // service listed.
  client->handler->OnAdd(kType, kName, 5);
  client->handler->OnRemove(kType, kName, 5);
  EXPECT_EQ(events, (std::vector<std::string>{"added 0B:1:x", "removed 0B:1:x"}));
  EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
  int services = 0;
  adapter.EnumerateServices([&](const std::string &, const std::string &) { ++services; });
  EXPECT_EQ(services, 0);
}

TEST_F(SessionAdapter, OnlyInterfaceOneCountsWhenAskedFor)
{
  adapter.Start({kType}, true, true);
  // With the last argument of Start true, a report on interface 2 is dropped entirely: no event,
  // nothing to look up and so no resolve.
  client->handler->OnAdd(kType, kName, 2);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
  EXPECT_EQ(client->resolves, 0);
}

TEST_F(SessionAdapter, AFailedResolveIsNotRepeatedAtOnceButANewAnnouncementIsResolved)
{
  adapter.Start({kType}, true, false);
  client->unresolvable = 5;
  client->handler->OnAdd(kType, kName, 5);
  EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
  // Eleven lookups lead to one resolve, because the adapter remembers the failure for this
  // interface.
  EXPECT_EQ(client->resolves, 1) << "a session's search loop waits on the failure only once";
  // The service announced again may have been mended.
  client->unresolvable = -1;
  // A new report of the same interface clears the remembered failure, so the next lookup makes the
  // second resolve.
  client->handler->OnAdd(kType, kName, 5);
  EXPECT_EQ(Interface(), 5);
  EXPECT_EQ(client->resolves, 2);
}

TEST_F(SessionAdapter, AFailureOfAStoppedClientIsNotHeldAgainstTheNextOne)
{
  adapter.Start({kType}, true, false);
  FakeClient *first = client;
  first->unresolvable = 5;
  first->handler->OnAdd(kType, kName, 5);
  // Discovery is restarted while the resolve is under way; its failure comes after.
  first->onResolve = [&] { adapter.Start({kType}, true, false); };
  EXPECT_FALSE(adapter.GetLocation(kType, kName).IsValid());
  // Only the pointers are compared, since the first client may be gone by now.
  ASSERT_NE(client, first);
  // The new client never reported the service, so the adapter has kept interface 5 across the
  // restart. Had the late failure been recorded, this lookup would find nothing.
  EXPECT_EQ(Interface(), 5) << "the restarted client resolves at once";
}

} // namespace
