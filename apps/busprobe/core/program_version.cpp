/*
 * Builds the version info on the first call and returns that same object ever after.
 */
#include "apps/busprobe/core/program_version.h"

namespace aur::CAN {

const CVersionInfo &ProgramVersion()
{
  static const CVersionInfo info;
  return info;
}

} // namespace aur::CAN
