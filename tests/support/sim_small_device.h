// A small CAN device on the simulated bus: it takes request headers and data frames on
// base + 2 and answers each poll on base + 3 with one frame (a status frame, or during a read
// the next frame of the data block), with CRC-16 (start 0, chained over data blocks). Device
// models derive from it: they see every read before it is answered and every write before it
// is stored, with the device's lock held.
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
  // Serves the bus's transmitted frames; the device must outlive the bus's use of it (a model
  // is answering until its own destructor runs: end the traffic first).
  CSimSmallDevice(CSimCanBus &bus, uint16_t base);
  virtual ~CSimSmallDevice();
  CSimSmallDevice(const CSimSmallDevice &) = delete;
  CSimSmallDevice &operator=(const CSimSmallDevice &) = delete;

  struct Request
  {
    uint8_t tag = 0, operation = 0, space = 0, length = 0;
    uint32_t address = 0;
    // A write's data as it arrived, once its block was complete.
    std::vector<uint8_t> data;
  };
  std::vector<Request> Requests() const;
  // Those of one memory space and operation (0 read, 1 write).
  std::vector<Request> Requests(uint8_t space, uint8_t operation) const;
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
  // The next n writes are refused with the error code (status 3) and store nothing.
  void SetWriteFailures(int n, uint8_t error = 1);
  // A silent device answers nothing at all, as one unplugged from the bus.
  void SetSilent(bool silent);
  void ClearRequests();

  static uint16_t Crc(const uint8_t *data, size_t length, uint16_t start);

  // The device's answers to one frame of the bus; it answers only frames of its own ids, so a
  // bus shared by several devices may hand every frame to each.
  std::vector<SimFrame> Answer(const SimFrame &frame);

protected:
  // Called with the lock held. A read is about to be answered from memory.
  virtual void OnRead(uint8_t space, uint32_t address, uint8_t length);
  // A write is about to be stored; the model may change the bytes, or refuse the write with an
  // error code (a non-zero result).
  virtual uint8_t OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes);
  // Memory access for the hooks, under the lock they hold.
  void Store(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes);
  std::vector<uint8_t> Load(uint8_t space, uint32_t address, size_t length) const;
  // Back to unwritten (0xFF).
  void Forget(uint8_t space);

  mutable std::mutex m_lock;

private:
  SimFrame Status(uint8_t status, uint8_t error, uint8_t length, uint16_t *crc);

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
  int m_writeFailures = 0;
  uint8_t m_writeError = 1;
  bool m_silent = false;
};

} // namespace aur::test
