#include "gw/small_device_protocol.h"

#include "framework/crc.h"
#include "gw/async_rx.h"
#include "gw/can_msg.h"
#include "gw/status.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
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
using Clock = std::chrono::steady_clock;

// A chunk's answers are gathered for at most this long.
constexpr auto kChunkTime = std::chrono::seconds(1);
// No answer for this long: what is missing was lost, and the chunk is asked for again.
constexpr auto kQuiet = std::chrono::milliseconds(250);
// The shortest time between the starts of two receives.
constexpr auto kPace = std::chrono::milliseconds(20);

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
    // A chunk gathers its answers over receives of its own.
    rx.SetRxTries(1);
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

  // The frames a write chunk sends with tag t: header, poll, data block, poll.
  std::vector<can_msg> WriteFrames(const uint8_t *data, uint32_t n, uint8_t space, uint32_t address,
                                   uint8_t t) const
  {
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
    return frames;
  }

  // One chunk's exchange: its answers are gathered over as many receives as its time limit
  // allows, and when they stop coming (an answer lost between the gateway and here) the chunk
  // is asked for again, whole, under a new tag. After a loss, frames that fail their check or
  // carry another tag are taken for late answers to the attempt given up, and passed over.
  struct Gathering
  {
    explicit Gathering(Impl &owner) : impl(owner), receive(&owner.rx) {}

    // Starts an attempt: a receive of want records, then the frames.
    int32_t Start(const std::vector<can_msg> &frames, unsigned int want)
    {
      quietSince = Clock::now();
      return Ask(frames, want);
    }
    // A receive of want more records, and the frames (polls) that call for them.
    int32_t Ask(const std::vector<can_msg> &frames, unsigned int want)
    {
      // At most one receive a pacing interval: a gateway that answers at once with what it
      // has is not asked again as fast as it answers.
      std::this_thread::sleep_until(lastReceive + kPace);
      lastReceive = Clock::now();
      receive.Run(want, kReceiveOption);
      const int32_t sent = frames.empty() ? 0 : impl.Transmit(frames);
      // Frames that may have gone out: their answers may come all the same.
      if (sent == GW_E_TX_UNCONFIRMED) {
        lossSeen = true;
        return 0;
      }
      return sent;
    }
    // The records of the receive; a failure that a new receive may get past counts as a loss.
    int32_t Take(std::vector<can_msg> &records)
    {
      const int32_t status = receive.Result();
      records = receive.Messages();
      if (status >= 0)
        return status;
      if (!IsPassing(status))
        return status;
      lossSeen = true;
      return 0;
    }
    // A record of the attempt with tag t: 0, a failure that ends the chunk, or kKeepWaiting for
    // one passed over.
    int32_t Check(const can_msg &record, uint8_t t) const
    {
      const int32_t checked = impl.Check(record, t);
      if (lossSeen && (checked == GW_E_CRC || checked == GW_E_SEQUENCE))
        return kKeepWaiting;
      return checked;
    }
    bool Expired() const { return Clock::now() >= deadline; }
    // Nothing came for the quiet time: what is missing was lost.
    bool Quiet(bool progress)
    {
      if (progress) {
        quietSince = Clock::now();
        return false;
      }
      if (Clock::now() - quietSince < kQuiet)
        return false;
      lossSeen = true;
      return true;
    }

    static bool IsPassing(int32_t status)
    {
      return status == GW_E_TIMEOUT || status == GW_E_BAD_PACKET || status == GW_E_PACKET_CRC ||
             status == GW_E_CRC || status == GW_E_SEQUENCE || status == GW_E_INVALID_RESPONSE;
    }

    Impl &impl;
    AsyncRx receive;
    const Clock::time_point deadline = Clock::now() + kChunkTime;
    Clock::time_point quietSince = Clock::now();
    Clock::time_point lastReceive{};
    bool lossSeen = false;
  };

  int32_t WriteChunk(const uint8_t *data, uint32_t n, uint8_t space, uint32_t address, uint32_t *reported)
  {
    *reported = 0;
    if (address >= 0x1000000)
      return kInvalidArgument;
    Gathering gathering(*this);
    for (;;) {
      const uint8_t t = tag.Next();
      // Two polls, each answered by one status frame.
      unsigned int awaited = 2;
      uint32_t acknowledged = 0;
      int32_t status = gathering.Start(WriteFrames(data, n, space, address, t), awaited);
      if (status < 0)
        return status;
      for (;;) {
        std::vector<can_msg> records;
        if (status = gathering.Take(records); status < 0)
          return status;
        std::vector<can_msg> polls;
        bool progress = false;
        for (const auto &record : records) {
          const int32_t checked = gathering.Check(record, t);
          if (checked == kKeepWaiting)
            continue;
          progress = true;
          awaited -= awaited > 0 ? 1 : 0;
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
        if (acknowledged >= 2) {
          *reported = n;
          return 0;
        }
        if (gathering.Expired())
          return GW_E_SEND_FAILURE;
        if ((awaited == 0 && polls.empty()) || gathering.Quiet(progress))
          break;
        awaited += static_cast<unsigned int>(polls.size());
        if (status = gathering.Ask(polls, awaited); status < 0)
          return status;
      }
    }
  }

  // Without a buffer only the length the device reports is asked for.
  int32_t ReadChunk(uint8_t *buffer, uint32_t n, uint8_t space, uint32_t address, uint32_t *reported)
  {
    *reported = 0;
    const uint32_t polls = (n + 2 + 7) / 8 + 1;
    Gathering gathering(*this);
    for (;;) {
      const uint8_t t = tag.Next();
      uint16_t chain = 0;
      std::vector<can_msg> frames{Header(kOpRead, space, address, static_cast<uint8_t>(n), t, &chain)};
      frames.insert(frames.end(), polls, Poll());
      int32_t status = gathering.Start(frames, polls);
      if (status < 0)
        return status;
      // The status frame, then the data block's frames.
      std::vector<can_msg> got;
      uint32_t needed = polls;
      for (;;) {
        std::vector<can_msg> records;
        if (status = gathering.Take(records); status < 0)
          return status;
        const size_t before = got.size();
        for (const auto &record : records) {
          if (got.empty()) {
            const int32_t checked = gathering.Check(record, t);
            if (checked == kKeepWaiting)
              continue;
            if (checked != 0)
              return checked;
            // The frames the device's length calls for; a length whose data would lie past
            // what was polled for cannot be read. The length query's answer is the status
            // frame and an empty block.
            const uint32_t m = record.data[5];
            if (!buffer)
              needed = polls;
            else if (m + 2u > (polls - 1) * 8u)
              return GW_E_INVALID_RESPONSE;
            else
              needed = 1 + (m + 2 + 7) / 8;
          }
          if (got.size() < needed)
            got.push_back(record);
        }
        if (got.size() >= needed)
          return TakeRead(got, buffer, n, reported);
        if (gathering.Expired())
          return GW_E_INVALID_RESPONSE;
        if (gathering.Quiet(got.size() > before))
          break;
        // Data frames whose answers were lost cannot be polled for again: a device hands each
        // once. Only a quiet chunk is asked for again.
        if (status = gathering.Ask({}, polls - static_cast<uint32_t>(got.size())); status < 0)
          return status;
      }
    }
  }

  // A read chunk's frames from its status frame on: the data and its chained CRC.
  static int32_t TakeRead(const std::vector<can_msg> &records, uint8_t *buffer, uint32_t n,
                          uint32_t *reported)
  {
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
