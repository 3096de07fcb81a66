// The thread that runs a program's tasks one at a time, in queue order. Owned by the program's
// device session (vrd's "CDF Task Thread", kt6config's "Task Thread").
#pragma once

#include "tasks/task.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace aur::cdf {

class CTaskThread
{
public:
  // Starts the thread, which names itself threadName.
  explicit CTaskThread(std::string threadName);
  // Stops as Stop does.
  ~CTaskThread();
  CTaskThread(const CTaskThread &) = delete;
  CTaskThread &operator=(const CTaskThread &) = delete;

  // Appends a task; false for a null task or once stopped (the task is then destroyed).
  bool Queue(std::unique_ptr<ITask> task);
  // Removes queued tasks (never the running one): those of the id; all whose id is not 0
  // (keeping generic and pause tasks); or all. Returns how many went.
  size_t RemoveWithId(int id);
  size_t RemoveGrouped();
  size_t RemoveAll();
  // Queues a pause task and returns once the thread is parked in it: every task queued before
  // has finished. The caller changes the queue, then resumes the returned task (which the
  // thread owns) exactly once; CPauseResumer does that on every path. Null after Stop, or
  // when the pause was removed or stopped before it was reached.
  CPauseTask *Pause();
  // Cancels the running task, stops the thread and joins it; queued tasks are destroyed
  // unrun. A thread parked in a pause task must be resumed first. While it waits, messages
  // other threads send to the caller are handled: the running task may be sending to it.
  void Stop();
  size_t QueuedCount() const;
  bool IsRunning() const;

private:
  void Run();
  size_t RemoveIf(const std::function<bool(const ITask &)> &which);

  std::string m_name;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::list<std::unique_ptr<ITask>> m_queue;
  ITask *m_running{nullptr};
  bool m_stop{false};
  bool m_exited{false};
  std::condition_variable m_exitedCv;
  std::thread m_thread;
};

// Resumes a pause task when it goes out of scope.
class CPauseResumer
{
public:
  explicit CPauseResumer(CPauseTask *pause) : m_pause(pause) {}
  ~CPauseResumer()
  {
    if (m_pause)
      m_pause->Resume();
  }
  CPauseResumer(const CPauseResumer &) = delete;
  CPauseResumer &operator=(const CPauseResumer &) = delete;

private:
  CPauseTask *m_pause;
};

} // namespace aur::cdf
