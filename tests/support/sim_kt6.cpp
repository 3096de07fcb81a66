/*
 * Fills a small device's memory with the version, flag, status, record and text areas of a KT6 and
 * adds the one thing that changes by itself. Writing 0 to the flag arms a countdown in OnWrite,
 * and each read of the flag steps it in OnRead until the flag is stored as 1 again. The setters
 * only replace memory contents or the length of that countdown.
 */
#include "tests/support/sim_kt6.h"

namespace aur::test {

namespace {

constexpr uint8_t kVersionSpace = 2, kControlSpace = 3, kRecordSpace = 10, kStatusSpace = 12, kTextSpace = 13;
constexpr uint32_t kFlagAt = 4;
constexpr size_t kStatusSize = 27;

} // namespace

CSimKT6::CSimKT6(CSimCanBus &bus, uint16_t base) : CSimSmallDevice(bus, base)
{
  SetVersion(0x0203);
  SetAccept(true);
  SetMemory(kControlSpace, kFlagAt, {1});
}

// The header goes into bytes 0 and 1 and the check into 2 and 3, high byte first; the check covers
// bytes 4 to 58 alone. A short body is padded with zeros, a longer one cut at 55 bytes.
std::vector<uint8_t> CSimKT6::MakeRecord(uint16_t header, const std::vector<uint8_t> &body, bool rightCheck)
{
  std::vector<uint8_t> record(kRecordSize, 0);
  std::copy_n(body.begin(), std::min(body.size(), kRecordSize - 4), record.begin() + 4);
  uint16_t check = Crc(record.data() + 4, kRecordSize - 4, 0);
  if (!rightCheck)
    check ^= 1;
  record[0] = static_cast<uint8_t>(header >> 8);
  record[1] = static_cast<uint8_t>(header);
  record[2] = static_cast<uint8_t>(check >> 8);
  record[3] = static_cast<uint8_t>(check);
  return record;
}

void CSimKT6::SetVersion(uint16_t version)
{
  SetMemory(kVersionSpace, 0, {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)});
}

void CSimKT6::SetCopyright(const std::string &utf8)
{
  SetMemory(kTextSpace, 0, std::vector<uint8_t>(utf8.begin(), utf8.end()));
  SetReportedLength(static_cast<uint8_t>(utf8.size()));
}

void CSimKT6::SetRecord(const std::vector<uint8_t> &record)
{
  SetMemory(kRecordSpace, 0, record);
}

void CSimKT6::SetCommitPolls(int n)
{
  std::lock_guard guard(m_lock);
  m_commitPolls = n;
}

void CSimKT6::SetAccept(bool accept)
{
  std::vector<uint8_t> status(kStatusSize, 0x5A);
  status[1] = accept ? 1 : 0;
  SetMemory(kStatusSpace, 0, status);
}

void CSimKT6::OnRead(uint8_t space, uint32_t address, uint8_t)
{
  if (space != kControlSpace || address != kFlagAt)
    return;
  // With 2 polls the first read leaves 1 and the second reaches 0 and sets the flag. A count of -1
  // fails the first test, so the flag stays 0.
  if (m_pollsLeft > 0 && --m_pollsLeft == 0)
    Store(kControlSpace, kFlagAt, {1});
}

uint8_t CSimKT6::OnWrite(uint8_t space, uint32_t address, std::vector<uint8_t> &bytes)
{
  if (space == kControlSpace && address == kFlagAt && bytes.size() == 1 && bytes[0] == 0) {
    m_pollsLeft = m_commitPolls;
  }
  return 0;
}

} // namespace aur::test
