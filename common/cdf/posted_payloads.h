// What the sessions post to the main window and must not leak or let dangle: status-text
// copies (WM_APP+42) and communications warnings (WM_APP+41). Each stays registered under its
// window until the receiver takes it, the post fails, or the window is destroyed.
#pragma once

#include "cdf/comms_warning.h"

#include <memory>
#include <windows.h>

namespace aur::cdf::detail {

// Posts a copy of the text (or null) with wParam 1; false, with the copy freed, on failure.
bool PostTextCopy(HWND window, UINT message, const wchar_t *text);
// Posts the warning's dialog with WM_APP+41; the registry keeps the warning alive until the
// receiver has run it, so a worker that gives up waiting never leaves it dangling.
bool PostWarning(HWND window, const std::shared_ptr<ICommsWarning> &warning);
// The worker gives up on a posted warning: true when it had not begun to run and now never
// will; false while it runs (the worker must end it).
bool AbandonWarning(const ICommsWarning *warning);
// How many texts and warnings posted to the window are still held.
size_t PendingPayloads(HWND window);

} // namespace aur::cdf::detail
