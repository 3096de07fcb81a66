#include "apps/busprobe/core/msg_store.h"

#include <algorithm>

namespace aur::CAN {

void CMsgStore::Append(const CMsg *messages, size_t count)
{
  while (count > 0) {
    const size_t offset = m_size & (kBlockSize - 1);
    if (offset == 0 && (m_size >> kBlockBits) == m_blocks.size())
      m_blocks.push_back(std::make_unique<CMsg[]>(kBlockSize));
    const size_t n = std::min(count, kBlockSize - offset);
    std::copy_n(messages, n, &m_blocks[m_size >> kBlockBits][offset]);
    m_size += n;
    messages += n;
    count -= n;
  }
}

void CMsgStore::Clear()
{
  m_blocks.clear();
  m_size = 0;
}

} // namespace aur::CAN
