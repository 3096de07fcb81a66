// One contiguous range of device memory and the firmware image bytes for it, as the S-record
// reader fills it and a sender erases, writes and verifies it.
#pragma once

#include <cstdint>
#include <vector>

class CMemoryRegion
{
public:
  // A region whose window mask is not 0 answers for the image addresses whose masked bits
  // equal the window match; such an address is reduced with the address mask, and the device
  // bits are OR-ed into the addresses a sender uses.
  CMemoryRegion(uint32_t start, uint32_t end, uint32_t windowMask, uint32_t windowMatch, uint32_t deviceBits,
                uint32_t addressMask);
  CMemoryRegion(const CMemoryRegion &) = delete;
  CMemoryRegion &operator=(const CMemoryRegion &) = delete;
  ~CMemoryRegion();

  bool Contains(uint32_t address) const;
  void Translate(uint32_t &address) const;

  // A region that no record reached reports a send count and used size of 0 and its first
  // data at the buffer's start, so that nothing outside the buffer is ever read from it.
  uint32_t GetFirstAddress() const;
  uint32_t GetLastAddress() const;
  uint32_t GetSendCount() const;
  uint8_t *GetFirstData();
  uint32_t GetUsedSize() const;
  bool IsUsed() const { return m_lowest <= m_highest; }

  void SwapBytes();

  uint32_t GetStart() const { return m_start; }
  uint32_t GetEnd() const { return m_end; }
  uint32_t GetSize() const { return m_size; }
  uint8_t *GetData() { return m_data.data(); }
  const uint8_t *GetData() const { return m_data.data(); }
  uint32_t GetLowest() const { return m_lowest; }
  uint32_t GetHighest() const { return m_highest; }
  uint32_t GetWindowMask() const { return m_windowMask; }
  uint32_t GetWindowMatch() const { return m_windowMatch; }
  uint32_t GetDeviceBits() const { return m_deviceBits; }
  uint32_t GetAddressMask() const { return m_addressMask; }
  bool GetSwapBytes() const { return m_swapBytes; }

  void SetLowest(uint32_t lowest) { m_lowest = lowest; }
  void SetHighest(uint32_t highest) { m_highest = highest; }
  void SetSwapBytes(bool swap) { m_swapBytes = swap; }

private:
  bool InWindow(uint32_t address) const;

  uint32_t m_start = 0;
  uint32_t m_end = 0;
  // 0 only for a region whose end lies before its start (or one spanning all 2^32 addresses,
  // which no device has).
  uint32_t m_size = 0;
  bool m_swapBytes = false;
  uint32_t m_windowMask = 0;
  uint32_t m_windowMatch = 0;
  uint32_t m_deviceBits = 0;
  uint32_t m_addressMask = 0;
  uint32_t m_lowest = 0xFFFFFFFF;
  uint32_t m_highest = 0;
  std::vector<uint8_t> m_data;
};
