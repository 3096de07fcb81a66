// The part of a named mutex that makes it one lock across processes: two lock files in the
// user's private folder, held with flock. A process holds the ".lock" file exclusively while
// one of its threads owns the mutex, and the ".open" file shared for as long as it has the
// mutex open, which tells a creator that the mutex exists already. The first byte of the
// ".lock" file records whether the last holder gave it up properly, so that the next process
// sees a mutex abandoned by one that died.
#pragma once

#include "named_objects.h"

namespace aur::platform {

class MutexObject;

class ProcessLock : public std::enable_shared_from_this<ProcessLock>
{
public:
  // Opens the lock of a named mutex. existed is set when another process has it open; when
  // create is false, a mutex that no process has open fails with ERROR_FILE_NOT_FOUND.
  static std::shared_ptr<ProcessLock> Open(const ObjectName &name, bool create, bool &existed);
  ProcessLock(int lockFd, int openFd) : m_lockFd(lockFd), m_openFd(openFd) {}
  ~ProcessLock();

  // --- With the wait lock held.
  void Attach(MutexObject &mutex) { m_mutex = &mutex; }
  // The mutex goes away: its ownership and its open mark are given up at once, even while a
  // helper thread still waits on the lock file.
  void Detach(bool abandoned);
  // True when this process holds the lock now; otherwise a helper thread waits for it and
  // offers the mutex to its waiters once it has it.
  bool TryHold();
  void Release(bool abandoned);
  bool Held() const { return m_held; }

private:
  static void WaitForLock(std::shared_ptr<ProcessLock> self);
  void TakeHeld();

  const int m_lockFd;
  int m_openFd;
  bool m_held{false};
  bool m_acquiring{false};
  MutexObject *m_mutex{nullptr};
};

// The user's private folder for lock files (see private_folder.h), opened afresh; -1 with the
// last error set only when the user has none.
int RuntimeFolder();
// A file name for the object name: letters, digits, '-' and '_' stand as they are, every other
// byte of its UTF-8 form is written %XX, so no name can reach outside the folder.
std::string LockFileStem(const ObjectName &name);

} // namespace aur::platform
