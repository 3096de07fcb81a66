/*
 * Runs queued tasks on one worker thread. Queue appends under m_lock and wakes Run, which takes
 * the front task, executes it with the lock released and destroys it before it takes the next.
 * m_lock guards the queue, m_running and the two stop flags. Stop cancels the running task, waits
 * for Run to leave and then destroys what is still queued.
 */
#include "tasks/task_thread.h"

#include "framework/system.h"

#include "windows.h"

#include <chrono>

namespace aur::cdf {

CTaskThread::CTaskThread(std::string threadName) : m_name(std::move(threadName))
{
  // Started in the body, when the members that Run uses have been constructed.
  m_thread = std::thread([this] { Run(); });
}

CTaskThread::~CTaskThread()
{
  Stop();
}

bool CTaskThread::Queue(std::unique_ptr<ITask> task)
{
  if (!task)
    return false;
  {
    std::lock_guard guard(m_lock);
    if (m_stop)
      return false;
    m_queue.push_back(std::move(task));
  }
  m_wake.notify_one();
  return true;
}

size_t CTaskThread::RemoveIf(const std::function<bool(const ITask &)> &which)
{
  std::list<std::unique_ptr<ITask>> removed;
  {
    std::lock_guard guard(m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      auto next = std::next(it);
      if (which(**it))
        removed.splice(removed.end(), m_queue, it);
      it = next;
    }
  }
  // Destroyed outside the lock: a task's end may queue again, and a pause task's end releases
  // its waiter.
  return removed.size();
}

size_t CTaskThread::RemoveWithId(int id)
{
  return RemoveIf([id](const ITask &task) { return task.GetId() == id; });
}

size_t CTaskThread::RemoveGrouped()
{
  return RemoveIf([](const ITask &task) { return task.GetId() != 0; });
}

size_t CTaskThread::RemoveAll()
{
  return RemoveIf([](const ITask &) { return true; });
}

CPauseTask *CTaskThread::Pause()
{
  auto pause = std::make_unique<CPauseTask>();
  CPauseTask *handle = pause.get();
  std::future<int> reached = handle->TakeReachedSignal();
  if (!Queue(std::move(pause)))
    return nullptr;
  try {
    reached.get();
  } catch (const std::future_error &) {
    // Stopped or cleared before the pause was reached: the task is gone.
    return nullptr;
  }
  // Still valid: the worker is parked inside this task and cannot destroy it before Resume.
  return handle;
}

void CTaskThread::Stop()
{
  {
    std::lock_guard guard(m_lock);
    // Called with m_lock held, so a task's Cancel must not call back into this object's locking
    // methods.
    if (m_running)
      m_running->Cancel();
    m_stop = true;
  }
  m_wake.notify_all();
  // A task that calls Stop runs on this very thread, and waiting for its own exit would never end.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
    std::unique_lock guard(m_lock);
    while (!m_exitedCv.wait_for(guard, std::chrono::milliseconds(10), [this] { return m_exited; })) {
      // Run needs the lock to report its exit, and a message handled here may call Queue.
      guard.unlock();
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      guard.lock();
    }
    guard.unlock();
    m_thread.join();
  }
  RemoveAll();
}

size_t CTaskThread::QueuedCount() const
{
  std::lock_guard guard(m_lock);
  return m_queue.size();
}

bool CTaskThread::IsRunning() const
{
  std::lock_guard guard(m_lock);
  return m_running != nullptr;
}

void CTaskThread::Run()
{
  aur::SetThreadName(m_name.c_str());
  std::unique_lock guard(m_lock);
  for (;;) {
    // m_stop is tested before the queue, so tasks still waiting at a stop are not run.
    m_wake.wait(guard, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) {
      m_exited = true;
      m_exitedCv.notify_all();
      return;
    }
    std::unique_ptr<ITask> task = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = task.get();
    guard.unlock();
    task->Execute();
    guard.lock();
    // Forgotten under the lock, so that Stop's Cancel never reaches a task that is going;
    // destroyed outside it, since its end may queue again.
    m_running = nullptr;
    guard.unlock();
    task.reset();
    guard.lock();
  }
}

} // namespace aur::cdf
