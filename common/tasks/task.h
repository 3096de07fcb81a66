// Tasks: longer device work queued to a task thread of a program's own, off the UI thread.
#pragma once

#include <functional>
#include <future>

namespace aur::cdf {

class ITask
{
public:
  virtual ~ITask() = default;
  // Groups queued tasks for removal; 0 belongs to no group.
  virtual int GetId() const = 0;
  // The work, run once on the task thread.
  virtual void Execute() = 0;
  // Asks a running task to finish early, from the stopping thread while Execute may run.
  virtual void Cancel() {}
};

// A task that runs a stored function.
class CTask : public ITask
{
public:
  explicit CTask(std::function<void()> function) : m_function(std::move(function)) {}
  int GetId() const override { return 0; }
  void Execute() override { m_function(); }

private:
  std::function<void()> m_function;
};

// Parks the task thread until another thread releases it, so that the queue can be changed
// while nothing runs. The pausing thread queues it, waits until it is reached (every task
// queued before it has then finished), changes the queue and must Resume it on every path.
//
// A pause task destroyed before it ran releases WaitReached with std::future_error
// (broken promise); a second WaitReached or Resume fails with the future errors. A thread
// parked here cannot be stopped by Cancel: Resume it first.
class CPauseTask : public ITask
{
public:
  int GetId() const override { return 0; }
  void Execute() override
  {
    // The pausing thread is released before this thread blocks.
    m_reached.set_value(1);
    m_resume.get_future().get();
  }

  // Blocks until the task thread has started this task.
  void WaitReached() { TakeReachedSignal().get(); }
  // The same signal as a future, for a pauser that must hold it before the task is queued:
  // once queued, the task may be destroyed (by a stop) before the pauser gets to it.
  std::future<int> TakeReachedSignal() { return m_reached.get_future(); }
  void Resume() { m_resume.set_value(1); }

private:
  std::promise<int> m_reached;
  std::promise<int> m_resume;
};

} // namespace aur::cdf
