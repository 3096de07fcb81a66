#include "apps/busprobe/exe/temp_files.h"

#include "framework/text.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace BP::exe {

namespace {

// Fixed room: the handler may only read memory that is there already, and call unlink.
constexpr int kSlots = 8;

struct Slot
{
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};

Slot g_slots[kSlots];
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveAndEnd(int signal)
{
  for (Slot &slot : g_slots)
    if (slot.used.load(std::memory_order_acquire))
      unlink(slot.path);
  // Ends as the signal would have ended the process.
  struct sigaction fallback
  {
  };
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void InstallOnce()
{
  static const bool installed = [] {
    for (const int signal : kSignals) {
      struct sigaction previous
      {
      };
      // A handler someone else chose (or a signal ignored) is left as it is.
      if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
        continue;
      struct sigaction action
      {
      };
      action.sa_handler = RemoveAndEnd;
      sigemptyset(&action.sa_mask);
      for (const int other : kSignals)
        sigaddset(&action.sa_mask, other);
      sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

} // namespace

bool RemoveAtSignal(const aur::tstring &path)
{
  const std::string bytes = aur::WideToUtf8String(path.c_str());
  if (bytes.empty() || bytes.size() >= PATH_MAX)
    return false;
  InstallOnce();
  for (Slot &slot : g_slots) {
    if (slot.used.load(std::memory_order_relaxed))
      continue;
    std::memcpy(slot.path, bytes.c_str(), bytes.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void Forget(const aur::tstring &path)
{
  const std::string bytes = aur::WideToUtf8String(path.c_str());
  for (Slot &slot : g_slots)
    if (slot.used.load(std::memory_order_relaxed) && bytes == slot.path)
      slot.used.store(false, std::memory_order_release);
}

} // namespace BP::exe
