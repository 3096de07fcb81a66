#include "apps/busprobe/core/capture.h"

#include "apps/busprobe/core/log_writer.h"
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "apps/busprobe/core/program_version.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace aur::CAN {

namespace {

// Waits for the read, serving the thread's messages (and the sends of other threads) while it
// runs. After a quit message only sends are served; the quit is posted again for the thread's
// own loop.
bool WaitServingMessages(ICaptureRead &read, std::chrono::milliseconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool quit = false;
  int quitCode = 0;
  bool done = false;
  for (;;) {
    if (read.WaitDone(std::chrono::milliseconds(5))) {
      done = true;
      break;
    }
    MSG msg;
    if (quit)
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (std::chrono::steady_clock::now() >= deadline)
      break;
  }
  if (quit)
    PostQuitMessage(quitCode);
  return done;
}

} // namespace

// What one read delivers to: the engine while that read's capture runs, nothing once it was
// stopped. A read may outlive its capture (a session still closing); it then talks only to its
// receiver, which the engine keeps until the read has ended.
class CReceiver : public gw::IRxControl
{
public:
  explicit CReceiver(std::function<void(const can_msg *, uint32_t)> deliver) : m_deliver(std::move(deliver))
  {
  }

  // After it returns, no delivery is under way and none follows.
  void Stop()
  {
    m_stop = true;
    std::lock_guard fence(m_lock);
    m_deliver = nullptr;
  }

  bool IsStopRequested() override { return m_stop; }
  bool Continue() override { return true; }
  void OnRx(const can_msg *records, uint32_t count) override
  {
    std::lock_guard lock(m_lock);
    if (!m_stop && m_deliver)
      m_deliver(records, count);
  }

private:
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::function<void(const can_msg *, uint32_t)> m_deliver;
};

struct CEndingRead
{
  std::unique_ptr<CReceiver> receiver;
  std::unique_ptr<ICaptureRead> read;
};

class CCapture::impl
{
public:
  impl(CCapture &owner, std::unique_ptr<ICaptureSessions> sessions, CTimeBase::HostClock clock)
      : m_owner(owner), m_client(ProgramVersion().GetFileDescription()), m_sessions(std::move(sessions)),
        m_timeBase(clock ? CTimeBase(std::move(clock)) : CTimeBase())
  {
  }

  ~impl()
  {
    EndCapture();
    for (CEndingRead &ending : m_ending)
      ending.read->Cancel();
    // Bounded while messages are served; the sessions' workers are joined after it either way.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    for (CEndingRead &ending : m_ending) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      WaitServingMessages(*ending.read, std::max(left, std::chrono::milliseconds(0)));
    }
    m_ending.clear();
  }

  tstring Start(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate)
  {
    EndCapture();
    // A read that outlived its capture ends before the next one begins, so that the gateway
    // sees one session of ours at a time.
    for (CEndingRead &ending : m_ending)
      if (!ending.read->WaitDone(std::chrono::milliseconds(0)))
        WaitServingMessages(*ending.read, kStopWait);
    m_ending.clear();
    auto writer = std::make_unique<CLogWriter>(stem, gateway, bus, rate);
    m_writer.swap(writer);
    writer.reset();
    m_timeBase.Reset();
    m_started = false;
    m_receiver = std::make_unique<CReceiver>(
        [this](const can_msg *records, uint32_t count) { Deliver(records, count); });
    m_read = m_sessions->StartRead({m_client, gateway, bus, rate}, *m_receiver);
    return m_writer->GetPath();
  }

  DWORD Stop()
  {
    EndCapture();
    if (m_writer) {
      m_logError = m_writer->Close();
      m_frames = m_writer->GetFramesWritten();
      m_writer.reset();
    }
    return m_logError;
  }

  DWORD GetLogError() const { return m_writer ? m_writer->GetError() : m_logError; }
  uint64_t GetFramesWritten() const { return m_writer ? m_writer->GetFramesWritten() : m_frames; }

private:
  // The read is told to end and its deliveries are cut off at once; it finishes in the
  // background, and the next Start or the destructor waits for it.
  void EndCapture()
  {
    if (!m_receiver)
      return;
    m_receiver->Stop();
    if (m_read) {
      m_read->Cancel();
      if (m_read->WaitDone(std::chrono::milliseconds(0)))
        m_read.reset();
    }
    if (m_read)
      m_ending.push_back({std::move(m_receiver), std::move(m_read)});
    m_receiver.reset();
    m_read.reset();
  }

  // The session's thread, one delivery at a time (the receiver's lock).
  void Deliver(const can_msg *records, uint32_t count)
  {
    if (!m_writer)
      return;
    uint32_t first = 0;
    if (!m_started) {
      // The gateway's first records of a capture may carry id 0 before the bus is really read.
      while (first < count && records[first].id == 0)
        ++first;
      m_started = first < count;
    }
    if (first == count)
      return;
    CMsgBatch batch;
    batch.reserve(count - first);
    for (uint32_t i = first; i < count; ++i)
      batch.emplace_back(records[i], m_timeBase.Convert(records[i]));
    if (m_owner.OnBatch)
      m_owner.OnBatch(batch);
    m_writer->Write(std::move(batch));
  }

  CCapture &m_owner;
  tstring m_client;
  std::unique_ptr<ICaptureSessions> m_sessions;
  std::unique_ptr<CReceiver> m_receiver;
  std::unique_ptr<ICaptureRead> m_read;
  std::vector<CEndingRead> m_ending;
  std::unique_ptr<CLogWriter> m_writer;
  DWORD m_logError = ERROR_SUCCESS;
  uint64_t m_frames = 0;
  CTimeBase m_timeBase;
  bool m_started = false;
};

CCapture::CCapture() : CCapture(std::make_unique<CMsgStreamSessions>(ProgramVersion().GetFileDescription()))
{
}

CCapture::CCapture(std::unique_ptr<ICaptureSessions> sessions, CTimeBase::HostClock clock)
    : m_impl(std::make_unique<impl>(*this, std::move(sessions), std::move(clock)))
{
}

CCapture::~CCapture() = default;

tstring CCapture::Start(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate)
{
  return m_impl->Start(stem, gateway, bus, rate);
}

DWORD CCapture::Stop()
{
  return m_impl->Stop();
}

DWORD CCapture::GetLogError() const
{
  return m_impl->GetLogError();
}

uint64_t CCapture::GetFramesWritten() const
{
  return m_impl->GetFramesWritten();
}

} // namespace aur::CAN
