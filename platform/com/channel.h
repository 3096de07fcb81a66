// One connection between two processes: framed calls and replies both ways over a stream
// socket, the table of this side's objects the peer holds references to (ids never reused),
// and the proxies of the peer's objects. Either side may call the other. One reader thread
// serves every connection of the process; calls that arrive run concurrently on a shared pool
// of workers, at most kMostWorkers at once per connection and kMostThreads in all (further
// calls wait for a free one).
#pragma once

#include "apartment_queue.h"
#include "marshal.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace aur::com {

// Frame kinds. A frame is a 32-bit length, then the kind, a 32-bit call number and the body.
enum : uint8_t
{
  kFrameCall = 1,    // object id, IID, slot, arguments
  kFrameReply = 2,   // HRESULT, out parameters
  kFrameRelease = 3, // object id, count (no reply)
  kFrameCreate = 4,  // CLSID, IID; the reply carries the new object
};

constexpr uint32_t kLargestFrame = 16u << 20;

struct GuidOrder
{
  bool operator()(const GUID &a, const GUID &b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
constexpr unsigned kMostWorkers = 16;
constexpr unsigned kMostThreads = 64;

class CChannel : public std::enable_shared_from_this<CChannel>
{
public:
  using Sender = std::function<bool(const std::vector<uint8_t> &frame)>;

  // A connection over a connected stream socket (taken over); its reader starts at once.
  static std::shared_ptr<CChannel> Open(int fd, bool server);
  // A connection whose frames go to send and arrive through Receive; calls that arrive run at
  // once on the receiving thread. For the fuzzers.
  static std::shared_ptr<CChannel> ForTesting(Sender send, bool server);
  ~CChannel();

  uint64_t Id() const { return m_id; }
  bool IsOpen() const { return !m_closed.load(); }
  // Calls the peer's object and waits for the reply: its out parameters in reply. A call from
  // the server waits at most the event time limit; one unanswered then ends the connection.
  HRESULT Call(uint64_t object, const IID &iid, unsigned slot, const std::vector<uint8_t> &args,
               std::vector<uint8_t> &reply);
  // Asks the peer's class object for a new object.
  HRESULT Create(const CLSID &clsid, const IID &iid, void **ppv);
  // One frame as the socket delivered it (without the length); a malformed one ends the
  // connection.
  void Receive(const uint8_t *frame, size_t size);
  // Drops every reference the peer held and fails every call in progress; idempotent.
  void Close();
  // Ends the connection from a calling thread: at once for a connection without a reader,
  // otherwise through its reader (new calls fail from now on).
  void Drop();
  void WhenClosed(std::function<void()> done);

  // The wire form of a reference to itf: this side's object (added to the table) or the
  // peer's own coming home.
  HRESULT Export(IUnknown *itf, const IID &iid, uint8_t &tag, uint64_t &id);
  HRESULT Import(bool peers, uint64_t id, const IID &iid, void **ppv);
  // A proxy manager of this connection has gone.
  void ForgetProxy(uint64_t id, CProxyManager *manager, uint32_t wireRefs);

  // How long a server waits for a client to answer an event; shortened by tests.
  static void SetEventTimeLimit(int milliseconds);

private:
  struct Exported
  {
    IUnknown *identity;
    uint32_t refs;
    std::map<GUID, IUnknown *, GuidOrder> interfaces;
    // The single-threaded apartment the object was handed out from, whose thread runs its calls.
    std::shared_ptr<CApartmentQueue> home;
  };
  struct Pending
  {
    bool done = false;
    HRESULT hr = S_OK;
    std::vector<uint8_t> reply;
  };

  CChannel(int fd, Sender send, bool server, bool inlineCalls);
  // On the reader: takes in what the socket has; false once the connection has ended.
  bool ReadAvailable();
  // Marks the connection ended and hands over what the peer held (once; false after).
  bool TakeClosed(std::map<uint64_t, Exported> &exports, std::vector<std::function<void()>> &whenClosed);
  static void FinishClose(std::map<uint64_t, Exported> &exports,
                          std::vector<std::function<void()>> &whenClosed);
  // Runs the next queued call, if this connection may run one more now.
  bool RunOne();
  friend struct WorkerPool;
  friend class CReader;
  bool Send(const std::vector<uint8_t> &frame);
  void Reply(uint32_t call, HRESULT hr, const CWireWriter *outs);
  void Dispatch(std::vector<uint8_t> frame);
  void HandleCall(uint32_t call, CWireReader &in);
  void HandleCreate(uint32_t call, CWireReader &in);
  void HandleRelease(CWireReader &in);
  void RunLater(std::function<void()> work);
  HRESULT Exchange(std::vector<uint8_t> &frame, uint32_t call, std::vector<uint8_t> &reply);

  const uint64_t m_id;
  const int m_fd;
  const Sender m_send;
  const bool m_server;
  const bool m_inline;
  std::atomic<bool> m_closed{false};
  std::atomic<bool> m_dropped{false};

  std::mutex m_sendLock;
  std::mutex m_lock; // everything below
  std::condition_variable m_replied;
  std::map<uint64_t, Exported> m_exports;
  std::unordered_map<IUnknown *, uint64_t> m_byIdentity;
  uint64_t m_nextExport = 1;
  std::unordered_map<uint64_t, CProxyManager *> m_proxies;
  std::map<uint32_t, Pending *> m_pending;
  uint32_t m_nextCall = 1;
  std::vector<std::function<void()>> m_whenClosed;
  std::deque<std::function<void()>> m_work;
  unsigned m_running = 0;
  // The reader's alone: bytes received that make no whole frame yet.
  std::vector<uint8_t> m_inbox;

  friend class CProxyManager;
};

// The private interface through which a pointer tells that it is a proxy.
struct IAurProxyIdentity : IUnknown
{
  virtual CProxyManager *Manager() = 0;
};
AUR_DEFINE_IID(IAurProxyIdentity, "7C2E5D4A-3B91-4F0E-9A6D-21C85E0B7F13");

// The identity of an object of the peer: one per object and connection, holding the wire
// references the peer counted for us, handing out one proxy per interface.
class CProxyManager
{
public:
  CProxyManager(std::shared_ptr<CChannel> channel, uint64_t id);
  ~CProxyManager();

  HRESULT QueryInterface(REFIID riid, void **ppv);
  ULONG AddRef() { return ++m_refs; }
  ULONG Release();
  // With the channel's lock held: one more wire reference taken for a reference arriving.
  void TakeWireRef() { ++m_wireRefs; }

  const std::shared_ptr<CChannel> &Channel() const { return m_channel; }
  uint64_t Id() const { return m_id; }
  // The interface proxy for an IID the peer's object is known to have, made on first use.
  HRESULT Interface(const IID &iid, void **ppv);

private:
  std::shared_ptr<CChannel> m_channel;
  const uint64_t m_id;
  std::atomic<ULONG> m_refs{0};
  uint32_t m_wireRefs = 0; // under the channel's lock
  std::mutex m_lock;
  IAurProxyIdentity *m_identity = nullptr;
  std::vector<std::unique_ptr<CInterfaceProxy>> m_proxies;
};

// The built-in interfaces' stubs and proxies (IDispatch, IEnumVARIANT).
HRESULT DispatchStub(void *object, unsigned slot, CWireReader &in, CWireWriter &out);
CInterfaceProxy *MakeDispatchProxy(CProxyManager *manager, const IID &iid);
extern const InterfaceDesc kDispatchDesc;
extern const InterfaceDesc kEnumVariantDesc;
extern const InterfaceDesc kEnumConnectionPointsDesc;
extern const InterfaceDesc kEnumConnectionsDesc;

// SAFEARRAY values inside VARIANTs.
void PutSafeArray(CWireWriter &out, const VARIANT &value);
bool GetSafeArray(CWireReader &in, VARIANT &value, int depth);

} // namespace aur::com
