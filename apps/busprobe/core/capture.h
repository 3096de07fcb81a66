// The capture engine: runs one streamed read per capture on a device session, turns the
// gateway's records into messages with capture times, and hands every batch to its owner
// (OnBatch, on the session's thread) and to the capture's log writer.
//
// Start, Stop, construction and destruction belong to the UI thread.
#pragma once

#include "apps/busprobe/core/can_message.h"
#include "apps/busprobe/core/capture_sessions.h"
#include "apps/busprobe/core/time_base.h"
#include "framework/tstring.h"

#include <chrono>
#include <functional>
#include <memory>
#include <windows.h>

namespace aur::CAN {

class CCapture
{
public:
  // Called with each batch on the session's thread; set it before the first Start. It must
  // copy what it keeps and must not wait for the UI thread.
  std::function<void(const CMsgBatch &)> OnBatch;

  // The message-stream sessions of the device sessions, with gateway discovery running for
  // the engine's lifetime.
  CCapture();
  // Another device side, and another host clock for the capture times.
  explicit CCapture(std::unique_ptr<ICaptureSessions> sessions, CTimeBase::HostClock clock = {});
  ~CCapture();
  CCapture(const CCapture &) = delete;
  CCapture &operator=(const CCapture &) = delete;

  // Opens the log beside the stem and starts reading; returns the log's path. Only while no
  // capture runs. GetLogError then tells whether the log could be opened.
  tstring Start(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate);
  // Ends the capture at once: nothing reaches OnBatch or the log after it returns, and the log
  // is written out and closed. The read is told to end and finishes in the background (a
  // session may still be closing with a gateway that is gone); the next Start, or the
  // destructor, waits for it at most kStopWait, with the thread's messages served meanwhile,
  // so that a session that needs the UI thread can finish. Returns GetLogError.
  DWORD Stop();
  // ERROR_SUCCESS while the current (or last) capture's log is whole; otherwise the Win32
  // code of why it could not be opened or written.
  DWORD GetLogError() const;
  // The frames the current (or last) capture's log holds (CLogWriter::GetFramesWritten).
  uint64_t GetFramesWritten() const;

  static constexpr std::chrono::milliseconds kStopWait{3000};

  class impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace aur::CAN
