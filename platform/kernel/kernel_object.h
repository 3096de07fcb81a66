// Kernel objects behind HANDLEs, and the base that every waitable kind of object shares.
//
// Adding a kind of object (a file, a Winsock event, a thread's message queue ...):
//  - Derive from KernelObject, or from WaitableObject when WaitForSingleObject and friends
//    must accept it, and hand out a handle with InsertHandle(std::make_shared<CMyObject>(...)).
//    CloseHandle drops that handle's reference; the object lives on while anything else (a
//    second handle, a thread waiting on it) still holds one, and its destructor releases what
//    it owns. ReferenceHandle<CMyObject>(h) finds it again; a stale handle, or one of another
//    kind, fails with ERROR_INVALID_HANDLE. Nothing else needs registering.
//  - A waitable kind implements IsSignalled and, when being waited for consumes the signal
//    (auto-reset, counts, ownership), Acquire. Both are called with the wait lock held: keep
//    them short and do not call back into the layer.
//  - To signal from any thread: Update([&] { m_ready = true; }). The change runs under the
//    wait lock, and every waiter that the new state satisfies is woken, first come first
//    served; an object that is consumed stops being offered once it is no longer signalled.
//  - A kind whose state follows a file descriptor (a socket, a display connection) may return
//    it from PollDescriptor. A thread waiting on the object then polls that descriptor beside
//    its own wake-up and, when it is ready, calls OnPollReady (without the lock), which should
//    look at the descriptor and Update the state. Ask only for events that, once ready, make
//    OnPollReady signal the object; otherwise the waiter keeps waking up.
//  - WaitForObjects waits for objects rather than handles, for callers that add an object of
//    their own to the caller's handles (MsgWaitForMultipleObjects and its queue).
#pragma once

#include "errhandlingapi.h"
#include "minwinbase.h"

#include <memory>
#include <mutex>
#include <span>

namespace aur::platform {

class KernelObject : public std::enable_shared_from_this<KernelObject>
{
public:
  KernelObject() = default;
  KernelObject(const KernelObject &) = delete;
  KernelObject &operator=(const KernelObject &) = delete;
  virtual ~KernelObject() = default;

  // The descriptor a file-like object reads and writes, or -1; CreateProcessW passes it to
  // the child as a standard handle.
  virtual int FileDescriptor() const { return -1; }
};

struct WaitLink;

class WaitableObject : public KernelObject
{
public:
  ~WaitableObject() override;

  // --- Called with the wait lock held. threadId is the waiting thread's GetCurrentThreadId.
  virtual bool IsSignalled(DWORD threadId) = 0;
  // The wait is satisfied by this object: consume the signal. Returns true when the object was
  // an abandoned mutex (the wait then reports WAIT_ABANDONED).
  virtual bool Acquire(DWORD threadId)
  {
    (void)threadId;
    return false;
  }
  // IsSignalled answered true, but a wait for all objects could not take them all this time.
  virtual void Unclaimed(DWORD threadId) { (void)threadId; }
  // A descriptor to poll while waiting (see above), with the poll events in events; -1 for none.
  virtual int PollDescriptor(short &events)
  {
    (void)events;
    return -1;
  }

  // --- Called without the wait lock, by a waiting thread, after the descriptor became ready.
  virtual void OnPollReady(short revents) { (void)revents; }

  // Runs change under the wait lock, then wakes the waiters that the new state satisfies.
  template <class F> void Update(F &&change)
  {
    std::unique_lock<std::mutex> lock = LockWaits();
    change();
    Changed();
  }

  static std::unique_lock<std::mutex> LockWaits();

protected:
  // With the wait lock held, after the state was changed: offers the object to its waiters.
  void Changed();

private:
  friend struct WaitEngine;
  // The threads waiting on this object, in the order they started waiting.
  WaitLink *m_firstLink{nullptr};
  WaitLink *m_lastLink{nullptr};
};

// A new handle for the object; null (with the last error set) when the table is full.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null with ERROR_INVALID_HANDLE. GetCurrentThread() and
// GetCurrentProcess() resolve to the calling thread and the process itself.
std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle);
template <class T> std::shared_ptr<T> ReferenceHandle(HANDLE handle)
{
  std::shared_ptr<KernelObject> object = ReferenceHandle(handle);
  if (!object)
    return nullptr;
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
  if (!typed)
    SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}
// Removes the handle from the table (CloseHandle); false with ERROR_INVALID_HANDLE when it is not one.
bool RemoveHandle(HANDLE handle);

// Waits as WaitForMultipleObjects does (WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index,
// WAIT_TIMEOUT or WAIT_FAILED); at most MAXIMUM_WAIT_OBJECTS objects.
DWORD WaitForObjects(std::span<const std::shared_ptr<WaitableObject>> objects, bool waitAll,
                     DWORD milliseconds);

} // namespace aur::platform
