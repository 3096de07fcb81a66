/*
 * Fetches one message per call while the capture lasts, reposting WM_QUIT because GetMessageW has
 * already taken it off the queue.
 */
#include "capture_loop.h"

namespace aur::platform::user {

bool NextCapturedMessage(HWND captureWindow, MSG &msg)
{
  if (GetCapture() != captureWindow || !IsWindow(captureWindow))
    return false;
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0)
    PostQuitMessage(static_cast<int>(msg.wParam));
  return got > 0;
}

} // namespace aur::platform::user
