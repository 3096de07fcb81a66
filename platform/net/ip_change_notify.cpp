// Change notification of IP Helper over a routing-netlink listener per registration: the
// listener's thread calls the registered callback (NotifyIpInterfaceChange) or signals the
// caller's event (NotifyAddrChange). The listener is opened on the registering thread, so it
// follows that thread's network namespace.
#include "iphlpapi.h"
#include "rtnetlink.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

using aur::net::rtnl::Change;
using aur::net::rtnl::ChangeEvent;
using aur::net::rtnl::Listener;

// A listener thread that runs until interrupted; the thread is detached so that a registration
// never cancelled does not hold up the end of the process.
class Watcher
{
public:
  virtual ~Watcher() = default;

  // 0 or an errno value.
  int Start()
  {
    if (const int error = m_listener.Open(); error != 0)
      return error;
    std::thread([self = Self()] { self->Run(); }).detach();
    return 0;
  }

  // Waits for the thread to end, unless called on it.
  void Stop()
  {
    m_listener.Interrupt();
    std::unique_lock<std::mutex> lock(m_lock);
    if (std::this_thread::get_id() == m_threadId)
      return;
    m_ended.wait(lock, [&] { return m_finished; });
  }

protected:
  virtual std::shared_ptr<Watcher> Self() = 0;
  // False ends the thread.
  virtual bool OnStart() { return true; }
  virtual bool OnEvents(const std::vector<ChangeEvent> &events) = 0;

private:
  void Run()
  {
    pthread_setname_np(pthread_self(), "aur::ipnotify");
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_threadId = std::this_thread::get_id();
    }
    std::vector<ChangeEvent> events;
    if (OnStart())
      while (m_listener.Wait(events) && OnEvents(events)) {
      }
    std::lock_guard<std::mutex> lock(m_lock);
    m_finished = true;
    m_ended.notify_all();
  }

  Listener m_listener;
  std::thread::id m_threadId;
  std::mutex m_lock;
  std::condition_variable m_ended;
  bool m_finished = false;
};

class InterfaceWatcher final : public Watcher, public std::enable_shared_from_this<InterfaceWatcher>
{
public:
  InterfaceWatcher(ADDRESS_FAMILY family, PIPINTERFACE_CHANGE_CALLBACK callback, PVOID context, bool initial)
      : m_family(family), m_callback(callback), m_context(context), m_initial(initial)
  {
  }

protected:
  std::shared_ptr<Watcher> Self() override { return shared_from_this(); }

  bool OnStart() override
  {
    if (m_initial)
      m_callback(m_context, nullptr, MibInitialNotification);
    return true;
  }

  bool OnEvents(const std::vector<ChangeEvent> &events) override
  {
    for (const ChangeEvent &e : events) {
      const MIB_NOTIFICATION_TYPE type =
          e.change == Change::LinkRemoved ? MibDeleteInstance : MibParameterNotification;
      if (e.change == Change::AddressAdded || e.change == Change::AddressRemoved) {
        Report(e.ipv6 ? AF_INET6 : AF_INET, e.index, type);
      } else {
        Report(AF_INET, e.index, type);
        Report(AF_INET6, e.index, type);
      }
    }
    return true;
  }

private:
  void Report(ADDRESS_FAMILY family, uint32_t index, MIB_NOTIFICATION_TYPE type)
  {
    if (m_family != AF_UNSPEC && m_family != family)
      return;
    MIB_IPINTERFACE_ROW row{};
    row.Family = family;
    row.InterfaceIndex = index;
    row.InterfaceLuid.Info.NetLuidIndex = index;
    m_callback(m_context, &row, type);
  }

  ADDRESS_FAMILY m_family;
  PIPINTERFACE_CHANGE_CALLBACK m_callback;
  PVOID m_context;
  bool m_initial;
};

// One pending NotifyAddrChange: signals the caller's event at the next IPv4 address change.
class AddressWatcher final : public Watcher, public std::enable_shared_from_this<AddressWatcher>
{
public:
  explicit AddressWatcher(LPOVERLAPPED overlapped) : m_overlapped(overlapped) {}

  bool Fired() const { return m_fired.load(); }

protected:
  std::shared_ptr<Watcher> Self() override { return shared_from_this(); }

  bool OnEvents(const std::vector<ChangeEvent> &events) override
  {
    for (const ChangeEvent &e : events) {
      if ((e.change == Change::AddressAdded || e.change == Change::AddressRemoved) && !e.ipv6) {
        m_overlapped->Internal = 0;
        m_fired.store(true);
        if (m_overlapped->hEvent)
          SetEvent(m_overlapped->hEvent);
        return false;
      }
    }
    return true;
  }

private:
  LPOVERLAPPED m_overlapped;
  std::atomic<bool> m_fired{false};
};

std::mutex g_lock;
std::map<HANDLE, std::shared_ptr<InterfaceWatcher>> g_interfaceWatchers;
uintptr_t g_nextHandle = 0x1000;
std::map<LPOVERLAPPED, std::shared_ptr<AddressWatcher>> g_addressWatchers;
// What NotifyAddrChange hands out as its handle: the same for every call, as the caller passes
// the same field again when it re-arms.
HANDLE const kAddressChangeHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xADD0));

DWORD ErrorFromErrno(int error)
{
  return error == ENOMEM || error == ENOBUFS ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NOT_SUPPORTED;
}

} // namespace

extern "C" {

DWORD NETIOAPI_API_ NotifyIpInterfaceChange(ADDRESS_FAMILY Family, PIPINTERFACE_CHANGE_CALLBACK Callback,
                                            PVOID CallerContext, BOOLEAN InitialNotification,
                                            HANDLE *NotificationHandle)
{
  if (Callback == nullptr || NotificationHandle == nullptr ||
      (Family != AF_UNSPEC && Family != AF_INET && Family != AF_INET6))
    return ERROR_INVALID_PARAMETER;
  auto watcher =
      std::make_shared<InterfaceWatcher>(Family, Callback, CallerContext, InitialNotification != 0);
  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    handle = reinterpret_cast<HANDLE>(g_nextHandle);
    g_nextHandle += 4;
    g_interfaceWatchers[handle] = watcher;
  }
  // Published before the thread runs: a callback may already look at the handle.
  *NotificationHandle = handle;
  if (const int error = watcher->Start(); error != 0) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_interfaceWatchers.erase(handle);
    *NotificationHandle = nullptr;
    return ErrorFromErrno(error);
  }
  return NO_ERROR;
}

DWORD NETIOAPI_API_ CancelMibChangeNotify2(HANDLE NotificationHandle)
{
  std::shared_ptr<InterfaceWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_interfaceWatchers.find(NotificationHandle);
    if (found == g_interfaceWatchers.end())
      return ERROR_INVALID_HANDLE;
    watcher = std::move(found->second);
    g_interfaceWatchers.erase(found);
  }
  watcher->Stop();
  return NO_ERROR;
}

DWORD WINAPI NotifyAddrChange(PHANDLE Handle, LPOVERLAPPED overlapped)
{
  if (overlapped == nullptr) {
    // Synchronous form: wait on this thread for the next IPv4 address change.
    Listener listener;
    if (const int error = listener.Open(); error != 0)
      return ErrorFromErrno(error);
    std::vector<ChangeEvent> events;
    while (listener.Wait(events))
      for (const ChangeEvent &e : events)
        if ((e.change == Change::AddressAdded || e.change == Change::AddressRemoved) && !e.ipv6)
          return NO_ERROR;
    return ERROR_NOT_SUPPORTED;
  }
  if (Handle == nullptr)
    return ERROR_INVALID_PARAMETER;
  std::shared_ptr<AddressWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    *Handle = kAddressChangeHandle;
    auto found = g_addressWatchers.find(overlapped);
    // A request on the same record that has not fired yet stays in force.
    if (found != g_addressWatchers.end() && !found->second->Fired())
      return ERROR_IO_PENDING;
    watcher = std::make_shared<AddressWatcher>(overlapped);
    overlapped->Internal = static_cast<ULONG_PTR>(ERROR_IO_PENDING);
    g_addressWatchers[overlapped] = watcher;
  }
  if (const int error = watcher->Start(); error != 0) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_addressWatchers.erase(overlapped);
    return ErrorFromErrno(error);
  }
  return ERROR_IO_PENDING;
}

BOOL WINAPI CancelIPChangeNotify(LPOVERLAPPED notifyOverlapped)
{
  std::shared_ptr<AddressWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto found = g_addressWatchers.find(notifyOverlapped);
    if (found == g_addressWatchers.end()) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    watcher = std::move(found->second);
    g_addressWatchers.erase(found);
  }
  watcher->Stop();
  return TRUE;
}

} // extern "C"
