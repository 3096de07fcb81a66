// The program's version texts, read once per process: the capture engine gives its file
// description to the device session as the client name, and the log writer names the program
// in the file header.
#pragma once

#include "framework/version_info.h"

namespace aur::CAN {

const CVersionInfo &ProgramVersion();

} // namespace aur::CAN
