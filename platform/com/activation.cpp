// The client's side of a local server: one connection per class, shared by the process; when
// no server listens, the class's registered LocalServer32 is started with "-Embedding" and
// waited for. One activation at a time per class, across processes, so that two clients never
// start two servers.
#include "channel.h"
#include "class_socket.h"
#include "platform/kernel/utf.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <combaseapi.h>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <windows.h>

extern char **environ;

namespace aur::com {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kRetryEvery = std::chrono::milliseconds(20);

struct ClientState
{
  std::mutex lock;
  std::map<GUID, std::weak_ptr<CChannel>, GuidOrder> channels;
  std::map<GUID, std::unique_ptr<std::mutex>, GuidOrder> activations;
};

ClientState &Clients()
{
  // Never destroyed: the connections' threads may still use it while the process exits.
  static ClientState *state = new ClientState;
  return *state;
}

// The registered command: a path, quoted when it holds spaces, then arguments.
bool ReadLocalServer(const CLSID &clsid, std::vector<std::string> &argv)
{
  wchar_t key[80];
  std::swprintf(key, 80, L"CLSID\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\\LocalServer32",
                clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2],
                clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  std::vector<wchar_t> value(4096, L'\0');
  DWORD size = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
  DWORD type = 0;
  const LSTATUS rc =
      RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size);
  RegCloseKey(opened);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  const std::string command = aur::platform::Utf16ToUtf8(value.data());
  size_t at = 0;
  while (at < command.size()) {
    while (at < command.size() && command[at] == ' ')
      ++at;
    if (at >= command.size())
      break;
    std::string word;
    if (command[at] == '"') {
      const size_t end = command.find('"', at + 1);
      word = command.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end == std::string::npos ? command.size() : end + 1;
    } else {
      const size_t end = command.find(' ', at);
      word = command.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? command.size() : end;
    }
    argv.push_back(word);
  }
  return !argv.empty() && argv[0][0] == '/';
}

// The server started in a session of its own, so that the client's terminal and signals do
// not reach it; a thread reaps it and tells when it is gone.
bool StartServer(std::vector<std::string> argv, std::shared_ptr<std::atomic<bool>> ended)
{
  argv.push_back("-Embedding");
  std::vector<char *> pointers;
  for (std::string &word : argv)
    pointers.push_back(word.data());
  pointers.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // Its input and output are not the client's either: the server outlives the client, and must
  // neither read the client's input nor write into (and hold open) what the client's output
  // goes to. Its errors still go where the client's go.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int rc = posix_spawn(&child, pointers[0], &files, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0)
    return false;
  std::thread([child, ended] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *ended = true;
  }).detach();
  return true;
}

// The lock of the class's activation across processes: a lock file beside the socket.
int LockActivation(const CLSID &clsid)
{
  const int folder = OpenClassFolder();
  if (folder < 0)
    return -1;
  const int fd = openat(folder, (ClassSocketName(clsid) + ".activate").c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(folder);
  if (fd < 0)
    return -1;
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  return fd;
}

HRESULT Activate(const CLSID &clsid, std::shared_ptr<CChannel> &channel)
{
  if (const int fd = ConnectClassSocket(clsid); fd >= 0) {
    channel = CChannel::Open(fd, false);
    return S_OK;
  }
  std::mutex *local = nullptr;
  {
    ClientState &state = Clients();
    std::lock_guard hold(state.lock);
    auto &slot = state.activations[clsid];
    if (!slot)
      slot = std::make_unique<std::mutex>();
    local = slot.get();
  }
  std::lock_guard activating(*local);
  const int lock = LockActivation(clsid);
  if (lock < 0)
    return E_ACCESSDENIED;
  HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
  int fd = ConnectClassSocket(clsid);
  if (fd < 0) {
    std::vector<std::string> argv;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    if (!ReadLocalServer(clsid, argv)) {
      hr = REGDB_E_CLASSNOTREG;
    } else if (StartServer(argv, ended)) {
      const auto limit = std::chrono::steady_clock::now() + kStartLimit;
      while ((fd = ConnectClassSocket(clsid)) < 0 && !*ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(kRetryEvery);
    }
  }
  close(lock);
  if (fd < 0)
    return hr;
  channel = CChannel::Open(fd, false);
  return S_OK;
}

} // namespace

HRESULT CreateFromLocalServer(const CLSID &clsid, const IID &iid, void **ppv)
{
  *ppv = nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<CChannel> channel;
    {
      ClientState &state = Clients();
      std::lock_guard hold(state.lock);
      const auto it = state.channels.find(clsid);
      if (it != state.channels.end())
        channel = it->second.lock();
    }
    const bool cached = channel && channel->IsOpen();
    if (!cached) {
      if (const HRESULT hr = Activate(clsid, channel); FAILED(hr))
        return hr;
      ClientState &state = Clients();
      std::lock_guard hold(state.lock);
      state.channels[clsid] = channel;
    }
    const HRESULT hr = channel->Create(clsid, iid, ppv);
    // A server that ended, or is ending, since the connection was made is started afresh, once.
    if ((hr == RPC_E_DISCONNECTED || hr == CO_E_SERVER_STOPPING) && cached) {
      channel->Close();
      continue;
    }
    return hr;
  }
  return CO_E_SERVER_EXEC_FAILURE;
}

} // namespace aur::com
