#include "named_objects.h"
#include "sync_objects.h"
#include "synchapi.h"

namespace aur::platform {

bool SemaphoreObject::Release(LONG count, LONG *previousCount)
{
  std::unique_lock<std::mutex> lock = LockWaits();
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
  ObjectName name;
  if (!ParseObjectName(lpName, name))
    return nullptr;
  if (!name.named) {
    HANDLE handle = InsertHandle(std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount));
    if (handle)
      SetLastError(ERROR_SUCCESS);
    return handle;
  }
  std::unique_lock<std::mutex> names = LockNamedObjects();
  if (std::shared_ptr<KernelObject> existing = FindNamedObject(name.key)) {
    if (!std::dynamic_pointer_cast<SemaphoreObject>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = InsertHandle(existing);
    if (handle)
      SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  auto semaphore = std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount);
  HANDLE handle = InsertHandle(semaphore);
  if (!handle)
    return nullptr;
  AddNamedObject(name.key, semaphore);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
  std::shared_ptr<SemaphoreObject> semaphore = ReferenceHandle<SemaphoreObject>(hSemaphore);
  if (!semaphore)
    return FALSE;
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return semaphore->Release(lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}

} // extern "C"
