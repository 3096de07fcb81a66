// What a streamed receive needs from its user, and the optional source of the keep-alive CAN
// frame it sends as its heartbeat.
#pragma once

#include "gw/can_msg.h"

#include <cstdint>

namespace aur::gw {

class IRxControl
{
public:
  virtual ~IRxControl() = default;
  virtual bool StopRequested() = 0;
  // The records are valid only during the call.
  virtual void OnRx(const can_msg *records, uint32_t count) = 0;
  virtual bool CheckSequence() = 0;
};

class IKeepAlive
{
public:
  virtual ~IKeepAlive() = default;
  virtual bool IsActive() = 0;
  virtual uint32_t GetInterval() = 0;
  virtual uint16_t GetWord() = 0;
  virtual uint8_t GetFirstByte() = 0;
  virtual uint8_t GetSecondByte() = 0;
};

} // namespace aur::gw
