/*
 * Hands the latest position to an attached sink from a worker thread. Update stores the position
 * under the lock and signals an event; the worker wakes, calls the sink and marks the update
 * delivered. SetSink waits for that mark before it swaps sinks.
 */
#include "gw/progress.h"

#include "framework/system.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <windows.h>

namespace aur::gw {

struct CProgress::Impl
{
  std::thread thread;
  std::mutex lock;
  HANDLE update = nullptr;
  HANDLE stop = nullptr;
  IGWProgress *sink = nullptr;
  uint32_t position = 0;
  // An update not yet handed to the sink; a sink is detached only after it got the last one.
  bool pending = false;
  std::condition_variable delivered;

  void Run()
  {
    aur::SetThreadName("aur::gw::CProgress");
    const HANDLE events[2] = {update, stop};
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      // When both events are set the wait reports the lower index, so a signalled update is
      // handled before stop ends the thread.
      if (woken != WAIT_OBJECT_0)
        return;
      // Held during the sink call, so SetSink cannot return while the old sink is still in use;
      // SetPosition must not call back into this object.
      std::lock_guard<std::mutex> guard(lock);
      if (sink && pending)
        sink->SetPosition(position);
      pending = false;
      delivered.notify_all();
    }
  }
};

CProgress::CProgress() : m_impl(std::make_unique<Impl>())
{
  m_impl->update = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_impl->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_impl->update || !m_impl->stop) {
    const DWORD error = GetLastError();
    if (m_impl->update)
      CloseHandle(m_impl->update);
    if (m_impl->stop)
      CloseHandle(m_impl->stop);
    throw std::system_error(static_cast<int>(HRESULT_FROM_WIN32(error)), std::system_category(),
                            "CProgress events");
  }
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

CProgress::~CProgress()
{
  SetEvent(m_impl->stop);
  m_impl->thread.join();
  CloseHandle(m_impl->update);
  CloseHandle(m_impl->stop);
}

void CProgress::SetSink(IGWProgress *sink)
{
  uint32_t position = 0;
  if (sink)
    sink->GetPosition(&position);
  std::unique_lock<std::mutex> guard(m_impl->lock);
  // With no sink attached there is nothing to deliver, so the wait ends at once.
  m_impl->delivered.wait(guard, [this] { return !m_impl->pending || !m_impl->sink; });
  m_impl->sink = sink;
  m_impl->position = position;
  m_impl->pending = false;
}

void CProgress::Update(uint32_t position)
{
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // A repeat is dropped, also of the sink's own starting position: after GetPosition gives 0,
  // Update(0) wakes nobody.
  if (position == m_impl->position)
    return;
  m_impl->position = position;
  m_impl->pending = true;
  SetEvent(m_impl->update);
}

} // namespace aur::gw
