// Every message of one capture, for the list to read by row while more arrive. The messages
// live in blocks of fixed size that never move: growing adds a block and copies nothing, so
// that a long capture costs no pause on the thread that appends.
//
// One thread appends (the capture's session thread) while others read: Size is published only
// once the messages below it are in place, and the table of blocks never moves, so At is safe
// from any thread for an index below a Size read before. Clear only while nobody appends.
#pragma once

#include "apps/busprobe/core/can_message.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace aur::CAN {

class CMsgStore
{
public:
  static constexpr size_t kBlockBits = 16;
  static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
  // Room for as many messages as a capture counts (32 bits).
  static constexpr size_t kMaxBlocks = (size_t{1} << 32) >> kBlockBits;

  CMsgStore();
  ~CMsgStore();
  CMsgStore(const CMsgStore &) = delete;
  CMsgStore &operator=(const CMsgStore &) = delete;

  // Returns how many were taken: all of them, unless the store is full or out of memory.
  size_t Append(const CMsg *messages, size_t count);
  size_t Append(const CMsgBatch &batch) { return Append(batch.data(), batch.size()); }
  // Frees every block.
  void Clear();
  size_t Size() const { return m_size.load(std::memory_order_acquire); }
  // Null past the end.
  const CMsg *At(size_t index) const
  {
    if (index >= Size())
      return nullptr;
    return &m_blocks[index >> kBlockBits].load(std::memory_order_relaxed)[index & (kBlockSize - 1)];
  }

private:
  std::unique_ptr<std::atomic<CMsg *>[]> m_blocks;
  std::atomic<size_t> m_size{0};
};

} // namespace aur::CAN
