/*
 * Plays the bus by registering handlers on the fake gateway that only record what a request wants,
 * while one worker thread produces the receive answers. A frame goes to the queue of each open
 * stream, or to the backlog when none is open. Each pass of the worker moves due scheduled frames
 * into those queues, serves held receives from the backlog, cuts stream queues into batches, and
 * then pushes the answers. One mutex guards the state shared by handlers, worker and test calls;
 * only the stop flag is read without it.
 */
#include "tests/support/ftdi_sim/adapter_bus.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace ftdi_sim {

namespace {

using aur::test::CFakeGateway;
using aur::test::GatewayReply;
using aur::test::GatewayRequest;
using aur::test::SimFrame;
using Clock = std::chrono::steady_clock;
// Bytes per frame record; receive lengths count bytes, so a request for 100 bytes wants 100 / 17 =
// 5 whole frames.
constexpr size_t kWire = 17;

uint16_t Be16(const uint8_t *p)
{
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
} // namespace

struct CAdapterBus::Impl
{
  struct Stream
  {
    // Each batch answers this request, with its own sequence number from the counter below, which
    // wraps from 255 to 0.
    GatewayRequest request;
    uint8_t sequence = 0;
    std::deque<SimFrame> queue;
  };
  struct Receive
  {
    GatewayRequest request;
    size_t want = 0;
    Clock::time_point deadline;
  };

  CFakeGateway &fake;
  mutable std::mutex lock;
  std::condition_variable changed;
  // Frames nobody streams yet.
  std::deque<SimFrame> backlog;
  // Only the front is tested for being due, so an entry waits for those ahead of it whatever its
  // own time.
  std::deque<std::pair<Clock::time_point, SimFrame>> scheduled;
  // By sub-channel and session.
  std::map<std::pair<uint8_t, uint8_t>, Stream> streams;
  std::deque<Receive> receives;
  uint32_t batch = 50;
  std::vector<SimFrame> transmitted;
  std::atomic<bool> stop{false};
  std::thread thread;

  explicit Impl(CFakeGateway &f) : fake(f) {}

  bool AnyStreamFrames() const
  {
    for (const auto &entry : streams)
      if (!entry.second.queue.empty())
        return true;
    return false;
  }

  // The caller holds the lock. While a stream is open nothing is added to the backlog, so one-shot
  // receives get only what it already held.
  void PutLocked(const SimFrame &frame)
  {
    if (streams.empty()) {
      backlog.push_back(frame);
      return;
    }
    for (auto &entry : streams)
      entry.second.queue.push_back(frame);
  }

  // Length 0xFFFF opens a stream; any other length queues a one-shot receive. Both return an
  // unsent reply because Run answers later through Push.
  GatewayReply OnReceive(const GatewayRequest &r)
  {
    GatewayReply held;
    held.send = false;
    if (r.payload.size() < 2) {
      GatewayReply bad;
      bad.status = 2;
      return bad;
    }
    std::lock_guard guard(lock);
    if (Be16(r.payload.data()) == 0xFFFF) {
      Stream &s = streams[{r.prefix, r.session}];
      // A repeated start on a live stream replaces its request and sequence but keeps its queue;
      // only a newly created entry takes over the backlog.
      const bool fresh = s.queue.empty() && s.request.wire.empty();
      s.request = r;
      s.sequence = r.sequence;
      if (fresh) {
        s.queue.insert(s.queue.end(), backlog.begin(), backlog.end());
        backlog.clear();
      }
    } else {
      // The wait is in milliseconds; zero or absent means the next pass answers with whatever is
      // there.
      const uint8_t wait = r.payload.size() >= 3 ? r.payload[2] : 0;
      receives.push_back({r, Be16(r.payload.data()) / kWire, Clock::now() + std::chrono::milliseconds(wait)});
    }
    changed.notify_all();
    return held;
  }

  GatewayReply OnTransmit(const GatewayRequest &r)
  {
    std::lock_guard guard(lock);
    // Only whole records are stored, but the reply reports the full byte count, high byte first:
    // 34 bytes store two frames and return 0x00, 0x22.
    for (size_t at = 0; at + kWire <= r.data.size(); at += kWire)
      transmitted.push_back(aur::test::FrameFromWire(&r.data[at]));
    GatewayReply reply;
    const size_t n = r.data.size();
    reply.fields = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    return reply;
  }

  // The keep-alive that follows the end of a stream ends it on the adapter too.
  GatewayReply OnKeepAlive(const GatewayRequest &r)
  {
    std::lock_guard guard(lock);
    // Frames still queued for the stream are dropped with it; without a stream this does nothing.
    streams.erase({r.prefix, r.session});
    return GatewayReply{};
  }

  void Run()
  {
    while (!stop) {
      std::vector<std::pair<GatewayRequest, GatewayReply>> out;
      {
        std::unique_lock guard(lock);
        // Frames waiting for a stream go out at once; otherwise look again within 1 ms.
        if (!AnyStreamFrames())
          changed.wait_for(guard, std::chrono::milliseconds(1));
        const auto now = Clock::now();
        while (!scheduled.empty() && scheduled.front().first <= now) {
          PutLocked(scheduled.front().second);
          scheduled.pop_front();
        }
        while (!receives.empty()) {
          Receive &p = receives.front();
          // Receives are served in order, so an unfinished one holds back those behind it. At its
          // deadline it takes what exists: 3 frames if it wanted 5 and 3 are there.
          if (backlog.size() < p.want && now < p.deadline)
            break;
          std::vector<SimFrame> frames;
          while (frames.size() < p.want && !backlog.empty()) {
            frames.push_back(backlog.front());
            backlog.pop_front();
          }
          out.emplace_back(p.request, aur::test::FrameBatch(frames, aur::test::ReceiveWantsCrc(p.request)));
          receives.pop_front();
        }
        for (auto &entry : streams) {
          Stream &s = entry.second;
          if (s.queue.empty())
            continue;
          std::vector<SimFrame> frames;
          // With a batch of 50, 120 queued frames leave as 50, 50 and 20 over three passes.
          while (frames.size() < batch && !s.queue.empty()) {
            frames.push_back(s.queue.front());
            s.queue.pop_front();
          }
          out.emplace_back(s.request, aur::test::FrameBatch(frames, aur::test::ReceiveWantsCrc(s.request)));
          out.back().first.sequence = s.sequence++;
        }
      }
      // Push runs after the lock is released: handlers take this lock while under the fake's own,
      // so holding it here could deadlock.
      for (const auto &[request, reply] : out)
        fake.Push(request, reply, request.sequence);
    }
  }
};

CAdapterBus::CAdapterBus(CFakeGateway &fake) : m_impl(std::make_unique<Impl>(fake))
{
  // The handlers and the thread keep this raw pointer, and Impl refers to the fake, so the fake
  // must outlive the thread.
  Impl *impl = m_impl.get();
  fake.SetHandler(9, [impl](const GatewayRequest &r) { return impl->OnReceive(r); });
  CFakeGateway::DataRule rule;
  rule.length = [](const GatewayRequest &r) {
    return r.payload.size() >= 2 ? size_t{Be16(r.payload.data())} : 0;
  };
  rule.crc = aur::test::ReceiveWantsCrc;
  fake.SetHandler(
      8, [impl](const GatewayRequest &r) { return impl->OnTransmit(r); }, rule);
  fake.SetHandler(2, [impl](const GatewayRequest &r) { return impl->OnKeepAlive(r); });
  impl->thread = std::thread([impl] { impl->Run(); });
}

CAdapterBus::~CAdapterBus()
{
  m_impl->stop = true;
  // The worker sees the flag after its current pass; joining comes first because it uses Impl
  // until it returns.
  m_impl->thread.join();
}

void CAdapterBus::Put(const SimFrame &frame)
{
  std::lock_guard guard(m_impl->lock);
  m_impl->PutLocked(frame);
  m_impl->changed.notify_all();
}

void CAdapterBus::Produce(uint32_t first, uint32_t count, uint32_t perSecond)
{
  std::lock_guard guard(m_impl->lock);
  const auto start = Clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    const SimFrame f = aur::test::CSimCanBus::Numbered(first + i);
    // At 1000 a second, frame 5 is due 5000 microseconds after the start. The 64-bit product
    // matters from i = 4295, where 32 bits would overflow.
    if (perSecond == 0)
      m_impl->PutLocked(f);
    else
      m_impl->scheduled.emplace_back(start + std::chrono::microseconds(uint64_t{i} * 1000000 / perSecond), f);
  }
  m_impl->changed.notify_all();
}

void CAdapterBus::SetStreamBatch(uint32_t records)
{
  std::lock_guard guard(m_impl->lock);
  // A batch of 0 would never drain a queue, and Run would push empty answers endlessly.
  m_impl->batch = records == 0 ? 1 : records;
}

size_t CAdapterBus::StreamCount() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->streams.size();
}

void CAdapterBus::PowerOff()
{
  std::lock_guard guard(m_impl->lock);
  // The backlog and scheduled frames survive, so a stream opened afterwards can still receive
  // them.
  m_impl->streams.clear();
  m_impl->receives.clear();
}

std::vector<SimFrame> CAdapterBus::Transmitted() const
{
  std::lock_guard guard(m_impl->lock);
  return m_impl->transmitted;
}

} // namespace ftdi_sim
