// Every message of one capture, for the list to read by row while more arrive. The messages
// live in blocks of fixed size that never move: growing adds a block and copies nothing, so
// that a long capture costs no pause on the thread that appends.
#pragma once

#include "apps/busprobe/core/can_message.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace aur::CAN {

class CMsgStore
{
public:
  static constexpr size_t kBlockBits = 16;
  static constexpr size_t kBlockSize = size_t{1} << kBlockBits;

  void Append(const CMsg *messages, size_t count);
  void Append(const CMsgBatch &batch) { Append(batch.data(), batch.size()); }
  // Frees every block.
  void Clear();
  size_t Size() const { return m_size; }
  // Null past the end.
  const CMsg *At(size_t index) const
  {
    return index < m_size ? &m_blocks[index >> kBlockBits][index & (kBlockSize - 1)] : nullptr;
  }

private:
  std::vector<std::unique_ptr<CMsg[]>> m_blocks;
  size_t m_size = 0;
};

} // namespace aur::CAN
