// The value a VRD takes as the command to restart when it is written to its reset register.
// The real devices' value is not known here; this is the simulated device's, and the one vrd
// sends, so that vrd and the gateway simulator agree.
#pragma once

#include <cstdint>

namespace VRD::comms {

inline constexpr uint16_t kSimulationResetCode = 0xA55A;

} // namespace VRD::comms
