// Threads: CreateThread over pthreads, and the per-thread record that ends a thread's object
// and abandons its mutexes when the thread exits, however it was started.
#include "process.h"
#include "processthreadsapi.h"
#include "sync_objects.h"
#include "thread_object.h"
#include "platform/kernel/crash_signals.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace aur::platform {

namespace {

// Reached only through t_record, so the id and exit code belong to one thread and need no lock.
// The object is shared with handle holders and is touched under the wait lock.
class ThreadRecord
{
public:
  ~ThreadRecord()
  {
    // One hold of the lock covers both steps, and End requires it. A thread whose object was never
    // asked for has only its mutexes to abandon.
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    AbandonMutexesOf(Id());
    if (m_object && !m_object->ended)
      m_object->End(m_exitCode);
  }

  DWORD Id()
  {
    // A thread id is never zero, so zero can mean that the system has not been asked yet.
    if (!m_id)
      m_id = static_cast<DWORD>(gettid());
    return m_id;
  }

  std::shared_ptr<ThreadObject> Object()
  {
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    // Threads not started by CreateThread get their object here, on first request; shared
    // ownership lets handles outlive the thread.
    if (!m_object)
      m_object = std::make_shared<ThreadObject>(Id());
    return m_object;
  }

  // A thread started by CreateThread takes over the object its creator made.
  void Attach(const std::shared_ptr<ThreadObject> &object)
  {
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    m_object = object;
    m_object->id = Id();
    // The one condition variable serves both the creator, waiting for the id, and the new thread,
    // waiting to be resumed, so all waiters are woken and each tests its own condition.
    m_object->resumed.notify_all();
  }

  void SetExitCode(DWORD exitCode) { m_exitCode = exitCode; }

private:
  DWORD m_id{0};
  DWORD m_exitCode{0};
  std::shared_ptr<ThreadObject> m_object;
};

// Every thread that uses the layer's waits touches its record (through CurrentThreadId), so
// that the record's destructor runs when the thread exits.
thread_local ThreadRecord t_record;

// Carries the arguments across pthread_create. The new thread owns it once it has started; if the
// start fails, CreateThread deletes it.
struct StartBlock
{
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  std::shared_ptr<ThreadObject> object;
};

void *ThreadMain(void *argument)
{
  std::unique_ptr<StartBlock> block(static_cast<StartBlock *>(argument));
  // Must come before the suspension wait: the creator blocks until the id is set, and a suspended
  // thread can be resumed only after CreateThread has handed out the handle.
  t_record.Attach(block->object);
  PrepareThreadForCrashes();
  {
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    block->object->resumed.wait(lock, [&] { return block->object->suspendCount == 0; });
  }
  DWORD exitCode = block->start(block->parameter);
  // Only stores the code. Waiters see the thread as ended when the destructor of t_record runs,
  // after this function has returned.
  t_record.SetExitCode(exitCode);
  return nullptr;
}

bool IsValidPriority(int priority)
{
  return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
         (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

} // namespace

DWORD CurrentThreadId()
{
  return t_record.Id();
}

std::shared_ptr<ThreadObject> CurrentThreadObject()
{
  return t_record.Object();
}

void SetCurrentThreadExitCode(DWORD exitCode)
{
  t_record.SetExitCode(exitCode);
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Id 0 marks a thread that has not started; Attach replaces it.
  auto object = std::make_shared<ThreadObject>(0);
  // Set before the thread exists, so it cannot slip past its initial suspension.
  if (dwCreationFlags & CREATE_SUSPENDED)
    object->suspendCount = 1;
  HANDLE handle = InsertHandle(object);
  if (!handle)
    return nullptr;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nobody joins the thread: waiting goes through the ThreadObject, so pthreads can free its own
  // resources at exit.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (dwStackSize) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN);
    // Rounds up to whole pages, as some systems refuse other sizes: with 4096-byte pages, 20000
    // becomes 20480.
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attributes, size);
  }
  auto *block = new StartBlock{lpStartAddress, lpParameter, object};
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, ThreadMain, block);
  pthread_attr_destroy(&attributes);
  if (error) {
    // No thread took over the block, so it is freed here and the handle made earlier is withdrawn.
    delete block;
    RemoveHandle(handle);
    SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  // The id is the new thread's own, so it is known once the thread has started.
  {
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    // The wait releases the lock, which Attach needs to set the id.
    object->resumed.wait(lock, [&] { return object->id != 0; });
    if (lpThreadId)
      *lpThreadId = object->id;
  }
  return handle;
}

DWORD WINAPI ResumeThread(HANDLE hThread)
{
  std::shared_ptr<ThreadObject> object = ReferenceHandle<ThreadObject>(hThread);
  if (!object)
    return static_cast<DWORD>(-1);
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  DWORD previous = object->suspendCount;
  // A count of zero is left alone, as decrementing it would wrap. A returned 1 means that this
  // call let the thread run.
  if (previous && --object->suspendCount == 0)
    object->resumed.notify_all();
  return previous;
}

VOID WINAPI ExitThread(DWORD dwExitCode)
{
  // The code must be stored first, because pthread_exit does not return and runs the thread-local
  // destructors that publish it.
  SetCurrentThreadExitCode(dwExitCode);
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
  std::shared_ptr<ThreadObject> object = ReferenceHandle<ThreadObject>(hThread);
  if (!object)
    return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Until End has run, the value read is STILL_ACTIVE, even if the thread has already chosen its
  // exit code.
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  *lpExitCode = object->exitCode;
  return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void)
{
  return CurrentThreadId();
}

DWORD WINAPI GetThreadId(HANDLE Thread)
{
  std::shared_ptr<ThreadObject> object = ReferenceHandle<ThreadObject>(Thread);
  if (!object)
    return 0;
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  return object->id;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority)
{
  std::shared_ptr<ThreadObject> object = ReferenceHandle<ThreadObject>(hThread);
  if (!object)
    return FALSE;
  if (!IsValidPriority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  // Kept for GetThreadPriority to read back; no scheduler call is made here.
  object->priority = nPriority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread)
{
  std::shared_ptr<ThreadObject> object = ReferenceHandle<ThreadObject>(hThread);
  if (!object)
    return THREAD_PRIORITY_ERROR_RETURN;
  std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
  return object->priority;
}

BOOL WINAPI SwitchToThread(void)
{
  sched_yield();
  return TRUE;
}

// Wraps CreateThread in the C runtime's conventions: failure is 0 with errno set, and whatever the
// cause inside CreateThread, the caller sees EAGAIN.
uintptr_t __cdecl _beginthreadex(void *security, unsigned stack_size,
                                 unsigned(__stdcall *start_address)(void *), void *arglist, unsigned initflag,
                                 unsigned *thrdaddr)
{
  if (!start_address) {
    errno = EINVAL;
    return 0;
  }
  DWORD id = 0;
  HANDLE handle = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stack_size, start_address,
                               arglist, initflag, &id);
  if (!handle) {
    errno = EAGAIN;
    return 0;
  }
  if (thrdaddr)
    *thrdaddr = id;
  return reinterpret_cast<uintptr_t>(handle);
}

void __cdecl _endthreadex(unsigned retval)
{
  ExitThread(retval);
}

} // extern "C"
