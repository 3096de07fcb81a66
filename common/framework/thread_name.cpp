#include "framework/system.h"

#include "platform/kernel/crash_signals.h"

#include <fstream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace aur {
namespace {

// The kernel's limit for a thread name, without its terminator.
constexpr size_t kSystemNameBytes = 15;

// Full names by thread id. Never destroyed: threads may still name themselves or end while
// static objects are being destroyed.
struct NameTable
{
  std::mutex lock;
  std::unordered_map<DWORD, std::string> names;
};

NameTable &Names()
{
  static NameTable *table = new NameTable;
  return *table;
}

DWORD CurrentThreadId()
{
  return GetCurrentThreadId();
}

// Drops the calling thread's entry when it ends, so a later thread with the same id does not
// inherit the name.
struct ExitCleanup
{
  DWORD id = 0;
  ~ExitCleanup()
  {
    if (!id)
      return;
    NameTable &table = Names();
    std::lock_guard<std::mutex> guard(table.lock);
    table.names.erase(id);
  }
};

// The longest prefix within the kernel's limit that does not split a UTF-8 sequence.
std::string SystemName(const std::string &name)
{
  if (name.size() <= kSystemNameBytes)
    return name;
  size_t end = kSystemNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
    --end;
  return name.substr(0, end);
}

std::string TaskPath(DWORD threadId)
{
  return "/proc/self/task/" + std::to_string(threadId) + "/comm";
}

bool ReadSystemName(DWORD threadId, std::string &name)
{
  std::ifstream comm(TaskPath(threadId));
  if (!comm || !std::getline(comm, name))
    return false;
  return true;
}

} // namespace

void SetThreadName(const char *name)
{
  // Every thread names itself first: the moment to give it a stack that survives an overflow.
  aur::platform::PrepareThreadForCrashes();
  SetThreadName(CurrentThreadId(), name);
}

void SetThreadName(DWORD threadId, const char *name)
{
  const std::string full = name ? name : "";
  const DWORD self = CurrentThreadId();
  if (threadId == static_cast<DWORD>(-1))
    threadId = self;
  const std::string shortName = SystemName(full);
  if (threadId == self) {
    thread_local ExitCleanup cleanup;
    cleanup.id = self;
    pthread_setname_np(pthread_self(), shortName.c_str());
  } else {
    std::ofstream comm(TaskPath(threadId));
    if (!comm || !(comm << shortName << std::flush))
      return;
  }
  NameTable &table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  table.names[threadId] = full;
}

std::string GetThreadName()
{
  return GetThreadName(CurrentThreadId());
}

std::string GetThreadName(DWORD threadId)
{
  if (threadId == static_cast<DWORD>(-1))
    threadId = CurrentThreadId();
  std::string systemName;
  if (!ReadSystemName(threadId, systemName))
    return {};
  NameTable &table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.names.find(threadId);
  // A kernel name that no longer matches ours means the thread was renamed elsewhere, or the
  // id now belongs to another thread.
  if (found == table.names.end() || SystemName(found->second) != systemName)
    return systemName;
  return found->second;
}

} // namespace aur
