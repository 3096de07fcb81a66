/*
 * Swaps in a message box handler that notes each request and returns a preset answer, then puts
 * the earlier handler back on destruction. The state sits in a shared block under one mutex,
 * because the threads that ask and the test that reads both touch it.
 */
#include "message_box_capture.h"

#include "message_pump.h"

#include <deque>
#include <mutex>

namespace aur::testing {

struct CMessageBoxCapture::Impl
{
  mutable std::mutex lock;
  int answer{IDOK};
  std::deque<int> queued;
  std::vector<MessageBoxRequest> requests;
  aur::platform::user::MessageBoxHandler previous;
};

CMessageBoxCapture::CMessageBoxCapture(int answer) : impl(std::make_shared<Impl>())
{
  impl->answer = answer;
  // The handler holds only a weak reference: a call arriving after the capture is gone returns 0
  // instead of touching freed state, and the strong reference it takes keeps the state alive
  // during a call.
  std::weak_ptr<Impl> weak = impl;
  impl->previous = aur::platform::user::SetMessageBoxCapture([weak](const MessageBoxRequest &request) {
    std::shared_ptr<Impl> self = weak.lock();
    if (!self)
      return 0;
    std::lock_guard<std::mutex> guard(self->lock);
    self->requests.push_back(request);
    if (!self->queued.empty()) {
      const int answer = self->queued.front();
      self->queued.pop_front();
      return answer;
    }
    return self->answer;
  });
}

CMessageBoxCapture::~CMessageBoxCapture()
{
  aur::platform::user::SetMessageBoxCapture(impl->previous);
}

void CMessageBoxCapture::SetAnswer(int answer)
{
  std::lock_guard<std::mutex> guard(impl->lock);
  impl->answer = answer;
}

void CMessageBoxCapture::QueueAnswer(int answer)
{
  std::lock_guard<std::mutex> guard(impl->lock);
  impl->queued.push_back(answer);
}

std::vector<MessageBoxRequest> CMessageBoxCapture::Requests() const
{
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->requests;
}

size_t CMessageBoxCapture::Count() const
{
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->requests.size();
}

bool CMessageBoxCapture::WaitForCount(size_t count, DWORD timeoutMs) const
{
  // Count takes and drops the lock at each check, so a box asked for by a dispatched message can
  // record itself meanwhile.
  return PumpUntil([&] { return Count() >= count; }, timeoutMs);
}

} // namespace aur::testing
