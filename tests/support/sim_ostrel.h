// A simulated Ostrel device on the simulated CAN bus: the firmware version (code 2), the
// erase request and the flash-access-complete flag (code 3), the 33-byte status record with
// its 16-bit words big-endian (code 12), the copyright text (code 13) and the reference-sync
// flash of 0x80000 bytes (code 100), erased by the guard value of the firmware build setting.
#pragma once

#include "tests/support/sim_small_device.h"

#include <array>
#include <string>

namespace aur::test {

class CSimOstrel : public CSimSmallDevice
{
public:
  static constexpr uint16_t kBase = 0xE8;
  static constexpr uint32_t kFlashSize = 0x80000;
  static constexpr uint32_t kSlotSize = 2048, kParametersAt = 1440, kNameAt = 1536;

  explicit CSimOstrel(CSimCanBus &bus, uint16_t base = kBase);

  // The status record's fields in host order; FlashState is the device's own.
  struct Status
  {
    std::array<uint8_t, 4> head{};
    std::array<uint16_t, 8> debug{};
    uint8_t modeIndex = 0, speedMode = 0;
    uint16_t rpm = 0;
    std::array<uint16_t, 4> knobs{};
  };
  void SetVersion(uint16_t version);
  void SetStatus(const Status &status);
  void SetCopyright(const std::string &utf8);
  // FlashState becomes 2 at the k-th status read after the erase request (0: at once, -1 never).
  void SetEraseReads(int k);
  // While set, the erase request is refused (status 3) and nothing is erased.
  void SetRefuseErase(bool refuse);
  // The next write to the space stores its first byte with bit 0 flipped.
  void CorruptNextWrite(uint8_t space);
  // Mode slot i: the 512-byte name area and the 16-byte parameter block.
  void SetMode(uint32_t index, const std::vector<uint8_t> &name, const std::vector<uint8_t> &parameters);

  // The flash as programmed with these bytes from address 0, the rest erased.
  void LoadFlash(const std::vector<uint8_t> &bytes);
  std::vector<uint8_t> Flash(uint32_t address, size_t length) const { return Memory(100, address, length); }
  int Erases() const;
  uint8_t FlashState() const;

protected:
  void OnRead(uint8_t space, uint32_t address, uint8_t length) override;
  uint8_t OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes) override;

private:
  void PutStatus();

  Status m_status;
  uint8_t m_flashState = 0;
  int m_eraseReads = 1;
  int m_readsLeft = -1;
  int m_erases = 0;
  int m_corruptSpace = -1;
  bool m_refuseErase = false;
};

} // namespace aur::test
