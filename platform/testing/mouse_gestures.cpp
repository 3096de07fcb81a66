#include "mouse_gestures.h"

#include "input_driver.h"
#include "message_pump.h"

namespace aur::testing {

namespace {

// One gesture at a time, driven by a thread timer of the calling thread.
struct Gesture
{
  std::vector<POINT> path;
  bool released{false};
};
Gesture g_gesture;

void CALLBACK NextStep(HWND, UINT, UINT_PTR id, DWORD)
{
  if (g_gesture.path.empty())
    return;
  const POINT next = g_gesture.path.front();
  g_gesture.path.erase(g_gesture.path.begin());
  MoveMouseTo(next);
  if (g_gesture.path.empty()) {
    KillTimer(nullptr, id);
    ReleaseMouse(MouseButton::Left, next);
    g_gesture.released = true;
  }
}

// Each step of the path a timer period apart, the last one letting go.
bool Run(POINT from, std::vector<POINT> path, DWORD periodMs)
{
  MoveMouseTo(from);
  PressMouse(MouseButton::Left, from);
  g_gesture = Gesture{std::move(path), false};
  if (g_gesture.path.empty())
    g_gesture.path.push_back(from);
  const UINT_PTR timer = SetTimer(nullptr, 0, periodMs, NextStep);
  const bool done =
      PumpUntil([] { return g_gesture.released; }, periodMs * 2 * DWORD(g_gesture.path.size()) + 10000);
  if (!done)
    KillTimer(nullptr, timer);
  return done && PumpUntilIdle();
}

} // namespace

bool DragAlong(POINT from, const std::vector<POINT> &path, DWORD stepMs)
{
  return Run(from, path, stepMs);
}

bool HoldMouse(POINT at, DWORD milliseconds)
{
  return Run(at, {at}, milliseconds);
}

} // namespace aur::testing
