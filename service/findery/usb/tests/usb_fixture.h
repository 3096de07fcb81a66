// Shared parts of the adapter bridge tests: findery's preference tree in the application
// context, a recording adapter sink, raw gateway packets, and bounded waits.
#pragma once

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "gw/rx_control.h"
#include "packets.h"
#include "service/findery/hesk_interfaces.h"
#include "service/findery/shell/prefs_mgr.h"
#include "tests/support/ftdi_sim/ftdi_sim.h"
#include "usb/ftdi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Events as text: "log <text>", "gateway <handle> <port> #<number> v<version> <description>",
// "device <handle> type <t> serial <s> comver <c> <req> <res> #<number>",
// "update <handle> <c> <req> <res>", "remove <handle>".
class CRecordingSink : public Hesk::Manager::IDiscovery
{
public:
  void Log(const char *text) override { Add(std::string("log ") + text); }
  // The event text leaves out the port, which is kept by gateway number for Port(). Handle, port
  // and event are set under one lock, so a test woken by the event finds the port in place.
  uint32_t AddGateway(uint8_t, uint16_t port, uint32_t number, uint8_t version,
                      const char *description) override
  {
    std::lock_guard guard(m_lock);
    // Gateways and devices draw on the same counter, so the first handle is 1 and none is 0.
    const uint32_t handle = ++m_next;
    ports[number] = port;
    AddLocked("gateway " + std::to_string(handle) + " #" + std::to_string(number) + " v" +
              std::to_string(version) + " " + description);
    return handle;
  }
  uint32_t AddDevice(uint8_t, uint16_t, uint8_t type, uint16_t serial, uint8_t commsVersion, uint16_t req,
                     uint16_t res, uint32_t number) override
  {
    std::lock_guard guard(m_lock);
    const uint32_t handle = ++m_next;
    AddLocked("device " + std::to_string(handle) + " type " + std::to_string(type) + " serial " +
              std::to_string(serial) + " comver " + std::to_string(commsVersion) + " " + std::to_string(req) +
              " " + std::to_string(res) + " #" + std::to_string(number));
    return handle;
  }
  void UpdateDevice(uint32_t handle, uint8_t c, uint16_t req, uint16_t res) override
  {
    Add("update " + std::to_string(handle) + " " + std::to_string(c) + " " + std::to_string(req) + " " +
        std::to_string(res));
  }
  void Remove(uint32_t handle) override { Add("remove " + std::to_string(handle)); }

  // Returns a copy, which stays valid while further events arrive.
  std::vector<std::string> Events() const
  {
    std::lock_guard guard(m_lock);
    return m_events;
  }
  // Waits until an event starting with prefix has been seen count times.
  bool WaitFor(const std::string &prefix, size_t count = 1,
               std::chrono::milliseconds limit = std::chrono::seconds(10))
  {
    std::unique_lock guard(m_lock);
    // Counts what was recorded since the last Clear(), so an event that came before the wait
    // satisfies it too. False means the limit ran out.
    return m_changed.wait_for(guard, limit, [&] { return CountLocked(prefix) >= count; });
  }
  size_t Count(const std::string &prefix) const
  {
    std::lock_guard guard(m_lock);
    return CountLocked(prefix);
  }
  // Handles start again at 1, so later events may carry the same handle numbers as those cleared.
  void Clear()
  {
    std::lock_guard guard(m_lock);
    m_events.clear();
    ports.clear();
    m_next = 0;
  }
  // Gives 0 for a gateway number that was not announced since the last Clear().
  uint16_t Port(uint32_t number) const
  {
    std::lock_guard guard(m_lock);
    const auto found = ports.find(number);
    return found == ports.end() ? 0 : found->second;
  }
  // Guarded by m_lock; Port() reads it under that lock. A second gateway with the same number
  // replaces the port.
  std::map<uint32_t, uint16_t> ports;

private:
  void Add(const std::string &event)
  {
    std::lock_guard guard(m_lock);
    AddLocked(event);
  }
  // The caller holds m_lock. The mutex is not recursive, so methods that already have it call this
  // and not Add().
  void AddLocked(const std::string &event)
  {
    m_events.push_back(event);
    m_changed.notify_all();
  }
  size_t CountLocked(const std::string &prefix) const
  {
    size_t n = 0;
    for (const auto &e : m_events)
      n += e.rfind(prefix, 0) == 0;
    return n;
  }
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  uint32_t m_next = 0;
};

class UsbFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    m_prefs = new CComObjectNoLock<CDiscoveryPrefsMgr>();
    // The fixture's own reference, given back in TearDown.
    m_prefs->AddRef();
    m_prefs->Initialise();
    m_prefs->SetAppKey("findery");
    m_prefs->Load();
    GetAppContext()->SetPrefsMgr(m_prefs);
    ftdi_sim::Reset();
    ftdi_sim::SetRestartDelay(std::chrono::milliseconds(300));
    ASSERT_TRUE(USB::FTDI::Load());
  }
  void TearDown() override
  {
    ftdi_sim::Reset();
    // The context lets go of the manager before the fixture releases it, so nothing can reach it
    // there afterwards.
    GetAppContext()->SetPrefsMgr(nullptr);
    m_prefs->Release();
  }

  static ftdi_sim::DevicePlan Adapter(uint32_t location, uint16_t version = 226)
  {
    ftdi_sim::DevicePlan plan;
    plan.location = location;
    plan.applicationVersion = version;
    // The location ends the description, so events of several adapters can be told apart.
    plan.description = "Hesk USB-CAN " + std::to_string(location);
    return plan;
  }

  CComObjectNoLock<CDiscoveryPrefsMgr> *m_prefs = nullptr;
};

// Polls every 5 ms on the calling thread, for states that signal no change. The condition is
// tested before the clock, so it runs at least once even with a limit of zero.
inline bool Eventually(const std::function<bool()> &condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Takes numbered frames (aur::test::CSimCanBus::Numbered) until it has want of them, and
// notes any frame out of order.
class CCollector : public aur::gw::IRxControl
{
public:
  explicit CCollector(uint32_t want) : m_want(want) {}
  // A frame out of order ends the run at once, so the test need not wait for the full number.
  bool IsStopRequested() override { return m_next >= m_want || m_bad; }
  // A batch is taken whole, so m_next may end above m_want. The expected number advances even
  // after a mismatch, and m_bad stays set. Only id, length and timestamp are compared, not the
  // data bytes.
  void OnRx(const can_msg *records, uint32_t count) override
  {
    for (uint32_t i = 0; i < count; ++i) {
      const auto want = aur::test::CSimCanBus::Numbered(m_next);
      if (records[i].id != want.id || records[i].length != want.length ||
          records[i].timestamp != want.timestamp)
        m_bad = true;
      ++m_next;
    }
  }
  bool Continue() override { return true; }
  uint32_t m_want;
  // Atomic, so a test can watch the progress while another thread delivers.
  std::atomic<uint32_t> m_next{0};
  std::atomic<bool> m_bad{false};
};
