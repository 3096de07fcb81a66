// findery: the process of the discovery service. Registered (-RegServer, -RegServerPerUser) it
// runs as the local server of AurDiscoveryService until its last object is released; registered
// with -Service it runs as the service, in the foreground under a service manager, until
// SIGTERM. One instance at a time.
#include "framework/app_context.h"
#include "framework/mini_dump.h"
#include "framework/system.h"
#include "framework/text.h"
#include "service/findery/engine/discovery.h"
#include "service/findery/shell/command_line.h"
#include "service/findery/shell/prefs_mgr.h"
#include "service/findery/shell/registration.h"
#include "service/findery/shell/service_objects.h"
#include "service/findery/shell/user_service.h"
#include "service/findery/ui/message_window.h"
#include "unit_template.h"

#include <atlcom.h>
#include <atomic>
#include <avahi-core/log.h>
#include <chrono>
#include <climits>
#include <combaseapi.h>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <windows.h>

namespace {

constexpr const wchar_t *kInstanceMutex = L"{2D1E571E-0D15-42D1-B391-61FB32C818D6}";
constexpr int kInstanceTries = 3;
constexpr auto kInstanceWait = std::chrono::milliseconds(1000);
constexpr auto kPauseAfterLoop = std::chrono::milliseconds(1000);
constexpr auto kIdleTimeout = std::chrono::milliseconds(5000);

// What ends the run from other threads: the last object's release (local server), SIGTERM or
// SIGINT end the main thread's message loop; so do the tray menu's and the dialog's Exit.
class CQuit
{
public:
  void SetLoopThread(DWORD thread)
  {
    std::lock_guard hold(m_lock);
    m_thread = thread;
    if (m_quit)
      PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
  }
  void Signal()
  {
    {
      std::lock_guard hold(m_lock);
      m_quit = true;
      if (m_thread)
        PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
    }
    m_changed.notify_all();
  }
  // The loop ended by itself (the dialog's Exit): nothing is posted any more.
  void Ended()
  {
    {
      std::lock_guard hold(m_lock);
      m_quit = true;
      m_thread = 0;
    }
    m_changed.notify_all();
  }
  // Whether the run was ended within the limit.
  bool WaitFor(std::chrono::milliseconds limit)
  {
    std::unique_lock hold(m_lock);
    return m_changed.wait_for(hold, limit, [this] { return m_quit; });
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  DWORD m_thread = 0;
  bool m_quit = false;
};

CQuit g_quit;
bool g_isService = false;
bool g_onDemand = false; // started by an activation ("-Embedding")

// Every live COM object locks the module; as a local server, the lock is the server process
// count too, whose end closes the class to new activations, and the last unlock ends the run.
class CFinderyModule final : public ATL::CAtlModule
{
public:
  LONG Lock() noexcept override
  {
    m_used = true;
    if (m_idleShutdown)
      CoAddRefServerProcess();
    return ATL::CAtlModule::Lock();
  }
  LONG Unlock() noexcept override
  {
    const LONG count = ATL::CAtlModule::Unlock();
    if (m_idleShutdown) {
      CoReleaseServerProcess();
      if (count == 0)
        g_quit.Signal();
    }
    return count;
  }
  bool m_idleShutdown = false;
  std::atomic<bool> m_used{false};
};
CFinderyModule g_module;

// The event log: standard error (the journal under a service manager), and standard output
// too when not running as the service.
void Log(const std::string &line)
{
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (!g_isService) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  }
}

std::wstring ModulePath()
{
  char path[PATH_MAX + 1] = {};
  const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  return n > 0 ? aur::Utf8ToWideString(std::string(path, static_cast<size_t>(n))) : std::wstring();
}

// A service-manager failure: logged, shown when someone can see it, and E_FAIL.
HRESULT ServiceFailure(const char *what)
{
  const std::string text = std::string(what) + " (systemctl --user)";
  Log(text);
  if (std::getenv("DISPLAY"))
    MessageBoxW(nullptr, aur::Utf8ToWideString(text).c_str(), findery::kServiceName, MB_OK | MB_ICONERROR);
  return E_FAIL;
}

// Registration removes an installed service first; -Service registers for the user, whose
// service manager then runs findery.
HRESULT HandleSwitch(findery::Switch which)
{
  const std::wstring module = ModulePath();
  const bool perUser = which == findery::Switch::RegServerPerUser ||
                       which == findery::Switch::UnregServerPerUser || which == findery::Switch::Service;
  if (FAILED(findery::RemoveUserService()))
    return ServiceFailure("The service could not be removed");
  switch (which) {
  case findery::Switch::RegServer:
  case findery::Switch::RegServerPerUser: {
    const HRESULT hr = findery::RegisterServer(perUser, module, false);
    return FAILED(hr) ? hr : findery::RegisterTypeLibrary(perUser, module);
  }
  case findery::Switch::UnregServer:
  case findery::Switch::UnregServerPerUser: {
    const HRESULT hr = findery::UnregisterTypeLibrary(perUser);
    return FAILED(hr) ? hr : findery::UnregisterServer(perUser);
  }
  case findery::Switch::Service: {
    HRESULT hr = findery::RegisterServer(true, module, true);
    if (SUCCEEDED(hr))
      hr = findery::RegisterTypeLibrary(true, module);
    if (FAILED(hr))
      return hr;
    if (FAILED(findery::InstallUserService(kUnitTemplate, aur::WideToUtf8String(module))))
      return ServiceFailure("The service could not be installed");
    return S_OK;
  }
  default:
    return S_OK;
  }
}

// The single-instance mutex, held for the run; null after three refused tries, each followed by
// a wait (an instance that is just ending gets the whole time to go).
HANDLE TakeInstance()
{
  for (int attempt = 0; attempt < kInstanceTries; ++attempt) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
      return mutex;
    if (mutex)
      CloseHandle(mutex);
    std::this_thread::sleep_for(kInstanceWait);
  }
  return nullptr;
}

HRESULT Run(findery::ui::CDiscoveryMessageWindow &window)
{
  HANDLE instance = TakeInstance();
  if (!instance) {
    Log("Findery is already running");
    // A box nobody can see would hold the process for ever.
    if (!g_isService && std::getenv("DISPLAY"))
      MessageBoxW(nullptr, L"Findery is already running", L"Multiple instances", MB_OK | MB_ICONERROR);
    return E_FAIL;
  }
  g_module.m_idleShutdown = !g_isService;
  IClassFactory *factory = findery::CreateDiscoveryServiceFactory();
  DWORD cookie = 0;
  HRESULT hr = factory ? CoRegisterClassObject(__uuidof(AurDiscoveryService), factory, CLSCTX_LOCAL_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie)
                       : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    if (g_isService)
      Log("Service started/resumed");
    // Without a tray the icon waits for one; the dialog is unreachable until then.
    if (!window.AddTrayIcon()) {
      const char *text = "No system tray: the tray icon and the discovery dialog appear once a tray runs";
      Log(text);
      CAurDiscovery::LogLine(AVAHI_LOG_WARN, text);
    }
    g_quit.SetLoopThread(GetCurrentThreadId());
    // Started on demand, the server would wait for ever for a client that died before it
    // created anything: with no object made within the idle time-out, it ends.
    std::thread idle;
    if (g_module.m_idleShutdown && g_onDemand)
      idle = std::thread([] {
        if (!g_quit.WaitFor(kIdleTimeout) && !g_module.m_used) {
          Log("No client created an object within 5 s; the local server ends");
          g_quit.Signal();
        }
      });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(window, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    g_quit.Ended();
    if (idle.joinable())
      idle.join();
  }
  ReleaseMutex(instance);
  CloseHandle(instance);
  window.RemoveTrayIcon();
  // Every way out ends here: peers hear the goodbyes now, not when the records' TTLs run out,
  // even while clients still hold objects (their calls fail once the process has gone).
  CAurDiscovery::CloseInstance();
  findery::StopEventDelivery();
  if (cookie) {
    const HRESULT revoked = CoRevokeClassObject(cookie);
    if (SUCCEEDED(hr))
      hr = revoked;
  }
  if (factory)
    factory->Release();
  if (g_module.m_idleShutdown)
    std::this_thread::sleep_for(kPauseAfterLoop);
  return hr;
}

// The service's and the local server's start: the role comes from the registration.
HRESULT Start(bool foreground, findery::ui::CDiscoveryMessageWindow &window)
{
  bool isService = false;
  if (const LSTATUS rc = findery::ReadRole(isService); rc != ERROR_SUCCESS) {
    Log("findery is not registered: run it with -RegServer, -RegServerPerUser or -Service first");
    return static_cast<HRESULT>(rc);
  }
  if (isService && !foreground)
    return static_cast<HRESULT>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  g_isService = isService;
  const HRESULT hr = Run(window);
  if (isService)
    Log("Service stopped");
  return hr;
}

// SIGTERM (the service manager's stop, the session's end), SIGINT and SIGHUP (the terminal or
// session going) stop the run; blocked everywhere and taken by one thread.
void WatchSignals(const sigset_t &stops)
{
  std::thread([stops] {
    int got = 0;
    if (sigwait(&stops, &got) == 0)
      g_quit.Signal();
  }).detach();
}

// The process's exit status: a switch's or start's own code as it stands, a Win32 error's code,
// or 1 for any other failure (the low byte of an HRESULT would say nothing, or something else:
// E_FAIL's is ERROR_ACCESS_DENIED's).
int ExitStatus(HRESULT result)
{
  if (SUCCEEDED(result))
    return static_cast<int>(result);
  if (HRESULT_FACILITY(result) == FACILITY_WIN32)
    return static_cast<int>(HRESULT_CODE(result));
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  aur::SetThreadName("Main Thread");
  CAurMiniDump::Instance()->Install(L"Software\\Aurik\\Discovery");
  std::wstring commandLine;
  bool foreground = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--foreground") == 0) {
      foreground = true;
      continue;
    }
    commandLine += (commandLine.empty() ? L"" : L" ") + aur::Utf8ToWideString(argv[i]);
  }

  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto *prefs = new ATL::CComObjectNoLock<CDiscoveryPrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->SetAppKey("findery");
  prefs->Load();
  GetAppContext()->SetPrefsMgr(prefs);
  prefs->Release();

  HRESULT result = S_OK;
  {
    // The dialog listens to the engine's log from start-up on.
    findery::ui::CDiscoveryMessageWindow window;
    window.AttachLogSink();
    if (const findery::Switch which = findery::ParseSwitch(commandLine); which != findery::Switch::None) {
      result = HandleSwitch(which);
    } else {
      WatchSignals(stops);
      g_onDemand = findery::HasSwitch(commandLine, L"Embedding");
      result = Start(foreground, window);
    }
  }
  GetAppContext()->SetPrefsMgr(nullptr);
  if (SUCCEEDED(com))
    CoUninitialize();
  return ExitStatus(result);
}
