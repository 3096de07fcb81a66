/*
 * Implements recursive mutexes owned by a thread, with a ProcessLock added to the named ones so
 * that ownership also holds between processes. Owner, recursion count, abandoned flag and the
 * global list are all changed under the wait lock, and testing a mutex and claiming it must happen
 * within one hold of that lock. The create and open functions keep the namespace lock from the
 * lookup until the name is entered, so two threads cannot both make an object for one name.
 */
#include "named_objects.h"
#include "process_lock.h"
#include "sync_objects.h"
#include "synchapi.h"
#include "thread_object.h"

namespace aur::platform {

namespace {

// Every mutex, so that a thread's end can find the ones it still owns (wait lock held).
MutexObject *g_firstMutex = nullptr;

} // namespace

MutexObject::MutexObject()
{
  // The list is walked when a thread ends, so linking and unlinking both need the wait lock.
  std::unique_lock<std::mutex> lock = LockWaits();
  m_nextMutex = g_firstMutex;
  if (g_firstMutex)
    g_firstMutex->m_previousMutex = this;
  g_firstMutex = this;
}

MutexObject::~MutexObject()
{
  std::unique_lock<std::mutex> lock = LockWaits();
  if (m_previousMutex)
    m_previousMutex->m_nextMutex = m_nextMutex;
  else
    g_firstMutex = m_nextMutex;
  if (m_nextMutex)
    m_nextMutex->m_previousMutex = m_previousMutex;
  // Closed while a thread still owns it: to other processes it was abandoned.
  if (m_processLock)
    m_processLock->Detach(m_owner != 0 || m_abandoned);
}

void MutexObject::SetProcessLock(std::shared_ptr<ProcessLock> lock)
{
  // The lock must not be null. Attach goes through the member because the parameter is empty after
  // the move.
  std::unique_lock<std::mutex> guard = LockWaits();
  m_processLock = std::move(lock);
  m_processLock->Attach(*this);
}

bool MutexObject::IsSignalled(DWORD threadId)
{
  // The owner may always enter again. For a free mutex this test has a side effect: TryHold may
  // take the process lock, so a true answer has to be followed by Acquire, or by Unclaimed to give
  // it back.
  if (m_owner)
    return m_owner == threadId;
  return !m_processLock || m_processLock->TryHold();
}

bool MutexObject::Acquire(DWORD threadId)
{
  m_owner = threadId;
  ++m_recursion;
  // True tells the caller that the previous owner ended without releasing. Clearing the flag makes
  // sure only one acquirer hears of it.
  if (!m_abandoned)
    return false;
  m_abandoned = false;
  return true;
}

void MutexObject::Unclaimed(DWORD)
{
  ReleaseProcessLockWhenFree();
}

void MutexObject::ReleaseProcessLockWhenFree()
{
  // While a thread here owns the mutex the process lock stays held. The flag passes an abandonment
  // on to the other processes.
  if (m_processLock && !m_owner)
    m_processLock->Release(m_abandoned);
}

void MutexObject::TakeInitialOwnership()
{
  const DWORD self = CurrentThreadId();
  {
    // The block ends before the wait below: the present owner's Release needs this same lock.
    std::unique_lock<std::mutex> lock = LockWaits();
    if (IsSignalled(self)) {
      Acquire(self);
      return;
    }
  }
  // shared_from_this needs a shared_ptr that already owns the object, so this cannot run from the
  // constructor.
  std::shared_ptr<WaitableObject> me = std::static_pointer_cast<WaitableObject>(shared_from_this());
  WaitForObjects(std::span(&me, 1), false, INFINITE);
}

bool MutexObject::Release()
{
  const DWORD self = CurrentThreadId();
  std::unique_lock<std::mutex> lock = LockWaits();
  if (m_owner != self) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  // A thread that acquired twice has a count of 2: its first release leaves 1 and keeps ownership,
  // the second reaches 0 and frees the mutex.
  if (--m_recursion == 0) {
    m_owner = 0;
    Changed();
    ReleaseProcessLockWhenFree();
  }
  return true;
}

void MutexObject::Abandon()
{
  m_owner = 0;
  m_recursion = 0;
  m_abandoned = true;
  Changed();
  ReleaseProcessLockWhenFree();
}

void AbandonMutexesOf(DWORD threadId)
{
  // Takes no lock itself; the caller must hold the wait lock, which also keeps the list from
  // changing during the walk.
  for (MutexObject *mutex = g_firstMutex; mutex; mutex = mutex->m_nextMutex)
    if (mutex->Owner() == threadId)
      mutex->Abandon();
}

} // namespace aur::platform

using namespace aur::platform;

namespace {

HANDLE InsertMutex(const std::shared_ptr<MutexObject> &mutex, DWORD lastError)
{
  HANDLE handle = InsertHandle(mutex);
  if (handle)
    SetLastError(lastError);
  return handle;
}

// An object of this name in the process: a handle to it (when it is a mutex), else null.
bool OpenLiveMutex(const ObjectName &name, HANDLE &handle, DWORD lastError)
{
  std::shared_ptr<KernelObject> existing = FindNamedObject(name.key);
  if (!existing)
    return false;
  std::shared_ptr<MutexObject> mutex = std::dynamic_pointer_cast<MutexObject>(existing);
  // True with a null handle means the name is settled: the caller must return the failure and not
  // create a mutex.
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    handle = nullptr;
    return true;
  }
  handle = InsertMutex(mutex, lastError);
  return true;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
  ObjectName name;
  if (!ParseObjectName(lpName, name))
    return nullptr;
  if (!name.named) {
    auto mutex = std::make_shared<MutexObject>();
    if (bInitialOwner)
      mutex->TakeInitialOwnership();
    return InsertMutex(mutex, ERROR_SUCCESS);
  }

  std::unique_lock<std::mutex> names = LockNamedObjects();
  HANDLE handle = nullptr;
  if (OpenLiveMutex(name, handle, ERROR_ALREADY_EXISTS))
    return handle;
  bool existed = false;
  std::shared_ptr<ProcessLock> processLock = ProcessLock::Open(name, true, existed);
  if (!processLock)
    return nullptr;
  auto mutex = std::make_shared<MutexObject>();
  mutex->SetProcessLock(std::move(processLock));
  // Only the creator of the mutex gets the initial ownership, as on Windows.
  if (bInitialOwner && !existed)
    mutex->TakeInitialOwnership();
  handle = InsertMutex(mutex, existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  // The name is entered only once a handle exists, as the namespace does not keep the object
  // alive.
  if (handle)
    AddNamedObject(name.key, mutex);
  return handle;
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName)
{
  ObjectName name;
  if (!ParseOpenName(lpName, name))
    return nullptr;
  std::unique_lock<std::mutex> names = LockNamedObjects();
  HANDLE handle = nullptr;
  if (OpenLiveMutex(name, handle, ERROR_SUCCESS))
    return handle;
  bool existed = false;
  std::shared_ptr<ProcessLock> processLock = ProcessLock::Open(name, false, existed);
  if (!processLock)
    return nullptr;
  auto mutex = std::make_shared<MutexObject>();
  mutex->SetProcessLock(std::move(processLock));
  handle = InsertMutex(mutex, ERROR_SUCCESS);
  if (handle)
    AddNamedObject(name.key, mutex);
  return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex)
{
  std::shared_ptr<MutexObject> mutex = ReferenceHandle<MutexObject>(hMutex);
  if (!mutex)
    return FALSE;
  return mutex->Release() ? TRUE : FALSE;
}

} // extern "C"
