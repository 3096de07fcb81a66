/*
 * Carries COM calls between two processes over one socket, in both directions. One reader thread
 * cuts the incoming bytes into frames: a reply wakes the thread waiting in Exchange, while a call
 * goes to a pool worker or to the thread of the object's apartment, which runs it and sends the
 * reply. Each channel counts the references its peer holds on local objects, and a CProxyManager
 * stands for each remote object and gives its references back when it ends. Object code is called
 * with the channel's lock free, since it may call back into the channel.
 */
#include "channel.h"

#include "class_socket.h"

#include <cerrno>
#include <chrono>
#include <combaseapi.h>
#include <cstring>
#include <oleauto.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <winerror.h>

namespace aur::com {
namespace {

// Ids start at 1, so that 0 can mean no caller in CurrentCaller and WhenCallerGone.
std::atomic<uint64_t> g_nextChannel{1};
// In milliseconds. It limits how long the server side waits for a client's reply in Exchange; a
// client waits without limit.
std::atomic<int> g_eventTimeLimit{5000};
// The id of the channel whose call this thread is running, or 0 outside such a call.
thread_local uint64_t t_caller = 0;
// Set on the reader's thread alone. Close and HandleRelease test it to move the release of objects
// to a worker.
thread_local bool t_onReader = false;

// Finds a channel by its id. The pointers are weak, so the table keeps no connection alive;
// TakeClosed removes the entry.
struct ChannelTable
{
  std::mutex lock;
  std::map<uint64_t, std::weak_ptr<CChannel>> open;
};

ChannelTable &Channels()
{
  // Never destroyed: the connections' threads may still use it while the process exits.
  static ChannelTable *table = new ChannelTable;
  return *table;
}

// Restores the former caller instead of 0, because calls nest: an apartment thread running a call
// from channel 3 may serve one from channel 7 while it waits, and must then be back at 3.
class CallerScope
{
public:
  explicit CallerScope(uint64_t caller) : m_saved(t_caller) { t_caller = caller; }
  ~CallerScope() { t_caller = m_saved; }

private:
  uint64_t m_saved;
};

void Release(IUnknown *itf)
{
  if (itf)
    itf->Release();
}

// What a proxy's IUnknown is: one per remote object, so that identity holds across interfaces.
class CIdentity final : public IAurProxyIdentity
{
public:
  // The identity has no count of its own: its references are the manager's, and the manager's
  // destructor deletes it. The plain pointer therefore cannot outlive what it points to.
  explicit CIdentity(CProxyManager *manager) : m_manager(manager) {}
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override { return m_manager->QueryInterface(riid, ppv); }
  STDMETHOD_(ULONG, AddRef)() override { return m_manager->AddRef(); }
  STDMETHOD_(ULONG, Release)() override { return m_manager->Release(); }
  CProxyManager *Manager() override { return m_manager; }

private:
  CProxyManager *m_manager;
};

} // namespace

// The workers every connection shares. A connection with queued calls and a free place is
// put on the run list once per call queued (or again when one of its calls ends); workers take
// connections off it, run one call each time and end after a while without work.
struct WorkerPool
{
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::shared_ptr<CChannel>> runnable;
  // Work of no connection's: the ends of connections.
  std::deque<std::function<void()>> loose;
  // Counts all running workers; idle counts those among them that are waiting for work.
  unsigned threads = 0;
  unsigned idle = 0;

  static WorkerPool &Get()
  {
    // Never destroyed: workers may still use it while the process exits.
    static WorkerPool *pool = new WorkerPool;
    return *pool;
  }

  // Must be called with the lock held and the work already queued. An idle worker is preferred to
  // a new thread; at the thread limit the work waits for a worker that finishes. If no thread can
  // be started, the count is put back and the work stays queued.
  void Wake(std::unique_lock<std::mutex> &hold)
  {
    if (idle > 0) {
      ready.notify_one();
      return;
    }
    if (threads >= kMostThreads)
      return;
    ++threads;
    try {
      std::thread([this] { Work(); }).detach();
    } catch (...) {
      --threads;
    }
    (void)hold;
  }

  void Schedule(std::shared_ptr<CChannel> channel)
  {
    std::unique_lock hold(lock);
    runnable.push_back(std::move(channel));
    Wake(hold);
  }

  void Post(std::function<void()> work)
  {
    std::unique_lock hold(lock);
    loose.push_back(std::move(work));
    Wake(hold);
  }

  void Work()
  {
    std::unique_lock hold(lock);
    for (;;) {
      if (!loose.empty()) {
        std::function<void()> work = std::move(loose.front());
        loose.pop_front();
        hold.unlock();
        work();
        // Destroys what the function captured while the lock is free, since those destructors may
        // need the pool.
        work = nullptr;
        hold.lock();
        continue;
      }
      if (!runnable.empty()) {
        std::shared_ptr<CChannel> channel = std::move(runnable.front());
        runnable.pop_front();
        hold.unlock();
        // RunOne says whether more calls are queued. The channel then goes to the back of the
        // list, so a busy connection takes turns with the others. Schedule locks for itself, which
        // is why the lock is not yet taken again.
        if (channel->RunOne())
          Schedule(channel);
        // This may be the last reference, so the channel is let go of before locking.
        channel.reset();
        hold.lock();
        continue;
      }
      ++idle;
      const bool woken =
          ready.wait_for(hold, std::chrono::seconds(2), [&] { return !loose.empty() || !runnable.empty(); });
      --idle;
      if (!woken) {
        --threads;
        return;
      }
    }
  }
};

// The one thread that reads every connection's socket and hands on what arrives: replies to
// the callers waiting for them, calls to the workers.
class CReader
{
public:
  static CReader &Get()
  {
    // Never destroyed: its thread runs until the process exits.
    static CReader *reader = new CReader;
    return *reader;
  }

  bool Add(const std::shared_ptr<CChannel> &channel, int fd)
  {
    // Held over the map entry and the epoll registration, so that an event arriving at once finds
    // its entry when Run gets the lock. The epoll and the thread are made for the first channel;
    // if the thread does not start, the next Add tries again.
    std::lock_guard hold(m_lock);
    if (m_epoll < 0) {
      m_epoll = epoll_create1(EPOLL_CLOEXEC);
      if (m_epoll < 0)
        return false;
      try {
        std::thread([this] { Run(); }).detach();
      } catch (...) {
        close(m_epoll);
        m_epoll = -1;
        return false;
      }
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    // The id and not a pointer: an event for a channel that has been removed simply finds no
    // entry.
    event.data.u64 = channel->Id();
    m_channels[channel->Id()] = {channel, fd};
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
      m_channels.erase(channel->Id());
      return false;
    }
    return true;
  }

private:
  // Keeps the channel, and with it the open descriptor, alive until the reader has taken it out of
  // the epoll.
  struct Entry
  {
    std::shared_ptr<CChannel> channel;
    int fd;
  };

  void Run()
  {
    t_onReader = true;
    epoll_event events[64];
    for (;;) {
      const int count = epoll_wait(m_epoll, events, 64, -1);
      if (count < 0)
        continue;
      for (int i = 0; i < count; ++i) {
        std::shared_ptr<CChannel> channel;
        int fd = -1;
        {
          std::lock_guard hold(m_lock);
          const auto it = m_channels.find(events[i].data.u64);
          if (it == m_channels.end())
            continue;
          // Copied out so that the lock is free while the channel reads and handles its frames.
          channel = it->second.channel;
          fd = it->second.fd;
        }
        if (channel->ReadAvailable())
          continue;
        std::lock_guard hold(m_lock);
        // The descriptor leaves the epoll before the channel can close it: the local reference
        // outlives this block, so the number cannot have been reused for another socket yet.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_channels.erase(events[i].data.u64);
      }
    }
  }

  std::mutex m_lock;
  int m_epoll = -1;
  std::unordered_map<uint64_t, Entry> m_channels;
};

uint64_t CurrentCaller()
{
  return t_caller;
}

// Returns false only when there is no caller. A channel that is not in the table has closed, so
// done runs at once on this thread; otherwise it is kept until the channel closes.
bool WhenCallerGone(uint64_t caller, std::function<void()> done)
{
  if (!caller)
    return false;
  std::shared_ptr<CChannel> channel;
  {
    ChannelTable &table = Channels();
    std::lock_guard hold(table.lock);
    const auto it = table.open.find(caller);
    if (it != table.open.end())
      channel = it->second.lock();
  }
  if (!channel) {
    done();
    return true;
  }
  channel->WhenClosed(std::move(done));
  return true;
}

void CChannel::SetEventTimeLimit(int milliseconds)
{
  g_eventTimeLimit = milliseconds;
}

CChannel::CChannel(int fd, Sender send, bool server, bool inlineCalls)
    : m_id(g_nextChannel++), m_fd(fd), m_send(std::move(send)), m_server(server), m_inline(inlineCalls)
{
}

CChannel::~CChannel()
{
  if (m_fd >= 0)
    close(m_fd);
}

// Takes over the descriptor; the destructor closes it. The result is not null even when the reader
// cannot take the channel: it is then closed already, and calls on it return RPC_E_DISCONNECTED.
std::shared_ptr<CChannel> CChannel::Open(int fd, bool server)
{
  // A peer that stops reading cannot hold a sender for ever.
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::shared_ptr<CChannel> channel(new CChannel(fd, nullptr, server, false));
  {
    ChannelTable &table = Channels();
    std::lock_guard hold(table.lock);
    // Entered before the reader starts, because the first call may ask for its caller by id.
    table.open[channel->m_id] = channel;
  }
  if (!CReader::Get().Add(channel, fd))
    channel->Close();
  return channel;
}

// There is no socket: frames go to the given function, and incoming calls run on the thread that
// passes them to Receive.
std::shared_ptr<CChannel> CChannel::ForTesting(Sender send, bool server)
{
  std::shared_ptr<CChannel> channel(new CChannel(-1, std::move(send), server, true));
  ChannelTable &table = Channels();
  std::lock_guard hold(table.lock);
  table.open[channel->m_id] = channel;
  return channel;
}

// Runs on the reader's thread. False means the connection is closed and Run must remove it. A
// frame is a 4-byte length, low byte first, and then that many bytes; an incomplete one stays in
// m_inbox until more arrives.
bool CChannel::ReadAvailable()
{
  static thread_local std::vector<uint8_t> buffer(65536);
  bool ended = false;
  // A while on one connection, then the others get their turn (the rest comes on the next).
  for (int round = 0; round < 16 && !ended; ++round) {
    const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return !m_closed;
    if (n <= 0) {
      ended = true;
      break;
    }
    m_inbox.insert(m_inbox.end(), buffer.begin(), buffer.begin() + n);
    size_t at = 0;
    // One read may bring several frames. With 30 bytes and a first length of 20, 24 are used up;
    // if the next length is 10, the remaining 6 of its 14 bytes wait.
    while (m_inbox.size() - at >= 4) {
      const uint8_t *head = m_inbox.data() + at;
      const uint32_t length = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                              static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24;
      // 5 bytes are the least a frame can hold: the kind and the call number. The test comes
      // before waiting for the rest, so an excessive length does not make the inbox grow.
      if (length < 5 || length > kLargestFrame) {
        ended = true;
        break;
      }
      if (m_inbox.size() - at - 4 < length)
        break;
      Receive(head + 4, length);
      at += 4 + length;
      if (m_closed) {
        ended = true;
        break;
      }
    }
    // The handled frames are removed once per read and not one by one, because head points into
    // the inbox while they are handled.
    if (!ended)
      m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<ptrdiff_t>(at));
    // A buffer not filled means the socket held no more for now.
    if (static_cast<size_t>(n) < buffer.size())
      break;
  }
  if (!ended && !m_closed)
    return true;
  m_inbox.clear();
  m_inbox.shrink_to_fit();
  Close();
  return false;
}

bool CChannel::Send(const std::vector<uint8_t> &frame)
{
  if (m_closed)
    return false;
  // Held for the whole frame, so that frames from different threads do not mix in the stream.
  std::lock_guard hold(m_sendLock);
  if (m_send)
    return m_send(frame);
  const uint8_t *at = frame.data();
  size_t left = frame.size();
  while (left) {
    const ssize_t n = send(m_fd, at, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    // The time limit set in Open ends here as well. Part of the frame may be out by then, so the
    // stream cannot go on and the callers drop the connection.
    if (n <= 0)
      return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// A frame with room for its length, filled in by Seal.
CWireWriter StartFrame(CChannel *channel, uint8_t kind, uint32_t call)
{
  CWireWriter frame(channel);
  frame.PutU32(0);
  frame.PutU8(kind);
  frame.PutU32(call);
  return frame;
}

void Seal(std::vector<uint8_t> &frame)
{
  // The length does not count itself: a frame of 30 bytes gets 26, written as 1A 00 00 00.
  const uint32_t length = static_cast<uint32_t>(frame.size() - 4);
  for (int i = 0; i < 4; ++i)
    frame[i] = static_cast<uint8_t>(length >> (8 * i));
}

} // namespace

// Sends a request and waits for the reply with the same call number. The entry in m_pending points
// at a variable on this stack, so each way out after it is registered must erase it first.
HRESULT CChannel::Exchange(std::vector<uint8_t> &frame, uint32_t call, std::vector<uint8_t> &reply)
{
  Seal(frame);
  if (frame.size() - 4 > kLargestFrame)
    return RPC_E_INVALID_DATAPACKET;
  Pending pending;
  {
    std::lock_guard hold(m_lock);
    if (m_closed || m_dropped)
      return RPC_E_DISCONNECTED;
    // Registered before sending, since the reply can arrive before Send returns.
    m_pending[call] = &pending;
  }
  if (!Send(frame)) {
    Drop();
    std::lock_guard hold(m_lock);
    m_pending.erase(call);
    return RPC_E_DISCONNECTED;
  }
  std::unique_lock hold(m_lock);
  const auto answered = [&] { return pending.done || m_closed; };
  if (m_server) {
    // A client that does not answer within the limit is stopped or stuck: it is dropped, so
    // that it cannot hold up the caller (and whoever waits on the caller) any longer.
    if (!m_replied.wait_for(hold, std::chrono::milliseconds(g_eventTimeLimit.load()), answered)) {
      // Erased while the lock is still held, so that a late reply finds no entry and does not
      // write to a stack that is gone.
      m_pending.erase(call);
      hold.unlock();
      Drop();
      return RPC_E_TIMEOUT;
    }
  } else if (CApartmentQueue *apartment = CApartmentQueue::Existing()) {
    // A single-threaded apartment keeps serving calls to its objects while it waits, so that
    // a server calling back into it does not wait for ever.
    while (!answered()) {
      // The pending calls run object code, which may use this channel and take the same lock.
      hold.unlock();
      apartment->RunPending();
      hold.lock();
      // A call posted to the apartment does not signal m_replied, so the wait is cut into steps of
      // 2 milliseconds to look at the queue again.
      m_replied.wait_for(hold, std::chrono::milliseconds(2), answered);
    }
  } else {
    m_replied.wait(hold, answered);
  }
  m_pending.erase(call);
  // A reply that came before the connection closed still counts, so done is tested and not
  // m_closed.
  if (!pending.done)
    return RPC_E_DISCONNECTED;
  reply = std::move(pending.reply);
  return pending.hr;
}

// On return reply holds the bytes after the HRESULT. The call number is taken under the lock, as
// several threads may call at once.
HRESULT CChannel::Call(uint64_t object, const IID &iid, unsigned slot, const std::vector<uint8_t> &args,
                       std::vector<uint8_t> &reply)
{
  uint32_t call = 0;
  {
    std::lock_guard hold(m_lock);
    call = m_nextCall++;
  }
  CWireWriter frame = StartFrame(this, kFrameCall, call);
  frame.PutU64(object);
  frame.PutGuid(iid);
  frame.PutU16(static_cast<uint16_t>(slot));
  frame.PutBytes(args.data(), args.size());
  return Exchange(frame.Data(), call, reply);
}

HRESULT CChannel::Create(const CLSID &clsid, const IID &iid, void **ppv)
{
  *ppv = nullptr;
  uint32_t call = 0;
  {
    std::lock_guard hold(m_lock);
    call = m_nextCall++;
  }
  CWireWriter frame = StartFrame(this, kFrameCreate, call);
  frame.PutGuid(clsid);
  frame.PutGuid(iid);
  std::vector<uint8_t> reply;
  HRESULT hr = Exchange(frame.Data(), call, reply);
  if (FAILED(hr))
    return hr;
  CWireReader in(reply.data(), reply.size(), this);
  in.GetInterface(iid, ppv);
  if (!in.Finish()) {
    Release(static_cast<IUnknown *>(*ppv));
    *ppv = nullptr;
    return in.Error();
  }
  // A success without an object is turned into an error, so a caller that sees success has a
  // pointer.
  return *ppv ? hr : E_NOINTERFACE;
}

// Handles one frame without its length. On a real connection this is the reader's thread, so work
// that may take long is handed on. A frame too short for its header, or of an unknown kind, closes
// the connection.
void CChannel::Receive(const uint8_t *data, size_t size)
{
  CWireReader in(data, size, this);
  uint8_t kind = 0;
  uint32_t call = 0;
  if (!in.GetU8(kind) || !in.GetU32(call)) {
    Close();
    return;
  }
  switch (kind) {
  case kFrameReply: {
    int32_t hr = 0;
    if (!in.GetU32(reinterpret_cast<uint32_t &>(hr))) {
      Close();
      return;
    }
    std::lock_guard hold(m_lock);
    // A reply nobody waits for (its call timed out) is dropped.
    const auto it = m_pending.find(call);
    if (it == m_pending.end())
      return;
    // Writes into the waiting thread's own variable. The lock keeps that thread from returning
    // until the reply is complete.
    it->second->done = true;
    it->second->hr = hr;
    // Copies what follows the HRESULT. In a frame of 21 bytes, 1 + 4 + 4 = 9 have been read, so
    // the last 12 are copied.
    it->second->reply.assign(data + (size - in.Remaining()), data + size);
    m_replied.notify_all();
    return;
  }
  case kFrameRelease:
    HandleRelease(in);
    return;
  case kFrameCall:
  case kFrameCreate: {
    // A call to an object of a single-threaded apartment runs on that apartment's thread.
    if (kind == kFrameCall && !m_inline) {
      uint64_t object = 0;
      std::shared_ptr<CApartmentQueue> home;
      // Only the object's id is read ahead here; Dispatch reads the frame again from its start. An
      // unknown id goes on to a worker, where HandleCall answers with an error.
      if (in.GetU64(object)) {
        std::lock_guard hold(m_lock);
        const auto it = m_exports.find(object);
        if (it != m_exports.end())
          home = it->second.home;
      }
      if (home) {
        // The frame is copied because data points into the inbox, which changes when this returns.
        // The captured reference keeps the channel alive until the call has run.
        home->Post([self = shared_from_this(), frame = std::vector<uint8_t>(data, data + size)]() mutable {
          self->Dispatch(std::move(frame));
        });
        return;
      }
    }
    if (m_inline) {
      Dispatch(std::vector<uint8_t>(data, data + size));
      return;
    }
    RunLater([self = shared_from_this(), frame = std::vector<uint8_t>(data, data + size)]() mutable {
      self->Dispatch(std::move(frame));
    });
    return;
  }
  default:
    Close();
  }
}

// Limits how many calls of one connection run at once. At the limit the work is only queued:
// RunOne returns true when a running call ends, and the pool then schedules the channel again.
void CChannel::RunLater(std::function<void()> work)
{
  {
    std::lock_guard hold(m_lock);
    m_work.push_back(std::move(work));
    if (m_running >= kMostWorkers)
      return; // the next call to end here takes it
  }
  WorkerPool::Get().Schedule(shared_from_this());
}

bool CChannel::RunOne()
{
  std::function<void()> next;
  {
    std::lock_guard hold(m_lock);
    // The run list can name the channel more often than it has work or free places; such a turn
    // does nothing.
    if (m_work.empty() || m_running >= kMostWorkers)
      return false;
    next = std::move(m_work.front());
    m_work.pop_front();
    ++m_running;
  }
  next();
  // What the call captured is destroyed before the lock is taken.
  next = nullptr;
  std::lock_guard hold(m_lock);
  --m_running;
  return !m_work.empty();
}

void CChannel::Dispatch(std::vector<uint8_t> frame)
{
  CWireReader in(frame.data(), frame.size(), this);
  uint8_t kind = 0;
  uint32_t call = 0;
  in.GetU8(kind);
  in.GetU32(call);
  if (kind == kFrameCall)
    HandleCall(call, in);
  else
    HandleCreate(call, in);
}

// The results are sent only with a success code. A reply over the frame limit is replaced by
// E_OUTOFMEMORY without results, which is small enough to end the recursion after one step.
void CChannel::Reply(uint32_t call, HRESULT hr, const CWireWriter *outs)
{
  CWireWriter frame = StartFrame(this, kFrameReply, call);
  frame.PutU32(static_cast<uint32_t>(hr));
  if (SUCCEEDED(hr) && outs)
    frame.PutBytes(outs->Data().data(), outs->Data().size());
  Seal(frame.Data());
  if (frame.Data().size() - 4 > kLargestFrame) {
    Reply(call, E_OUTOFMEMORY, nullptr);
    return;
  }
  if (!Send(frame.Data()))
    Drop();
}

// Slot 0 is QueryInterface and is answered for any interface the object has and the channel can
// export. Slots 1 and 2 are refused, as references are counted through release frames. From 3 on,
// the stub of the named interface reads the arguments.
void CChannel::HandleCall(uint32_t call, CWireReader &in)
{
  uint64_t object = 0;
  IID iid{};
  uint16_t slot = 0;
  if (!in.GetU64(object) || !in.GetGuid(iid) || !in.GetU16(slot)) {
    Reply(call, RPC_E_INVALID_DATAPACKET, nullptr);
    return;
  }
  IUnknown *identity = nullptr;
  {
    std::lock_guard hold(m_lock);
    const auto it = m_exports.find(object);
    if (it != m_exports.end()) {
      identity = it->second.identity;
      // Taken under the lock, so that a release frame handled meanwhile cannot end the object
      // during the call.
      identity->AddRef();
    }
  }
  if (!identity) {
    Reply(call, RPC_E_INVALID_OBJECT, nullptr);
    return;
  }
  CallerScope scope(m_id);
  CWireWriter out(this);
  HRESULT hr = S_OK;
  if (slot == 0) {
    IID wanted{};
    in.GetGuid(wanted);
    if (!in.Finish()) {
      hr = in.Error();
    } else {
      IUnknown *itf = nullptr;
      hr = identity->QueryInterface(wanted, reinterpret_cast<void **>(&itf));
      if (SUCCEEDED(hr)) {
        out.PutInterface(itf, wanted);
        itf->Release();
        hr = out.Error();
      }
    }
  } else if (slot < 3) {
    hr = RPC_E_INVALIDMETHOD;
  } else if (const InterfaceDesc *desc = FindInterface(iid); !desc) {
    hr = E_NOINTERFACE;
  } else {
    IUnknown *itf = nullptr;
    // The stub casts its void pointer straight to the interface, so it must be given exactly this
    // interface and not the identity.
    hr = identity->QueryInterface(iid, reinterpret_cast<void **>(&itf));
    if (SUCCEEDED(hr)) {
      const bool dispatch = (desc->flags & (kInterfaceDual | kInterfaceDispatchOnly)) != 0;
      // In a dual interface slots 3 to 6 are IDispatch's, and its own methods, from 7 on, go to
      // its stub.
      if (dispatch && slot <= 6)
        hr = DispatchStub(itf, slot, in, out);
      else if (desc->stub)
        hr = desc->stub(itf, slot, in, out);
      else
        hr = RPC_E_INVALIDMETHOD;
      itf->Release();
      // An error in reading the arguments overrides the stub's result, and an error in writing the
      // results overrides a success.
      if (in.Failed())
        hr = in.Error();
      else if (SUCCEEDED(hr) && FAILED(out.Error()))
        hr = out.Error();
    } else {
      hr = E_NOINTERFACE;
    }
  }
  identity->Release();
  Reply(call, hr, &out);
}

// Only the server's end makes objects; a client asked to do so answers E_ACCESSDENIED. The new
// object is exported to the peer, and the reference CreateInstance returned is then released.
void CChannel::HandleCreate(uint32_t call, CWireReader &in)
{
  CLSID clsid{};
  IID iid{};
  in.GetGuid(clsid);
  in.GetGuid(iid);
  if (!in.Finish() || !m_server) {
    Reply(call, in.Failed() ? in.Error() : E_ACCESSDENIED, nullptr);
    return;
  }
  // A server that is ending makes nothing new: the client starts another.
  if (IsServerSuspended()) {
    Reply(call, CO_E_SERVER_STOPPING, nullptr);
    return;
  }
  CallerScope scope(m_id);
  IClassFactory *factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void **>(&factory));
  CWireWriter out(this);
  // A class no longer registered here belongs to a server on its way out.
  if (hr == REGDB_E_CLASSNOTREG)
    hr = CO_E_SERVER_STOPPING;
  if (SUCCEEDED(hr)) {
    IUnknown *made = nullptr;
    hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void **>(&made));
    factory->Release();
    if (SUCCEEDED(hr)) {
      out.PutInterface(made, iid);
      made->Release();
      hr = out.Error();
    }
  }
  Reply(call, hr, &out);
}

// Takes back several references at once. With 3 held, a count of 2 leaves 1, a count of 3 ends the
// export, and a count of 4 closes the connection.
void CChannel::HandleRelease(CWireReader &in)
{
  uint64_t object = 0;
  uint32_t count = 0;
  in.GetU64(object);
  in.GetU32(count);
  if (!in.Finish()) {
    Close();
    return;
  }
  Exported gone{nullptr, 0, {}, nullptr};
  bool refused = false;
  {
    std::lock_guard hold(m_lock);
    const auto it = m_exports.find(object);
    // A peer that gives back more than it was given is not to be trusted any further.
    if (it == m_exports.end() || count == 0 || count > it->second.refs) {
      refused = true;
    } else {
      it->second.refs -= count;
      if (it->second.refs)
        return;
      // Moved out of the table, so that the objects are released after the lock is free.
      gone = std::move(it->second);
      m_byIdentity.erase(gone.identity);
      m_exports.erase(it);
    }
  }
  if (refused) {
    Close();
    return;
  }
  auto release = [gone = std::make_shared<Exported>(std::move(gone))] {
    for (auto &[iid, itf] : gone->interfaces)
      Release(itf);
    Release(gone->identity);
  };
  // An object's end may take its time: never on the reader, which serves every connection.
  if (t_onReader)
    WorkerPool::Get().Post(std::move(release));
  else
    release();
}

// Gives the object the tag and id that stand for it on the wire. Tag 1 is an object of this
// process, entered in m_exports; tag 2 is a proxy of this same channel, sent back under the peer's
// own id, so the peer gets its object and not a proxy of a proxy.
HRESULT CChannel::Export(IUnknown *itf, const IID &iid, uint8_t &tag, uint64_t &id)
{
  IAurProxyIdentity *proxy = nullptr;
  if (SUCCEEDED(itf->QueryInterface(__uuidof(IAurProxyIdentity), reinterpret_cast<void **>(&proxy)))) {
    CProxyManager *manager = proxy->Manager();
    proxy->Release();
    // A proxy goes back only to the process its object lives in.
    if (manager->Channel().get() != this)
      return E_NOTIMPL;
    tag = 2;
    id = manager->Id();
    return S_OK;
  }
  if (iid != IID_IUnknown && !FindInterface(iid))
    return E_NOINTERFACE;
  IUnknown *identity = nullptr;
  if (FAILED(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity))))
    return E_NOINTERFACE;
  IUnknown *typed = nullptr;
  if (FAILED(itf->QueryInterface(iid, reinterpret_cast<void **>(&typed)))) {
    identity->Release();
    return E_NOINTERFACE;
  }
  // The exporting thread's apartment becomes the object's home, where its calls will run; it is
  // null outside a single-threaded apartment. A later export of the same object keeps the first
  // home.
  std::shared_ptr<CApartmentQueue> home = CApartmentQueue::Current();
  IUnknown *spare = typed;
  IUnknown *spareIdentity = nullptr;
  {
    std::lock_guard hold(m_lock);
    if (m_closed) {
      typed->Release();
      identity->Release();
      return RPC_E_DISCONNECTED;
    }
    auto found = m_byIdentity.find(identity);
    if (found == m_byIdentity.end()) {
      found = m_byIdentity.emplace(identity, m_nextExport++).first;
      m_exports.emplace(found->second, Exported{identity, 0, {}, home});
    } else {
      spareIdentity = identity;
    }
    Exported &entry = m_exports.at(found->second);
    // One more for each time the object is sent. The peer gives these back in release frames.
    ++entry.refs;
    // The entry keeps one pointer per interface. When the same interface is sent a second time,
    // both references taken above are spare and are released after the lock is free.
    if (entry.interfaces.emplace(iid, typed).second)
      spare = nullptr;
    id = found->second;
  }
  Release(spare);
  Release(spareIdentity);
  tag = 1;
  return S_OK;
}

// Turns an id from the wire into a pointer. If the object is not the peer's, it is one of this
// channel's exports coming home; otherwise the proxy manager for the id is found or made.
HRESULT CChannel::Import(bool peers, uint64_t id, const IID &iid, void **ppv)
{
  *ppv = nullptr;
  if (!peers) {
    IUnknown *identity = nullptr;
    {
      std::lock_guard hold(m_lock);
      const auto it = m_exports.find(id);
      if (it == m_exports.end())
        return RPC_E_INVALID_OBJECT;
      identity = it->second.identity;
      identity->AddRef();
    }
    const HRESULT hr = identity->QueryInterface(iid, ppv);
    identity->Release();
    return hr;
  }
  CProxyManager *manager = nullptr;
  {
    std::lock_guard hold(m_lock);
    if (m_closed)
      return RPC_E_DISCONNECTED;
    auto &slot = m_proxies[id];
    if (!slot)
      slot = new CProxyManager(shared_from_this(), id);
    manager = slot;
    // The arriving reference is counted with the manager found under the same lock. The extra
    // AddRef holds the manager until Interface is done; if that fails, Release may end the
    // manager, which also gives the wire reference back.
    manager->TakeWireRef();
    manager->AddRef();
  }
  const HRESULT hr = manager->Interface(iid, ppv);
  manager->Release();
  return hr;
}

void CChannel::ForgetProxy(uint64_t id, CProxyManager *, uint32_t wireRefs)
{
  // After a close there is nothing to give back, because the peer's end releases all it exported
  // when it closes.
  if (!wireRefs || m_closed)
    return;
  // A release has no reply, so its call number is 0.
  CWireWriter frame = StartFrame(this, kFrameRelease, 0);
  frame.PutU64(id);
  frame.PutU32(wireRefs);
  Seal(frame.Data());
  if (!Send(frame.Data()))
    Drop();
}

void CChannel::WhenClosed(std::function<void()> done)
{
  {
    std::lock_guard hold(m_lock);
    // TakeClosed sets m_closed before it takes this lock to collect the watchers. A watcher added
    // while the flag is still false is therefore collected, and none is lost.
    if (!m_closed) {
      m_whenClosed.push_back(std::move(done));
      return;
    }
  }
  done();
}

void CChannel::Drop()
{
  if (m_fd < 0 || m_inline) {
    Close();
    return;
  }
  // The caller may be inside an event of an object the peer holds: releasing the peer's
  // references here could destroy that object under it. The reader ends the connection on its
  // own thread, as when the peer goes; calls in progress fail then.
  m_dropped = true;
  // The reader then sees the end of the stream and closes the channel; until then m_dropped makes
  // new calls fail.
  shutdown(m_fd, SHUT_RDWR);
}

bool CChannel::TakeClosed(std::map<uint64_t, Exported> &exports,
                          std::vector<std::function<void()>> &whenClosed)
{
  // The exchange lets one thread through, so that exports and watchers are handed over once
  // however many threads close the channel.
  if (m_closed.exchange(true))
    return false;
  if (m_fd >= 0)
    shutdown(m_fd, SHUT_RDWR);
  {
    ChannelTable &table = Channels();
    std::lock_guard hold(table.lock);
    table.open.erase(m_id);
  }
  std::lock_guard hold(m_lock);
  exports.swap(m_exports);
  m_byIdentity.clear();
  whenClosed.swap(m_whenClosed);
  // Calls not yet started are dropped, as their replies could no longer be sent.
  m_work.clear();
  // Signalled under the lock after m_closed is set, so a waiter in Exchange cannot miss it between
  // its test and its sleep.
  m_replied.notify_all();
  return true;
}

void CChannel::FinishClose(std::map<uint64_t, Exported> &exports,
                           std::vector<std::function<void()>> &whenClosed)
{
  // Watchers first, while the objects the peer held are still there to be asked; then the
  // peer's references go at once (objects may call out while they end).
  for (auto &done : whenClosed)
    done();
  for (auto &[id, entry] : exports) {
    for (auto &[iid, itf] : entry.interfaces)
      Release(itf);
    Release(entry.identity);
  }
}

// May be called more than once and from any thread; the first call does the work. The exports are
// swapped into maps of their own, so they are released without the channel's lock.
void CChannel::Close()
{
  auto exports = std::make_shared<std::map<uint64_t, Exported>>();
  auto whenClosed = std::make_shared<std::vector<std::function<void()>>>();
  if (!TakeClosed(*exports, *whenClosed))
    return;
  // Callers waiting for replies fail at once; what the peer held goes on a worker when the
  // reader ends the connection, so that no object's end holds up the other connections.
  if (t_onReader)
    WorkerPool::Get().Post([exports, whenClosed] { FinishClose(*exports, *whenClosed); });
  else
    FinishClose(*exports, *whenClosed);
}

CProxyManager::CProxyManager(std::shared_ptr<CChannel> channel, uint64_t id)
    : m_channel(std::move(channel)), m_id(id)
{
}

CProxyManager::~CProxyManager()
{
  // Cast back to the concrete class, the one made in Interface.
  delete static_cast<CIdentity *>(m_identity);
}

ULONG CProxyManager::Release()
{
  uint32_t wireRefs = 0;
  ULONG left = 0;
  {
    // Under the channel's lock, so that a reference arriving for this id either finds the
    // manager alive or makes a new one.
    std::lock_guard hold(m_channel->m_lock);
    left = --m_refs;
    if (left == 0) {
      const auto it = m_channel->m_proxies.find(m_id);
      // The entry is removed only if it is still this manager.
      if (it != m_channel->m_proxies.end() && it->second == this)
        m_channel->m_proxies.erase(it);
      wireRefs = m_wireRefs;
    }
  }
  if (left == 0) {
    // Sent without the lock, since a send may block.
    m_channel->ForgetProxy(m_id, this, wireRefs);
    delete this;
  }
  return left;
}

// Finds or makes the local proxy without asking the remote object, so it is for interfaces already
// known to be there. Proxies are kept until the manager ends, so asking twice for an interface
// gives the same pointer.
HRESULT CProxyManager::Interface(const IID &iid, void **ppv)
{
  *ppv = nullptr;
  std::lock_guard hold(m_lock);
  if (iid == IID_IUnknown || iid == __uuidof(IAurProxyIdentity)) {
    if (!m_identity)
      m_identity = new CIdentity(this);
    AddRef();
    *ppv = m_identity;
    return S_OK;
  }
  for (const auto &proxy : m_proxies)
    if (proxy->Iid() == iid) {
      AddRef();
      *ppv = proxy->Interface();
      return S_OK;
    }
  const InterfaceDesc *desc = FindInterface(iid);
  if (!desc)
    return E_NOINTERFACE;
  // The IDispatch proxy answers for every dispatch-only interface.
  CInterfaceProxy *made = desc->makeProxy ? desc->makeProxy(this) : MakeDispatchProxy(this, iid);
  m_proxies.emplace_back(made);
  AddRef();
  *ppv = made->Interface();
  return S_OK;
}

// IUnknown and the interfaces with a proxy are answered here; any other takes a call to the peer.
HRESULT CProxyManager::QueryInterface(REFIID riid, void **ppv)
{
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == __uuidof(IAurProxyIdentity))
    return Interface(riid, ppv);
  {
    // Released before the remote call, during which this thread may serve other calls that use the
    // same manager.
    std::lock_guard hold(m_lock);
    for (const auto &proxy : m_proxies)
      if (proxy->Iid() == riid) {
        AddRef();
        *ppv = proxy->Interface();
        return S_OK;
      }
  }
  // Asked of the object itself; the answer arrives as a reference that makes the proxy.
  CWireWriter args(m_channel.get());
  args.PutGuid(riid);
  std::vector<uint8_t> reply;
  HRESULT hr = m_channel->Call(m_id, IID_IUnknown, 0, args.Data(), reply);
  if (FAILED(hr))
    return hr;
  CWireReader in(reply.data(), reply.size(), m_channel.get());
  // Reading the reference leads through CChannel::Import back to this manager, which counts it and
  // makes the proxy.
  in.GetInterface(riid, ppv);
  if (!in.Finish()) {
    if (*ppv)
      static_cast<IUnknown *>(*ppv)->Release();
    *ppv = nullptr;
    return in.Error();
  }
  return *ppv ? S_OK : E_NOINTERFACE;
}

HRESULT CInterfaceProxy::ProxyQueryInterface(REFIID riid, void **ppv)
{
  return m_manager->QueryInterface(riid, ppv);
}

ULONG CInterfaceProxy::ProxyAddRef()
{
  return m_manager->AddRef();
}

ULONG CInterfaceProxy::ProxyRelease()
{
  return m_manager->Release();
}

CProxyCall::CProxyCall(CInterfaceProxy &proxy, unsigned slot)
    : m_proxy(proxy), m_slot(slot), m_in(proxy.Manager()->Channel().get())
{
}

CProxyCall::~CProxyCall() = default;

// Arguments that could not be written stop the call before anything is sent. The reader is made on
// failure as well, so Out can be used after any call that was sent; it reads from m_reply, which
// must stay unchanged meanwhile.
HRESULT CProxyCall::Invoke()
{
  CProxyManager *manager = m_proxy.Manager();
  if (FAILED(m_in.Error()))
    return m_in.Error();
  const HRESULT hr = manager->Channel()->Call(manager->Id(), m_proxy.Iid(), m_slot, m_in.Data(), m_reply);
  m_out = std::make_unique<CWireReader>(m_reply.data(), m_reply.size(), manager->Channel().get());
  return hr;
}

} // namespace aur::com
