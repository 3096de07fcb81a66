// The window tree: parents, z-order among siblings and owners.
#pragma once

#include "window_record.h"

namespace aur::platform::user {

// Enters child among the parent's children at the place insertAfter names: HWND_TOP,
// HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a sibling. Top-level windows keep the topmost
// ones above the others (lock held).
void LinkChildLocked(WindowRecord *parent, WindowRecord *child, HWND insertAfter);
void UnlinkChildLocked(WindowRecord *child);
// The windows under a parent, in z-order and depth first (lock held).
void CollectDescendantsLocked(const WindowRecord &parent, std::vector<HWND> &out);
// The parent's own children in z-order, for messages sent to them after the lock (lock held).
std::vector<HWND> ChildHandlesLocked(const WindowRecord &parent);
// The parent a handle given as parent stands for: the desktop for null, the message root
// for HWND_MESSAGE (lock held).
WindowRecord *ParentFromHandleLocked(HWND hwnd);

} // namespace aur::platform::user
