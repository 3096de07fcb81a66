// The local server's side: one listening Unix-domain socket per class registered for
// CLSCTX_LOCAL_SERVER, in the user's private runtime folder. Only peers of our own user are
// served. The listeners close when the server process count drops to zero, so that an
// activation arriving while the server ends starts a new one.
#include "channel.h"
#include "class_socket.h"
#include "platform/kernel/process_lock.h"

#include <cerrno>
#include <combaseapi.h>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <winerror.h>

namespace aur::com {

int OpenClassFolder()
{
  const int folder = aur::platform::RuntimeFolder();
  if (folder < 0)
    return -1;
  // Sockets are reached only through a folder no one else can even look into.
  struct stat info
  {
  };
  if (fstat(folder, &info) != 0 || (info.st_mode & 077) != 0) {
    close(folder);
    return -1;
  }
  return folder;
}

std::string ClassSocketName(const CLSID &clsid)
{
  char text[64];
  std::snprintf(text, sizeof text, "com-{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", clsid.Data1,
                clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3],
                clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  return text;
}

bool ClassSocketAddress(int folder, const std::string &name, sockaddr_un &address, socklen_t &length)
{
  // Through the open folder, so that the address stays short whatever the folder's path.
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

int ConnectClassSocket(const CLSID &clsid)
{
  const int folder = OpenClassFolder();
  if (folder < 0)
    return -1;
  sockaddr_un address{};
  socklen_t length = 0;
  int fd = -1;
  if (ClassSocketAddress(folder, ClassSocketName(clsid), address, length)) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
      close(fd);
      fd = -1;
    }
  }
  close(folder);
  return fd;
}

namespace {

struct Listener
{
  int fd = -1;
  int wake = -1;
  std::thread thread;
};

struct ServerState
{
  std::mutex lock;
  std::map<GUID, Listener, GuidOrder> listeners;
  ULONG processCount = 0;
  bool suspended = false; // by the process count's end, until CoResumeClassObjects
};

ServerState &State()
{
  // Never destroyed: the connections' threads may still use it while the process exits.
  static ServerState *state = new ServerState;
  return *state;
}

// A connecting process of another user is turned away before it can send a byte.
bool PeerIsOurs(int fd)
{
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void AcceptLoop(int listenFd, int wakeFd)
{
  pollfd watched[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (watched[1].revents)
      return;
    if (!(watched[0].revents & POLLIN))
      continue;
    const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    if (!PeerIsOurs(client)) {
      close(client);
      continue;
    }
    CChannel::Open(client, true);
  }
}

HRESULT Listen(const CLSID &clsid, Listener &listener)
{
  const int folder = OpenClassFolder();
  if (folder < 0)
    return E_ACCESSDENIED;
  const std::string name = ClassSocketName(clsid);
  sockaddr_un address{};
  socklen_t length = 0;
  HRESULT hr = S_OK;
  int fd = -1;
  if (!ClassSocketAddress(folder, name, address, length)) {
    hr = E_FAIL;
  } else if (const int live = ConnectClassSocket(clsid); live >= 0) {
    // Another process serves the class already.
    close(live);
    hr = CO_E_OBJISREG;
  } else {
    // What is left is the socket of a server that died.
    unlinkat(folder, name.c_str(), 0);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 32) != 0)
      hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  close(folder);
  if (FAILED(hr)) {
    if (fd >= 0)
      close(fd);
    return hr;
  }
  listener.fd = fd;
  listener.wake = eventfd(0, EFD_CLOEXEC);
  listener.thread = std::thread(AcceptLoop, fd, listener.wake);
  return S_OK;
}

void Stop(const CLSID &clsid, Listener &listener)
{
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(listener.wake, &one, sizeof one);
  if (listener.thread.joinable())
    listener.thread.join();
  close(listener.wake);
  close(listener.fd);
  const int folder = OpenClassFolder();
  if (folder >= 0) {
    unlinkat(folder, ClassSocketName(clsid).c_str(), 0);
    close(folder);
  }
}

} // namespace

void ResumeServer()
{
  ServerState &state = State();
  std::lock_guard hold(state.lock);
  state.suspended = false;
}

HRESULT StartClassListener(const CLSID &clsid)
{
  ServerState &state = State();
  std::lock_guard hold(state.lock);
  if (state.listeners.count(clsid))
    return S_OK;
  Listener listener;
  const HRESULT hr = Listen(clsid, listener);
  if (SUCCEEDED(hr))
    state.listeners.emplace(clsid, std::move(listener));
  return hr;
}

bool IsServerSuspended()
{
  ServerState &state = State();
  std::lock_guard hold(state.lock);
  return state.suspended;
}

void StopClassListener(const CLSID &clsid)
{
  Listener listener;
  {
    ServerState &state = State();
    std::lock_guard hold(state.lock);
    const auto it = state.listeners.find(clsid);
    if (it == state.listeners.end())
      return;
    listener = std::move(it->second);
    state.listeners.erase(it);
  }
  Stop(clsid, listener);
}

void StopAllClassListeners()
{
  std::vector<std::pair<GUID, Listener>> all;
  {
    ServerState &state = State();
    std::lock_guard hold(state.lock);
    for (auto &[clsid, listener] : state.listeners)
      all.emplace_back(clsid, std::move(listener));
    state.listeners.clear();
  }
  for (auto &[clsid, listener] : all)
    Stop(clsid, listener);
}

} // namespace aur::com

extern "C" ULONG WINAPI CoAddRefServerProcess(void)
{
  aur::com::ServerState &state = aur::com::State();
  std::lock_guard hold(state.lock);
  return ++state.processCount;
}

extern "C" ULONG WINAPI CoReleaseServerProcess(void)
{
  ULONG left = 0;
  {
    aur::com::ServerState &state = aur::com::State();
    std::lock_guard hold(state.lock);
    if (state.processCount)
      --state.processCount;
    left = state.processCount;
    state.suspended = state.suspended || left == 0;
  }
  if (left == 0)
    aur::com::StopAllClassListeners();
  return left;
}
