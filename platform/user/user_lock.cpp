#include "user_lock.h"

namespace aur::platform::user {

std::recursive_mutex &UserLock()
{
  // Never destroyed: threads may still leave the window system while the process exits.
  static std::recursive_mutex *lock = new std::recursive_mutex;
  return *lock;
}

} // namespace aur::platform::user
