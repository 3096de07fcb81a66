// What the engine's namespace tests share: the core running inside the near one of two test
// namespaces, a thread-safe record of its events and log lines, a fake adapter manager that
// drives the sink from a thread of its own, and peers in the far namespace.
#pragma once

#include "service/findery/engine/discovery.h"
#include "tests/support/child_process.h"
#include "tests/support/veth_namespaces.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace findery_test {

using aur::test::CPeerProcess;
using aur::test::CVethNamespaces;

// Default limit for Eventually and for both of CRecorder's waits. They return as soon as their
// condition holds, so the full 30 seconds are spent only by a wait that fails.
constexpr auto kBound = std::chrono::seconds(30);

inline std::string PeerScript()
{
  // getenv returns null when the variable is unset. The path then starts at ".", which works only
  // when the test runs from the root of the source tree.
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/service/findery/engine/tests/mdns_peer.py";
}

inline std::string SupportScript(const std::string &name)
{
  const char *root = std::getenv("AUR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/" + name;
}

// Builds the argument list for one publishing peer. The arguments are positional, and the TXT
// entries come last because their number varies, each as an argument of its own.
inline std::vector<std::string> Publisher(const std::string &type, const std::string &names, int port,
                                          const std::string &addresses, std::vector<std::string> txt = {})
{
  std::vector<std::string> argv{aur::test::PythonPath(), PeerScript(), "publish", type, names,
                                std::to_string(port),    addresses};
  argv.insert(argv.end(), txt.begin(), txt.end());
  return argv;
}

inline std::vector<std::string> Browser(std::vector<std::string> types)
{
  std::vector<std::string> argv{aur::test::PythonPath(), PeerScript(), "browse"};
  argv.insert(argv.end(), types.begin(), types.end());
  return argv;
}

// Polls the condition every 20 ms until it holds or the limit passes.
template <class F> bool Eventually(F &&condition, std::chrono::milliseconds limit = kBound)
{
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the deadline, so it runs at least once even with a zero limit, and once more
  // after the last sleep.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A non-zero exit code fails the test with the tool's error text but doesn't end it, so callers
// still get whatever was printed, possibly nothing.
inline std::string Tool(std::vector<std::string> argv)
{
  const aur::test::ChildResult r = aur::test::RunChild(argv, {}, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// Events and log lines as text, in arrival order.
class CRecorder final : public IDiscoveryEvents, public IDiscoveryLogEvent
{
public:
  void OnDiscoveryClosing() override { Add("closing"); }
  void OnDeviceAdded(const char *t, const char *n) override { Add(std::string("added ") + t + " " + n); }
  void OnDeviceRemoved(const char *t, const char *n) override { Add(std::string("removed ") + t + " " + n); }
  // Location lines leave out the service type, so a wait for one is written as "loc+ name 2:1".
  // The waits compare the exact text, so a changed format here breaks the tests that use it.
  void OnDeviceLocationAdded(const char *, const char *n, const char *l) override
  {
    Add(std::string("loc+ ") + n + " " + l);
  }
  void OnDeviceLocationResolved(const char *, const char *n, const char *l) override
  {
    Add(std::string("loc= ") + n + " " + l);
  }
  void OnDeviceLocationRemoved(const char *, const char *n, const char *l) override
  {
    Add(std::string("loc- ") + n + " " + l);
  }
  void OnLogLine(int32_t kind, const char *line) override { Add("log " + std::to_string(kind) + " " + line); }

  // The predicate is tested before sleeping, so a line recorded earlier counts at once. Lines are
  // never cleared, so waiting for a second copy of the same line needs Count instead.
  bool WaitFor(const std::string &line, std::chrono::milliseconds limit = kBound)
  {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, limit,
                              [&] { return std::count(m_lines.begin(), m_lines.end(), line) > 0; });
  }
  // The first line containing part, or empty after the limit.
  std::string WaitForPart(const std::string &part, std::chrono::milliseconds limit = kBound)
  {
    std::unique_lock<std::mutex> hold(m_lock);
    std::string found;
    // The result of wait_for isn't needed: found stays empty on a timeout and is set in the same
    // locked step that ends the wait.
    m_changed.wait_for(hold, limit, [&] {
      for (const std::string &l : m_lines)
        if (l.find(part) != std::string::npos) {
          found = l;
          return true;
        }
      return false;
    });
    return found;
  }
  // Returns a copy, so the caller can walk it without the lock while events keep arriving.
  std::vector<std::string> Lines()
  {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
  }
  size_t Count(const std::string &line)
  {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
  }
  // Index of the first equal line, -1 for none.
  int IndexOf(const std::string &line)
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto at = std::find(m_lines.begin(), m_lines.end(), line);
    return at == m_lines.end() ? -1 : static_cast<int>(at - m_lines.begin());
  }

private:
  // Stores the line under the lock but notifies after letting go of it, so a woken waiter can take
  // the mutex right away.
  void Add(const std::string &line)
  {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_lines.push_back(line);
    }
    m_changed.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

// The adapter manager's stand-in: counts its creations, keeps the bit rate it was made with, and
// runs what the test hands it on a thread of its own, as the bridge's threads call the sink.
class CFakeManager final : public USB::IManager
{
public:
  // These are static because Destroy deletes the instance, and a test must still be able to read
  // them afterwards. Nothing here sets the counters back, so tests sharing a process should
  // compare differences. The -1 in lastBitRate can't be confused with a real uint8_t code.
  static inline std::atomic<int> created{0};
  static inline std::atomic<int> destroyed{0};
  static inline std::atomic<int> lastBitRate{-1};
  static inline std::atomic<CFakeManager *> current{nullptr};

  CFakeManager(Hesk::Manager::IDiscovery *sink, uint8_t bitRate) : m_sink(sink)
  {
    ++created;
    lastBitRate = bitRate;
    current = this;
    // Started in the constructor's body, when the mutex, the queue and the flags already exist,
    // since Work uses them at once.
    m_thread = std::thread([this] { Work(); });
  }

  static void Install()
  {
    // The factory hands out a plain pointer. The object is freed by its own Destroy, so no one
    // else may delete it.
    CAurDiscovery::SetManagerFactory([](Hesk::Manager::IDiscovery *sink, uint8_t bitRate) -> USB::IManager * {
      return new CFakeManager(sink, bitRate);
    });
  }

  // Runs fn with the sink on the manager's thread and waits for it.
  void Call(const std::function<void(Hesk::Manager::IDiscovery &)> &fn)
  {
    std::unique_lock<std::mutex> hold(m_lock);
    m_work.push_back(fn);
    m_changed.notify_all();
    // Both parts are needed: Work takes fn off the queue before running it, so an empty queue
    // alone would let Call return while fn still runs. Don't use Call from inside fn, where m_busy
    // stays true and the wait can't end, nor once Destroy has begun.
    m_changed.wait(hold, [&] { return m_work.empty() && !m_busy; });
  }

  // The join must come before the delete, because destroying a std::thread that is still joinable
  // ends the process. It also means Destroy can't run on the manager's own thread. Work still in
  // the queue is dropped, as Work looks at m_stop first.
  void Destroy() override
  {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    current = nullptr;
    ++destroyed;
    delete this;
  }

private:
  void Work()
  {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_changed.wait(hold, [&] { return m_stop || !m_work.empty(); });
      if (m_stop)
        return;
      auto fn = std::move(m_work.front());
      m_work.erase(m_work.begin());
      m_busy = true;
      // fn runs without the lock, so other threads can queue work or set m_stop while the sink is
      // busy.
      hold.unlock();
      fn(*m_sink);
      hold.lock();
      m_busy = false;
      // Call and Work wait on the same condition variable with different predicates, so all
      // waiters are woken and each checks its own.
      m_changed.notify_all();
    }
  }

  Hesk::Manager::IDiscovery *m_sink;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::function<void(Hesk::Manager::IDiscovery &)>> m_work;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

// The two namespaces, the calling thread in the near one, where the core is created.
class EngineTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp, yet gtest still runs TearDown, which therefore has to cope with
    // a null core and an empty scope.
    if (!ns.Made())
      GTEST_SKIP() << ns.Why();
    // On Linux a new thread starts in the network namespace of its creator, so the scope must be
    // entered before the core or the fake manager starts any thread.
    scope = std::make_unique<CVethNamespaces::Scope>(ns.Near());
    ASSERT_TRUE(scope->Entered());
    CFakeManager::Install();
  }

  void TearDown() override
  {
    if (core) {
      core->RemoveEventSink(&events);
      core->Release();
      core = nullptr;
    }
    // The log sink is still attached here, so lines logged while the instance shuts down are
    // recorded. The scope goes last, which keeps the shutdown inside the near namespace.
    CAurDiscovery::ReleaseInstance();
    CAurDiscovery::RemoveLogSink(&events);
    scope.reset();
  }

  void StartCore()
  {
    // Added before GetInstance so that log lines written during creation are caught. The event
    // sink needs the instance and can only follow it.
    CAurDiscovery::AddLogSink(&events);
    core = CAurDiscovery::GetInstance();
    core->AddEventSink(&events);
  }

  unsigned NearIndex()
  {
    const std::string out =
        Tool({"/usr/sbin/ip", "-n", ns.Near(), "-o", "link", "show", CVethNamespaces::kNearLink});
    // The output starts with the index, as in "3: name", and stoul stops at the colon, giving 3.
    // Empty output makes it throw.
    return static_cast<unsigned>(std::stoul(out));
  }

  std::wstring NearMac()
  {
    const std::string out =
        Tool({"/usr/sbin/ip", "-n", ns.Near(), "-o", "link", "show", CVethNamespaces::kNearLink});
    const size_t at = out.find("link/ether ");
    std::wstring mac;
    if (at == std::string::npos)
      return mac;
    // Skips the 11 characters of "link/ether " and takes 17: six pairs of digits and five
    // separators. "02:1a:2b:3c:4d:5e" becomes "02-1A-2B-3C-4D-5E", the form aur::MacText produces.
    for (char c : out.substr(at + 11, 17))
      mac += c == ':' ? L'-' : static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
    return mac;
  }

  // Declared before scope, so it is destroyed after it and the namespaces outlast the thread's
  // stay in them.
  CVethNamespaces ns;
  std::unique_ptr<CVethNamespaces::Scope> scope;
  CRecorder events;
  CAurDiscovery *core = nullptr;
};

} // namespace findery_test
