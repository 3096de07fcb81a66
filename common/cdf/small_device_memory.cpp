#include "cdf/small_device_memory.h"

#include "framework/err_mgr.h"
#include "gw/byte_order.h"

#include <vector>

namespace aur::cdf {

bool ReadWord(IErrorMgr *errors, CSmallDeviceConnection *connection, uint32_t area, uint32_t address,
              uint16_t *value)
{
  uint8_t bytes[2] = {};
  connection->Read(errors, bytes, sizeof bytes, area, address, nullptr, nullptr);
  if (errors->HasErrors())
    return false;
  *value = gw::ReadBE16(bytes);
  return true;
}

bool ReadReportedText(IErrorMgr *errors, CSmallDeviceConnection *connection, std::string *bytes)
{
  uint32_t length = 0;
  connection->Read(errors, nullptr, 0, kReportedLengthSpace, 0, &length, nullptr);
  if (errors->HasErrors())
    return false;
  std::vector<uint8_t> text(length, 0);
  if (length > 0) {
    connection->Read(errors, text.data(), length, kReportedLengthSpace, 0, nullptr, nullptr);
    if (errors->HasErrors())
      return false;
  }
  bytes->assign(text.begin(), text.end());
  return true;
}

} // namespace aur::cdf
