// The 16-bit value an Ostrel device checks before it erases its reference-sync flash. It is a
// build setting shared with the device firmware (AUR_OSTREL_ERASE_GUARD, apps/ostrel); the
// simulated device of the tests checks the same constant.
#pragma once

#include <cstdint>

#ifndef AUR_OSTREL_ERASE_GUARD
#error "AUR_OSTREL_ERASE_GUARD comes from the build: link aur_ostrel_firmware_settings"
#endif

namespace OT {

inline constexpr uint16_t kEraseGuard = AUR_OSTREL_ERASE_GUARD;

} // namespace OT
