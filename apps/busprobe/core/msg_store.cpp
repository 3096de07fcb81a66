/*
 * Keeps frames in blocks reached through a fixed table of pointers, so growing never moves a
 * stored frame. Append fills the blocks and then publishes the frames by storing the new size; it
 * suits one appending thread at a time.
 */
#include "apps/busprobe/core/msg_store.h"

#include <algorithm>
#include <new>

namespace aur::CAN {

CMsgStore::CMsgStore() : m_blocks(std::make_unique<std::atomic<CMsg *>[]>(kMaxBlocks))
{
  for (size_t i = 0; i < kMaxBlocks; ++i)
    m_blocks[i].store(nullptr, std::memory_order_relaxed);
}

CMsgStore::~CMsgStore()
{
  Clear();
}

// Returns how many frames were stored, fewer than count when the table is full or memory runs out.
size_t CMsgStore::Append(const CMsg *messages, size_t count)
{
  size_t size = m_size.load(std::memory_order_relaxed);
  size_t taken = 0;
  while (taken < count) {
    // With 4 block bits and blocks of 16, frame 35 would be in block 2 at offset 3.
    const size_t block = size >> kBlockBits;
    const size_t offset = size & (kBlockSize - 1);
    if (block >= kMaxBlocks)
      break;
    CMsg *messagesOfBlock = m_blocks[block].load(std::memory_order_relaxed);
    if (!messagesOfBlock) {
      messagesOfBlock = new (std::nothrow) CMsg[kBlockSize];
      if (!messagesOfBlock)
        break;
      // Published by the size's release below, before any reader can index into it.
      m_blocks[block].store(messagesOfBlock, std::memory_order_relaxed);
    }
    const size_t n = std::min(count - taken, kBlockSize - offset);
    std::copy_n(messages + taken, n, messagesOfBlock + offset);
    size += n;
    taken += n;
  }
  m_size.store(size, std::memory_order_release);
  return taken;
}

// Frees the blocks at once, so no reader or Append may be using them.
void CMsgStore::Clear()
{
  m_size.store(0, std::memory_order_release);
  for (size_t i = 0; i < kMaxBlocks; ++i) {
    CMsg *block = m_blocks[i].exchange(nullptr, std::memory_order_relaxed);
    // Blocks are filled in order without gaps, so the first null ends the list.
    if (!block)
      break;
    delete[] block;
  }
}

} // namespace aur::CAN
