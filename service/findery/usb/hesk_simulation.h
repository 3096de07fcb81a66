// SIMULATION VALUES. The real adapter firmware's enter-loader and leave-loader codes, its
// 378-byte loader patch and its firmware image are not available to this project. These
// stand-ins are understood only by the simulated adapter of the tests, and the firmware check
// flashes nothing but an adapter that identifies itself as that simulation.
#pragma once

#include <array>
#include <cstdint>

namespace Hesk::FW::Simulation {

constexpr uint16_t kEnterLoaderCode = 0x5A01;
constexpr uint16_t kLeaveLoaderCode = 0x5A02;
// The identification text (memory space 3) of the simulated adapter's application and of
// its loader.
constexpr const char kApplicationIdentity[] = "Hesk SIMULATED adapter";
constexpr const char kLoaderIdentity[] = "Hesk SIMULATED LOADER";
constexpr const char kIdentityMark[] = "Hesk SIMULATED";

constexpr size_t kPatchSize = 378;
// A recognisable counting pattern.
constexpr std::array<uint8_t, kPatchSize> LoaderPatch()
{
  std::array<uint8_t, kPatchSize> patch{};
  for (size_t i = 0; i < kPatchSize; ++i)
    patch[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
  return patch;
}

} // namespace Hesk::FW::Simulation
