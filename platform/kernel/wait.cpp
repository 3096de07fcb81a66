// Waiting for kernel objects. One lock guards the state of every waitable object, which keeps
// a wait for all objects atomic. A thread that waits links itself into the waiter list of each
// object; when an object's state changes, the waiters are offered the object in the order they
// came, and a waiter whose wait is satisfied has its objects acquired on its behalf before it
// is woken, so a signal is never lost to a waiter that has timed out meanwhile.
#include "kernel_object.h"
#include "synchapi.h"
#include "thread_object.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace aur::platform {

using Clock = std::chrono::steady_clock;

struct Waiter;

struct WaitLink
{
  Waiter *waiter{nullptr};
  WaitableObject *object{nullptr};
  WaitLink *previous{nullptr};
  WaitLink *next{nullptr};
};

struct Waiter
{
  DWORD threadId{0};
  bool waitAll{false};
  std::span<const std::shared_ptr<WaitableObject>> objects;
  std::array<WaitLink, MAXIMUM_WAIT_OBJECTS> links;
  bool linked{false};
  bool done{false};
  DWORD result{WAIT_FAILED};
  // The waiter sleeps on the condition variable, or in poll on wakeFd when it also watches
  // descriptors of its objects.
  std::condition_variable woken;
  int wakeFd{-1};
  bool polling{false};
};

namespace {

std::mutex &WaitLock()
{
  // Never destroyed: detached threads may still signal objects while the process exits.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

// The calling thread's wake-up descriptor, made the first time it polls.
struct WakeDescriptor
{
  int fd{-1};
  ~WakeDescriptor()
  {
    if (fd >= 0)
      close(fd);
  }
};
thread_local WakeDescriptor t_wake;

int ThreadWakeFd()
{
  if (t_wake.fd < 0)
    t_wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return t_wake.fd;
}

void DrainWakeFd(int fd)
{
  uint64_t count = 0;
  while (read(fd, &count, sizeof(count)) > 0) {
  }
}

} // namespace

struct WaitEngine
{
  static void Link(Waiter &waiter)
  {
    for (size_t i = 0; i < waiter.objects.size(); ++i) {
      WaitLink &link = waiter.links[i];
      WaitableObject &object = *waiter.objects[i];
      link.waiter = &waiter;
      link.object = &object;
      link.next = nullptr;
      link.previous = object.m_lastLink;
      if (object.m_lastLink)
        object.m_lastLink->next = &link;
      else
        object.m_firstLink = &link;
      object.m_lastLink = &link;
    }
    waiter.linked = true;
  }

  static void Unlink(Waiter &waiter)
  {
    if (!waiter.linked)
      return;
    for (size_t i = 0; i < waiter.objects.size(); ++i) {
      WaitLink &link = waiter.links[i];
      WaitableObject &object = *link.object;
      if (link.previous)
        link.previous->next = link.next;
      else
        object.m_firstLink = link.next;
      if (link.next)
        link.next->previous = link.previous;
      else
        object.m_lastLink = link.previous;
      link.previous = link.next = nullptr;
    }
    waiter.linked = false;
  }

  // Takes what the wait asks for if the objects allow it now, and records the result.
  static bool TrySatisfy(Waiter &waiter)
  {
    const auto &objects = waiter.objects;
    if (!waiter.waitAll) {
      for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled(waiter.threadId)) {
          bool abandoned = objects[i]->Acquire(waiter.threadId);
          waiter.result = static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
          return true;
        }
      }
      return false;
    }
    std::array<bool, MAXIMUM_WAIT_OBJECTS> signalled{};
    bool all = true;
    for (size_t i = 0; i < objects.size(); ++i) {
      signalled[i] = objects[i]->IsSignalled(waiter.threadId);
      all = all && signalled[i];
    }
    if (!all) {
      for (size_t i = 0; i < objects.size(); ++i)
        if (signalled[i])
          objects[i]->Unclaimed(waiter.threadId);
      return false;
    }
    DWORD result = WAIT_OBJECT_0;
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->Acquire(waiter.threadId) && result == WAIT_OBJECT_0)
        result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    waiter.result = result;
    return true;
  }

  static void Wake(Waiter &waiter)
  {
    if (waiter.polling) {
      uint64_t one = 1;
      // A full counter still wakes the poll; nothing to do on failure.
      [[maybe_unused]] ssize_t written = write(waiter.wakeFd, &one, sizeof(one));
    } else {
      waiter.woken.notify_one();
    }
  }

  static void Offer(WaitableObject &object)
  {
    WaitLink *link = object.m_firstLink;
    while (link) {
      Waiter &waiter = *link->waiter;
      if (!waiter.done && TrySatisfy(waiter)) {
        waiter.done = true;
        // This unlinks every link of the waiter, possibly the next one in this list too, so the
        // walk starts again from the front; each restart has removed one waiter.
        Unlink(waiter);
        Wake(waiter);
        link = object.m_firstLink;
        continue;
      }
      link = link->next;
    }
  }
};

WaitableObject::~WaitableObject() = default;

std::unique_lock<std::mutex> WaitableObject::LockWaits()
{
  return std::unique_lock<std::mutex>(WaitLock());
}

void WaitableObject::Changed()
{
  WaitEngine::Offer(*this);
}

namespace {

struct PollEntry
{
  size_t index;
  pollfd descriptor;
};

// Descriptors of the objects that follow one (wait lock held).
void CollectDescriptors(const Waiter &waiter, std::vector<PollEntry> &entries)
{
  entries.clear();
  for (size_t i = 0; i < waiter.objects.size(); ++i) {
    short events = 0;
    int fd = waiter.objects[i]->PollDescriptor(events);
    if (fd >= 0)
      entries.push_back(PollEntry{i, pollfd{fd, events, 0}});
  }
}

// Polls the descriptors (and the wake-up, when given) without the wait lock, then lets the
// objects whose descriptor is ready look at it.
void PollDescriptors(const Waiter &waiter, std::vector<PollEntry> &entries, int wakeFd,
                     const timespec *timeout)
{
  std::vector<pollfd> descriptors;
  descriptors.reserve(entries.size() + 1);
  for (const PollEntry &entry : entries)
    descriptors.push_back(entry.descriptor);
  if (wakeFd >= 0)
    descriptors.push_back(pollfd{wakeFd, POLLIN, 0});
  int ready = ppoll(descriptors.data(), descriptors.size(), timeout, nullptr);
  if (ready <= 0)
    return;
  if (wakeFd >= 0 && descriptors.back().revents)
    DrainWakeFd(wakeFd);
  for (size_t i = 0; i < entries.size(); ++i)
    if (descriptors[i].revents)
      waiter.objects[entries[i].index]->OnPollReady(descriptors[i].revents);
}

timespec Remaining(Clock::time_point deadline)
{
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
  if (left.count() < 0)
    left = std::chrono::nanoseconds(0);
  timespec remaining{};
  remaining.tv_sec = static_cast<time_t>(left.count() / 1000000000);
  remaining.tv_nsec = static_cast<long>(left.count() % 1000000000);
  return remaining;
}

} // namespace

DWORD WaitForObjects(std::span<const std::shared_ptr<WaitableObject>> objects, bool waitAll,
                     DWORD milliseconds)
{
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of one object twice could never be satisfied.
    for (size_t j = 0; waitAll && j < i; ++j) {
      if (objects[j] == objects[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
  }

  Waiter waiter;
  waiter.threadId = CurrentThreadId();
  waiter.waitAll = waitAll;
  waiter.objects = objects;
  const bool infinite = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);

  std::vector<PollEntry> entries;
  std::unique_lock<std::mutex> lock(WaitLock());
  CollectDescriptors(waiter, entries);
  if (!entries.empty()) {
    // A descriptor that is ready already counts, even for a wait that does not block.
    lock.unlock();
    timespec now{};
    PollDescriptors(waiter, entries, -1, &now);
    lock.lock();
  }

  for (;;) {
    if (waiter.done)
      return waiter.result;
    if (WaitEngine::TrySatisfy(waiter)) {
      WaitEngine::Unlink(waiter);
      return waiter.result;
    }
    if (!infinite && Clock::now() >= deadline) {
      WaitEngine::Unlink(waiter);
      return WAIT_TIMEOUT;
    }
    if (!waiter.linked)
      WaitEngine::Link(waiter);

    CollectDescriptors(waiter, entries);
    if (entries.empty()) {
      if (infinite)
        waiter.woken.wait(lock);
      else
        waiter.woken.wait_until(lock, deadline);
      continue;
    }

    waiter.wakeFd = ThreadWakeFd();
    if (waiter.wakeFd < 0) {
      WaitEngine::Unlink(waiter);
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return WAIT_FAILED;
    }
    waiter.polling = true;
    lock.unlock();
    timespec left{};
    if (!infinite)
      left = Remaining(deadline);
    PollDescriptors(waiter, entries, waiter.wakeFd, infinite ? nullptr : &left);
    lock.lock();
    waiter.polling = false;
  }
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
  std::shared_ptr<WaitableObject> object = ReferenceHandle<WaitableObject>(hHandle);
  if (!object)
    return WAIT_FAILED;
  return WaitForObjects(std::span(&object, 1), false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds)
{
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    objects[i] = ReferenceHandle<WaitableObject>(lpHandles[i]);
    if (!objects[i])
      return WAIT_FAILED;
  }
  return WaitForObjects(std::span(objects.data(), nCount), bWaitAll != FALSE, dwMilliseconds);
}

VOID WINAPI Sleep(DWORD dwMilliseconds)
{
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;)
      pause();
  }
  // Against the monotonic clock, so that a signal or a clock change never shortens it.
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += dwMilliseconds / 1000;
  until.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

} // extern "C"
