// The seam behind MessageBoxW. The window system itself shows no boxes: the area that draws
// them installs a handler. Without a handler MessageBoxW fails with ERROR_NOT_SUPPORTED, so
// that nothing waits for a box nobody can see. The test driver installs a capture, which
// answers every box in the handler's place, and also the boxes a toolkit draws itself (it
// offers them through CaptureMessageBox first).
#pragma once

#include "windows.h"

#include <functional>
#include <string>

namespace aur::platform::user {

struct MessageBoxRequest
{
  HWND owner{nullptr};
  std::wstring text;
  std::wstring caption;
  UINT type{0};
  DWORD threadId{0};
  // A toolkit's box with a detail text below the main one; MessageBoxW's boxes have none.
  bool hasDetail{false};
  std::wstring detail;
};

// Shows the box and returns the id of the button that closed it, or 0 on failure.
using MessageBoxHandler = std::function<int(const MessageBoxRequest &request)>;

// Installs a handler (empty for none) and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Installs a capture (empty for none) and returns the one it replaces.
MessageBoxHandler SetMessageBoxCapture(MessageBoxHandler capture);
// For a box its caller would otherwise draw itself: true, with the capture's answer, when a
// capture is installed (the request's thread is filled in); false and nothing done otherwise.
bool CaptureMessageBox(MessageBoxRequest request, int *answer);

} // namespace aur::platform::user
