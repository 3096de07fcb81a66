/*
 * Plays the bus behind a gateway. Request handlers store receive requests, the stream's state and
 * transmitted frames in one locked Impl, and a worker thread wakes about every millisecond to move
 * due frames into the queue and answer from it. Answers are built under the lock but pushed after
 * it is released, so a push that fails has to give its frames back. The handlers keep a plain
 * pointer to the Impl, so the gateway must not call them once the bus is destroyed.
 */
#include "tests/support/sim_can_bus.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace aur::test {

namespace {

using Clock = std::chrono::steady_clock;
// 4 + 1 + 8 + 4 bytes; all eight data bytes travel, whatever the frame's length says.
constexpr size_t kWire = 17;

uint16_t Be16(const uint8_t *p)
{
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t *p)
{
  // Each byte is widened to unsigned first, as a byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void PutBe32(uint8_t *p, uint32_t v)
{
  p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}

} // namespace

// Wire form: id, length, data[8], timestamp.
static void AppendWire(std::vector<uint8_t> &out, const SimFrame &f)
{
  uint8_t wire[kWire];
  PutBe32(wire, f.id);
  wire[4] = f.length;
  std::copy(f.data, f.data + 8, wire + 5);
  PutBe32(wire + 13, f.timestamp);
  out.insert(out.end(), wire, wire + kWire);
}
SimFrame FrameFromWire(const uint8_t *wire)
{
  SimFrame f;
  f.id = Be32(wire);
  f.length = wire[4];
  std::copy(wire + 5, wire + 13, f.data);
  f.timestamp = Be32(wire + 13);
  return f;
}

// The fields hold the data's byte count, high byte first: three frames make 51 bytes, so 0x00
// 0x33. Two bytes reach 65535, which is exactly 3855 frames, the most one batch may carry.
GatewayReply FrameBatch(const std::vector<SimFrame> &frames, bool crc)
{
  GatewayReply reply;
  for (const auto &f : frames)
    AppendWire(reply.data, f);
  const size_t n = reply.data.size();
  reply.fields = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  reply.dataCrc = crc;
  return reply;
}

// A request too short for the options byte, by its length or by its payload, gets the CRC.
bool ReceiveWantsCrc(const GatewayRequest &r)
{
  return !(r.length >= 8 && r.payload.size() >= 4 && (r.payload[3] & 1));
}

constexpr int kStreamBatchesPerTick = 4;

struct CSimCanBus::Impl
{
  // A receive request still to be answered: it is due once want frames are queued or its deadline
  // has come, whichever is first.
  struct Pending
  {
    GatewayRequest request;
    size_t want = 0;
    Clock::time_point deadline;
  };
  // A frame that enters the queue at its own time. Run looks only at the front entry, so one
  // placed behind a later time waits for that one.
  struct Scheduled
  {
    Clock::time_point at;
    SimFrame frame;
  };

  CFakeGateway &fake;
  // Guards the fields below, apart from the two atomics and the thread.
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::deque<SimFrame> queue;
  std::deque<Scheduled> scheduled;
  std::deque<Pending> receives;
  bool streaming = false;
  // Counts the stream's starts and ends; changed only by handlers, under the gateway's lock.
  std::atomic<uint32_t> streamGeneration{0};
  GatewayRequest stream;
  // Sequence number of the next stream answer; it starts at the request's own and wraps to 0 after
  // 255.
  uint8_t streamSequence = 0;
  uint32_t streamBatch = 50;
  bool idleAnswers = false;
  std::chrono::milliseconds streamWait{0};
  Clock::time_point lastStreamAnswer;
  size_t batches = 0;
  std::vector<Transmitted> transmitted;
  Device device;
  std::atomic<bool> stop{false};
  std::thread thread;

  explicit Impl(CFakeGateway &f) : fake(f) {}

  // A well-formed request gets a reply with send off here, and Run pushes the real answer later.
  // The byte count 0xFFFF starts a stream; any other count is a single receive, so 170 bytes ask
  // for up to 10 frames. A payload without the two count bytes is answered at once with status 2.
  GatewayReply Receive(const GatewayRequest &r)
  {
    GatewayReply held;
    held.send = false;
    if (r.payload.size() < 2) {
      GatewayReply bad;
      bad.status = 2;
      return bad;
    }
    const uint16_t bytes = Be16(r.payload.data());
    std::lock_guard guard(lock);
    if (bytes == 0xFFFF) {
      // A start may replace a stream that is still running; the new generation keeps batches
      // already built for the old one from going out.
      ++streamGeneration;
      streaming = true;
      stream = r;
      streamSequence = r.sequence;
      streamWait = std::chrono::milliseconds(r.payload.size() >= 3 ? r.payload[2] : 0);
      lastStreamAnswer = Clock::now();
      return held;
    }
    const uint8_t wait = r.payload.size() >= 3 ? r.payload[2] : 0;
    receives.push_back({r, bytes / kWire, Clock::now() + std::chrono::milliseconds(wait)});
    changed.notify_all();
    return held;
  }

  // Cuts the data into whole 17-byte frames, leaving out a shorter tail, and records each with
  // payload byte 2, or 0 when that is absent. The device's answers then join the receive queue.
  // The reply repeats the full byte count of the data.
  GatewayReply Transmit(const GatewayRequest &r)
  {
    std::vector<SimFrame> frames;
    for (size_t at = 0; at + kWire <= r.data.size(); at += kWire)
      frames.push_back(FrameFromWire(r.data.data() + at));
    Device answerer;
    {
      std::lock_guard guard(lock);
      for (const auto &f : frames)
        transmitted.push_back({f, r.payload.size() >= 3 ? r.payload[2] : uint8_t{0}});
      answerer = device;
      changed.notify_all();
    }
    // The device runs on a copy and without the lock, so it may call the bus's own methods without
    // a deadlock.
    if (answerer) {
      for (const auto &f : frames)
        for (const auto &answer : answerer(f)) {
          std::lock_guard guard(lock);
          queue.push_back(answer);
        }
    }
    GatewayReply reply;
    const size_t n = r.data.size();
    reply.fields = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    return reply;
  }

  void Run()
  {
    while (!stop) {
      std::vector<std::pair<GatewayRequest, GatewayReply>> out;
      // The frames of each answer in out, which leave the bus only once their answer is sent.
      std::vector<std::vector<SimFrame>> taken;
      std::optional<uint32_t> batchOf;
      size_t firstStreamBatch = 0;
      {
        std::unique_lock guard(lock);
        // The short limit matters: due times, deadlines and the stop flag notify nobody and are
        // noticed only by waking regularly.
        changed.wait_for(guard, std::chrono::milliseconds(1));
        const auto now = Clock::now();
        while (!scheduled.empty() && scheduled.front().at <= now) {
          queue.push_back(scheduled.front().frame);
          scheduled.pop_front();
        }
        while (!receives.empty()) {
          Pending &p = receives.front();
          // Receives are answered in the order they came, so those behind a waiting one wait too.
          // At the deadline the request gets what is queued, perhaps nothing; a want of 0, from a
          // count below 17, is answered at once with an empty batch.
          if (queue.size() < p.want && now < p.deadline)
            break;
          std::vector<SimFrame> frames;
          while (frames.size() < p.want && !queue.empty()) {
            frames.push_back(queue.front());
            queue.pop_front();
          }
          out.emplace_back(p.request, FrameBatch(frames, ReceiveWantsCrc(p.request)));
          out.back().first.sequence = p.request.sequence;
          taken.push_back(std::move(frames));
          receives.pop_front();
        }
        firstStreamBatch = out.size();
        // Up to a few batches a tick, so that a rate above one batch a millisecond holds
        // without flooding the client with all that is queued at once.
        for (int sent = 0;
             sent < kStreamBatchesPerTick && streaming &&
             (!queue.empty() || (sent == 0 && idleAnswers && now - lastStreamAnswer >= streamWait));
             ++sent) {
          // Stays empty only for an idle answer, which needs an empty queue and streamWait gone by
          // since the last batch; the test of sent keeps that to one a tick.
          std::vector<SimFrame> frames;
          while (frames.size() < streamBatch && !queue.empty()) {
            frames.push_back(queue.front());
            queue.pop_front();
          }
          out.emplace_back(stream, FrameBatch(frames, ReceiveWantsCrc(stream)));
          out.back().first.sequence = streamSequence;
          taken.push_back(std::move(frames));
          ++streamSequence;
          ++batches;
          // One value covers all stream batches of this tick, since the handlers change the
          // generation only while they hold the lock held here.
          batchOf = streamGeneration.load();
          lastStreamAnswer = now;
        }
      }
      // The stream's batches, last, go only while their stream lasts: a gateway sends in order,
      // so no batch follows its answer to the end of the stream (nor a new stream's start).
      // A batch that did not go (its stream ended meanwhile) gives its frames back to the
      // front of the bus's queue, in order, for the next read: a gateway loses no frame it
      // has not sent.
      std::vector<SimFrame> unsent;
      for (size_t i = 0; i < out.size(); ++i) {
        const auto &[request, reply] = out[i];
        const bool pushed = batchOf && i >= firstStreamBatch
                                ? fake.Push(request, reply, request.sequence,
                                            [this, of = *batchOf] { return streamGeneration == of; })
                                : fake.Push(request, reply, request.sequence);
        if (!pushed)
          unsent.insert(unsent.end(), taken[i].begin(), taken[i].end());
      }
      if (!unsent.empty()) {
        std::lock_guard guard(lock);
        queue.insert(queue.begin(), unsent.begin(), unsent.end());
        changed.notify_all();
      }
    }
  }
};

// The Impl lives on the heap, so the pointer the handlers capture stays valid while the bus
// exists. The thread starts last, when the handlers are in place.
CSimCanBus::CSimCanBus(CFakeGateway &fake) : m_impl(std::make_unique<Impl>(fake))
{
  fake.SetHandler(9, [impl = m_impl.get()](const GatewayRequest &r) { return impl->Receive(r); });
  // For a transmit the data length comes from the first two payload bytes, or is 0 when they are
  // missing.
  CFakeGateway::DataRule rule;
  rule.length = [](const GatewayRequest &r) {
    return r.payload.size() >= 2 ? size_t{Be16(r.payload.data())} : 0;
  };
  rule.crc = ReceiveWantsCrc;
  fake.SetHandler(
      8, [impl = m_impl.get()](const GatewayRequest &r) { return impl->Transmit(r); }, rule);
  // The keep-alive that follows the end of a stream ends it on the gateway too.
  fake.SetHandler(2, [impl = m_impl.get()](const GatewayRequest &) {
    std::lock_guard guard(impl->lock);
    ++impl->streamGeneration;
    impl->streaming = false;
    return GatewayReply{};
  });
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

// The thread uses the Impl's lock and queues, so it must be joined before the Impl is freed. It
// sees the flag at its next pass, after finishing the pushes in hand.
CSimCanBus::~CSimCanBus()
{
  m_impl->stop = true;
  m_impl->thread.join();
}

SimFrame CSimCanBus::Numbered(uint32_t n)
{
  SimFrame f;
  // Even n puts 11 bits at bits 28 to 18, odd n fills the low 29 bits: n = 2 gives 0x40080000 and
  // n = 3 gives 0x80000003.
  f.id = (n % 2 == 0) ? (((n & 0x7FF) << 18) | 0x40000000u) : ((n & 0x1FFFFFFF) | 0x80000000u);
  f.length = static_cast<uint8_t>(n % 9);
  for (uint8_t i = 0; i < f.length; ++i)
    f.data[i] = static_cast<uint8_t>(n + i);
  f.timestamp = n;
  return f;
}

// With a rate, frame i is due i * 1000000 / perSecond microseconds after the call: at 2000 a
// second, frame 3 is due after 1500. The product is taken in 64 bits, as it would overflow 32 bits
// from i = 4295 on.
void CSimCanBus::Produce(uint32_t first, uint32_t count, uint32_t perSecond, uint32_t zeroIds)
{
  std::lock_guard guard(m_impl->lock);
  const auto start = Clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    SimFrame f = Numbered(first + i);
    if (i < zeroIds)
      f.id = 0;
    if (perSecond == 0)
      m_impl->queue.push_back(f);
    else
      m_impl->scheduled.push_back({start + std::chrono::microseconds(uint64_t{i} * 1000000 / perSecond), f});
  }
  m_impl->changed.notify_all();
}

void CSimCanBus::Put(const SimFrame &frame)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->queue.push_back(frame);
  m_impl->changed.notify_all();
}

void CSimCanBus::SetDevice(Device device)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->device = std::move(device);
}

void CSimCanBus::SetIdleAnswers(bool on)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->idleAnswers = on;
}

void CSimCanBus::SetStreamBatch(uint32_t records)
{
  std::lock_guard guard(m_impl->lock);
  // A batch size of 0 would take nothing from the queue, and the stream would send empty batches
  // while frames pile up.
  m_impl->streamBatch = records == 0 ? 1 : records;
}

std::vector<CSimCanBus::Transmitted> CSimCanBus::TransmittedFrames() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->transmitted;
}

// The count covers all frames since the bus was made, as the list is never cleared. Transmit
// notifies before it asks the device, so the device's answers may not be queued yet when this
// returns true.
bool CSimCanBus::WaitForTransmitted(size_t count, std::chrono::milliseconds limit) const
{
  std::unique_lock guard(m_impl->lock);
  return m_impl->changed.wait_for(guard, limit, [&] { return m_impl->transmitted.size() >= count; });
}

// Batches count when they are built, so empty ones and those whose push then failed are included.
size_t CSimCanBus::StreamBatches() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->batches;
}

bool CSimCanBus::StreamActive() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->streaming;
}

} // namespace aur::test
