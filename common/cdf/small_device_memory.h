// Reads that the small-device programs share: a big-endian 16-bit value, and the text of the
// memory space whose length the device reports first (space 13).
#pragma once

#include "cdf/connections.h"

#include <cstdint>
#include <string>

class IErrorMgr;

namespace aur::cdf {

using CSmallDeviceConnection = CConnectionImpl<CSmallDeviceComms>;

inline constexpr uint32_t kReportedLengthSpace = 13;

// The value in host order; false, with the value unchanged, when an error is queued.
bool ReadWord(IErrorMgr *errors, CSmallDeviceConnection *connection, uint32_t area, uint32_t address,
              uint16_t *value);
// Asks the device for the text's length, then reads that many bytes; false, with the bytes
// unchanged, when an error is queued.
bool ReadReportedText(IErrorMgr *errors, CSmallDeviceConnection *connection, std::string *bytes);

} // namespace aur::cdf
