// Critical sections: a recursive lock behind LockSemaphore, with OwningThread and
// RecursionCount kept up to date for callers that look at them.
#include "synchapi.h"
#include "thread_object.h"

#include <new>

using aur::platform::CurrentThreadId;

namespace {

// The section must have been initialized and not yet deleted: LockSemaphore is dereferenced
// without a check.
std::recursive_mutex &LockOf(LPCRITICAL_SECTION section)
{
  return *static_cast<std::recursive_mutex *>(section->LockSemaphore);
}

// Call only with the lock held, which keeps RecursionCount to one thread at a time. OwningThread
// is stored atomically because other threads may look at it without the lock.
void Entered(LPCRITICAL_SECTION section)
{
  if (++section->RecursionCount == 1) {
    __atomic_store_n(&section->OwningThread,
                     reinterpret_cast<HANDLE>(static_cast<uintptr_t>(CurrentThreadId())), __ATOMIC_RELAXED);
    section->LockCount = 0;
  }
}

} // namespace

extern "C" {

VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
  InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

// The lock is allocated before any field is written, so a failure leaves the section untouched.
// The spin count is only stored.
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount)
{
  auto *lock = new (std::nothrow) std::recursive_mutex;
  if (!lock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  lpCriticalSection->DebugInfo = nullptr;
  lpCriticalSection->LockCount = -1;
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = nullptr;
  lpCriticalSection->LockSemaphore = lock;
  lpCriticalSection->SpinCount = dwSpinCount;
  return TRUE;
}

VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
  LockOf(lpCriticalSection).lock();
  Entered(lpCriticalSection);
}

// The owner succeeds here too, as the lock is recursive, and must leave once more for it.
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
  if (!LockOf(lpCriticalSection).try_lock())
    return FALSE;
  Entered(lpCriticalSection);
  return TRUE;
}

VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
  // The fields are reset before the unlock, since another thread may enter right after it. After
  // two enters, the first leave takes the count from 2 to 1 and keeps the owner.
  if (--lpCriticalSection->RecursionCount == 0) {
    __atomic_store_n(&lpCriticalSection->OwningThread, nullptr, __ATOMIC_RELAXED);
    lpCriticalSection->LockCount = -1;
  }
  LockOf(lpCriticalSection).unlock();
}

VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
  delete static_cast<std::recursive_mutex *>(lpCriticalSection->LockSemaphore);
  lpCriticalSection->LockSemaphore = nullptr;
}

} // extern "C"
