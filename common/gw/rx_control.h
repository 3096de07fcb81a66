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
  // Asked for every packet before its records are handed on; true ends the stream with
  // GW_S_STREAM_STOPPED and the packet is not delivered.
  virtual bool IsStopRequested() = 0;
  // One packet's records in arrival order, valid only during the call.
  virtual void OnRx(const can_msg *records, uint32_t count) = 0;
  // While true, a packet out of sequence ends the stream (GW_E_SEQUENCE).
  virtual bool Continue() = 0;
};

class IKeepAlive
{
public:
  virtual ~IKeepAlive() = default;
  // Whether the heartbeat is this CAN frame (the next one GetInterval milliseconds on).
  virtual bool IsDue() = 0;
  virtual uint32_t GetInterval() = 0;
  virtual uint16_t GetHostId() = 0;
  virtual uint8_t GetRequestBase() = 0;
  virtual uint8_t GetResponseBase() = 0;
};

} // namespace aur::gw
