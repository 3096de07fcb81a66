// Per-thread scratch buffers for the code-page conversions: each thread converts through its
// own block, so conversions on different threads share no memory and take no lock. A block
// grows in steps of 1024 characters, never shrinks, and is freed when its thread ends.
#pragma once

#include <algorithm>
#include <boost/thread/tss.hpp>
#include <cstddef>
#include <new>

namespace tsb {

template <class T> class CThreadSafeBuffer
{
public:
  CThreadSafeBuffer() = default;
  CThreadSafeBuffer(const CThreadSafeBuffer &) = delete;
  CThreadSafeBuffer &operator=(const CThreadSafeBuffer &) = delete;
  ~CThreadSafeBuffer() { delete[] m_data; }

  // The calling thread's buffer, created empty on its first use. It must stay on that thread.
  static CThreadSafeBuffer *Get()
  {
    boost::thread_specific_ptr<CThreadSafeBuffer> &slot = Slot();
    CThreadSafeBuffer *buffer = slot.get();
    if (!buffer) {
      buffer = new CThreadSafeBuffer;
      slot.reset(buffer);
    }
    return buffer;
  }

  // Room for at least n characters; the old content is not kept when the block is replaced.
  T *Reserve(size_t n)
  {
    if (m_data && m_capacity >= n)
      return m_data;
    const size_t larger = std::max(m_capacity, n);
    if (larger > (static_cast<size_t>(-1) / sizeof(T) >> 1))
      throw std::bad_alloc();
    const size_t capacity = ((larger >> 10) + 1) << 10;
    delete[] m_data;
    m_data = nullptr;
    m_capacity = 0;
    m_data = new T[capacity];
    m_capacity = capacity;
    return m_data;
  }

  T *Data() const { return m_data; }
  size_t Capacity() const { return m_capacity; }

private:
  // Made on first use, so that conversions while other objects are constructed at start-up
  // work, and never destroyed, so that conversions in destructors that run at exit work too.
  // Every thread's buffer is still freed when its thread ends; the main thread's goes with
  // the process.
  static boost::thread_specific_ptr<CThreadSafeBuffer> &Slot()
  {
    static auto *slot = new boost::thread_specific_ptr<CThreadSafeBuffer>;
    return *slot;
  }

  T *m_data = nullptr;
  size_t m_capacity = 0;
};

} // namespace tsb
