/*
 * Carries out the device commands: each Execute turns one request into reads, erases, writes and
 * verifies on the connection and converts between the device's big-endian bytes and host values.
 * Results go through pointers into records that the caller owns and must keep alive until the
 * command has run. Errors collect in the error manager handed from command to command, and Idle
 * tells whether the work so far succeeded.
 */
#include "apps/vrd/core/vrd_commands.h"

#include "framework/crc.h"
#include "framework/err_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "gw/byte_order.h"
#include "tasks/format_printf.h"
#include "tasks/vrd_firmware_loader.h"

#include <clocale>
#include <cstring>
#include <vector>

namespace VRD {

namespace {

constexpr UINT kVersionMismatchId = 13044;
constexpr UINT kFirmwareUnreadableId = 13045;
constexpr int32_t kWarning = 1;
constexpr int32_t kError = 2;

constexpr uint32_t kProgramSpace = 0;
constexpr uint32_t kVersionSpace = 2;
constexpr uint32_t kNoticeSpace = 3;
constexpr uint32_t kHardwareSpace = 4;
constexpr uint32_t kSerialSpace = 5;
constexpr uint32_t kConfigSpace = 7;
constexpr uint32_t kNoticeLength = 256;
constexpr uint32_t kConfigLength = 6;
constexpr unsigned kSupportedMajor = 10;

// A null error manager counts as not idle, so without one no firmware is sent and no session is
// settled.
bool Idle(IErrorMgr *errors)
{
  return errors && !errors->HasErrors();
}

using aur::gw::ReadBE16;
using aur::gw::ReadBE32;
using aur::gw::WriteBE16;

} // namespace

// Works on the low 16 bits of value. FormatVersion(1203, 2, 0) has the divisor 100, the quotient
// 12 and the remainder 3, which is padded to two digits: "12.03".
tstring FormatVersion(unsigned value, int decimals, int width)
{
  const uint16_t number = static_cast<uint16_t>(value);
  unsigned divisor = 1;
  for (int i = 0; i < decimals; ++i)
    divisor *= 10;
  tstring text = aur::FormatPrintf(L"%0*d", width, static_cast<int>(number / divisor));
  if (decimals > 0) {
    // A missing or empty decimal point falls back to a full stop, so the two groups of digits
    // cannot run together.
    const char *point = std::localeconv()->decimal_point;
    text += aur::Utf8ToWide(point && *point ? point : ".");
    text += aur::FormatPrintf(L"%0*d", decimals, static_cast<int>(number % divisor));
  }
  return text;
}

namespace cmd {

void CGetCopyright::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                            comms::CTarnModeConnection *connection)
{
  std::vector<uint8_t> buffer(kNoticeLength, 0);
  connection->Read(errors, buffer.data(), kNoticeLength, kNoticeSpace, 0, nullptr, nullptr);
  if (!Idle(errors))
    return;
  // A notice that fills all 256 bytes has no terminator; the search then ends at the buffer's end
  // and the whole buffer is the text.
  const auto end = std::find(buffer.begin(), buffer.end(), uint8_t{0});
  *m_text = aur::Utf8ToWide(std::string(buffer.begin(), end));
}

void CGetHWNum::Execute(IErrorMgr *errors, comms::CTarnModeSession *, comms::CTarnModeConnection *connection)
{
  uint8_t bytes[4] = {};
  connection->Read(errors, bytes, sizeof bytes, kHardwareSpace, 0, nullptr, nullptr);
  if (Idle(errors))
    *m_number = ReadBE32(bytes);
}

void CGetVersion::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                          comms::CTarnModeConnection *connection)
{
  uint8_t bytes[2] = {};
  // A failed read stores 0, whereas the hardware and serial number commands leave the old value in
  // place. A version left from an earlier read is thus not taken for this one.
  connection->Read(errors, bytes, sizeof bytes, kVersionSpace, 0, nullptr, nullptr);
  *m_version = Idle(errors) ? ReadBE16(bytes) : 0;
}

void CGetSerialNum::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                            comms::CTarnModeConnection *connection)
{
  uint8_t bytes[4] = {};
  connection->Read(errors, bytes, sizeof bytes, kSerialSpace, 0, nullptr, nullptr);
  // Undoes the device's encoding: a stored 4296 gives (4296 - 2048) >> 1 = 1124.
  if (Idle(errors))
    *m_serial = (ReadBE32(bytes) - 2048u) >> 1;
}

void CGetConfig::Execute(IErrorMgr *errors, comms::CTarnModeSession *, comms::CTarnModeConnection *connection)
{
  // The block as the device stores it; a skipped read checks the block as it was.
  uint8_t bytes[kConfigLength];
  // Filled from the record first, so that after a skipped read the three words copied back below
  // are the ones it already held.
  WriteBE16(bytes, m_config->CANId);
  WriteBE16(bytes + 2, m_config->Flags);
  WriteBE16(bytes + 4, m_config->Check);
  connection->Read(errors, bytes, kConfigLength, kConfigSpace, 0, nullptr, nullptr);
  *m_valid = ReadBE16(bytes + 4) == aur::Crc16(bytes, 4);
  // The words are stored even when the check fails; the caller has to look at m_valid before
  // relying on them.
  m_config->CANId = ReadBE16(bytes);
  m_config->Flags = ReadBE16(bytes + 2);
  m_config->Check = ReadBE16(bytes + 4);
}

void CSendConfig::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                          comms::CTarnModeConnection *connection)
{
  uint8_t bytes[kConfigLength];
  WriteBE16(bytes, m_config.CANId);
  // The caller's Flags and Check are ignored: only CANId comes from m_config.
  WriteBE16(bytes + 2, 1);
  // Computed after both words are in place, over bytes 0 to 3 in device order, which is the same
  // test CGetConfig makes when it reads the block back.
  WriteBE16(bytes + 4, aur::Crc16(bytes, 4));
  // Each step skips itself once an error is queued: the first failure is the one reported.
  connection->Erase(errors, kConfigSpace, 0, kConfigLength, nullptr);
  connection->Write(errors, bytes, kConfigLength, kConfigSpace, 0, nullptr, nullptr);
  connection->Verify(errors, bytes, kConfigLength, kConfigSpace, 0, nullptr, nullptr);
}

void CReset::Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
                     comms::CTarnModeConnection *connection)
{
  // Zero means no wait after the reset code is sent; sequences that need one add a delay command
  // after this one.
  connection->Reset(errors, 0);
  if (Idle(errors) && session)
    session->Settle();
}

void CResetAndStay::Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
                            comms::CTarnModeConnection *connection)
{
  // The milliseconds are the pause after the reset code has been sent, not the time the device
  // stays in its loader.
  connection->ResetAndStay(errors, m_milliseconds);
  if (Idle(errors) && session)
    session->Settle();
}

void CClearStay::Execute(IErrorMgr *errors, comms::CTarnModeSession *, comms::CTarnModeConnection *connection)
{
  connection->ClearStay(errors);
}

void CSendFirmware::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                            comms::CTarnModeConnection *connection)
{
  // An error already queued ends the command before the image is loaded, so no second message is
  // added to the first.
  if (!Idle(errors))
    return;
  CVRDFirmwareLoader loader;
  CMemoryRegion *regions[CFirmwareLoader::kMaxRegions] = {};
  int count = 0;
  // The regions filled in here are released by FreeRegions at the end, so no path after this line
  // may return early.
  loader.AddRegions(regions, &count);
  bool hasData = false;
  if (loader.Load(m_path, regions, count) == CFirmwareLoader::kSuccess)
    for (int i = 0; i < count; ++i)
      hasData = hasData || (regions[i]->IsUsed() && regions[i]->GetSendCount() != 0);
  // Nothing to send is refused before anything is erased: the device keeps its program.
  if (!hasData) {
    errors->AddErrorById(kWarning, static_cast<int32_t>(kFirmwareUnreadableId));
  } else {
    // Idle is asked again before each region: once one has failed, the next is not erased.
    for (int i = 0; i < count && Idle(errors); ++i) {
      CMemoryRegion &region = *regions[i];
      if (!region.IsUsed() || region.GetSendCount() == 0)
        continue;
      // The last address is part of the region: 0xD000 to 0xD0FF erases 0xD0FF - 0xD000 + 1 = 256
      // bytes. The write and the verify start at the same address but cover only GetSendCount
      // bytes.
      const uint32_t first = region.GetFirstAddress();
      const uint32_t last = region.GetLastAddress();
      connection->Erase(errors, kProgramSpace, first, last - first + 1, nullptr);
      // Only the write reports progress; the erase and the verify pass none.
      connection->Write(errors, region.GetFirstData(), region.GetSendCount(), kProgramSpace, first, nullptr,
                        m_progress);
      connection->Verify(errors, region.GetFirstData(), region.GetSendCount(), kProgramSpace, first, nullptr,
                         nullptr);
    }
  }
  CFirmwareLoader::FreeRegions(regions, count);
}

void CVerifyFirmwareVersion::Execute(IErrorMgr *errors, comms::CTarnModeSession *,
                                     comms::CTarnModeConnection *)
{
  // Read when the command runs, so an earlier CGetVersion in the same sequence can supply it.
  // Versions 100 to 109 pass; 99 gives 9 and queues a message naming "0.9" and "1.0", with the
  // locale's decimal point.
  const unsigned major = *m_version / 10u;
  if (major == kSupportedMajor || !errors)
    return;
  errors->AddError(kError, static_cast<int32_t>(kVersionMismatchId),
                   aur::FormatResource(kVersionMismatchId, FormatVersion(major, 1, 0),
                                       FormatVersion(kSupportedMajor, 1, 0)));
}

} // namespace cmd
} // namespace VRD
