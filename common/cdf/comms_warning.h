// The communications warning as the interactive error handler uses it, and the one factory
// that makes it. The dialog runs modally on the main window's thread (posted there with
// WM_APP+41); the worker reaches it only through these operations.
#pragma once

#include "framework/tstring.h"

#include <functional>
#include <memory>
#include <windows.h>

class IAurDialog;

namespace aur::cdf {

class ICommsWarning
{
public:
  virtual ~ICommsWarning() = default;
  // The face posted to the main window, which runs it with RunModal.
  virtual IAurDialog *GetDialog() = 0;
  // 0: the content windows exist; 1: the modal run has finished. True when the event is set
  // or became set within the time.
  virtual bool WaitForEvent(int which, DWORD timeoutMs) = 0;
  // Any thread: stores the end code and wakes the modal loop.
  virtual void EndModal(int code) = 0;
  // Shows the text when it differs from the one shown; the window is changed on its own thread.
  virtual void SetErrorText(const tstring &text) = 0;
  // Whether the user asked to give up.
  virtual bool IsCancelled() = 0;
};

// Makes the warning for a session's description; null when none can be made.
using CommsWarningFactory = std::function<std::shared_ptr<ICommsWarning>(const tstring &description)>;

// Installs the factory (an empty one makes none) and returns the one installed before.
CommsWarningFactory SetCommsWarningFactory(CommsWarningFactory factory);
std::shared_ptr<ICommsWarning> MakeCommsWarning(const tstring &description);

} // namespace aur::cdf
