// A process-wide slot holding one shared object that the window system calls out to (the
// presenter, the notification-icon host): set and read under its own lock, never destroyed, so
// that calls during the process's exit still find it.
#pragma once

#include <memory>
#include <mutex>

namespace aur::platform::user {

template <class T> class CSharedSlot
{
public:
  // Installs the object (null for none) and returns the previous one.
  std::shared_ptr<T> Set(std::shared_ptr<T> object)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(m_object, object);
    return object;
  }
  std::shared_ptr<T> Get()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_object;
  }

private:
  std::mutex m_lock;
  std::shared_ptr<T> m_object;
};

} // namespace aur::platform::user
