// The status texts as a program carries them in its message table, read with FormatMessageW.
#include "gw/status.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace aur::gw;

// Looks a status up in one language by default, US English, so a text filed under another language
// does not pass. Language 0 lets Windows search its usual order instead.
std::wstring Text(int32_t status, DWORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))
{
  WCHAR buffer[256] = {};
  // A null module means the running program's own message table. Inserts are ignored because no
  // arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(status), language, buffer, 256, nullptr);
  // The count leaves out the terminating null and is 0 on failure, so a status without a text
  // gives an empty string.
  return std::wstring(buffer, n);
}

TEST(StatusTexts, EveryStatusHasItsTextInTableOne)
{
  struct Row
  {
    int32_t status;
    const wchar_t *text;
  };
  const Row rows[] = {
      {GW_S_SHORT_READ, L"Short read"},
      {GW_S_OLD_GATEWAY, L"Old Gateway version. (Some features may not function.)"},
      {GW_S_STREAM_STOPPED, L"Stream msg mode stopped"},
      {GW_S_HEARTBEAT_REQUIRED, L"Gateway keepalive (heartbeat) required"},
      {GW_E_TIMEOUT, L"Timeout"},
      {GW_E_TRANSPORT, L"Transport failure"},
      {GW_E_INVALID_VERSION, L"Invalid Gateway version"},
      {GW_E_BAD_PACKET, L"Bad packet"},
      {GW_E_PACKET_CRC, L"Packet CRC mismatch"},
      {GW_E_CONNECT_TIMEOUT, L"Timeout during connection attempt"},
      {GW_E_NO_RESPONSE, L"No response from device"},
      {GW_E_CRC, L"CRC mismatch"},
      {GW_E_SEQUENCE, L"Sequence number mismatch"},
      {GW_E_INVALID_RESPONSE, L"Invalid response received"},
      {GW_E_SEND_FAILURE, L"Send failure"},
      {GW_E_PROGRAM_BUG, L"Program bug!"},
      {GW_E_TX_UNCONFIRMED, L"Transmit not confirmed: the frames may have been sent"},
  };
  // Message table texts end with a line break, which FormatMessageW returns as part of the text.
  for (const auto &row : rows)
    EXPECT_EQ(Text(row.status), std::wstring(row.text) + L"\r\n") << std::hex << row.status;
  // Found in the usual language order too.
  EXPECT_EQ(Text(GW_E_TIMEOUT, 0), L"Timeout\r\n");
}

TEST(StatusTexts, GatewayErrorBytesHaveNoText)
{
  EXPECT_EQ(Text(GatewayError(0x23)), L"");
  // Must directly follow the lookup, before another call can change the last error. The code tells
  // a missing message apart from other reasons for an empty result.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_TRUE(IsGatewayError(GatewayError(0x23)));
  EXPECT_EQ(GatewayErrorByte(GatewayError(0x23)), 0x23);
  EXPECT_FALSE(IsGatewayError(GW_E_TIMEOUT));
  // Even the small error byte 1 yields a negative status, so a test for values below 0 catches
  // gateway errors.
  EXPECT_LT(GatewayError(1), 0);
}

} // namespace
