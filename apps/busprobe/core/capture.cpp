#include "apps/busprobe/core/capture.h"

#include "apps/busprobe/core/log_writer.h"
#include "apps/busprobe/core/msg_stream_sessions.h"
#include "apps/busprobe/core/program_version.h"

#include <atomic>
#include <mutex>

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

class CCapture::impl : public gw::IRxControl
{
public:
  impl(CCapture &owner, std::unique_ptr<ICaptureSessions> sessions, CTimeBase::HostClock clock)
      : m_owner(owner), m_client(ProgramVersion().GetFileDescription()), m_sessions(std::move(sessions)),
        m_timeBase(clock ? CTimeBase(std::move(clock)) : CTimeBase())
  {
  }

  ~impl()
  {
    m_stop = true;
    if (m_read)
      m_read->Cancel();
    m_read.reset();
    if (m_writer)
      m_writer->Close();
  }

  tstring Start(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate)
  {
    // A read that outlived the last Stop's wait ends before this capture's state is set up.
    m_read.reset();
    auto writer = std::make_unique<CLogWriter>(stem, gateway, bus, rate);
    m_writer.swap(writer);
    writer.reset();
    m_timeBase.Reset();
    m_stop = false;
    m_started = false;
    m_read = m_sessions->StartRead({m_client, gateway, bus, rate}, *this);
    return m_writer->GetPath();
  }

  DWORD Stop()
  {
    m_stop = true;
    if (m_read) {
      m_read->Cancel();
      WaitServingMessages(*m_read, kStopWait);
    }
    // Once no delivery is in progress, later ones see the stop flag and deliver nothing.
    {
      std::lock_guard fence(m_rxLock);
    }
    if (m_writer) {
      m_logError = m_writer->Close();
      m_writer.reset();
    }
    return m_logError;
  }

  DWORD GetLogError() const { return m_writer ? m_writer->GetError() : m_logError; }

  bool IsStopRequested() override { return m_stop; }
  bool Continue() override { return true; }

  void OnRx(const can_msg *records, uint32_t count) override
  {
    std::lock_guard lock(m_rxLock);
    if (m_stop || !m_writer)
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

private:
  CCapture &m_owner;
  tstring m_client;
  std::unique_ptr<ICaptureSessions> m_sessions;
  std::unique_ptr<ICaptureRead> m_read;
  std::atomic<bool> m_stop{false};
  // Held by each delivery, so that Stop can be sure none is under way.
  std::mutex m_rxLock;
  std::unique_ptr<CLogWriter> m_writer;
  DWORD m_logError = ERROR_SUCCESS;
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

} // namespace aur::CAN
