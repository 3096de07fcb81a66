/*
 * Creates counting semaphores and raises their counts. ReleaseSemaphore resolves the handle and
 * checks the amount, then Release changes the count under the lock from LockWaits.
 */
#include "named_objects.h"
#include "sync_objects.h"
#include "synchapi.h"

namespace aur::platform {

bool SemaphoreObject::Release(LONG count, LONG *previousCount)
{
  std::unique_lock<std::mutex> lock = LockWaits();
  // Subtracting avoids the overflow that adding could cause. With maximum 5 and count 4, releasing
  // 2 fails as a whole and the count stays 4.
  if (count > m_maximum - m_count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  if (previousCount)
    *previousCount = m_count;
  m_count += count;
  Changed();
  return true;
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName)
{
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamedObject<SemaphoreObject>(
      lpName, [&] { return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount); });
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
  std::shared_ptr<SemaphoreObject> semaphore = ReferenceHandle<SemaphoreObject>(hSemaphore);
  if (!semaphore)
    return FALSE;
  // Release doesn't test the sign itself: a negative amount would pass its maximum check and lower
  // the count.
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return semaphore->Release(lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}

} // extern "C"
