// What the inner part of a device session shares with every other: notifications of the
// subject it serves, and closures its workers hand to the UI thread that run only while the
// part is still alive (a result arriving after the session is gone is dropped).
#pragma once

#include "framework/app_context.h"
#include "framework/subject.h"
#include "ui/core/async_lambda.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace aur {

template <class Part> class CSessionPosts
{
public:
  explicit CSessionPosts(ISubject *owner) : m_owner(owner) {}
  CSessionPosts(const CSessionPosts &) = delete;
  CSessionPosts &operator=(const CSessionPosts &) = delete;

  void Notify(uint32_t bit)
  {
    if (INotifier *notifier = m_owner->GetNotifier())
      notifier->Notify(m_owner, bit);
  }

  // Runs the function on the main window's thread, unless the part has ended by then.
  void Post(std::function<void(Part &)> function)
  {
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    aur::PostAsyncLambda(GetAppContext()->GetMainWindow(), [this, alive, function = std::move(function)] {
      if (*alive)
        function(static_cast<Part &>(*this));
    });
  }

protected:
  // First in the part's destructor: nothing posted runs any more.
  void EndPosts() { *m_alive = false; }
  // For the part's own callbacks from other threads.
  const std::shared_ptr<std::atomic<bool>> &Alive() const { return m_alive; }

private:
  ISubject *m_owner;
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace aur
