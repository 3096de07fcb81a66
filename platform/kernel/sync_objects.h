// Events, semaphores and mutexes as waitable kernel objects.
#pragma once

#include "kernel_object.h"

#include <string>

namespace aur::platform {

class ProcessLock;

// Gives up every mutex that the ending thread still owns (wait lock held).
void AbandonMutexesOf(DWORD threadId);

class EventObject : public WaitableObject
{
public:
  EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) {}

  bool IsSignalled(DWORD) override { return m_signalled; }
  bool Acquire(DWORD) override
  {
    if (!m_manualReset)
      m_signalled = false;
    return false;
  }

  void Set()
  {
    Update([this] { m_signalled = true; });
  }
  void Reset()
  {
    Update([this] { m_signalled = false; });
  }

private:
  const bool m_manualReset;
  bool m_signalled;
};

class SemaphoreObject : public WaitableObject
{
public:
  SemaphoreObject(LONG initialCount, LONG maximumCount) : m_count(initialCount), m_maximum(maximumCount) {}

  bool IsSignalled(DWORD) override { return m_count > 0; }
  bool Acquire(DWORD) override
  {
    --m_count;
    return false;
  }

  // False with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
  bool Release(LONG count, LONG *previousCount);

private:
  LONG m_count;
  const LONG m_maximum;
};

// A mutex owned by one thread at a time, recursively. A named one also holds a lock file while
// a thread of this process owns it, so that it is one lock for every process.
class MutexObject : public WaitableObject
{
public:
  MutexObject();
  ~MutexObject() override;

  bool IsSignalled(DWORD threadId) override;
  bool Acquire(DWORD threadId) override;
  void Unclaimed(DWORD threadId) override;

  // Takes ownership for the calling thread at once (a mutex created initially owned).
  void TakeInitialOwnership();
  // False with ERROR_NOT_OWNER when the calling thread does not own it.
  bool Release();
  // Gives up the ownership of a thread that ended (wait lock held).
  void Abandon();

  void SetProcessLock(std::shared_ptr<ProcessLock> lock);

  // The owner thread as GetCurrentThreadId gives it, 0 when free (wait lock held).
  DWORD Owner() const { return m_owner; }

private:
  friend class ProcessLock;

  // Gives up every mutex that the ending thread still owns (wait lock held).
  void AbandonMutexesOf(DWORD threadId);
  friend void AbandonMutexesOf(DWORD threadId);
  void ReleaseProcessLockWhenFree();

  DWORD m_owner{0};
  DWORD m_recursion{0};
  bool m_abandoned{false};
  std::shared_ptr<ProcessLock> m_processLock;
  MutexObject *m_nextMutex{nullptr};
  MutexObject *m_previousMutex{nullptr};
};

} // namespace aur::platform
