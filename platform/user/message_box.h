// The seam behind MessageBoxW. The window system itself shows no boxes: the area that draws
// them installs a handler, and the test driver installs its own to record and answer them.
// Without a handler MessageBoxW fails with ERROR_NOT_SUPPORTED, so that nothing waits for a
// box nobody can see.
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
};

// Shows the box and returns the id of the button that closed it, or 0 on failure.
using MessageBoxHandler = std::function<int(const MessageBoxRequest &request)>;

// Installs a handler (empty for none) and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace aur::platform::user
