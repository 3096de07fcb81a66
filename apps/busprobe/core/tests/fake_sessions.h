// A stand-in for the device sessions behind the capture engine: each read runs on a thread of
// its own, as a session's worker would, and hands the packets the test feeds to the engine,
// asking the engine's stop flag before each packet and every few milliseconds while none
// comes. It can be told to ignore the stop for a while (a session still busy elsewhere) or to
// need the engine's thread before it ends (a session whose error handling sends to the UI).
#pragma once

#include "apps/busprobe/core/capture_sessions.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

namespace bptest {

struct FakeSessionState
{
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::vector<can_msg>> packets;
  size_t delivered = 0;
  size_t reads = 0;
  aur::CAN::CaptureTarget lastTarget;
  // While set, the read goes on delivering after the stop flag is up.
  std::atomic<bool> ignoreStop{false};
  // Sent (SendMessageW) to this window when the read ends, before it says it is done.
  HWND sendOnEnd = nullptr;
  UINT sendMessage = WM_APP + 99;

  void Feed(std::vector<can_msg> packet)
  {
    std::lock_guard guard(lock);
    packets.push_back(std::move(packet));
    changed.notify_all();
  }
  bool WaitDelivered(size_t count, std::chrono::milliseconds limit)
  {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, [&] { return delivered >= count; });
  }
};

class CFakeRead : public aur::CAN::ICaptureRead
{
public:
  CFakeRead(FakeSessionState &state, aur::gw::IRxControl &receiver) : m_state(state), m_receiver(receiver)
  {
    m_thread = std::thread([this] { Run(); });
  }
  ~CFakeRead() override
  {
    m_quit = true;
    m_state.changed.notify_all();
    m_thread.join();
  }
  void Cancel() override { m_cancelled = true; }
  bool WaitDone(std::chrono::milliseconds limit) override
  {
    std::unique_lock guard(m_doneLock);
    return m_doneChanged.wait_for(guard, limit, [&] { return m_done; });
  }

private:
  void Run()
  {
    for (;;) {
      std::vector<can_msg> packet;
      {
        std::unique_lock guard(m_state.lock);
        m_state.changed.wait_for(guard, std::chrono::milliseconds(5),
                                 [&] { return m_quit.load() || !m_state.packets.empty(); });
        if (m_quit)
          break;
        if ((m_receiver.IsStopRequested() || m_cancelled) && !m_state.ignoreStop)
          break;
        if (m_state.packets.empty())
          continue;
        packet = std::move(m_state.packets.front());
        m_state.packets.pop_front();
      }
      m_receiver.OnRx(packet.data(), static_cast<uint32_t>(packet.size()));
      std::lock_guard guard(m_state.lock);
      ++m_state.delivered;
      m_state.changed.notify_all();
    }
    if (m_state.sendOnEnd)
      SendMessageW(m_state.sendOnEnd, m_state.sendMessage, 0, 0);
    std::lock_guard guard(m_doneLock);
    m_done = true;
    m_doneChanged.notify_all();
  }

  FakeSessionState &m_state;
  aur::gw::IRxControl &m_receiver;
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_quit{false};
  std::mutex m_doneLock;
  std::condition_variable m_doneChanged;
  bool m_done = false;
  std::thread m_thread;
};

class CFakeSessions : public aur::CAN::ICaptureSessions
{
public:
  explicit CFakeSessions(FakeSessionState &state) : m_state(state) {}
  std::unique_ptr<aur::CAN::ICaptureRead> StartRead(const aur::CAN::CaptureTarget &target,
                                                    aur::gw::IRxControl &receiver) override
  {
    {
      std::lock_guard guard(m_state.lock);
      ++m_state.reads;
      m_state.lastTarget = target;
    }
    return std::make_unique<CFakeRead>(m_state, receiver);
  }

private:
  FakeSessionState &m_state;
};

} // namespace bptest
