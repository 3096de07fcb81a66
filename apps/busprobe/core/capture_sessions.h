// The device side of the capture engine: what stays up for the engine's lifetime (USB-adapter
// support and the discovery of CAN gateways) and, for each capture, the device session that
// runs the streamed read into the engine.
#pragma once

#include "framework/tstring.h"
#include "gw/rx_control.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace aur::CAN {

struct CaptureTarget
{
  // The program's name, which the session shows in its gateway-version messages.
  tstring client;
  // The gateway's DNS-SD instance name.
  cstring gateway;
  uint8_t bus = 0;
  uint8_t rate = 0;
};

// One capture's read on its own device session. Destruction ends the session's worker.
class ICaptureRead
{
public:
  virtual ~ICaptureRead() = default;
  // The session ends the read as soon as it can, also while it still looks for the gateway.
  virtual void Cancel() = 0;
  // True once the read has ended, waiting at most the limit.
  virtual bool WaitDone(std::chrono::milliseconds limit) = 0;
};

class ICaptureSessions
{
public:
  virtual ~ICaptureSessions() = default;
  // A new session for the target with the read queued on it; the receiver gets the records
  // on the session's thread.
  virtual std::unique_ptr<ICaptureRead> StartRead(const CaptureTarget &target, gw::IRxControl &receiver) = 0;
};

} // namespace aur::CAN
