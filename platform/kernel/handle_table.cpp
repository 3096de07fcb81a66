#include "handleapi.h"
#include "kernel_object.h"
#include "process_object.h"
#include "processthreadsapi.h"
#include "thread_object.h"

#include <unordered_map>

namespace aur::platform {

namespace {

// Handle values are multiples of 4, as on Windows, and stay below 2^30 so that callers that
// keep one in 32 bits lose nothing. They are handed out in rising order and so are not reused
// until the range has gone round once.
constexpr uintptr_t kStep = 4;
constexpr uintptr_t kFirst = 4;
constexpr uintptr_t kLast = 0x3FFFFFFC;

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct HandleTable
{
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next{kFirst};
};

// Never destroyed: detached threads may still close handles while the process exits.
HandleTable &TheTable()
{
  static HandleTable *table = new HandleTable;
  return *table;
}

} // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object)
{
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HandleTable &table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  constexpr size_t kCapacity = (kLast - kFirst) / kStep + 1;
  if (table.objects.size() >= kCapacity) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  uintptr_t value = table.next;
  while (table.objects.count(value))
    value = value == kLast ? kFirst : value + kStep;
  table.next = value == kLast ? kFirst : value + kStep;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle)
{
  if (handle == kCurrentThread)
    return CurrentThreadObject();
  if (handle == kCurrentProcess)
    return CurrentProcessObject();
  HandleTable &table = TheTable();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found != table.objects.end())
      return found->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool RemoveHandle(HANDLE handle)
{
  std::shared_ptr<KernelObject> object;
  HandleTable &table = TheTable();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    object = std::move(found->second);
    table.objects.erase(found);
  }
  // The last reference may go here; its destructor runs outside the table's lock.
  object.reset();
  return true;
}

} // namespace aur::platform

using namespace aur::platform;

extern "C" {

BOOL WINAPI CloseHandle(HANDLE hObject)
{
  if (hObject == kCurrentProcess || hObject == kCurrentThread)
    return TRUE;
  return RemoveHandle(hObject) ? TRUE : FALSE;
}

HANDLE WINAPI GetCurrentProcess(void)
{
  return kCurrentProcess;
}

HANDLE WINAPI GetCurrentThread(void)
{
  return kCurrentThread;
}

} // extern "C"
