// The reads every small-device program begins with: the firmware version (memory code 2,
// big-endian) and the copyright text (code 13, UTF-8, whose length the device reports first).
#pragma once

#include "cdf/command.h"
#include "framework/tstring.h"

#include <cstdint>

namespace aur::cdf {

// The version in host order; left as it was after an error.
class CGetSmallDeviceVersion : public ISmallDeviceModeCommand
{
public:
  explicit CGetSmallDeviceVersion(uint16_t *version);
  ~CGetSmallDeviceVersion() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  uint16_t *m_version;
};

// The text; left as it was after an error. Named as the status read, as the programs'
// sequences name it.
class CGetSmallDeviceCopyright : public ISmallDeviceModeCommand
{
public:
  enum class LineBreaks
  {
    Keep,
    // Each CR and each LF becomes a space, for a one-line display.
    ToSpaces,
  };
  CGetSmallDeviceCopyright(tstring *copyright, LineBreaks lineBreaks);
  ~CGetSmallDeviceCopyright() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  tstring *m_copyright;
  LineBreaks m_lineBreaks;
};

} // namespace aur::cdf
