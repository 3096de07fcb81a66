/*
 * Moves an integer from one position to another at a fixed frame rate and posts each changed value
 * to a window. QueueAnimation hands a job to a pool thread, where RunAnimation sleeps on the job's
 * stop event until a frame is due, steps a value animation and posts the result. The timer decides
 * when a step counts; the curve turns elapsed time into a position. The two events of the channel
 * are the state shared between threads: idle must be cleared before the job is queued, and the
 * worker sets it as its last step.
 */
#include "ui/frames/collapse_animation.h"

#include "ui/core/async_lambda.h"

#include <cmath>
#include <stdexcept>

namespace {

double CounterMilliseconds()
{
  // Read once, on the first call; the initialisation of a local static is thread-safe, so pool
  // threads can share it.
  static const double frequency = [] {
    LARGE_INTEGER value{};
    ::QueryPerformanceFrequency(&value);
    return static_cast<double>(value.QuadPart);
  }();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  // Truncated to 32 bits as the frame arithmetic expects.
  return static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(now.QuadPart * 1000.0 / frequency)));
}

} // namespace

// The division is integral: 30 frames a second give 33 ms, not 33.3. A rate of zero or less counts
// as one frame a second, which also keeps the divisor from being zero.
CFrameTimer::CFrameTimer(int framesPerSecond, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&CounterMilliseconds)),
      m_interval(static_cast<double>(1000 / (framesPerSecond > 0 ? framesPerSecond : 1)))
{
  Reset();
}

double CFrameTimer::Now() const
{
  return m_clock();
}

void CFrameTimer::Reset()
{
  m_start = Now();
  // Set one interval back so that the first Tick is due at once: start 500, interval 33, last
  // frame 467, and 500 - 467 >= 33.
  m_lastFrame = m_start - m_interval;
  m_elapsed = 0;
}

bool CFrameTimer::Tick()
{
  const double now = Now();
  const bool frame = now - m_lastFrame >= m_interval;
  // Counted from now, not from the due time, so late frames are not caught up: a frame due at 33
  // but seen at 50 puts the next one at 83.
  if (frame)
    m_lastFrame = now;
  m_elapsed = now - m_start;
  return frame;
}

double CFrameTimer::GetTimeToNextFrame() const
{
  const double left = m_lastFrame + m_interval - Now();
  return left > 0 ? left : 0;
}

CValueAnimation::CValueAnimation(int framesPerSecond, CFrameTimer::Clock clock)
    : m_timer(framesPerSecond, std::move(clock))
{
}

void CValueAnimation::Start()
{
  m_current = m_from;
  m_timer.Reset();
  // Uses up the frame that Reset made due, so the first step comes a full interval after the start
  // value. Elapsed time is then measured from this tick.
  m_timer.Tick();
  m_runStart = m_timer.GetElapsed();
}

double CValueAnimation::Bezier(double t, double c0, double c1, double c2, double c3)
{
  const double u = 1.0 - t;
  return u * u * u * c0 + 3 * t * u * u * c1 + 3 * t * t * u * c2 + t * t * t * c3;
}

template <class Curve> bool CValueAnimation::Step(Curve curve)
{
  if (!m_timer.Tick())
    return true;
  const double elapsed = m_timer.GetElapsed() - m_runStart;
  // A zero duration jumps to the target and never reaches the division below. At exactly the full
  // duration progress is 1 and the step still returns true; the end is reported by the next frame.
  if (elapsed > static_cast<double>(m_duration) || m_duration == 0) {
    m_current = m_to;
    return false;
  }
  const double progress = elapsed / static_cast<double>(m_duration);
  // Truncation is towards the start value in both directions. From 0 to 200 with the default eased
  // curve, half time gives 0.6575, so 131.5 becomes 131.
  m_current = m_from + static_cast<int>(std::trunc(static_cast<double>(m_to - m_from) * curve(progress)));
  return true;
}

bool CValueAnimation::StepEased(double c0, double c1, double c2, double c3)
{
  return Step([=](double t) { return Bezier(t, c0, c1, c2, c3); });
}

bool CValueAnimation::StepLinear()
{
  return Step([](double t) { return t; });
}

namespace aur::frames {

// With position 200 and extent 800, state 0 to 1 moves 200 to 800, and 2 to 0 moves 0 to 200. When
// no row matches, the outputs are left untouched.
bool GetCollapseMovement(int oldState, int newState, int position, int extent, int *from, int *to,
                         AnimationCurve *curve)
{
  struct Row
  {
    int oldState, newState;
    int fromWhat, toWhat; // 0 the position, 1 the extent, 2 zero
    AnimationCurve curve;
  };
  static constexpr Row kRows[] = {
      {0, 1, 0, 1, AnimationCurve::Eased}, {0, 2, 0, 2, AnimationCurve::Eased},
      {1, 0, 1, 0, AnimationCurve::Eased}, {1, 2, 1, 2, AnimationCurve::Linear},
      {2, 0, 2, 0, AnimationCurve::Eased}, {2, 1, 2, 1, AnimationCurve::Linear},
  };
  auto value = [&](int what) { return what == 0 ? position : what == 1 ? extent : 0; };
  for (const Row &row : kRows) {
    if (row.oldState == oldState && row.newState == newState) {
      *from = value(row.fromWhat);
      *to = value(row.toWhat);
      *curve = row.curve;
      return true;
    }
  }
  return false;
}

CAnimationChannel::CAnimationChannel()
{
  // Both events are manual-reset: a stop request stays visible to later waits. Idle starts
  // signalled, so waiting on a channel that never ran a job returns at once.
  m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_idle = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_stop || !m_idle) {
    const HRESULT error = HRESULT_FROM_WIN32(::GetLastError());
    // The destructor does not run when a constructor throws, so the handle that was made is closed
    // here.
    if (m_stop)
      ::CloseHandle(m_stop);
    if (m_idle)
      ::CloseHandle(m_idle);
    throw error;
  }
}

CAnimationChannel::~CAnimationChannel()
{
  ::CloseHandle(m_stop);
  ::CloseHandle(m_idle);
}

// The stop request stays set after a timeout too, so the worker still ends at its next wait.
bool CAnimationChannel::StopAndWait(DWORD milliseconds)
{
  ::SetEvent(m_stop);
  return ::WaitForSingleObject(m_idle, milliseconds) == WAIT_OBJECT_0;
}

void RunAnimation(AnimationJob &job)
{
  CValueAnimation animation(30, job.clock);
  animation.SetDuration(job.duration);
  animation.SetRange(job.from, job.to);
  animation.Start();
  int sent = animation.GetValue();
  ::PostMessageW(job.window, kAnimatedBarPositionMessage, 0, sent);
  for (;;) {
    // Sleep until the next frame unless a stop request comes first.
    const DWORD wait = static_cast<DWORD>(std::ceil(animation.GetTimer().GetTimeToNextFrame()));
    // The wait was rounded up, because a remainder of 0.4 ms cut to 0 would make the loop spin.
    const DWORD signalled = ::WaitForSingleObject(job.channel->StopEvent(), wait);
    if (signalled != WAIT_TIMEOUT)
      break; // stopped, or the wait failed: end as if stopped
    const bool more = job.curve == AnimationCurve::Linear ? animation.StepLinear() : animation.StepEased();
    if (animation.GetValue() != sent) {
      sent = animation.GetValue();
      ::PostMessageW(job.window, kAnimatedBarPositionMessage, 0, sent);
    }
    // Tested after the post, so the target position is sent before the loop ends.
    if (!more)
      break;
  }
  ::PostMessageW(job.window, kAnimatedBarPositionMessage, 1, job.restorePosition);
  // Idle is signalled after this, so whoever waits for it knows the worker has nothing more to
  // post.
  if (job.completed)
    aur::PostAsyncLambda(job.window, job.completed);
  ::SetEvent(job.channel->IdleEvent());
}

namespace {

DWORD WINAPI AnimationWorker(LPVOID context)
{
  // Takes back the ownership QueueAnimation released; the job and its channel reference go when
  // the worker returns.
  std::unique_ptr<AnimationJob> job(static_cast<AnimationJob *>(context));
  RunAnimation(*job);
  return 0;
}

} // namespace

bool QueueAnimation(std::unique_ptr<AnimationJob> job)
{
  if (!job || !job->channel)
    return false;
  // A reference of its own keeps the channel alive once the job is gone. Idle is reset before
  // queueing; done later, it could wipe out the signal of a worker that had already finished.
  std::shared_ptr<CAnimationChannel> channel = job->channel;
  ::ResetEvent(channel->IdleEvent());
  AnimationJob *raw = job.release();
  if (::QueueUserWorkItem(&AnimationWorker, raw, 0))
    return true;
  delete raw;
  ::SetEvent(channel->IdleEvent());
  return false;
}

} // namespace aur::frames
