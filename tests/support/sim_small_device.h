// A small CAN device on the simulated bus: it takes request headers and data frames on
// base + 2 and answers each poll on base + 3 with one frame (a status frame, or during a read
// the next frame of the data block), with CRC-16 (start 0, chained over data blocks).
#pragma once

#include "tests/support/sim_can_bus.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace aur::test {

class CSimSmallDevice
{
public:
  // Serves the bus's transmitted frames; the device must outlive the bus's use of it.
  CSimSmallDevice(CSimCanBus &bus, uint16_t base);

  struct Request
  {
    uint8_t tag = 0, operation = 0, space = 0, length = 0;
    uint32_t address = 0;
  };
  std::vector<Request> Requests() const;
  std::vector<uint8_t> Memory(uint8_t space, uint32_t address, size_t length) const;
  void SetMemory(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes);
  // The next n polls that would report a finished write report busy instead.
  void SetBusyAnswers(int n);
  // Read status frames announce this length instead of the chunk's (-1: the chunk's).
  void SetAnnouncedLength(int length);
  // The length memory space 13 reports.
  void SetReportedLength(uint8_t length);
  // What goes wrong with the next n status frames.
  enum class StatusFault
  {
    None,
    BadCrc,   // one bit of the frame's CRC flipped
    WrongTag, // the tag of another request
    Failed,   // status 3 with the given error byte
  };
  void SetStatusFault(StatusFault fault, int n, uint8_t errorByte = 0);

  static uint16_t Crc(const uint8_t *data, size_t length, uint16_t start);

private:
  std::vector<SimFrame> Serve(const SimFrame &frame);
  SimFrame Status(uint8_t status, uint8_t error, uint8_t length, uint16_t *crc);

  mutable std::mutex m_lock;
  uint16_t m_base;
  std::map<uint8_t, std::map<uint32_t, uint8_t>> m_memory;
  std::vector<Request> m_requests;
  Request m_current;
  bool m_active = false;
  uint16_t m_chain = 0;
  std::vector<uint8_t> m_incoming;
  bool m_written = false;
  std::vector<SimFrame> m_replies;
  int m_busy = 0;
  StatusFault m_fault = StatusFault::None;
  int m_faults = 0;
  uint8_t m_faultError = 0;
  int m_announced = -1;
  uint8_t m_reported = 0;
};

} // namespace aur::test
