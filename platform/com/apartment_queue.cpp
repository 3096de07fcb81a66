/*
 * Carries calls from any thread to the thread of a single-threaded apartment. Post queues a
 * function under the lock and posts a message to the apartment's hidden window; the window
 * procedure, running on the thread that made the window, drains the queue through RunPending. The
 * queue is held per thread and made on first request.
 */
#include "apartment_queue.h"

namespace aur::com {
namespace {

constexpr UINT kRunCalls = WM_APP + 0x3C1;
constexpr const wchar_t *kWindowClass = L"AurComApartment";

thread_local std::shared_ptr<CApartmentQueue> t_queue;

LRESULT CALLBACK ApartmentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == kRunCalls) {
    if (t_queue)
      t_queue->RunPending();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass()
{
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ApartmentWindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

} // namespace

std::shared_ptr<CApartmentQueue> CApartmentQueue::Current()
{
  if (t_queue || !InSingleThreadedApartment())
    return t_queue;
  auto queue = std::make_shared<CApartmentQueue>();
  if (RegisterWindowClass())
    queue->m_window =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!queue->m_window)
    return nullptr;
  // Kept only once the window exists, so a failed window creation is tried again at the next
  // request.
  t_queue = queue;
  return queue;
}

CApartmentQueue *CApartmentQueue::Existing()
{
  return t_queue.get();
}

CApartmentQueue::~CApartmentQueue()
{
  if (m_window)
    DestroyWindow(m_window);
}

void CApartmentQueue::Post(std::function<void()> call)
{
  {
    std::lock_guard hold(m_lock);
    m_calls.push_back(std::move(call));
  }
  PostMessageW(m_window, kRunCalls, 0, 0);
}

void CApartmentQueue::RunPending()
{
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard hold(m_lock);
      if (m_calls.empty())
        return;
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    // The lock is free while the call runs, so the call may itself post or run pending calls.
    call();
  }
}

} // namespace aur::com
