// A simulated VRD (device type 0x0F) behind the Tarn bus: its memory spaces, its loader and
// application, the stay-in-loader request and the reset register, with faults on request.
//
// Spaces: 0 program memory 0xD000-0xFDFF (erased to 0xFF, written only while the loader
// runs), 2 firmware version (2 bytes), 3 notice text (256), 4 hardware number (4), 5 encoded
// serial number 2048 + 2 x serial (4), 6 reset register (the reset code, low byte first),
// 7 configuration block (CANId, Flags, CRC-16/IBM-3740 of the first four bytes; big-endian).
#pragma once

#include "tests/support/sim_tarn_bus.h"

#include <array>
#include <chrono>
#include <set>

namespace aur::test {

class CSimVrdDevice : public CSimTarnDevice
{
public:
  static constexpr uint8_t kDeviceType = 0x0F;
  static constexpr uint32_t kProgramStart = 0xD000;
  static constexpr uint32_t kProgramEnd = 0xFDFF;

  // With the reset code vrd sends.
  explicit CSimVrdDevice(uint16_t serial);
  CSimVrdDevice(uint16_t serial, uint16_t resetCode);
  ~CSimVrdDevice() override;

  SimAnswer Set(uint8_t space, uint32_t address, const std::vector<uint8_t> &data) override;
  SimAnswer Examine(uint8_t space, uint32_t address, uint32_t length) override;
  SimAnswer Erase(uint8_t space, uint32_t address, uint32_t length) override;
  SimAnswer SetResp(const std::vector<uint8_t> &data) override;
  bool Answers() override;
  // refuse-stay on|off, fail-write <space>|off, corrupt-read <space>|off, silent on|off,
  // restart-time <ms>.
  bool Command(const std::vector<std::string> &words, std::string &answer) override;

  // The state as tests set and read it.
  std::vector<uint8_t> Memory(uint8_t space, uint32_t address, uint32_t length) const;
  void SetMemory(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes);
  // A configuration block with a right check.
  void SetConfig(uint16_t canId, uint16_t flags);
  void SetNotice(const std::string &text);
  void SetVersion(uint16_t version);
  // The notice text "V<version> Aurik VRD" and the version word of its digits ("1.05" gives
  // 105); false for a text that is not digits and points.
  bool SetFirmware(const std::string &version);
  static std::string NoticeFor(const std::string &version);
  bool InLoader() const;
  bool Stay() const;
  int Restarts() const;

  void SetRestartTime(std::chrono::milliseconds time);
  void SetRefuseStay(bool on);
  // -1 switches it off.
  void SetFailWrite(int space);
  void SetCorruptRead(int space);
  void SetSilent(bool on);

  static uint16_t Crc(const uint8_t *data, size_t length);

private:
  // Under the lock.
  std::vector<uint8_t> *Space(uint8_t space, uint32_t &address);
  bool Restarting();
  void Restart();
  void TakeVersionFromImage();

  const uint16_t m_resetCode;
  std::vector<uint8_t> m_program;
  std::array<std::vector<uint8_t>, 8> m_spaces;
  bool m_loader = false;
  bool m_stay = false;
  int m_restarts = 0;
  std::chrono::steady_clock::time_point m_backAt{};
  std::chrono::milliseconds m_restartTime{150};
  bool m_refuseStay = false;
  int m_failWrite = -1;
  int m_corruptRead = -1;
  bool m_silent = false;
};

} // namespace aur::test
