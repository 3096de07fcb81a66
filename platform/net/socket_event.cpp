// Winsock's event objects and network-event selection. An event object is a manual-reset
// kernel event that also follows the socket selected on it: a waiter polls the socket beside
// its other objects and the object records the network events that became true. A recorded
// event is reported once by WSAEnumNetworkEvents; FD_READ is then watched again at once, which
// gives a caller that reads one datagram per report what Windows' re-enabling receive gives
// (another report while data remain), FD_WRITE only after the socket is selected again.
#include "bsd_socket.h"
#include "platform/kernel/sync_objects.h"
#include "winsock2.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

using aur::platform::EventObject;

class SocketEventObject : public EventObject
{
public:
  SocketEventObject() : EventObject(true, false) {}

  int PollDescriptor(short &events) override
  {
    events = m_pollEvents.load(std::memory_order_acquire);
    return events != 0 ? m_pollFd.load(std::memory_order_acquire) : -1;
  }

  void OnPollReady(short revents) override
  {
    std::lock_guard<std::mutex> lock(m_lock);
    Record(revents);
  }

  void Select(int fd, long mask)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_fd = fd;
    m_selected = mask & (FD_READ | FD_WRITE);
    m_recorded = 0;
    m_writeArmed = true;
    Rearm();
    RecordReadyNow();
  }

  void Deselect(int fd)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd != fd)
      return;
    m_fd = -1;
    m_selected = 0;
    m_recorded = 0;
    Rearm();
  }

  long TakeRecorded(bool resetEvent)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const long recorded = m_recorded;
    m_recorded = 0;
    if (resetEvent)
      Reset();
    Rearm();
    return recorded;
  }

private:
  // With m_lock held: records what the returned poll events show and signals the object.
  void Record(short revents)
  {
    if (m_fd < 0)
      return;
    bool readable = false, writable = false;
    aur::net::bsd::PollReadiness(revents, readable, writable);
    long added = 0;
    if (readable && (m_selected & FD_READ) && !(m_recorded & FD_READ))
      added |= FD_READ;
    if (writable && (m_selected & FD_WRITE) && m_writeArmed) {
      added |= FD_WRITE;
      m_writeArmed = false;
    }
    if (added == 0 && !readable && !writable && aur::net::bsd::CheckSocket(m_fd) != 0) {
      // Closed under the selection: stop polling a descriptor that is gone.
      m_fd = -1;
      m_selected = 0;
    }
    m_recorded |= added;
    Rearm();
    if (added != 0)
      Set();
  }

  void RecordReadyNow()
  {
    if (m_fd < 0 || m_pollEvents.load() == 0)
      return;
    aur::net::bsd::PollItem item;
    item.fd = m_fd;
    item.wantRead = (m_selected & FD_READ) && !(m_recorded & FD_READ);
    item.wantWrite = (m_selected & FD_WRITE) && m_writeArmed;
    if (aur::net::bsd::Poll(&item, 1, 0) > 0)
      Record(aur::net::bsd::PollEvents(item.readable, item.writable));
  }

  void Rearm()
  {
    const bool read = m_fd >= 0 && (m_selected & FD_READ) && !(m_recorded & FD_READ);
    const bool write = m_fd >= 0 && (m_selected & FD_WRITE) && m_writeArmed;
    m_pollFd.store(m_fd, std::memory_order_release);
    m_pollEvents.store(aur::net::bsd::PollEvents(read, write), std::memory_order_release);
  }

  std::mutex m_lock;
  int m_fd{-1};
  long m_selected{0};
  long m_recorded{0};
  bool m_writeArmed{true};
  std::atomic<int> m_pollFd{-1};
  std::atomic<short> m_pollEvents{0};
};

// Which event object each socket is selected on: selecting it on another one, or with no
// events, ends the earlier selection, as Windows does.
std::mutex g_selectionsLock;
std::map<int, std::weak_ptr<SocketEventObject>> g_selections;

int SocketDescriptor(SOCKET s)
{
  if (s == INVALID_SOCKET || s > static_cast<SOCKET>(0x7fffffff) ||
      aur::net::bsd::CheckSocket(static_cast<int>(s)) != 0) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  return static_cast<int>(s);
}

} // namespace

extern "C" {

WSAEVENT WSAAPI WSACreateEvent(void)
{
  HANDLE handle = aur::platform::InsertHandle(std::make_shared<SocketEventObject>());
  if (handle == nullptr)
    WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL WSAAPI WSACloseEvent(WSAEVENT hEvent)
{
  if (!aur::platform::ReferenceHandle<EventObject>(hEvent)) {
    WSASetLastError(WSA_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(hEvent);
}

BOOL WSAAPI WSASetEvent(WSAEVENT hEvent)
{
  return SetEvent(hEvent);
}

BOOL WSAAPI WSAResetEvent(WSAEVENT hEvent)
{
  return ResetEvent(hEvent);
}

int WSAAPI WSAEventSelect(SOCKET s, WSAEVENT hEventObject, long lNetworkEvents)
{
  const int fd = SocketDescriptor(s);
  if (fd < 0)
    return SOCKET_ERROR;
  std::shared_ptr<SocketEventObject> event;
  if (hEventObject != nullptr || lNetworkEvents != 0) {
    event = aur::platform::ReferenceHandle<SocketEventObject>(hEventObject);
    if (!event) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
  }
  std::lock_guard<std::mutex> lock(g_selectionsLock);
  auto found = g_selections.find(fd);
  if (found != g_selections.end()) {
    if (std::shared_ptr<SocketEventObject> earlier = found->second.lock(); earlier && earlier != event)
      earlier->Deselect(fd);
    g_selections.erase(found);
  }
  if (!event)
    return 0;
  // A selected socket is non-blocking, as on Windows.
  if (const int r = aur::net::bsd::SetNonBlocking(fd, true); r < 0) {
    WSASetLastError(-r);
    return SOCKET_ERROR;
  }
  event->Select(fd, lNetworkEvents);
  g_selections[fd] = event;
  return 0;
}

int WSAAPI WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents)
{
  const int fd = SocketDescriptor(s);
  if (fd < 0)
    return SOCKET_ERROR;
  if (lpNetworkEvents == nullptr) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::shared_ptr<SocketEventObject> event;
  if (hEventObject != nullptr) {
    event = aur::platform::ReferenceHandle<SocketEventObject>(hEventObject);
    if (!event) {
      WSASetLastError(WSA_INVALID_HANDLE);
      return SOCKET_ERROR;
    }
  } else {
    std::lock_guard<std::mutex> lock(g_selectionsLock);
    if (auto found = g_selections.find(fd); found != g_selections.end())
      event = found->second.lock();
  }
  *lpNetworkEvents = WSANETWORKEVENTS{};
  if (event)
    lpNetworkEvents->lNetworkEvents = event->TakeRecorded(hEventObject != nullptr);
  return 0;
}

} // extern "C"
