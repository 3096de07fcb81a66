/*
 * Answers gateway requests from the byte maps that tests also fill and check directly through
 * Write and Read. Each handler checks the payload length before it takes fields out of it, and
 * answers a short payload with BadRequest. One mutex guards the maps, the shortfall and the rebase
 * list, because requests and test calls may come from different threads.
 */
#include "tests/support/sparse_memory.h"

#include "tests/support/wire_bytes.h"

#include <algorithm>

namespace aur::test {

namespace {

GatewayReply BadRequest()
{
  GatewayReply reply;
  reply.status = 2;
  return reply;
}

} // namespace

CSparseMemory::CSparseMemory(CFakeGateway &fake)
{
  fake.SetHandler(
      3, [this](const GatewayRequest &r) { return Set(r); }, CFakeGateway::MemorySetRule());
  fake.SetHandler(4, [this](const GatewayRequest &r) { return Examine(r); });
  fake.SetHandler(5, [this](const GatewayRequest &r) { return Erase(r); });
  fake.SetHandler(11, [this](const GatewayRequest &r) { return Rebase(r); });
}

void CSparseMemory::Write(uint8_t space, uint32_t address, const std::vector<uint8_t> &bytes)
{
  std::lock_guard guard(m_lock);
  auto &memory = m_spaces[space];
  for (size_t i = 0; i < bytes.size(); ++i)
    memory[address + static_cast<uint32_t>(i)] = bytes[i];
}

std::vector<uint8_t> CSparseMemory::Read(uint8_t space, uint32_t address, size_t length) const
{
  std::lock_guard guard(m_lock);
  std::vector<uint8_t> bytes(length, 0xFF);
  const auto found = m_spaces.find(space);
  if (found == m_spaces.end())
    return bytes;
  for (size_t i = 0; i < length; ++i)
    if (const auto b = found->second.find(address + static_cast<uint32_t>(i)); b != found->second.end())
      bytes[i] = b->second;
  return bytes;
}

bool CSparseMemory::IsErased(uint8_t space, uint32_t address, size_t length) const
{
  for (uint8_t b : Read(space, address, length))
    if (b != 0xFF)
      return false;
  return true;
}

void CSparseMemory::SetExamineShortfall(int bytes)
{
  std::lock_guard guard(m_lock);
  m_shortfall = bytes;
}

std::vector<CSparseMemory::RebaseRequest> CSparseMemory::Rebases() const
{
  std::lock_guard guard(m_lock);
  return m_rebases;
}

GatewayReply CSparseMemory::Set(const GatewayRequest &r)
{
  if (r.payload.size() < 8)
    return BadRequest();
  Write(r.payload[6], Be32(&r.payload[0]), r.data);
  return GatewayReply{};
}

GatewayReply CSparseMemory::Examine(const GatewayRequest &r)
{
  if (r.payload.size() < 8)
    return BadRequest();
  int shortfall = 0;
  {
    // Released before Read, which takes the same non-recursive lock; holding it across that call
    // would deadlock.
    std::lock_guard guard(m_lock);
    shortfall = m_shortfall;
  }
  const int asked = Be16(&r.payload[4]);
  // With 256 asked, a shortfall of 4 gives 252 bytes and the length fields 0x00 0xFC. A shortfall
  // above the asked length gives an empty answer.
  const size_t length = static_cast<size_t>(std::max(0, asked - shortfall));
  GatewayReply reply;
  reply.data = Read(r.payload[6], Be32(&r.payload[0]), length);
  reply.fields = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  reply.dataCrc = !(r.payload[7] & 1);
  return reply;
}

GatewayReply CSparseMemory::Erase(const GatewayRequest &r)
{
  // The length takes four bytes here, so the space number sits at byte 8, not 6.
  if (r.payload.size() < 9)
    return BadRequest();
  const uint32_t address = Be32(&r.payload[0]);
  const uint32_t length = Be32(&r.payload[4]);
  std::lock_guard guard(m_lock);
  auto &memory = m_spaces[r.payload[8]];
  // Dropping the entries is enough, since Read gives 0xFF for a missing byte. The end is
  // exclusive: address 0x100 with length 0x10 drops 0x100 to 0x10F.
  memory.erase(memory.lower_bound(address), memory.lower_bound(address + length));
  return GatewayReply{};
}

// Only records the request; the memory maps stay as they are.
GatewayReply CSparseMemory::Rebase(const GatewayRequest &r)
{
  if (r.payload.size() < 6)
    return BadRequest();
  std::lock_guard guard(m_lock);
  m_rebases.push_back({r.payload[0], r.payload[1], Be16(&r.payload[2]), r.payload[4], r.payload[5]});
  return GatewayReply{};
}

} // namespace aur::test
