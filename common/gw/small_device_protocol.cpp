#include "gw/small_device_protocol.h"

#include "framework/crc.h"
#include "gw/async_rx.h"
#include "gw/can_msg.h"
#include "gw/status.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace aur::gw {

namespace {

constexpr uint32_t kChunk = 128;
constexpr uint8_t kOpRead = 0, kOpWrite = 1;
constexpr uint8_t kStatusDone = 2, kStatusFailed = 3;
constexpr uint8_t kReceiveOption = 255;
constexpr uint32_t kRemoteFrame = 0x20000000;
constexpr uint8_t kMemoryLengthSpace = 13;
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);

using AsyncRx = CAsyncRx<CMsgProtocol, int32_t>;

uint16_t Crc(const uint8_t *data, uint32_t length, uint16_t start)
{
  return aur::Crc16Update(start, data, static_cast<uint16_t>(length));
}

} // namespace

struct CSmallDeviceProtocol::Impl
{
  Impl(std::shared_ptr<ITransport> receive, std::shared_ptr<ITransport> transmit)
      : rx(std::move(receive)), tx(std::move(transmit))
  {
  }

  CMsgProtocol rx;
  CMsgProtocol tx;
  uint16_t base = 0;
  uint32_t recordField = 0;
  uint8_t canInterface = 0;
  bool checkCrc = true;
  CSeqCounter tag{15};
  std::unique_ptr<CProgress> progress = std::make_unique<CProgress>();

  can_msg Frame(uint16_t id, const uint8_t *data, uint8_t length) const
  {
    can_msg frame{};
    frame.id = StandardIdWord(id);
    if (length > 0)
      std::memcpy(frame.data, data, length);
    frame.length = length;
    frame.timestamp = recordField;
    return frame;
  }

  can_msg Poll() const
  {
    can_msg poll = Frame(static_cast<uint16_t>(base + 3), nullptr, 0);
    poll.id |= kRemoteFrame;
    return poll;
  }

  // The header frame; its CRC starts the data block's chain.
  can_msg Header(uint8_t operation, uint8_t space, uint32_t address, uint8_t length, uint8_t t,
                 uint16_t *crc) const
  {
    uint8_t bytes[8] = {static_cast<uint8_t>(t << 4 | operation),
                        space,
                        static_cast<uint8_t>(address >> 16),
                        static_cast<uint8_t>(address >> 8),
                        static_cast<uint8_t>(address),
                        length,
                        0,
                        0};
    *crc = Crc(bytes, 6, 0);
    bytes[6] = static_cast<uint8_t>(*crc >> 8);
    bytes[7] = static_cast<uint8_t>(*crc);
    return Frame(static_cast<uint16_t>(base + 2), bytes, 8);
  }

  int32_t Check(const can_msg &record, uint8_t t) const
  {
    const uint8_t *d = record.data;
    if (checkCrc && Crc(d, 6, 0) != (uint16_t{d[6]} << 8 | d[7]))
      return GW_E_CRC;
    if ((d[0] >> 4) != t)
      return GW_E_SEQUENCE;
    const uint8_t status = d[0] & 0x0F;
    if (status == kStatusDone)
      return 0;
    if (status == kStatusFailed)
      return GatewayError(static_cast<uint8_t>(d[1] + 128));
    return GatewayError(status);
  }

  int32_t Transmit(const std::vector<can_msg> &frames)
  {
    uint32_t sent = 0;
    const int32_t status = tx.Tx(frames.data(), static_cast<uint32_t>(frames.size()), &sent);
    if (status < 0)
      return status;
    return sent < frames.size() ? GW_E_SEND_FAILURE : status;
  }

  int32_t WriteChunk(const uint8_t *data, uint32_t n, uint8_t space, uint32_t address, uint32_t *reported)
  {
    *reported = 0;
    if (address >= 0x1000000)
      return kInvalidArgument;
    const uint8_t t = tag.Next();
    uint16_t chain = 0;
    std::vector<can_msg> frames{Header(kOpWrite, space, address, static_cast<uint8_t>(n), t, &chain), Poll()};
    std::vector<uint8_t> block(data, data + n);
    const uint16_t crc = Crc(block.data(), n, chain);
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc));
    for (size_t at = 0; at < block.size(); at += 8)
      frames.push_back(Frame(static_cast<uint16_t>(base + 2), block.data() + at,
                             static_cast<uint8_t>(std::min<size_t>(8, block.size() - at))));
    frames.push_back(Poll());

    AsyncRx receive(&rx);
    receive.Run(2, kReceiveOption);
    int32_t status = Transmit(frames);
    if (status < 0)
      return status;
    const auto started = std::chrono::steady_clock::now();
    uint32_t acknowledged = 0;
    for (;;) {
      if (std::chrono::steady_clock::now() - started >= std::chrono::seconds(1))
        return GW_E_SEND_FAILURE;
      status = receive.Result();
      if (status < 0)
        return status;
      const auto records = receive.Messages();
      if (records.size() != 2 - acknowledged)
        return GW_E_INVALID_RESPONSE;
      std::vector<can_msg> polls;
      for (const auto &record : records) {
        const int32_t checked = Check(record, t);
        if (checked == 0) {
          ++acknowledged;
          continue;
        }
        if (checked != GatewayError(4))
          return checked;
        can_msg poll = record;
        poll.id |= kRemoteFrame;
        poll.length = 0;
        std::memset(poll.data, 0, sizeof poll.data);
        poll.timestamp = recordField;
        polls.push_back(poll);
      }
      if (polls.empty())
        break;
      receive.Run(static_cast<unsigned int>(polls.size()), kReceiveOption);
      status = Transmit(polls);
      if (status < 0)
        return status;
    }
    *reported = n;
    return status;
  }

  // Without a buffer only the length the device reports is asked for.
  int32_t ReadChunk(uint8_t *buffer, uint32_t n, uint8_t space, uint32_t address, uint32_t *reported)
  {
    *reported = 0;
    const uint8_t t = tag.Next();
    uint16_t chain = 0;
    const uint32_t polls = (n + 2 + 7) / 8 + 1;
    std::vector<can_msg> frames{Header(kOpRead, space, address, static_cast<uint8_t>(n), t, &chain)};
    frames.insert(frames.end(), polls, Poll());
    AsyncRx receive(&rx);
    receive.Run(polls, kReceiveOption);
    int32_t status = Transmit(frames);
    if (status < 0)
      return status;
    status = receive.Result();
    if (status < 0)
      return status;
    const auto records = receive.Messages();
    if (records.size() != polls)
      return GW_E_INVALID_RESPONSE;
    if (const int32_t checked = Check(records[0], t); checked != 0)
      return checked;
    const uint8_t m = records[0].data[5];
    if (!buffer) {
      *reported = m;
      return 0;
    }
    std::vector<uint8_t> block;
    for (size_t i = 1; i < records.size(); ++i)
      block.insert(block.end(), records[i].data, records[i].data + 8);
    // The data CRC must lie inside what arrived.
    if (m + 2u > block.size())
      return GW_E_INVALID_RESPONSE;
    const uint16_t start = static_cast<uint16_t>(records[0].data[6] << 8 | records[0].data[7]);
    if (Crc(block.data(), m, start) != (uint16_t{block[m]} << 8 | block[m + 1]))
      return GW_E_CRC;
    const uint32_t copied = std::min<uint32_t>(m, n);
    std::memcpy(buffer, block.data(), copied);
    *reported = copied;
    return 0;
  }
};

CSmallDeviceProtocol::CSmallDeviceProtocol(std::shared_ptr<ITransport> receive,
                                           std::shared_ptr<ITransport> transmit)
    : m_impl(std::make_unique<Impl>(std::move(receive), std::move(transmit)))
{
}

CSmallDeviceProtocol::~CSmallDeviceProtocol()
{
  m_impl->progress.reset();
}

int32_t CSmallDeviceProtocol::Open(uint8_t canInterface, uint16_t setSize, uint16_t examineSize,
                                   uint8_t overlap, uint16_t base, uint32_t recordField, uint8_t bitrateIndex,
                                   uint8_t openOption, bool checkCrc)
{
  m_impl->base = base;
  m_impl->recordField = recordField;
  m_impl->canInterface = canInterface;
  m_impl->checkCrc = checkCrc;
  int32_t status = m_impl->rx.Open(static_cast<uint32_t>(base + 3), 0, canInterface, setSize, examineSize,
                                   overlap, bitrateIndex, true, 0, openOption, 1, false);
  if (status >= 0)
    status = m_impl->tx.Open(0, 0, canInterface, setSize, examineSize, overlap, bitrateIndex, true, 0,
                             openOption, 1, false);
  return status;
}

int32_t CSmallDeviceProtocol::Close()
{
  int32_t status = m_impl->rx.Close();
  if (status >= 0)
    status = m_impl->tx.Close();
  return status;
}

int32_t CSmallDeviceProtocol::Write(const uint8_t *data, uint32_t count, uint8_t space, uint32_t address,
                                    uint32_t *written, IGWProgress *sink)
{
  if (!data && count > 0)
    return kInvalidArgument;
  m_impl->progress->SetSink(sink);
  if (written)
    *written = 0;
  int32_t status = 0;
  uint32_t total = 0;
  while (status >= 0 && total < count) {
    const uint32_t chunk = std::min(kChunk, count - total);
    uint32_t reported = 0;
    status = m_impl->WriteChunk(data + total, chunk, space, address + total, &reported);
    total += reported;
    m_impl->progress->Update(total);
  }
  if (written)
    *written = total;
  m_impl->progress->SetSink(nullptr);
  return status;
}

int32_t CSmallDeviceProtocol::Read(uint8_t *buffer, uint32_t count, uint8_t space, uint32_t address,
                                   uint32_t *read, IGWProgress *sink, uint32_t capacity)
{
  // Without a buffer only the length query of space 13 is a read.
  const bool lengthOnly = !buffer && count == 0 && space == kMemoryLengthSpace;
  if (!buffer && !lengthOnly)
    return kInvalidArgument;
  m_impl->progress->SetSink(sink);
  if (read)
    *read = 0;
  int32_t status = 0;
  if (space == kMemoryLengthSpace) {
    uint32_t length = 0;
    status = m_impl->ReadChunk(nullptr, 0, space, 0, &length);
    if (status >= 0 && lengthOnly) {
      if (read)
        *read = length;
      m_impl->progress->SetSink(nullptr);
      return status;
    }
    if (status >= 0)
      count = count == 0 ? length : std::min(count, length);
  }
  if (capacity == kCapacityOfCount)
    capacity = count;
  if (status >= 0 && count > capacity)
    status = kInvalidArgument;
  uint32_t total = 0;
  while (status >= 0 && total < count) {
    const uint32_t chunk = std::min(kChunk, count - total);
    uint32_t reported = 0;
    status = m_impl->ReadChunk(buffer + total, chunk, space, address + total, &reported);
    // A device that answers with nothing would be asked for the same chunk for ever.
    if (status >= 0 && reported == 0)
      status = GW_E_INVALID_RESPONSE;
    total += reported;
    m_impl->progress->Update(total);
  }
  if (read)
    *read += total;
  m_impl->progress->SetSink(nullptr);
  return status;
}

} // namespace aur::gw
