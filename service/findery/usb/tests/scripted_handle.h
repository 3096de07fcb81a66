// An adapter handle whose read stream the test writes and whose writes it reads back, and a
// party that records what it is delivered: the endpoint's routing without USB or sockets.
#pragma once

#include "usb/ftdi.h"
#include "usb/gateway.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

class CScriptedHandle final : public USB::IHandle
{
public:
  int Read(uint8_t *buffer, uint32_t length) override
  {
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [&] { return m_closed || m_eof || m_rx.size() >= length; });
    if (m_closed || m_rx.size() < length)
      return -1;
    std::copy_n(m_rx.begin(), length, buffer);
    m_rx.erase(m_rx.begin(), m_rx.begin() + length);
    return static_cast<int>(length);
  }
  int Write(const uint8_t *buffer, uint32_t length) override
  {
    std::lock_guard guard(m_lock);
    if (m_closed)
      return -1;
    m_writes.emplace_back(buffer, buffer + length);
    m_changed.notify_all();
    return static_cast<int>(length);
  }
  void Close() override
  {
    std::lock_guard guard(m_lock);
    m_closed = true;
    m_changed.notify_all();
  }
  // The test owns the handle.
  void Release() override {}

  void Feed(const std::vector<uint8_t> &bytes)
  {
    std::lock_guard guard(m_lock);
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
    m_changed.notify_all();
  }
  // After what was fed, reads fail as at the end of the adapter.
  void End()
  {
    std::lock_guard guard(m_lock);
    m_eof = true;
    m_changed.notify_all();
  }
  std::vector<std::vector<uint8_t>> Writes() const
  {
    std::lock_guard guard(m_lock);
    return m_writes;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<uint8_t> m_rx;
  std::vector<std::vector<uint8_t>> m_writes;
  bool m_closed = false;
  bool m_eof = false;
};

class CRecorder final : public USB::GW::IConnection
{
public:
  void Deliver(const uint8_t *data, uint32_t length) override
  {
    std::lock_guard guard(m_lock);
    m_delivered.emplace_back(data, data + length);
    m_changed.notify_all();
  }
  bool IsSame(const USB::GW::IConnection &other) const override { return &other == this; }

  // Waits (bounded) until count deliveries have arrived.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
  {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] { return m_delivered.size() >= count; });
  }
  std::vector<std::vector<uint8_t>> Delivered() const
  {
    std::lock_guard guard(m_lock);
    return m_delivered;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::vector<uint8_t>> m_delivered;
};
