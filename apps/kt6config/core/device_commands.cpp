/*
 * Runs the reads, validation and writes of the configuration record over a small-device
 * connection. Each command works on a record owned by its caller, so a read followed by a
 * validation shares one record through the pointer. Failures go to the error manager; an invalid
 * record is replaced and shown to the user instead.
 */
#include "apps/kt6config/core/device_commands.h"

#include "cdf/connections.h"
#include "cdf/error_handlers.h"
#include "framework/err_mgr.h"
#include "framework/string_resource.h"

#include <algorithm>
#include <array>

namespace KT6::cmd {

namespace {

constexpr uint32_t kControlSpace = 3, kRecordSpace = 10, kStatusSpace = 12;
constexpr uint32_t kCommitFlagAt = 4;
constexpr size_t kStatusSize = 27, kAcceptedAt = 1;
constexpr std::chrono::milliseconds kPollDelay{10};
constexpr UINT kCaptionId = 13013, kInvalidConfigId = 13054;
constexpr int32_t kNotSentId = 13042;
constexpr int32_t kError = 2;

} // namespace

CGetConfig::CGetConfig(CConfigRecord *record)
    : ISmallDeviceModeCommand(aur::cstring("getconfig")), m_record(record)
{
}

CGetConfig::~CGetConfig() = default;

void CGetConfig::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  // Read into a local buffer first, so a failed read leaves the caller's record untouched.
  CConfigRecord::Bytes bytes{};
  connection->Read(errors, bytes.data(), static_cast<uint32_t>(bytes.size()), kRecordSpace, 0, nullptr,
                   nullptr);
  if (!errors->HasErrors())
    *m_record = CConfigRecord::FromBytes(bytes.data());
}

CValidateConfig::CValidateConfig(CConfigRecord *record)
    : ISmallDeviceModeCommand(aur::cstring("validateconfig")), m_record(record)
{
}

CValidateConfig::~CValidateConfig() = default;

void CValidateConfig::Execute(IErrorMgr *, Session *, Connection *)
{
  if (IsConfigValid(*m_record))
    return;
  *m_record = DefaultConfigRecord();
  const aur::tstring text = aur::LoadString(kInvalidConfigId), caption = aur::LoadString(kCaptionId);
  aur::cdf::ShowMessageOnMainWindow(text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING, nullptr);
}

CSendConfig::CSendConfig(CConfigRecord *record)
    : ISmallDeviceModeCommand(aur::cstring("sendconfig")), m_record(record)
{
}

CSendConfig::~CSendConfig() = default;

void CSendConfig::Execute(IErrorMgr *errors, Session *session, Connection *connection)
{
  // The device's byte order only in a copy of our own: the caller's record stays in host order.
  PrepareForWriting(*m_record);
  const CConfigRecord::Bytes wire = m_record->ToBytes();
  const auto size = static_cast<uint32_t>(wire.size());
  connection->Write(errors, wire.data(), size, kRecordSpace, 0, nullptr, nullptr);
  // Verified before the flag is written, so that a record the device stored differently is not
  // committed.
  connection->Verify(errors, wire.data(), size, kRecordSpace, 0, nullptr, nullptr);
  // Writing 0 starts the commit; the device answers by making the same byte non-zero.
  uint8_t flag = 0;
  connection->Write(errors, &flag, 1, kControlSpace, kCommitFlagAt, nullptr, nullptr);
  if (errors->HasErrors())
    return;
  // Starts as zeros, so running out of polls leaves the accepted byte at 0 and ends in the same
  // error as a rejection.
  std::array<uint8_t, kStatusSize> status{};
  // Each poll waits first: 100 polls of 10 ms allow the device at least about a second.
  for (int poll = 0; poll < kPolls && flag == 0; ++poll) {
    aur::cdf::CDelayT<ISmallDeviceModeCommand> delay(kPollDelay);
    delay.Execute(errors, session, connection);
    connection->Read(errors, &flag, 1, kControlSpace, kCommitFlagAt, nullptr, nullptr);
    if (errors->HasErrors())
      return;
    // The status is fetched once, when the flag has changed, which also ends the loop.
    if (flag != 0)
      connection->Read(errors, status.data(), kStatusSize, kStatusSpace, 0, nullptr, nullptr);
  }
  if (!errors->HasErrors() && status[kAcceptedAt] == 0)
    errors->AddErrorById(kError, kNotSentId);
}

} // namespace KT6::cmd
