/*
 * Creates, opens, sets and resets events behind handles. The create calls reduce their arguments
 * to a name and two booleans and meet in one helper, while OpenEventW looks the name up among the
 * named objects and inserts a handle for what it finds. Setting and resetting turn the handle back
 * into a shared pointer, which keeps the event alive for the length of the call.
 */
#include "named_objects.h"
#include "sync_objects.h"
#include "synchapi.h"
#include "utf.h"

using namespace aur::platform;

namespace {

HANDLE CreateEventObject(LPCWSTR lpName, bool manualReset, bool initialState)
{
  return CreateNamedObject<EventObject>(
      lpName, [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

} // namespace

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
  return CreateEventObject(lpName, bManualReset != FALSE, bInitialState != FALSE);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
  if (!lpName)
    return CreateEventObject(nullptr, bManualReset != FALSE, bInitialState != FALSE);
  std::wstring name = Utf8ToUtf16(lpName);
  return CreateEventObject(name.c_str(), bManualReset != FALSE, bInitialState != FALSE);
}

HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD)
{
  // A bit outside the two known flags fails the call instead of being dropped.
  if (dwFlags & ~static_cast<DWORD>(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEventObject(lpName, (dwFlags & CREATE_EVENT_MANUAL_RESET) != 0,
                           (dwFlags & CREATE_EVENT_INITIAL_SET) != 0);
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName)
{
  ObjectName name;
  if (!ParseOpenName(lpName, name))
    return nullptr;
  // Held until the return, so lookup and InsertHandle happen under one lock.
  std::unique_lock<std::mutex> names = LockNamedObjects();
  std::shared_ptr<KernelObject> existing = FindNamedObject(name.key);
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The lookup yields a KernelObject of whatever kind, so the name may belong to something other
  // than an event.
  if (!std::dynamic_pointer_cast<EventObject>(existing)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertHandle(existing);
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
  std::shared_ptr<EventObject> event = ReferenceHandle<EventObject>(hEvent);
  if (!event)
    return FALSE;
  event->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent)
{
  std::shared_ptr<EventObject> event = ReferenceHandle<EventObject>(hEvent);
  if (!event)
    return FALSE;
  event->Reset();
  return TRUE;
}

} // extern "C"
