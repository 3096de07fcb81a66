// Records the message boxes asked for while it lives and answers them, on whatever thread
// asks, without showing anything: the window system's boxes and the toolkit's own (those with
// a detail text come with hasDetail set and the detail apart).
#pragma once

#include "platform/user/message_box.h"

#include <memory>
#include <vector>

namespace aur::testing {

using MessageBoxRequest = aur::platform::user::MessageBoxRequest;

class CMessageBoxCapture
{
public:
  // Every box is answered with answer unless answers were queued with QueueAnswer.
  explicit CMessageBoxCapture(int answer = IDOK);
  ~CMessageBoxCapture();
  CMessageBoxCapture(const CMessageBoxCapture &) = delete;
  CMessageBoxCapture &operator=(const CMessageBoxCapture &) = delete;

  void SetAnswer(int answer);
  // Answers for the next boxes, in order, before the default one.
  void QueueAnswer(int answer);

  std::vector<MessageBoxRequest> Requests() const;
  size_t Count() const;
  // Waits, dispatching the calling thread's messages, until count boxes have been asked for.
  bool WaitForCount(size_t count, DWORD timeoutMs = 10000) const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl;
};

} // namespace aur::testing
