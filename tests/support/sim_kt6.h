// A simulated KT6 device on the simulated CAN bus at one of its four base addresses: the
// firmware version (code 2), the commit flag (code 3 at 4), the 59-byte configuration record
// (code 10), the 27-byte status block whose byte 1 accepts or rejects the record taken (code 12)
// and the copyright text (code 13).
#pragma once

#include "tests/support/sim_small_device.h"

#include <array>
#include <string>

namespace aur::test {

class CSimKT6 : public CSimSmallDevice
{
public:
  static constexpr std::array<uint16_t, 4> kBases{0x0E4, 0x1E4, 0x4E4, 0x5E4};
  static constexpr size_t kRecordSize = 59;

  explicit CSimKT6(CSimCanBus &bus, uint16_t base = kBases[0]);

  // A record of the header and the 55 bytes from offset 4, with the check the device would hold
  // (computed here, bit by bit) or that check with its low bit flipped.
  static std::vector<uint8_t> MakeRecord(uint16_t header, const std::vector<uint8_t> &body,
                                         bool rightCheck = true);

  void SetVersion(uint16_t version);
  void SetCopyright(const std::string &utf8);
  void SetRecord(const std::vector<uint8_t> &record);
  std::vector<uint8_t> Record() const { return Memory(10, 0, kRecordSize); }
  // After the flag was written 0, the n-th read of it (n >= 1) finds it set (-1: never).
  void SetCommitPolls(int n);
  void SetAccept(bool accept);

protected:
  void OnRead(uint8_t space, uint32_t address, uint8_t length) override;
  uint8_t OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes) override;

private:
  int m_commitPolls = 1;
  int m_pollsLeft = -1;
};

} // namespace aur::test
