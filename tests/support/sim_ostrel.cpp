/*
 * Keeps the version, status, text and flash of the device in the base class's memory and acts out
 * an erase. Writing the guard value to the control space drops the flash contents and starts a
 * countdown, which status reads run down until the state goes from erasing to erased. PutStatus
 * rebuilds the status record from m_status and m_flashState, so it must follow a change to either.
 * It takes no lock itself; the constructor and SetStatus hold m_lock around it.
 */
#include "tests/support/sim_ostrel.h"

#include "apps/ostrel/core/erase_guard.h"

namespace aur::test {

namespace {

constexpr uint8_t kVersionSpace = 2, kControlSpace = 3, kStatusSpace = 12, kTextSpace = 13, kFlashSpace = 100;
constexpr uint32_t kGuardAt = 4;
constexpr uint8_t kErasing = 1, kErased = 2;
constexpr uint8_t kOutOfRange = 2, kRefused = 1;

void PutWord(std::vector<uint8_t> &bytes, size_t at, uint16_t value)
{
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

} // namespace

CSimOstrel::CSimOstrel(CSimCanBus &bus, uint16_t base) : CSimSmallDevice(bus, base)
{
  SetVersion(12);
  std::lock_guard guard(m_lock);
  PutStatus();
}

void CSimOstrel::SetVersion(uint16_t version)
{
  SetMemory(kVersionSpace, 0, {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)});
}

void CSimOstrel::SetStatus(const Status &status)
{
  std::lock_guard guard(m_lock);
  m_status = status;
  PutStatus();
}

void CSimOstrel::SetCopyright(const std::string &utf8)
{
  SetMemory(kTextSpace, 0, std::vector<uint8_t>(utf8.begin(), utf8.end()));
  SetReportedLength(static_cast<uint8_t>(utf8.size()));
}

void CSimOstrel::SetEraseReads(int k)
{
  std::lock_guard guard(m_lock);
  m_eraseReads = k;
}

void CSimOstrel::SetRefuseErase(bool refuse)
{
  std::lock_guard guard(m_lock);
  m_refuseErase = refuse;
}

// One space is held at a time, so a second call before the write replaces the first.
void CSimOstrel::CorruptNextWrite(uint8_t space)
{
  std::lock_guard guard(m_lock);
  m_corruptSpace = space;
}

void CSimOstrel::SetMode(uint32_t index, const std::vector<uint8_t> &name,
                         const std::vector<uint8_t> &parameters)
{
  // Slots lie 2048 bytes apart: mode 2 has its parameters at 5536 and its name at 5632. The name
  // area ends the slot, so a name over 512 bytes would run into the next one.
  SetMemory(kFlashSpace, index * kSlotSize + kNameAt, name);
  SetMemory(kFlashSpace, index * kSlotSize + kParametersAt, parameters);
}

void CSimOstrel::LoadFlash(const std::vector<uint8_t> &bytes)
{
  std::lock_guard guard(m_lock);
  Forget(kFlashSpace);
  std::vector<uint8_t> run;
  // Erased bytes are not stored, as the device's own programming leaves them.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    // The loop runs one step past the end so that a run reaching the last byte is stored too.
    // Bytes 01 02 FF 03 give a run of two at address 0 and, at i = 4, a run of one at address 3.
    if (i < bytes.size() && bytes[i] != 0xFF) {
      run.push_back(bytes[i]);
    } else if (!run.empty()) {
      Store(kFlashSpace, static_cast<uint32_t>(i - run.size()), run);
      run.clear();
    }
  }
}

int CSimOstrel::Erases() const
{
  std::lock_guard guard(m_lock);
  return m_erases;
}

uint8_t CSimOstrel::FlashState() const
{
  std::lock_guard guard(m_lock);
  return m_flashState;
}

// The head fills bytes 0 to 3, the debug words 4 to 19, three single bytes 20 to 22, rpm 23 and 24
// and the knobs 25 to 32, which uses up the 33 bytes exactly.
void CSimOstrel::PutStatus()
{
  std::vector<uint8_t> bytes(33, 0);
  std::copy(m_status.head.begin(), m_status.head.end(), bytes.begin());
  for (size_t i = 0; i < m_status.debug.size(); ++i)
    PutWord(bytes, 4 + 2 * i, m_status.debug[i]);
  bytes[20] = m_flashState;
  bytes[21] = m_status.modeIndex;
  bytes[22] = m_status.speedMode;
  PutWord(bytes, 23, m_status.rpm);
  for (size_t i = 0; i < m_status.knobs.size(); ++i)
    PutWord(bytes, 25 + 2 * i, m_status.knobs[i]);
  Store(kStatusSpace, 0, bytes);
}

void CSimOstrel::OnRead(uint8_t space, uint32_t, uint8_t)
{
  if (space != kStatusSpace)
    return;
  // With m_eraseReads at 1 the first status read ends the erase; -1 is never above 0, so the state
  // stays erasing.
  if (m_flashState == kErasing && m_readsLeft > 0 && --m_readsLeft == 0)
    m_flashState = kErased;
  PutStatus();
}

uint8_t CSimOstrel::OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes)
{
  // Checked first, so a write past the end of the flash does not use up a pending corruption.
  if (space == kFlashSpace && address + bytes.size() > kFlashSize)
    return kOutOfRange;
  if (static_cast<int>(space) == m_corruptSpace && !bytes.empty()) {
    bytes[0] ^= 0x01;
    m_corruptSpace = -1;
  }
  const uint8_t guard[] = {static_cast<uint8_t>(OT::kEraseGuard >> 8), static_cast<uint8_t>(OT::kEraseGuard)};
  // Compared after the corruption step, so a corrupted guard no longer matches and erases nothing.
  if (space == kControlSpace && address == kGuardAt && bytes.size() == 2 && bytes[0] == guard[0] &&
      bytes[1] == guard[1]) {
    if (m_refuseErase)
      return kRefused;
    Forget(kFlashSpace);
    ++m_erases;
    m_readsLeft = m_eraseReads;
    // A count of 0 has to finish here, because OnRead steps only counts above 0.
    m_flashState = m_eraseReads == 0 ? kErased : kErasing;
    PutStatus();
  }
  return 0;
}

} // namespace aur::test
