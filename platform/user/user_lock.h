// The one lock of the window system. It guards classes, windows, the window tree, input
// states and the paint state. It is never held while a window procedure, a hook or a
// callback runs, nor across a wait; it may be taken before the kernel's wait lock and before
// a thread queue's own lock, never after them.
#pragma once

#include <mutex>

namespace aur::platform::user {

std::recursive_mutex &UserLock();

using UserGuard = std::unique_lock<std::recursive_mutex>;

} // namespace aur::platform::user
