// One receive of a protocol run in the background, so that the caller can transmit a request
// and still catch its answer: Run returns once the receive's requests have gone out.
#pragma once

#include "gw/can_msg.h"

#include <future>
#include <vector>

namespace aur::gw {

template <class P, class R> class CAsyncRx
{
public:
  explicit CAsyncRx(P *protocol) : m_protocol(protocol) {}
  CAsyncRx(const CAsyncRx &) = delete;
  CAsyncRx &operator=(const CAsyncRx &) = delete;
  // The receive writes into the buffer, so it must end first.
  ~CAsyncRx()
  {
    if (m_result.valid())
      m_result.wait();
  }

  // Returns once the receive's requests have gone out. A receive of nothing sends none, so
  // nothing would ever say it started: it runs when its result is asked for instead.
  void Run(unsigned int count, unsigned char option)
  {
    m_buffer.assign(count, can_msg{});
    m_received = 0;
    const auto receive = [this, count, option] {
      return m_protocol->Rx(m_buffer.data(), count, option, &m_received);
    };
    if (count == 0) {
      m_result = std::async(std::launch::deferred, receive);
      return;
    }
    m_result = std::async(std::launch::async, receive);
    m_protocol->WaitRxStarted();
  }

  R Result() { return m_result.get(); }

  std::vector<can_msg> Messages() const
  {
    return std::vector<can_msg>(m_buffer.begin(),
                                m_buffer.begin() + std::min<size_t>(m_received, m_buffer.size()));
  }

  bool IsDone() const
  {
    // A receive of nothing is never running: it is done whenever its result is taken.
    return !m_result.valid() || m_result.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
  }

private:
  P *m_protocol;
  std::vector<can_msg> m_buffer;
  unsigned int m_received = 0;
  std::future<R> m_result;
};

} // namespace aur::gw
