/*
 * Does the address arithmetic for one region and its buffer. Window addresses are reduced on the
 * way in by Contains and Translate, and the device bits are added on the way out by the first and
 * last address.
 */
#include "tasks/memory_region.h"

#include <cstddef>
#include <utility>

// m_data takes its length from m_size, so m_size must stay declared before it in the class.
CMemoryRegion::CMemoryRegion(uint32_t start, uint32_t end, uint32_t windowMask, uint32_t windowMatch,
                             uint32_t deviceBits, uint32_t addressMask)
    : m_start(start), m_end(end), m_size(end >= start ? end - start + 1 : 0), m_windowMask(windowMask),
      m_windowMatch(windowMatch), m_deviceBits(deviceBits), m_addressMask(addressMask), m_data(m_size)
{
}

CMemoryRegion::~CMemoryRegion() = default;

bool CMemoryRegion::InWindow(uint32_t address) const
{
  return m_windowMask != 0 && m_addressMask != 0 &&
         (address & m_windowMask) == (m_windowMask & m_windowMatch);
}

bool CMemoryRegion::Contains(uint32_t address) const
{
  if (InWindow(address))
    address &= m_addressMask;
  return m_size != 0 && address >= m_start && address <= m_end;
}

void CMemoryRegion::Translate(uint32_t &address) const
{
  if (InWindow(address))
    address &= m_addressMask;
}

uint32_t CMemoryRegion::GetFirstAddress() const
{
  return m_windowMask != 0 ? m_lowest | m_deviceBits : m_lowest;
}

uint32_t CMemoryRegion::GetLastAddress() const
{
  return m_windowMask != 0 ? m_highest | m_deviceBits : m_highest;
}

uint32_t CMemoryRegion::GetSendCount() const
{
  // Spans lowest to highest with the gaps included: 0xD010 to 0xD101 gives 0xF2.
  return IsUsed() ? GetLastAddress() - GetFirstAddress() + 1 : 0;
}

uint8_t *CMemoryRegion::GetFirstData()
{
  if (!IsUsed() || m_lowest <= m_start || m_lowest - m_start >= m_size)
    return m_data.data();
  return m_data.data() + (m_lowest - m_start);
}

uint32_t CMemoryRegion::GetUsedSize() const
{
  return IsUsed() ? m_highest - m_lowest + 1 : 0;
}

void CMemoryRegion::SwapBytes()
{
  if (!m_swapBytes)
    return;
  // With an odd size the last byte has no partner and stays in place.
  for (size_t i = 0; i + 1 < m_data.size(); i += 2)
    std::swap(m_data[i], m_data[i + 1]);
}
