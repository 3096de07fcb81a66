// The sliding movement of a splitter's bar when a pane collapses or comes back: a value moved
// from one position to another over a duration at a fixed frame rate, on an eased or a linear
// curve, and the worker that drives a splitter window with it.
#pragma once

#include <functional>
#include <memory>
#include <windows.h>

// Tells whether a new frame is due at a fixed rate. Times are milliseconds of the
// high-resolution counter; a clock of the caller's replaces it in tests.
class CFrameTimer
{
public:
  typedef std::function<double()> Clock;

  explicit CFrameTimer(int framesPerSecond, Clock clock = Clock());

  // Starts again now; the first tick after it reports a frame.
  void Reset();
  // True when at least one frame interval passed since the last reported frame.
  bool Tick();

  double GetElapsed() const { return m_elapsed; }
  double GetInterval() const { return m_interval; }
  // Milliseconds left until the next frame is due (0 when it is due now).
  double GetTimeToNextFrame() const;
  double Now() const;

private:
  Clock m_clock;
  double m_interval;
  double m_start = 0;
  double m_lastFrame = 0;
  double m_elapsed = 0;
};

class CValueAnimation
{
public:
  CValueAnimation(int framesPerSecond, CFrameTimer::Clock clock = CFrameTimer::Clock());

  void SetRange(int from, int to)
  {
    m_from = from;
    m_to = to;
  }
  void SetDuration(unsigned int milliseconds) { m_duration = milliseconds; }
  void Start();
  // Advance by one frame when one is due; false once the end is reached (the value is then
  // the target).
  bool StepEased(double c0 = 0.0, double c1 = 0.42, double c2 = 1.0, double c3 = 1.0);
  bool StepLinear();

  int GetValue() const { return m_current; }
  const CFrameTimer &GetTimer() const { return m_timer; }

  // The cubic Bernstein polynomial of the eased curve.
  static double Bezier(double t, double c0, double c1, double c2, double c3);

private:
  template <class Curve> bool Step(Curve curve);

  int m_from = 0;
  int m_to = 0;
  int m_current = 0;
  unsigned int m_duration = 600;
  CFrameTimer m_timer;
  double m_runStart = 0;
};

namespace aur::frames {

constexpr UINT kAnimatedBarPositionMessage = WM_APP + 13;

enum class AnimationCurve : int
{
  Eased = 0,
  Linear = 2,
};

// The from/to positions and curve of the bar's movement between two collapse states; false
// when the change needs no movement (equal states or a state out of range).
bool GetCollapseMovement(int oldState, int newState, int position, int extent, int *from, int *to,
                         AnimationCurve *curve);

// What a splitter and its animation worker share: the stop request and the idle signal. The
// worker holds its own reference, so neither side ever reaches freed memory of the other, and
// each animation has its own stop request, which no later animation can reset away.
class CAnimationChannel
{
public:
  CAnimationChannel();
  ~CAnimationChannel();
  CAnimationChannel(const CAnimationChannel &) = delete;
  CAnimationChannel &operator=(const CAnimationChannel &) = delete;

  HANDLE StopEvent() const { return m_stop; }
  HANDLE IdleEvent() const { return m_idle; }
  bool IsIdle() const { return ::WaitForSingleObject(m_idle, 0) == WAIT_OBJECT_0; }
  // Asks the worker to stop and waits for it at most the time; true when it has ended.
  bool StopAndWait(DWORD milliseconds);

private:
  HANDLE m_stop = nullptr;
  HANDLE m_idle = nullptr;
};

struct AnimationJob
{
  HWND window = nullptr;
  std::shared_ptr<CAnimationChannel> channel;
  unsigned int duration = 0;
  int from = 0;
  int to = 0;
  AnimationCurve curve = AnimationCurve::Eased;
  int restorePosition = -1;
  // Runs on the window's thread after the bar is restored (through the window's closures, so
  // it never runs once the window is gone).
  std::function<void()> completed;
  CFrameTimer::Clock clock;
};

// Runs the job on a pool thread. The worker only posts to the window and never waits for its
// thread; it sleeps until the next frame, ends at once on a stop request, always posts the
// restore of the real bar position and the completion, then signals idle. False (and idle
// signalled) when the pool refused the job.
bool QueueAnimation(std::unique_ptr<AnimationJob> job);

// The worker's body, run on the calling thread (the pool thread runs this).
void RunAnimation(AnimationJob &job);

} // namespace aur::frames
