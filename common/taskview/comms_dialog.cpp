#include "taskview/comms_dialog.h"

#include <chrono>

namespace aur::cdf::dlg {

namespace {

// What a worker may be blocked on while the user-interface thread waits for it: the message
// box request, the communications warning and status texts of the main window (WM_APP+40 to
// +42), and closures posted to windows of this thread (WM_APP+50).
constexpr UINT kFirstSessionMessage = WM_APP + 40;
constexpr UINT kLastSessionMessage = WM_APP + 42;

void ServeWorkers()
{
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  while (::PeekMessageW(&msg, nullptr, kFirstSessionMessage, kLastSessionMessage, PM_REMOVE))
    ::DispatchMessageW(&msg);
  while (::PeekMessageW(&msg, nullptr, WM_AUR_ASYNC_EXECUTE, WM_AUR_ASYNC_EXECUTE, PM_REMOVE))
    ::DispatchMessageW(&msg);
}

} // namespace

void WaitDoneServing(ICommand &command)
{
  while (!command.WaitDoneFor(std::chrono::milliseconds(10)))
    ServeWorkers();
}

} // namespace aur::cdf::dlg
