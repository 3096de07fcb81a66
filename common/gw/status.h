// Status values of every gateway operation: 0 success, positive values successes with a
// remark, negative values failures. Each value is also the id of its text in the program's
// message table (resources/common/gateway_status.mc); gateway error bytes have no text.
#pragma once

#include <cstdint>

namespace aur::gw {

constexpr int32_t GW_S_OK = 0;
constexpr int32_t GW_S_SHORT_READ = 0x04600200;
constexpr int32_t GW_S_OLD_GATEWAY = 0x04600201;
constexpr int32_t GW_S_STREAM_STOPPED = 0x04600202;
constexpr int32_t GW_S_HEARTBEAT_REQUIRED = 0x04600203;
constexpr int32_t GW_E_TIMEOUT = static_cast<int32_t>(0xC4600100u);
constexpr int32_t GW_E_TRANSPORT = static_cast<int32_t>(0xC4600101u);
constexpr int32_t GW_E_INVALID_VERSION = static_cast<int32_t>(0xC4600102u);
constexpr int32_t GW_E_BAD_PACKET = static_cast<int32_t>(0xC4600103u);
constexpr int32_t GW_E_PACKET_CRC = static_cast<int32_t>(0xC4600104u);
constexpr int32_t GW_E_CONNECT_TIMEOUT = static_cast<int32_t>(0xC4600105u);
constexpr int32_t GW_E_NO_RESPONSE = static_cast<int32_t>(0xC4600106u);
constexpr int32_t GW_E_CRC = static_cast<int32_t>(0xC4600107u);
constexpr int32_t GW_E_SEQUENCE = static_cast<int32_t>(0xC4600108u);
constexpr int32_t GW_E_INVALID_RESPONSE = static_cast<int32_t>(0xC4600109u);
constexpr int32_t GW_E_SEND_FAILURE = static_cast<int32_t>(0xC460010Au);
constexpr int32_t GW_E_PROGRAM_BUG = static_cast<int32_t>(0xC460010Bu);
// A transmit ended with requests that may have reached the gateway unanswered: their frames
// may be on the bus, and are not sent again.
constexpr int32_t GW_E_TX_UNCONFIRMED = static_cast<int32_t>(0xC460010Cu);

// The gateway refused a request with error byte b.
constexpr int32_t GatewayError(uint8_t b)
{
  return static_cast<int32_t>(0x84600000u | b);
}
constexpr bool IsGatewayError(int32_t status)
{
  return (static_cast<uint32_t>(status) & 0xFFFFFF00u) == 0x84600000u;
}
constexpr uint8_t GatewayErrorByte(int32_t status)
{
  return static_cast<uint8_t>(status & 0xFF);
}

// Result of a decoder: the response is not this command's, or the command is not finished.
constexpr int32_t kKeepWaiting = 1;

} // namespace aur::gw
