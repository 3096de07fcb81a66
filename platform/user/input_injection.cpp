/*
 * Carries mouse and key input from the display to the messages a window gets, in two stages.
 * Injection updates the shared cursor and asynchronous keys under the user lock, picks a thread
 * and queues a raw event. Later that thread calls ResolveInputEvent, which chooses the window and
 * message from the capture, focus and hit test of that moment, and then AcceptInputEvent, which
 * updates the thread's own key state, runs hooks and may activate the window. Either can refuse
 * the event by returning false.
 */
#include "input_injection.h"

#include "display_input.h"
#include "hooks.h"
#include "input_state.h"
#include "platform/kernel/thread_object.h"
#include "screen.h"
#include "send_message.h"
#include "user_lock.h"
#include "window_ops.h"
#include "window_record.h"

#include <algorithm>
#include <stdlib.h>
#include <vector>

namespace aur::platform::user {

namespace {

POINT &CursorLocked()
{
  static POINT cursor{0, 0};
  return cursor;
}

// Every window at the point below window (itself included), deepest and topmost first:
// the order in which hit-testing offers them.
void CandidatesLocked(WindowRecord *window, POINT pt, std::vector<HWND> &out)
{
  // Children are searched only when the point is in the client area, and are added before their
  // parent. If C lies in B and B in A, all at the point, the result is C, B, A. The window itself
  // is added without a test, so the list is never empty.
  RECT client = ScreenClientRectLocked(*window);
  if (PtInRect(&client, pt)) {
    for (WindowRecord *child : window->children) {
      RECT rect = ScreenRectLocked(*child);
      // A hidden or disabled child is left out with all its children, so the point falls to
      // whatever lies beneath or to the parent.
      if ((child->style & WS_VISIBLE) && !(child->style & WS_DISABLED) && PtInRect(&rect, pt))
        CandidatesLocked(child, pt, out);
    }
  }
  out.push_back(window->handle);
}

WindowRecord *DeepestAtLocked(WindowRecord *window, POINT pt)
{
  std::vector<HWND> candidates;
  CandidatesLocked(window, pt, candidates);
  return FindWindowLocked(candidates.front());
}

// Needs the user lock, and turns the handle of a destroyed window into null.
HWND Valid(HWND hwnd)
{
  return FindWindowLocked(hwnd) ? hwnd : nullptr;
}

// Reads the asynchronous keys, which the injection has already changed: a left press with Ctrl
// held gives MK_LBUTTON | MK_CONTROL, 0x0009, while the release no longer has MK_LBUTTON.
WPARAM MouseKeyFlagsLocked()
{
  const BYTE *keys = AsyncKeysLocked();
  WPARAM flags = 0;
  if (keys[VK_LBUTTON] & 0x80)
    flags |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80)
    flags |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80)
    flags |= MK_MBUTTON;
  if (keys[VK_XBUTTON1] & 0x80)
    flags |= MK_XBUTTON1;
  if (keys[VK_XBUTTON2] & 0x80)
    flags |= MK_XBUTTON2;
  if (keys[VK_SHIFT] & 0x80)
    flags |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80)
    flags |= MK_CONTROL;
  return flags;
}

DWORD BitsOf(UINT message)
{
  // Tested before the range, as WM_MOUSEMOVE is itself within it. Wheel messages count as buttons.
  if (message == WM_MOUSEMOVE)
    return QS_MOUSEMOVE;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
    return QS_MOUSEBUTTON;
  return QS_KEY;
}

void Queue(const std::shared_ptr<ThreadQueue> &queue, const InputEvent &event)
{
  queue->Change(BitsOf(event.message), [&] {
    if (queue->ended)
      return;
    // Moves that nobody has looked at yet fold into one.
    if (event.message == WM_MOUSEMOVE && !queue->input.empty()) {
      InputEvent &last = queue->input.back();
      // Only the newest entry can be replaced, so a move does not jump over a press: move, move,
      // press, move leaves three entries. A claimed move, or one for another target, stays as it
      // is.
      if (last.message == WM_MOUSEMOVE && !last.claimed && last.target == event.target) {
        last = event;
        return;
      }
    }
    queue->input.push_back(event);
  });
}

struct Leave
{
  HWND hwnd;
  UINT message;
};

// Mouse-leave tracking ends for every window the cursor is no longer over (lock held).
void CollectLeavesLocked(std::vector<Leave> &leaves);

// Separate from the collecting so that posting happens after the user lock is released.
void PostLeaves(const std::vector<Leave> &leaves)
{
  for (const Leave &leave : leaves)
    PostMessageW(leave.hwnd, leave.message, 0, 0);
}

// Button is 0 for moves and wheel turns, and high goes into the upper word of wParam. Everything
// is decided under one hold of the lock; posting, queueing and deactivation follow after it.
void InjectMouse(UINT message, POINT pt, WPARAM high, UINT button, bool down)
{
  std::shared_ptr<ThreadQueue> queue;
  InputEvent event;
  std::vector<Leave> leaves;
  HWND desktopClick = nullptr;
  {
    UserGuard guard(UserLock());
    const RECT screen = ScreenLayoutLocked().screen;
    // The right and bottom edges are exclusive: on a screen from 0 to 1920, x = 2000 becomes 1919.
    pt.x = std::clamp<LONG>(pt.x, screen.left, screen.right - 1);
    pt.y = std::clamp<LONG>(pt.y, screen.top, screen.bottom - 1);
    CursorLocked() = pt;
    // Applied before the flags are read further down, so a press reports its own button as held.
    if (button)
      ApplyKeyChange(AsyncKeysLocked(), button, down);
    // Comes after the cursor is stored, because the test for leaving reads the new position.
    CollectLeavesLocked(leaves);

    HWND foreground = Valid(ForegroundLocked());
    InputState *foregroundState = foreground ? InputStateOfWindowLocked(foreground) : nullptr;
    HWND target = nullptr;
    HWND capture = foregroundState ? Valid(foregroundState->capture) : nullptr;
    const bool wheel = message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
    if (wheel && foregroundState) {
      // The wheel goes to the focus window, or failing that the active one, wherever the cursor
      // is.
      target = Valid(foregroundState->focus);
      if (!target)
        target = Valid(foregroundState->active);
    } else if (!wheel) {
      WindowRecord *top = TopLevelAtLocked(pt);
      // The foreground's capture comes first. Only without one does the thread of the window under
      // the cursor get to claim the event with its own.
      if (!capture && top) {
        InputState *state = InputStateOfWindowLocked(top->handle);
        capture = state ? Valid(state->capture) : nullptr;
      }
      // Over no window of ours the mouse is over the desktop: a capture still takes it, as a
      // menu or a drop-down that ends at a click anywhere else, or a drag gone past the
      // window's edge, expect; without one a press there takes the activation away.
      if (!capture && !top)
        capture = NewestCaptureLocked();
      if (capture)
        target = capture;
      else if (top)
        target = DeepestAtLocked(top, pt)->handle;
      else if (button && down)
        desktopClick = foreground;
    }
    WindowRecord *window = FindWindowLocked(target);
    // Over no window of ours and with no capture yet, the foreground's thread still gets the
    // event: a capture that a handler takes before the event is looked at (the press of a
    // fast click or drag) claims it then; without one it is dropped when looked at.
    if (!window && !wheel && foreground)
      window = FindWindowLocked(foreground);
    if (window && window->queue) {
      queue = window->queue;
      event.message = message;
      event.pt = pt;
      // A wheel delta of -120 arrives as 0xFF88 and gives 0xFF880000 here, plus the flags of held
      // buttons and keys.
      event.wParam = MouseKeyFlagsLocked() | (high << 16);
      event.time = GetTickCount();
      // Left null for a plain mouse event: the hit test needs WM_NCHITTEST, which
      // ResolveInputEvent sends from the window's own thread.
      event.target = (capture || wheel) ? target : nullptr;
    }
  }
  PostLeaves(leaves);
  if (queue)
    Queue(queue, event);
  if (desktopClick)
    DeactivateFromDisplay(desktopClick);
}

// --- Keys of an English (US) keyboard.

struct KeyInfo
{
  UINT vk;
  UINT scan; // 0x100: extended
};

// Searched by virtual key, so two keys may share a scan code: VK_CONTROL and VK_LCONTROL both give
// 0x1D, while VK_RCONTROL gives 0x11D.
const KeyInfo kKeys[] = {
    {VK_ESCAPE, 0x01},    {'1', 0x02},           {'2', 0x03},          {'3', 0x04},
    {'4', 0x05},          {'5', 0x06},           {'6', 0x07},          {'7', 0x08},
    {'8', 0x09},          {'9', 0x0A},           {'0', 0x0B},          {VK_OEM_MINUS, 0x0C},
    {VK_OEM_PLUS, 0x0D},  {VK_BACK, 0x0E},       {VK_TAB, 0x0F},       {'Q', 0x10},
    {'W', 0x11},          {'E', 0x12},           {'R', 0x13},          {'T', 0x14},
    {'Y', 0x15},          {'U', 0x16},           {'I', 0x17},          {'O', 0x18},
    {'P', 0x19},          {VK_OEM_4, 0x1A},      {VK_OEM_6, 0x1B},     {VK_RETURN, 0x1C},
    {VK_CONTROL, 0x1D},   {VK_LCONTROL, 0x1D},   {'A', 0x1E},          {'S', 0x1F},
    {'D', 0x20},          {'F', 0x21},           {'G', 0x22},          {'H', 0x23},
    {'J', 0x24},          {'K', 0x25},           {'L', 0x26},          {VK_OEM_1, 0x27},
    {VK_OEM_7, 0x28},     {VK_OEM_3, 0x29},      {VK_SHIFT, 0x2A},     {VK_LSHIFT, 0x2A},
    {VK_OEM_5, 0x2B},     {'Z', 0x2C},           {'X', 0x2D},          {'C', 0x2E},
    {'V', 0x2F},          {'B', 0x30},           {'N', 0x31},          {'M', 0x32},
    {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35},     {VK_RSHIFT, 0x36},
    {VK_MULTIPLY, 0x37},  {VK_MENU, 0x38},       {VK_LMENU, 0x38},     {VK_SPACE, 0x39},
    {VK_CAPITAL, 0x3A},   {VK_F1, 0x3B},         {VK_F2, 0x3C},        {VK_F3, 0x3D},
    {VK_F4, 0x3E},        {VK_F5, 0x3F},         {VK_F6, 0x40},        {VK_F7, 0x41},
    {VK_F8, 0x42},        {VK_F9, 0x43},         {VK_F10, 0x44},       {VK_PAUSE, 0x45},
    {VK_SCROLL, 0x46},    {VK_NUMPAD7, 0x47},    {VK_NUMPAD8, 0x48},   {VK_NUMPAD9, 0x49},
    {VK_SUBTRACT, 0x4A},  {VK_NUMPAD4, 0x4B},    {VK_NUMPAD5, 0x4C},   {VK_NUMPAD6, 0x4D},
    {VK_ADD, 0x4E},       {VK_NUMPAD1, 0x4F},    {VK_NUMPAD2, 0x50},   {VK_NUMPAD3, 0x51},
    {VK_NUMPAD0, 0x52},   {VK_DECIMAL, 0x53},    {VK_SNAPSHOT, 0x54},  {VK_OEM_102, 0x56},
    {VK_F11, 0x57},       {VK_F12, 0x58},        {VK_F13, 0x64},       {VK_F14, 0x65},
    {VK_F15, 0x66},       {VK_F16, 0x67},        {VK_F17, 0x68},       {VK_F18, 0x69},
    {VK_F19, 0x6A},       {VK_F20, 0x6B},        {VK_F21, 0x6C},       {VK_F22, 0x6D},
    {VK_F23, 0x6E},       {VK_F24, 0x76},        {VK_RCONTROL, 0x11D}, {VK_DIVIDE, 0x135},
    {VK_RMENU, 0x138},    {VK_NUMLOCK, 0x145},   {VK_HOME, 0x147},     {VK_UP, 0x148},
    {VK_PRIOR, 0x149},    {VK_LEFT, 0x14B},      {VK_RIGHT, 0x14D},    {VK_END, 0x14F},
    {VK_DOWN, 0x150},     {VK_NEXT, 0x151},      {VK_INSERT, 0x152},   {VK_DELETE, 0x153},
    {VK_LWIN, 0x15B},     {VK_RWIN, 0x15C},      {VK_APPS, 0x15D},
};

} // namespace

// A key not in the table gives 0, and its message then carries scan code 0.
UINT ScanCodeOfKey(UINT vk)
{
  for (const KeyInfo &key : kKeys)
    if (key.vk == vk)
      return key.scan;
  return 0;
}

namespace {

void CollectLeavesLocked(std::vector<Leave> &leaves)
{
  // Every input state that tracks a window.
  for (WindowRecord *window : WindowsOfThreadLocked(0)) {
    if (!window->queue || !window->queue->inputState)
      continue;
    InputState &state = *window->queue->inputState;
    // An input state tracks one window at a time, so of all its windows only that one can match.
    if (state.trackWindow != window->handle || !(state.trackFlags & TME_LEAVE))
      continue;
    const bool nonClient = (state.trackFlags & TME_NONCLIENT) != 0;
    if (!IsMouseOverLocked(window->handle, nonClient)) {
      leaves.push_back(Leave{window->handle, nonClient ? static_cast<UINT>(WM_NCMOUSELEAVE)
                                                       : static_cast<UINT>(WM_MOUSELEAVE)});
      // Tracking ends with the one message; the window has to ask again to hear of the next leave.
      state.trackWindow = nullptr;
      state.trackFlags = 0;
    }
  }
}

} // namespace

POINT CursorPosition()
{
  UserGuard guard(UserLock());
  return CursorLocked();
}

// True only when the window is the deepest one under the cursor, so moving onto a child counts as
// leaving the parent.
bool IsMouseOverLocked(HWND hwnd, bool nonClient)
{
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || !IsVisibleLocked(*window))
    return false;
  const POINT pt = CursorLocked();
  WindowRecord *top = TopLevelAtLocked(pt);
  if (!top)
    return false;
  WindowRecord *under = DeepestAtLocked(top, pt);
  if (under != window)
    return false;
  if (nonClient)
    return true;
  RECT client = ScreenClientRectLocked(*window);
  return PtInRect(&client, pt);
}

void InjectMouseMove(POINT screenPoint)
{
  InjectMouse(WM_MOUSEMOVE, screenPoint, 0, 0, false);
}

// Buttons other than these five are dropped before anything changes. Both X buttons share one
// message and are told apart by the high word.
void InjectMouseButton(UINT button, bool down, POINT screenPoint)
{
  UINT message = 0;
  WPARAM high = 0;
  switch (button) {
  case VK_LBUTTON:
    message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    break;
  case VK_RBUTTON:
    message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    break;
  case VK_MBUTTON:
    message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    break;
  case VK_XBUTTON1:
  case VK_XBUTTON2:
    message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
    high = button == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2;
    break;
  default:
    return;
  }
  InjectMouse(message, screenPoint, high, button, down);
}

// The casts keep the delta to 16 bits: -120 becomes 0xFF88 rather than a sign-extended value that
// would spill over once shifted.
void InjectMouseWheel(int delta, bool horizontal, POINT screenPoint)
{
  InjectMouse(horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, screenPoint,
              static_cast<WORD>(static_cast<SHORT>(delta)), 0, false);
}

void InjectKey(UINT vk, bool down)
{
  std::shared_ptr<ThreadQueue> queue;
  InputEvent event;
  {
    UserGuard guard(UserLock());
    BYTE *keys = AsyncKeysLocked();
    // Read before the key changes, as it becomes bit 30, the previous state: set for an automatic
    // repeat and for a normal release.
    const bool wasDown = (keys[vk & 0xFF] & 0x80) != 0;
    ApplyKeyChange(keys, vk, down);
    HWND foreground = Valid(ForegroundLocked());
    InputState *state = foreground ? InputStateOfWindowLocked(foreground) : nullptr;
    // The window found here, by focus, then active, then foreground, only decides which queue gets
    // the key. ResolveInputEvent chooses the receiver again when the thread looks at it.
    HWND target = state ? Valid(state->focus) : nullptr;
    if (!target && state)
      target = Valid(state->active);
    if (!target)
      target = foreground;
    WindowRecord *window = FindWindowLocked(target);
    if (!window || !window->queue)
      return;
    queue = window->queue;
    const UINT scan = ScanCodeOfKey(vk);
    const bool alt = (keys[VK_MENU] & 0x80) != 0;
    const bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
    // Alt alone makes a system key, but Ctrl with Alt does not, so such combinations stay ordinary
    // keys. The Alt keys are named themselves because on their release the held state is already
    // cleared.
    const bool system =
        (alt && !ctrl) || vk == VK_F10 || ((vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) && !ctrl);
    // Bit 0 is a repeat count of 1 and the scan code starts at bit 16. Releasing A, scan code
    // 0x1E, gives 0xC01E0001 once the bits for previously down and released are added.
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (scan & 0x100)
      lParam |= 1 << 24;
    if (alt)
      lParam |= 1 << 29;
    if (wasDown)
      lParam |= 1 << 30;
    if (!down)
      lParam |= static_cast<LPARAM>(1U << 31);
    event.message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // The generic key names the key as Windows reports it in the message.
    UINT reported = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
      reported = VK_SHIFT;
    else if (vk == VK_LCONTROL || vk == VK_RCONTROL)
      reported = VK_CONTROL;
    else if (vk == VK_LMENU || vk == VK_RMENU)
      reported = VK_MENU;
    // The side is lost from wParam; AcceptInputEvent finds it again from the scan code in lParam.
    event.wParam = reported;
    event.lParam = static_cast<LPARAM>(static_cast<DWORD>(lParam));
    event.pt = CursorLocked();
    event.time = GetTickCount();
  }
  Queue(queue, event);
}

// Changes key states without queueing an event, so no window gets a message for it.
void ChangeUnseenKey(UINT vk, bool down)
{
  UserGuard guard(UserLock());
  ApplyKeyChangeEverywhereLocked(vk, down);
}

namespace {

// The window holding the calling thread's capture, when it is one of the thread's own.
HWND CaptureOfCurrentThread()
{
  HWND capture = nullptr;
  {
    UserGuard guard(UserLock());
    capture = Valid(CurrentInputStateLocked().capture);
  }
  // Threads can share an input state, so the capture may belong to another thread's window; that
  // gives null here.
  return capture && IsWindowOfCurrentThread(capture) ? capture : nullptr;
}

// The message a resolved mouse event becomes for hwnd at hit-test code hit.
void AddressMouseEvent(InputEvent &event, HWND hwnd, int hit)
{
  const bool wheel = event.message == WM_MOUSEWHEEL || event.message == WM_MOUSEHWHEEL;
  UINT message = event.message;
  WPARAM wParam = event.wParam;
  LPARAM lParam = 0;
  if (wheel) {
    // Wheel messages carry screen coordinates, client messages client coordinates, and non-client
    // ones screen coordinates again.
    lParam = MAKELPARAM(static_cast<SHORT>(event.pt.x), static_cast<SHORT>(event.pt.y));
  } else if (hit == HTCLIENT) {
    POINT client = event.pt;
    ScreenToClient(hwnd, &client);
    lParam = MAKELPARAM(static_cast<SHORT>(client.x), static_cast<SHORT>(client.y));
  } else {
    // The two message ranges run in parallel: WM_LBUTTONDOWN, 0x201, becomes 0xA1,
    // WM_NCLBUTTONDOWN. The hit-test code then takes the place of the key flags, with the X button
    // kept in the high word.
    message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    wParam = (message == WM_NCXBUTTONDOWN || message == WM_NCXBUTTONUP)
                 ? MAKEWPARAM(hit, HIWORD(event.wParam))
                 : static_cast<WPARAM>(hit);
    lParam = MAKELPARAM(static_cast<SHORT>(event.pt.x), static_cast<SHORT>(event.pt.y));
  }
  if (event.doubleClick)
    message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  event.msg.hwnd = hwnd;
  event.msg.message = message;
  event.msg.wParam = wParam;
  event.msg.lParam = lParam;
  event.hitTest = hit;
}

} // namespace

// Runs on the thread that owns the queue, and may see the same event more than once. The first
// success is stored in the event, so the hit test and the double-click bookkeeping happen only
// once.
bool ResolveInputEvent(InputEvent &event)
{
  const bool mouse = event.message >= WM_MOUSEFIRST && event.message <= WM_MOUSELAST;
  const bool wheel = event.message == WM_MOUSEWHEEL || event.message == WM_MOUSEHWHEEL;
  if (event.resolved) {
    // Resolved by an earlier look at the queue: a capture taken since (by the press before
    // it, say) takes it over, as the window is chosen only when the message is taken.
    if (mouse && !wheel) {
      HWND capture = CaptureOfCurrentThread();
      // Nothing changes when the capture window already has the event as client input. An event
      // first addressed to its frame is redone, because captured input goes out as client
      // messages.
      if (capture && (capture != event.msg.hwnd || event.hitTest != HTCLIENT)) {
        event.target = capture;
        AddressMouseEvent(event, capture, HTCLIENT);
      }
    }
    // The window may have been destroyed since the earlier look.
    return IsWindow(event.msg.hwnd) != FALSE;
  }
  event.msg.time = event.time;
  event.msg.pt = event.pt;
  if (!mouse) {
    HWND target = nullptr;
    UINT message = event.message;
    {
      UserGuard guard(UserLock());
      InputState &state = CurrentInputStateLocked();
      target = Valid(state.focus);
      if (!target) {
        target = Valid(state.active);
        // Without a focus window the active window gets the keys as system keys.
        if (message == WM_KEYDOWN)
          message = WM_SYSKEYDOWN;
        else if (message == WM_KEYUP)
          message = WM_SYSKEYUP;
      }
    }
    // In a shared input state the focus may lie in another thread's window, which this thread must
    // not be given keys for.
    if (!target || !IsWindowOfCurrentThread(target))
      return false;
    event.msg.hwnd = target;
    event.msg.message = message;
    event.msg.wParam = event.wParam;
    event.msg.lParam = event.lParam;
    event.resolved = true;
    return true;
  }

  HWND hwnd = nullptr;
  int hit = HTCLIENT;
  // The capture as it stands now, not as it stood when the event was queued: a release
  // queued together with its press belongs to the window that the press's handler gave the
  // capture to.
  HWND capture = wheel ? nullptr : CaptureOfCurrentThread();
  if (capture) {
    event.target = capture;
    hwnd = capture;
  } else if (event.target) {
    if (!IsWindowOfCurrentThread(event.target))
      return false;
    hwnd = event.target;
  } else {
    std::vector<HWND> candidates;
    {
      UserGuard guard(UserLock());
      WindowRecord *top = TopLevelAtLocked(event.pt);
      // The window under the point may have changed since the event was queued; another thread's
      // window does not get it from here.
      if (!top || top->threadId != CurrentThreadId())
        return false;
      // A disabled window (the owner of a modal dialog) gets no mouse input.
      if (top->style & WS_DISABLED)
        return false;
      CandidatesLocked(top, event.pt, candidates);
    }
    for (HWND candidate : candidates) {
      // A child created by another thread is passed over, and the search goes on with the next
      // window out.
      if (!IsWindowOfCurrentThread(candidate))
        continue;
      const int result = static_cast<int>(
          SendToWindow(candidate, WM_NCHITTEST, 0,
                       MAKELPARAM(static_cast<SHORT>(event.pt.x), static_cast<SHORT>(event.pt.y))));
      // The window lets the point through, so the next candidate is asked: the rest of its
      // siblings at the point, then the parent. The lock is not held here, as the hit test runs
      // the window's procedure.
      if (result == HTTRANSPARENT)
        continue;
      hwnd = candidate;
      hit = result;
      break;
    }
    // Also reached when every candidate was transparent.
    if (!hwnd || hit == HTERROR || hit == HTNOWHERE)
      return false;
  }

  // A second press soon enough, near enough, in the same window, is a double click.
  const bool press = event.message == WM_LBUTTONDOWN || event.message == WM_RBUTTONDOWN ||
                     event.message == WM_MBUTTONDOWN || event.message == WM_XBUTTONDOWN;
  if (press) {
    UserGuard guard(UserLock());
    InputState &state = CurrentInputStateLocked();
    WindowRecord *window = FindWindowLocked(hwnd);
    // On the frame any window gets double clicks; in the client area only a class with CS_DBLCLKS
    // does.
    const bool wantsDouble = hit != HTCLIENT || (window && (window->windowClass->style & CS_DBLCLKS));
    const bool isDouble = wantsDouble && state.lastClickMessage == event.message &&
                          state.lastClickWindow == hwnd &&
                          event.time - state.lastClickTime <= GetDoubleClickTime() &&
                          abs(event.pt.x - state.lastClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          abs(event.pt.y - state.lastClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (isDouble) {
      event.doubleClick = true;
      // Forgets the press, so a third quick click counts as a new first one instead of a second
      // double click.
      state.lastClickMessage = 0;
    } else {
      state.lastClickMessage = event.message;
      state.lastClickWindow = hwnd;
      state.lastClickTime = event.time;
      state.lastClickPoint = event.pt;
    }
  }

  AddressMouseEvent(event, hwnd, hit);
  event.resolved = true;
  return true;
}

// Called for an event that has been resolved, as it reads event.msg and the hit-test code. The key
// state changes first, so hooks and handlers that ask for a key see it as of this message.
bool AcceptInputEvent(const InputEvent &event)
{
  const MSG &msg = event.msg;
  const bool mouse = event.message >= WM_MOUSEFIRST && event.message <= WM_MOUSELAST;
  {
    UserGuard guard(UserLock());
    // The thread's own keys, not the asynchronous ones: they change when an event is taken, so
    // they can lag behind the keyboard while events wait.
    BYTE *keys = CurrentInputStateLocked().keys;
    switch (event.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      ApplyKeyChange(keys, VK_LBUTTON, event.message == WM_LBUTTONDOWN);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      ApplyKeyChange(keys, VK_RBUTTON, event.message == WM_RBUTTONDOWN);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      ApplyKeyChange(keys, VK_MBUTTON, event.message == WM_MBUTTONDOWN);
      break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      ApplyKeyChange(keys, HIWORD(event.wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2,
                     event.message == WM_XBUTTONDOWN);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = event.message == WM_KEYDOWN || event.message == WM_SYSKEYDOWN;
      UINT vk = static_cast<UINT>(event.wParam);
      // Bit 24 of lParam lands on 0x100, the extended mark of the key table. Right Ctrl gives
      // 0x11D and so VK_RCONTROL; right Shift is not extended and is known by 0x36 instead.
      const UINT scan = (static_cast<UINT>(event.lParam) >> 16) & 0x1FF;
      if (vk == VK_SHIFT)
        vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
      else if (vk == VK_CONTROL)
        vk = (scan & 0x100) ? VK_RCONTROL : VK_LCONTROL;
      else if (vk == VK_MENU)
        vk = (scan & 0x100) ? VK_RMENU : VK_LMENU;
      ApplyKeyChange(keys, vk, down);
      break;
    }
    default:
      break;
    }
  }
  if (!mouse) {
    // A refusing hook stops the message only; the key state changed above stays changed.
    if (HasHooks(WH_KEYBOARD) && CallHooks(WH_KEYBOARD, HC_ACTION, msg.wParam, msg.lParam))
      return false;
    return true;
  }
  if (HasHooks(WH_MOUSE)) {
    MOUSEHOOKSTRUCT info{event.pt, msg.hwnd, static_cast<UINT>(event.hitTest), event.extraInfo};
    if (CallHooks(WH_MOUSE, HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&info)))
      return false;
  }
  const bool wheel = event.message == WM_MOUSEWHEEL || event.message == WM_MOUSEHWHEEL;
  // Wheel and captured input neither activates a window nor sets the cursor.
  if (wheel || event.target)
    return true;
  const bool press = event.message == WM_LBUTTONDOWN || event.message == WM_RBUTTONDOWN ||
                     event.message == WM_MBUTTONDOWN || event.message == WM_XBUTTONDOWN;
  // Other than for presses, WM_SETCURSOR names a plain mouse move, even when the event is a
  // release.
  const LPARAM cursorInfo = MAKELPARAM(event.hitTest, press ? msg.message : WM_MOUSEMOVE);
  if (press) {
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    // The question goes to the window that was hit, but it is its top-level window that gets
    // activated.
    if (top && top != GetActiveWindow()) {
      const LRESULT answer = SendToWindow(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                          MAKELPARAM(event.hitTest, msg.message));
      // An answer of 0 is taken as consent. MA_NOACTIVATE matches neither test: the window stays
      // inactive and still gets the click.
      if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT || answer == 0)
        ActivateWindow(top, true);
      // The click is swallowed, after the activation if that was asked for.
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT)
        return false;
    }
  }
  if (IsWindow(msg.hwnd))
    SendToWindow(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), cursorInfo);
  // The activation and cursor handlers may have destroyed the window, so it is checked once more
  // at the end.
  return IsWindow(msg.hwnd) != FALSE;
}

} // namespace aur::platform::user
