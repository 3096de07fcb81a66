#include "cdf/small_device_memory.h"

#include "cdf/connections.h"
#include "framework/err_mgr.h"
#include "framework/text.h"
#include "gw/byte_order.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aur::cdf {

namespace {

constexpr uint32_t kVersionSpace = 2, kReportedLengthSpace = 13;

} // namespace

CGetSmallDeviceVersion::CGetSmallDeviceVersion(uint16_t *version)
    : ISmallDeviceModeCommand(cstring("getversion")), m_version(version)
{
}

CGetSmallDeviceVersion::~CGetSmallDeviceVersion() = default;

void CGetSmallDeviceVersion::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  // The high byte comes first: 0x01 0x02 gives 0x0102.
  uint8_t bytes[2] = {};
  connection->Read(errors, bytes, sizeof bytes, kVersionSpace, 0, nullptr, nullptr);
  if (!errors->HasErrors())
    *m_version = gw::ReadBE16(bytes);
}

CGetSmallDeviceCopyright::CGetSmallDeviceCopyright(tstring *copyright, LineBreaks lineBreaks)
    : ISmallDeviceModeCommand(cstring("getstatus")), m_copyright(copyright), m_lineBreaks(lineBreaks)
{
}

CGetSmallDeviceCopyright::~CGetSmallDeviceCopyright() = default;

void CGetSmallDeviceCopyright::Execute(IErrorMgr *errors, Session *, Connection *connection)
{
  // A read without a buffer asks only for the length.
  uint32_t length = 0;
  connection->Read(errors, nullptr, 0, kReportedLengthSpace, 0, &length, nullptr);
  if (errors->HasErrors())
    return;
  // Sized from the first read, so the second fills it exactly; a length of 0 skips that read and
  // yields an empty string.
  std::string text(length, '\0');
  if (length > 0) {
    connection->Read(errors, reinterpret_cast<uint8_t *>(text.data()), length, kReportedLengthSpace, 0,
                     nullptr, nullptr);
    if (errors->HasErrors())
      return;
  }
  // Replaces byte by byte, so a CR LF pair becomes two spaces. Doing it before the conversion is
  // fine, as UTF-8 does not use these values inside longer sequences.
  if (m_lineBreaks == LineBreaks::ToSpaces)
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  *m_copyright = Utf8ToWideString(text);
}

} // namespace aur::cdf
