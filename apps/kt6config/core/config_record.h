// The KT6 device's 59-byte configuration record: its fields (header and check in host order
// here, big-endian in the device), its explicit byte form, the check over bytes 4 to 58, the
// validity test, the default record and the equality the main dialog asks about.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KT6 {

struct CConfigRecord
{
  static constexpr size_t kSize = 59;
  static constexpr size_t kPairSlots = 16;
  static constexpr size_t kCheckedFrom = 4;

  struct Pair
  {
    uint8_t mode = 0;
    uint8_t id = 0;
    bool operator==(const Pair &) const = default;
  };

  uint16_t header = 0;
  uint16_t check = 0;
  // 0 to 15, 0xFF any mode.
  uint8_t mode = 0;
  // 0xFF any ID.
  uint8_t id = 0;
  // Advanced pairs in use, 0 to 16; the slots from it on are 0.
  uint8_t pairCount = 0;
  std::array<Pair, kPairSlots> pairs{};
  // 0 the switched output, anything else the CAN bus.
  uint8_t output = 0;
  std::array<uint8_t, 19> reserved{};

  using Bytes = std::array<uint8_t, kSize>;
  // The device's form: header and check big-endian, the pairs from offset 7, output at 39.
  Bytes ToBytes() const;
  static CConfigRecord FromBytes(const uint8_t *bytes);

  // The pairs in use, at most 16 (more can never be stored): pairCount slots from a record that
  // claims more than 16.
  size_t UsedPairs() const;
  // From the pair list (low byte mode, high byte ID); slots beyond the list become 0.
  void SetPairs(const std::vector<uint16_t> &pairList);
};

// What a write stores in `header`.
inline constexpr uint16_t kWrittenHeader = 106;

// CRC-16 (polynomial 0x1021, start 0) of bytes 4 to 58: neither header nor check is covered.
uint16_t ComputeConfigCheck(const CConfigRecord &record);
// The header is 100 to 109 and the check is right.
bool IsConfigValid(const CConfigRecord &record);
// Mode, ID and pair count equal, the pairs in use equal, and both outputs zero or both not.
bool IsSameConfig(const CConfigRecord &a, const CConfigRecord &b);
bool IsConfigChanged(const CConfigRecord &a, const CConfigRecord &b);
// Any mode, any ID, no pairs, output on the CAN bus, header 106 and check 0: not valid until it
// is prepared for writing.
CConfigRecord DefaultConfigRecord();
// Header 106 and the check computed for the record as it is.
void PrepareForWriting(CConfigRecord &record);

} // namespace KT6
