/*
 * Keeps the input state that a thread's queue points at, and the few values shared by all threads
 * beside it. A queue gets its state on first use through a shared pointer, so joining two threads
 * means pointing both queues at one object, and parting them means making a fresh one. A list of
 * weak pointers lets a key change or a vanishing window reach the live states. Except for the
 * functions that take UserLock() themselves, callers must hold it.
 */
#include "input_state.h"

#include "platform/kernel/thread_object.h"
#include "thread_queue.h"
#include "user_lock.h"
#include "window_record.h"

#include <algorithm>
#include <string.h>
#include <vector>

namespace aur::platform::user {

namespace {

std::vector<std::weak_ptr<InputState>> &AllStates()
{
  static auto *states = new std::vector<std::weak_ptr<InputState>>;
  return *states;
}

std::shared_ptr<InputState> NewState()
{
  auto state = std::make_shared<InputState>();
  auto &all = AllStates();
  // Dead entries are dropped only when a state is added, so a loop over the list must still check
  // what lock() returns.
  std::erase_if(all, [](const auto &weak) { return weak.expired(); });
  all.push_back(state);
  return state;
}

void Forget(HWND &slot, HWND hwnd)
{
  if (slot == hwnd)
    slot = nullptr;
}

} // namespace

InputState &InputStateOfLocked(ThreadQueue &queue)
{
  // The reference lasts only while some queue holds the state. AttachThreadInput can replace it,
  // so don't keep it once the lock is released.
  if (!queue.inputState)
    queue.inputState = NewState();
  return *queue.inputState;
}

InputState &CurrentInputStateLocked()
{
  return InputStateOfLocked(*CurrentQueue());
}

InputState *InputStateOfWindowLocked(HWND hwnd)
{
  WindowRecord *window = FindWindowLocked(hwnd);
  if (!window || !window->queue)
    return nullptr;
  return &InputStateOfLocked(*window->queue);
}

WindowRecord *WindowOfInputStateLocked(HWND hwnd, const InputState &state)
{
  WindowRecord *window = CheckWindowLocked(hwnd);
  // Joined threads share one object, so comparing addresses lets them act on each other's windows.
  if (window && InputStateOfWindowLocked(hwnd) != &state) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return window;
}

HWND CurrentInputWindow(HWND InputState::*which)
{
  UserGuard guard(UserLock());
  const HWND hwnd = CurrentInputStateLocked().*which;
  return FindWindowLocked(hwnd) ? hwnd : nullptr;
}

// With serials 3, 7 and 5, the window of 7 is returned; if that window is gone, 5 still beats 3. A
// state whose serial is 0 can't win.
HWND NewestCaptureLocked()
{
  HWND newest = nullptr;
  unsigned long long serial = 0;
  for (const auto &weak : AllStates()) {
    const std::shared_ptr<InputState> state = weak.lock();
    if (state && state->captureSerial > serial && FindWindowLocked(state->capture)) {
      newest = state->capture;
      serial = state->captureSerial;
    }
  }
  return newest;
}

BYTE *AsyncKeysLocked()
{
  static BYTE *keys = new BYTE[256]();
  return keys;
}

HWND &ForegroundLocked()
{
  static HWND foreground = nullptr;
  return foreground;
}

// Bit 0x80 means down and 0x01 is the toggle. From 0x00, a press gives 0x81, a repeat leaves it,
// the release gives 0x01, and the next press gives 0x80.
void ApplyKeyChange(BYTE *keys, UINT vk, bool down)
{
  auto set = [&](UINT key) {
    if (down) {
      if (!(keys[key] & 0x80))
        keys[key] ^= 0x01;
      keys[key] |= 0x80;
    } else {
      keys[key] &= static_cast<BYTE>(~0x80);
    }
  };
  auto combine = [&](UINT both, UINT left, UINT right) {
    const bool pressed = (keys[left] & 0x80) || (keys[right] & 0x80);
    const BYTE toggle = keys[both] & 0x01;
    keys[both] = static_cast<BYTE>((pressed ? 0x80 : 0) | toggle);
  };
  vk &= 0xFF;
  switch (vk) {
  // A key without a side counts as the left one, so its release leaves a held right key, and thus
  // the combined key, down.
  case VK_SHIFT:
    set(VK_LSHIFT);
    break;
  case VK_CONTROL:
    set(VK_LCONTROL);
    break;
  case VK_MENU:
    set(VK_LMENU);
    break;
  default:
    set(vk);
    break;
  }
  if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) {
    // This must run before combine(), which sets the down bit and would hide that the key was up.
    // Pressing the second side while the first is held doesn't toggle.
    if (down && !(keys[VK_SHIFT] & 0x80))
      keys[VK_SHIFT] ^= 0x01;
    combine(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  } else if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) {
    if (down && !(keys[VK_CONTROL] & 0x80))
      keys[VK_CONTROL] ^= 0x01;
    combine(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  } else if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
    if (down && !(keys[VK_MENU] & 0x80))
      keys[VK_MENU] ^= 0x01;
    combine(VK_MENU, VK_LMENU, VK_RMENU);
  }
}

void ApplyKeyChangeEverywhereLocked(UINT vk, bool down)
{
  ApplyKeyChange(AsyncKeysLocked(), vk, down);
  for (const auto &weak : AllStates())
    if (const std::shared_ptr<InputState> state = weak.lock())
      ApplyKeyChange(state->keys, vk, down);
}

// A handle left behind could match a later window that reuses its value.
void ForgetWindowInInputStates(HWND hwnd)
{
  for (auto &weak : AllStates()) {
    std::shared_ptr<InputState> state = weak.lock();
    if (!state)
      continue;
    Forget(state->focus, hwnd);
    Forget(state->active, hwnd);
    Forget(state->capture, hwnd);
    Forget(state->lastClickWindow, hwnd);
    if (state->trackWindow == hwnd) {
      state->trackWindow = nullptr;
      state->trackFlags = 0;
    }
  }
  Forget(ForegroundLocked(), hwnd);
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

BOOL WINAPI AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach)
{
  if (idAttach == idAttachTo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadQueue> from = QueueOfThread(idAttach);
  std::shared_ptr<ThreadQueue> to = QueueOfThread(idAttachTo);
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UserGuard guard(UserLock());
  InputState &target = InputStateOfLocked(*to);
  InputState &source = InputStateOfLocked(*from);
  if (fAttach) {
    if (&target == &source)
      return TRUE;
    // The target's windows win; the source's only fill empty slots.
    if (!target.focus && source.focus)
      target.focus = source.focus;
    if (!target.active && source.active)
      target.active = source.active;
    if (!target.capture && source.capture)
      target.capture = source.capture;
    // This may free the source state, so it can't be used from here on.
    from->inputState = to->inputState;
    return TRUE;
  }
  if (from->inputState != to->inputState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The detached thread takes its own windows' part of the shared state with it.
  std::shared_ptr<InputState> own = NewState();
  // Keys held at the moment of parting still read as held in the detached thread.
  memcpy(own->keys, target.keys, sizeof(own->keys));
  auto take = [&](HWND &shared, HWND &mine) {
    WindowRecord *window = FindWindowLocked(shared);
    if (window && window->threadId == idAttach) {
      mine = shared;
      shared = nullptr;
    }
  };
  take(target.focus, own->focus);
  take(target.active, own->active);
  take(target.capture, own->capture);
  from->inputState = own;
  return TRUE;
}

} // extern "C"
