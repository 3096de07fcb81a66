/*
 * Runs one request at a time through a small state machine in Answer, which the bus calls with
 * each frame. A valid header opens the request. A read's reply frames are all prepared there and
 * then, while a write gathers data frames until its block is whole. The device speaks only when
 * polled, one frame a poll, and the last reply closes the request. Setters steer the faults and
 * the memory from a test's thread, so the public methods that touch this state take the one lock.
 * Answer holds it through the model's hooks too.
 */
#include "tests/support/sim_small_device.h"

#include <algorithm>

namespace aur::test {

namespace {

constexpr uint32_t kStandard = 0x40000000, kRemote = 0x20000000;

// Puts the 11-bit identifier into bits 18 to 28 and marks the word as standard: 0x102 becomes
// 0x44080000. Answer compares whole words, so a poll matches only with the remote bit added.
uint32_t IdWord(uint16_t id)
{
  return (uint32_t{id} & 0x7FF) << 18 | kStandard;
}

} // namespace

uint16_t CSimSmallDevice::Crc(const uint8_t *data, size_t length, uint16_t start)
{
  // The start value lets a block's CRC go on from that of the frame before it.
  return CFakeGateway::Crc16(data, length, start);
}

CSimSmallDevice::CSimSmallDevice(CSimCanBus &bus, uint16_t base) : m_base(base)
{
  // The bus keeps a callback that holds this pointer, which is why the device may not be copied.
  bus.SetDevice([this](const SimFrame &frame) { return Answer(frame); });
}

CSimSmallDevice::~CSimSmallDevice() = default;

void CSimSmallDevice::OnRead(uint8_t, uint32_t, uint8_t) {}

uint8_t CSimSmallDevice::OnWrite(uint8_t, uint32_t, std::vector<uint8_t> &)
{
  // Zero accepts the write, so a plain device stores whatever arrives.
  return 0;
}

// Takes no lock, since the hooks run with it held and the mutex is not recursive. A hook that
// called SetMemory instead would deadlock.
void CSimSmallDevice::Store(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes)
{
  auto &memory = m_memory[space];
  for (size_t i = 0; i < bytes.size(); ++i)
    memory[address + static_cast<uint32_t>(i)] = bytes[i];
}

std::vector<uint8_t> CSimSmallDevice::Load(uint8_t space, uint32_t address, size_t length) const
{
  // Starts from 0xFF and lays the stored bytes over it, so gaps read as unwritten. The lookup uses
  // find, so reading an untouched space adds no entry.
  std::vector<uint8_t> bytes(length, 0xFF);
  const auto found = m_memory.find(space);
  for (size_t i = 0; found != m_memory.end() && i < length; ++i)
    if (const auto b = found->second.find(address + static_cast<uint32_t>(i)); b != found->second.end())
      bytes[i] = b->second;
  return bytes;
}

void CSimSmallDevice::Forget(uint8_t space)
{
  m_memory.erase(space);
}

std::vector<CSimSmallDevice::Request> CSimSmallDevice::Requests() const
{
  std::lock_guard guard(m_lock);
  return m_requests;
}

std::vector<CSimSmallDevice::Request> CSimSmallDevice::Requests(uint8_t space, uint8_t operation) const
{
  std::lock_guard guard(m_lock);
  std::vector<Request> found;
  for (const Request &r : m_requests)
    if (r.space == space && r.operation == operation)
      found.push_back(r);
  return found;
}

std::vector<uint8_t> CSimSmallDevice::Memory(uint8_t space, uint32_t address, size_t length) const
{
  std::lock_guard guard(m_lock);
  return Load(space, address, length);
}

void CSimSmallDevice::SetMemory(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes)
{
  std::lock_guard guard(m_lock);
  Store(space, address, bytes);
}

// The count replaces what is left of an earlier one. Such a write never reaches OnWrite, so a
// model does not see it.
void CSimSmallDevice::SetWriteFailures(int n, uint8_t error)
{
  std::lock_guard guard(m_lock);
  m_writeFailures = n;
  m_writeError = error;
}

void CSimSmallDevice::ClearRequests()
{
  std::lock_guard guard(m_lock);
  m_requests.clear();
}

void CSimSmallDevice::SetBusyAnswers(int n)
{
  std::lock_guard guard(m_lock);
  m_busy = n;
}

void CSimSmallDevice::SetAnnouncedLength(int length)
{
  std::lock_guard guard(m_lock);
  m_announced = length;
}

void CSimSmallDevice::SetReportedLength(uint8_t length)
{
  std::lock_guard guard(m_lock);
  m_reported = length;
}

// The count runs over status frames as they are built, not as they are sent. A read builds its
// status when the header arrives, so a fault set after that hits a later frame.
void CSimSmallDevice::SetStatusFault(StatusFault fault, int n, uint8_t errorByte)
{
  std::lock_guard guard(m_lock);
  m_fault = fault;
  m_faults = n;
  m_faultError = errorByte;
}

SimFrame CSimSmallDevice::Status(uint8_t status, uint8_t error, uint8_t length, uint16_t *crc)
{
  const StatusFault fault = m_faults > 0 ? m_fault : StatusFault::None;
  if (fault != StatusFault::None)
    --m_faults;
  uint8_t tag = m_current.tag;
  // The tag has four bits, so 15 wraps to 0.
  if (fault == StatusFault::WrongTag)
    tag = static_cast<uint8_t>((tag + 1) & 0x0F);
  if (fault == StatusFault::Failed) {
    status = 3;
    error = m_faultError;
  }
  SimFrame f;
  f.id = IdWord(static_cast<uint16_t>(m_base + 3));
  f.length = 8;
  // Tag 5 with status 2 gives 0x52.
  f.data[0] = static_cast<uint8_t>(tag << 4 | status);
  f.data[1] = error;
  f.data[5] = length;
  const uint16_t c = Crc(f.data, 6, 0);
  f.data[6] = static_cast<uint8_t>(c >> 8);
  // Only the sent low byte is spoilt. The caller still gets the correct CRC, so the data block
  // chained to it stays valid and the fault is confined to this frame.
  f.data[7] = static_cast<uint8_t>(fault == StatusFault::BadCrc ? c ^ 1 : c);
  if (crc)
    *crc = c;
  return f;
}

void CSimSmallDevice::SetSilent(bool silent)
{
  std::lock_guard guard(m_lock);
  m_silent = silent;
}

std::vector<SimFrame> CSimSmallDevice::Answer(const SimFrame &frame)
{
  std::lock_guard guard(m_lock);
  // Dropped before any state changes: a request already open stays open and goes on once the
  // device speaks again.
  if (m_silent)
    return {};
  const uint32_t request = IdWord(static_cast<uint16_t>(m_base + 2));
  const uint32_t poll = IdWord(static_cast<uint16_t>(m_base + 3)) | kRemote;
  if (frame.id == request && !m_active) {
    const uint8_t *d = frame.data;
    // A header of the wrong size or with a bad CRC opens nothing, so the polls after it go
    // unanswered too.
    if (frame.length != 8 || Crc(d, 6, 0) != (d[6] << 8 | d[7]))
      return {};
    // The first byte holds tag and operation (0x51 is tag 5, a write), followed by the space, a
    // 24-bit address with its high byte first, and the length.
    m_current = {static_cast<uint8_t>(d[0] >> 4),
                 static_cast<uint8_t>(d[0] & 0x0F),
                 d[1],
                 d[5],
                 uint32_t{d[2]} << 16 | uint32_t{d[3]} << 8 | d[4],
                 {}};
    m_requests.push_back(m_current);
    m_active = true;
    // A write's data CRC starts from the header's CRC, which binds the block to this request.
    m_chain = static_cast<uint16_t>(d[6] << 8 | d[7]);
    m_incoming.clear();
    m_written = false;
    m_replies.clear();
    if (m_current.operation == 0) {
      uint8_t length = m_current.length;
      std::vector<uint8_t> data;
      // Asking space 13 for zero bytes is a query for a length: the status frame carries the
      // answer, OnRead is not called, and the block that follows holds just its CRC.
      if (m_current.space == 13 && length == 0) {
        length = m_reported;
      } else {
        OnRead(m_current.space, m_current.address, length);
        data = Load(m_current.space, m_current.address, length);
      }
      const uint8_t announced = m_announced >= 0 ? static_cast<uint8_t>(m_announced) : length;
      // A shorter announcement is a consistent answer with less data.
      if (announced < data.size())
        data.resize(announced);
      uint16_t chain = 0;
      // Built before the data CRC, which continues from the CRC of this status frame.
      m_replies.push_back(Status(2, 0, announced, &chain));
      const uint16_t crc = Crc(data.data(), data.size(), chain);
      data.push_back(static_cast<uint8_t>(crc >> 8));
      data.push_back(static_cast<uint8_t>(crc));
      // The CRC travels as the last two bytes of the block and may share a frame with data: 10
      // data bytes make 12, sent as frames of 8 and 4.
      for (size_t at = 0; at < data.size(); at += 8) {
        SimFrame f;
        f.id = IdWord(static_cast<uint16_t>(m_base + 3));
        f.length = static_cast<uint8_t>(std::min<size_t>(8, data.size() - at));
        std::copy(data.begin() + at, data.begin() + at + f.length, f.data);
        m_replies.push_back(f);
      }
    }
    return {};
  }
  // While a write is open, whatever comes on the request id counts as data, even a frame that
  // looks like a header.
  if (frame.id == request && m_active && m_current.operation == 1) {
    m_incoming.insert(m_incoming.end(), frame.data, frame.data + frame.length);
    return {};
  }
  if (frame.id != poll || !m_active)
    return {};
  if (m_current.operation == 0) {
    if (m_replies.empty())
      return {Status(3, 1, 0, nullptr)};
    SimFrame next = m_replies.front();
    m_replies.erase(m_replies.begin());
    if (m_replies.empty())
      m_active = false;
    return {next};
  }
  // A write: the header is acknowledged until the whole data block is in.
  const size_t expected = size_t{m_current.length} + 2;
  // Two CRC bytes follow the data, so a write of 4 bytes is complete at 6.
  if (m_incoming.size() < expected)
    return {Status(2, 0, 0, nullptr)};
  // Busy answers are used up only once the block is complete; earlier polls do not count.
  if (m_busy > 0) {
    --m_busy;
    return {Status(4, 0, 0, nullptr)};
  }
  const uint16_t crc = Crc(m_incoming.data(), m_current.length, m_chain);
  if (crc != (m_incoming[m_current.length] << 8 | m_incoming[m_current.length + 1])) {
    m_active = false;
    return {Status(3, 1, 0, nullptr)};
  }
  if (!m_written) {
    std::vector<uint8_t> bytes(m_incoming.begin(), m_incoming.begin() + m_current.length);
    // ClearRequests may have emptied the log since the header came. If not, the last entry is this
    // request, as no other can open meanwhile. The bytes are noted before OnWrite can change them.
    if (!m_requests.empty())
      m_requests.back().data = bytes;
    uint8_t error = 0;
    if (m_writeFailures > 0) {
      --m_writeFailures;
      error = m_writeError;
    } else {
      error = OnWrite(m_current.space, m_current.address, bytes);
    }
    if (error != 0) {
      m_active = false;
      return {Status(3, error, 0, nullptr)};
    }
    // Stores the bytes as OnWrite left them, which may differ from those in the request log.
    Store(m_current.space, m_current.address, bytes);
    m_written = true;
  }
  m_active = false;
  return {Status(2, 0, 0, nullptr)};
}

} // namespace aur::test
