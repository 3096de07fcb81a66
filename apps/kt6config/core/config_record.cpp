/*
 * Converts the configuration record between its fields and its 59-byte image, and judges records
 * by that image. The check is computed from the bytes ToBytes makes, so validity and preparation
 * for writing both depend on its layout. A changed field leaves the stored check stale until
 * PrepareForWriting runs.
 */
#include "apps/kt6config/core/config_record.h"

#include "framework/crc.h"
#include "gw/byte_order.h"

#include <algorithm>

namespace KT6 {

namespace {

// The offsets leave no gaps: 7 + 2 * 16 pairs = 39 for the output, and 40 + 19 reserved bytes =
// 59.
constexpr size_t kModeAt = 4, kIdAt = 5, kCountAt = 6, kPairsAt = 7, kOutputAt = 39, kReservedAt = 40;
constexpr uint16_t kHeaderFamily = 10;

} // namespace

CConfigRecord::Bytes CConfigRecord::ToBytes() const
{
  Bytes bytes{};
  aur::gw::WriteBE16(&bytes[0], header);
  aur::gw::WriteBE16(&bytes[2], check);
  bytes[kModeAt] = mode;
  bytes[kIdAt] = id;
  bytes[kCountAt] = pairCount;
  for (size_t i = 0; i < kPairSlots; ++i) {
    bytes[kPairsAt + 2 * i] = pairs[i].mode;
    bytes[kPairsAt + 2 * i + 1] = pairs[i].id;
  }
  bytes[kOutputAt] = output;
  std::copy(reserved.begin(), reserved.end(), bytes.begin() + kReservedAt);
  return bytes;
}

// The caller must supply 59 readable bytes; nothing is validated here.
CConfigRecord CConfigRecord::FromBytes(const uint8_t *bytes)
{
  CConfigRecord record;
  record.header = aur::gw::ReadBE16(bytes);
  record.check = aur::gw::ReadBE16(bytes + 2);
  record.mode = bytes[kModeAt];
  record.id = bytes[kIdAt];
  record.pairCount = bytes[kCountAt];
  for (size_t i = 0; i < kPairSlots; ++i)
    record.pairs[i] = {bytes[kPairsAt + 2 * i], bytes[kPairsAt + 2 * i + 1]};
  record.output = bytes[kOutputAt];
  std::copy_n(bytes + kReservedAt, record.reserved.size(), record.reserved.begin());
  return record;
}

size_t CConfigRecord::UsedPairs() const
{
  return std::min<size_t>(pairCount, kPairSlots);
}

void CConfigRecord::SetPairs(const std::vector<uint16_t> &pairList)
{
  // A list of 20 entries is cut to 16. Entry 0x1F0F gives mode 0x0F and ID 0x1F. Clearing the
  // other slots matters because the check covers them too.
  pairCount = static_cast<uint8_t>(std::min(pairList.size(), kPairSlots));
  for (size_t i = 0; i < kPairSlots; ++i)
    pairs[i] = i < pairCount ? Pair{static_cast<uint8_t>(pairList[i]), static_cast<uint8_t>(pairList[i] >> 8)}
                             : Pair{};
}

uint16_t ComputeConfigCheck(const CConfigRecord &record)
{
  const CConfigRecord::Bytes bytes = record.ToBytes();
  return aur::Crc16Update(0, bytes.data() + CConfigRecord::kCheckedFrom,
                          static_cast<uint16_t>(CConfigRecord::kSize - CConfigRecord::kCheckedFrom));
}

bool IsConfigValid(const CConfigRecord &record)
{
  // Integer division: 100 and 109 both give 10, 99 gives 9 and 110 gives 11.
  return record.header / 10 == kHeaderFamily && record.check == ComputeConfigCheck(record);
}

bool IsSameConfig(const CConfigRecord &a, const CConfigRecord &b)
{
  if (a.mode != b.mode || a.id != b.id || a.pairCount != b.pairCount)
    return false;
  // The counts are equal by now, so the limit taken from `a` suits both.
  for (size_t i = 0; i < a.UsedPairs(); ++i)
    if (a.pairs[i] != b.pairs[i])
      return false;
  // Outputs 1 and 0xFF count as equal, 0 and 1 do not.
  return (a.output == 0) == (b.output == 0);
}

bool IsConfigChanged(const CConfigRecord &a, const CConfigRecord &b)
{
  return !IsSameConfig(a, b);
}

CConfigRecord DefaultConfigRecord()
{
  CConfigRecord record;
  record.header = kWrittenHeader;
  record.mode = 0xFF;
  record.id = 0xFF;
  record.output = 1;
  return record;
}

void PrepareForWriting(CConfigRecord &record)
{
  // The check must follow the last change to any field from the mode on; the header is outside it.
  record.header = kWrittenHeader;
  record.check = ComputeConfigCheck(record);
}

} // namespace KT6
