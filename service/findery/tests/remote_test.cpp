// The discovery service as other programs reach it: activated through its registration in
// a process of its own, called through proxies, late-bound, with connection points; a client
// that is killed loses what it enabled; the last client gone, findery ends.
#include "discovery/discovery_service.h"
#include "discovery/hesk_support.h"
#include "platform/com/unknown_impl.h"
#include "platform/testing/registry_text.h"

#include <atlbase.h>
#include <chrono>
#include <combaseapi.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <oleauto.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <windows.h>

// Passed to every spawn, so children inherit this process's variables, among them the
// XDG_RUNTIME_DIR that SetUpTestSuite sets.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using aur::testing::RegistryText;

// Polls every 10 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so it runs at least once even with a limit of zero. Callers may give a
// condition that acts, such as a put call that takes effect on the try that succeeds. The steady
// clock keeps a change of the system time from stretching or cutting the wait.
template <class Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit = 10s)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Runs a program to its end and gives its exit code. A program that cannot be started or that a
// signal ends gives -1, which no exit code can equal. argv must hold at least the program's path:
// posix_spawn takes raw[0] as it stands and does not search PATH.
int RunProgram(std::vector<std::string> argv)
{
  std::vector<char *> raw;
  for (std::string &a : argv)
    raw.push_back(a.data());
  // The argument array has to end with a null pointer; the child finds the end of its arguments by
  // it.
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A client process of its own, reporting on a pipe when it has done its part.
class CClientProcess
{
public:
  // Starts the client with its standard output on the write end of a pipe. Without release the
  // third entry of argv is null and ends the list, so the client sees two arguments counting its
  // path; with release it sees three and drops its service pointer before it reports. If no pipe
  // can be made nothing is started, and both members stay -1.
  explicit CClientProcess(int bitRate, bool release = false)
  {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
      return;
    std::string path = CLIENT_PATH, rate = std::to_string(bitRate), mode = "release";
    char *argv[] = {path.data(), rate.data(), release ? mode.data() : nullptr, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end. As long as it stayed open, a client that ended
    // early would not cause end of file on the pipe, and Ready would block for good.
    close(pipeFds[1]);
    m_out = pipeFds[0];
  }
  ~CClientProcess()
  {
    // After Kill the pid is -1, and kill with -1 would signal every process this user may signal,
    // so the check is needed. The waitpid collects the dead child, which would otherwise stay as a
    // zombie.
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
      close(m_out);
  }
  // Blocks until the client has written its word. A pipe may deliver it in pieces, so reading goes
  // on until five bytes are there; the newline stays unread. A client that gives up early closes
  // the pipe, read returns 0 and the answer is false.
  bool Ready()
  {
    char text[6] = {};
    size_t got = 0;
    while (got < 5) {
      const ssize_t n = read(m_out, text + got, 5 - got);
      if (n <= 0)
        return false;
      got += static_cast<size_t>(n);
    }
    return std::string(text) == "ready";
  }
  // Ends the client without any chance to release or disable what it holds, which is the case
  // under test. It needs a client that was started and has not been killed yet. On return the
  // process is gone for certain, as waitpid has collected it.
  void Kill()
  {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
  int m_out = -1;
};

// Counts the events of the second outgoing interface.
class CSink final : public aur::com::CQueryInterface<IDispatch, IDispatch, _IAurDiscoveryServiceEvents2>
{
public:
  // The sink lives on the test's stack, so the count starts at 1 for the test itself and Release
  // never deletes. It is atomic because in a multithreaded apartment calls can come in on other
  // threads.
  std::atomic<ULONG> refs{1};
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(GetTypeInfoCount)(UINT *p) override
  {
    *p = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
  {
    return S_OK;
  }
};

class FinderyRemote : public testing::Test
{
protected:
  // Runs once, before the first test. The runtime folder moves into the scratch folder, so the
  // sockets stay apart from those of the user's session, and this has to happen before findery is
  // started, because children take the environment at their start. AUR_TEST_SCRATCH must be set.
  // The folder is given to its owner alone, as is required of a runtime directory.
  static void SetUpTestSuite()
  {
    const std::string folder = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/run";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ASSERT_EQ(RunProgram({FINDERY_PATH, "-RegServerPerUser"}), 0);
  }
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }

  // The tests read this path as a sign of life: it is there while findery serves the class and
  // goes when findery ends.
  static std::string SocketPath()
  {
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/aurik/com-{66847AA4-78E1-47DC-9D57-125036358C21}";
  }
  // The caller owns the reference returned and must release it. A failed activation is recorded
  // here and the pointer is handed on for the caller to check, since the ASSERT macros cannot be
  // used in a function that returns a value.
  static IAurDiscoveryService2 *Activate()
  {
    IAurDiscoveryService2 *service = nullptr;
    const HRESULT hr = CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                                        __uuidof(IAurDiscoveryService2), reinterpret_cast<void **>(&service));
    EXPECT_EQ(hr, S_OK);
    return service;
  }
};

TEST_F(FinderyRemote, ActivationStartsFinderyWhoseObjectsAnswerThroughProxies)
{
  IAurDiscoveryService2 *service = Activate();
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(std::filesystem::exists(SocketPath()));
  IAurDiscoveryService4 *four = nullptr;
  ASSERT_EQ(service->QueryInterface(__uuidof(IAurDiscoveryService4), reinterpret_cast<void **>(&four)), S_OK);
  // COM's identity rule: asking any interface of one object for IUnknown gives the same pointer,
  // and this must hold for proxies too.
  IUnknown *a = nullptr, *b = nullptr;
  service->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
  four->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();

  EXPECT_EQ(service->put_HeskBitrate(4), S_OK);
  BYTE rate = 0;
  EXPECT_EQ(service->get_HeskBitrate(&rate), S_OK);
  EXPECT_EQ(rate, 4);
  EXPECT_EQ(service->AddServiceType(ATL::CComBSTR(L"_aurik-gw-can._udp")), S_OK);
  IAurDiscoveryServiceDevices *devices = nullptr;
  ASSERT_EQ(service->get_Devices(&devices), S_OK);
  LONG count = -1;
  EXPECT_EQ(devices->get_Count(&count), S_OK);
  // How many devices there are depends on the network the test runs in, so only the replacement of
  // the preset -1 is checked.
  EXPECT_GE(count, 0);
  // The device collection keeps _NewEnum only for the interface's sake; its failure crosses as it is.
  IUnknown *walk = reinterpret_cast<IUnknown *>(1);
  // The pointer goes in with a value other than null, so the next check shows that the failing
  // call cleared it.
  EXPECT_EQ(devices->_NewEnum(&walk), E_NOTIMPL);
  EXPECT_EQ(walk, nullptr);
  devices->Release();

  // Late bound, through the proxy and findery's tables.
  LPOLESTR name = const_cast<LPOLESTR>(L"HeskBitrate");
  DISPID id = 0;
  ASSERT_EQ(four->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x60030000);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A property read passes no arguments. The BYTE property comes back as VT_UI1 and holds the 4
  // that was set through the interface above.
  ASSERT_EQ(four->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_UI1);
  EXPECT_EQ(result.bVal, 4);

  // Both outgoing interfaces take a sink from this process.
  IConnectionPointContainer *container = nullptr;
  ASSERT_EQ(service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)),
            S_OK);
  IConnectionPoint *point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(__uuidof(_IAurDiscoveryServiceEvents2), &point), S_OK);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, __uuidof(_IAurDiscoveryServiceEvents2));
  CSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  EXPECT_GT(sink.refs.load(), 1u);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // The service's side may let go of the sink a little after Unadvise has returned, hence the
  // wait. It must be back at 1 before the test ends, because the sink goes with the stack.
  EXPECT_TRUE(WaitFor([&] { return sink.refs == 1; }));
  point->Release();
  container->Release();
  EXPECT_EQ(service->RemoveServiceType(ATL::CComBSTR(L"_aurik-gw-can._udp")), S_OK);
  // These are the last two references; one left over anywhere above would keep findery running and
  // make the wait below fail.
  four->Release();
  service->Release();
  // The last object gone, findery closes the class and ends.
  EXPECT_TRUE(WaitFor([] { return !std::filesystem::exists(SocketPath()); }));
}

TEST_F(FinderyRemote, RegistrationCarriesTheTypeLibraryAndItsTypeInfosAnswerLateBoundCalls)
{
  const std::wstring libKey = L"TypeLib\\{2617BE34-20BF-4F32-8581-BF1ED75C1C27}";
  // The registry is expected to hold the full path with links resolved, so the path from the build
  // is brought into that form before comparing.
  const std::string program = std::filesystem::canonical(FINDERY_PATH).string();
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, libKey + L"\\1.5"), L"Findery 1.5 Type Library");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, libKey + L"\\1.5\\0\\linux64"),
            std::wstring(program.begin(), program.end()));
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"Interface\\{BF1B818A-323B-4350-817E-CF1FF3DA5560}\\TypeLib"),
            L"{2617BE34-20BF-4F32-8581-BF1ED75C1C27}");
  ITypeLib *lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_AurDiscoveryServiceLib, 1, 5, 0, &lib), S_OK);
  EXPECT_EQ(lib->GetTypeInfoCount(), 22u);
  lib->Release();

  IAurDiscoveryService2 *service = Activate();
  ASSERT_NE(service, nullptr);
  UINT count = 0;
  EXPECT_EQ(service->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo *info = nullptr;
  ASSERT_EQ(service->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR *attr = nullptr;
  info->GetTypeAttr(&attr);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->guid, __uuidof(IAurDiscoveryService2));
  info->ReleaseTypeAttr(attr);
  EXPECT_EQ(service->put_HeskBitrate(2), S_OK);
  LPOLESTR name = const_cast<LPOLESTR>(L"HeskBitrate");
  MEMBERID id = 0;
  ASSERT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Here the type information makes the call on the proxy, not the service's own Invoke, so the
  // description of the property has to match the interface.
  ASSERT_EQ(info->Invoke(service, id, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_UI1);
  EXPECT_EQ(result.bVal, 2);
  info->Release();
  service->Release();

  // Unregistering takes the library's keys with the class's; registering brings them back.
  ASSERT_EQ(RunProgram({FINDERY_PATH, "-UnregServerPerUser"}), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, libKey), L"<no key>");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"Interface\\{BF1B818A-323B-4350-817E-CF1FF3DA5560}"),
            L"<no key>");
  // Also needed by the tests that run after this one, since SetUpTestSuite registers only once.
  ASSERT_EQ(RunProgram({FINDERY_PATH, "-RegServerPerUser"}), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, libKey + L"\\1.5\\0\\linux64"),
            std::wstring(program.begin(), program.end()));
}

TEST_F(FinderyRemote, AKilledClientsEnablesAreTakenBack)
{
  // Held throughout, so findery keeps running between the clients. A rate accepted later therefore
  // shows that the enable was taken back, not that a new process began afresh.
  IAurDiscoveryService2 *service = Activate();
  ASSERT_NE(service, nullptr);
  CClientProcess client(5);
  ASSERT_TRUE(client.Ready());
  // While the other client has adapter discovery enabled at rate 5, another rate is refused.
  EXPECT_EQ(service->put_HeskBitrate(6), E_FAIL);
  client.Kill();
  EXPECT_TRUE(WaitFor([&] { return service->put_HeskBitrate(6) == S_OK; }, 5s));
  // Releasing the service alone keeps what was enabled, until the process ends.
  CClientProcess releaser(6, true);
  ASSERT_TRUE(releaser.Ready());
  // Gives a mistaken take-back on release the time to happen before the rate is tried.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(service->put_HeskBitrate(7), E_FAIL);
  releaser.Kill();
  EXPECT_TRUE(WaitFor([&] { return service->put_HeskBitrate(7) == S_OK; }, 5s));
  service->Release();
}

// The test does not call Activate: it checks only the state that CHeskSupport reports, first as
// built with its switch on, then after Enable with false.
TEST_F(FinderyRemote, TheProgramsAdapterSwitchFindsTheService)
{
  aur::CHeskSupport support(L"busprobe", {"_aurik-gw-can._udp"}, true, 3);
  EXPECT_TRUE(support.IsEnabled());
  support.Enable(false, 3, true);
  EXPECT_FALSE(support.IsEnabled());
}

} // namespace
