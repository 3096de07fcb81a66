// One ICMP echo over the system's sockets: an unprivileged ping socket where the system allows
// it (net.ipv4.ping_group_range), else a raw socket (root). No Windows type is visible here.
#pragma once

#include <cstdint>

namespace aur::net::icmp {

struct EchoRequest
{
  // 4 or 6.
  int version = 4;
  // 4 or 16 bytes, network order.
  const uint8_t *destination = nullptr;
  uint32_t scopeId = 0;
  // Null or all zero: the system chooses.
  const uint8_t *source = nullptr;
  const void *data = nullptr;
  uint16_t size = 0;
  // 0: the system's default.
  int hopLimit = 0;
  uint32_t timeoutMs = 0;
};

enum class EchoOutcome
{
  Reply,
  TimedOut,
  // The system has no route to the destination.
  Unreachable,
  // No socket could be opened or the send failed; error is the errno.
  Failed
};

struct EchoResult
{
  EchoOutcome outcome = EchoOutcome::Failed;
  int error = 0;
  // The replying address (4 or 16 bytes used), its scope id and the round trip.
  uint8_t from[16] = {};
  uint32_t fromScope = 0;
  uint32_t roundTripMs = 0;
  // The reply's data, at most capacity bytes copied; size is the full reply data length.
  uint16_t dataSize = 0;
};

EchoResult Echo(const EchoRequest &request, void *replyData, uint16_t capacity);

} // namespace aur::net::icmp
