// Reference-sync images as the device lays them out: mode i fills the 2048 bytes from
// i * 2048, its big-endian parameter block at 1440, its UTF-8 name at 1536 ending in a NUL
// (unless it fills all 512 bytes) and padded with 0xFF; 0xFF everywhere else.
#pragma once

#include "tests/support/sim_ostrel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostreltest {

struct CMode
{
  uint32_t index;
  std::string name;
  std::array<uint8_t, 16> parameters;
};

inline std::vector<uint8_t> MakeImage(const std::vector<CMode> &modes,
                                      size_t size = aur::test::CSimOstrel::kFlashSize)
{
  using aur::test::CSimOstrel;
  std::vector<uint8_t> image(size, 0xFF);
  for (const CMode &mode : modes) {
    const size_t slot = size_t(mode.index) * CSimOstrel::kSlotSize;
    if (slot + CSimOstrel::kSlotSize > size)
      continue;
    std::copy(mode.parameters.begin(), mode.parameters.end(),
              image.begin() + slot + CSimOstrel::kParametersAt);
    std::vector<uint8_t> name(mode.name.begin(), mode.name.end());
    name.resize(std::min<size_t>(name.size(), 512));
    if (name.size() < 512)
      name.push_back(0);
    std::copy(name.begin(), name.end(), image.begin() + slot + CSimOstrel::kNameAt);
  }
  return image;
}

// A full image with three modes: a name with a line feed (slot 0), a 512-byte name with no
// NUL (slot 5) and a non-ASCII name (slot 255).
inline std::vector<uint8_t> ThreeModes()
{
  return MakeImage(
      {{0, "Inlet cam\nbank A", {0, 1, 0, 24, 2, 4, 1, 10, 20, 30, 40, 7, 0, 0, 0, 0}},
       {5, std::string(512, 'N'), {0, 2, 1, 0, 3, 2, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
       {255, "Z\xC3\xBCndung \xE2\x80\x93 Nocken", {0, 3, 0, 6, 1, 1, 2, 9, 8, 7, 6, 1, 0, 0, 0, 0}}});
}

// A full-size image in which only the first 1000 bytes and the first mode's name are set.
inline std::vector<uint8_t> StartOnly()
{
  std::vector<uint8_t> image = MakeImage({{0, "Start only", {}}});
  for (size_t i = 0; i < 1000; ++i)
    image[i] = static_cast<uint8_t>(i * 7);
  return image;
}

// A full image that is nearly all set: one erased byte at the start of every 1024 (so the
// programming goes in 512 writes, each reported), every other byte programmed with 1 to 254
// (so every mode has a 512-byte name).
inline std::vector<uint8_t> Dense()
{
  std::vector<uint8_t> image(aur::test::CSimOstrel::kFlashSize);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = i % 1024 == 0 ? 0xFF : static_cast<uint8_t>((i * 7 + i / 2048) % 254 + 1);
  return image;
}

} // namespace ostreltest
