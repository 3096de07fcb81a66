// The namespace of named events, mutexes and semaphores within the process.
#pragma once

#include "errhandlingapi.h"
#include "kernel_object.h"
#include "winerror.h"

#include <string>

namespace aur::platform {

struct ObjectName
{
  bool named{false};
  // "Global\\" names and the others (with or without "Local\\") are two namespaces, as on Windows.
  bool global{false};
  // The name without its namespace prefix.
  std::wstring name;
  // The key under which the process finds the object: namespace and name.
  std::wstring key;
};

// Checks a name given to a Create/Open function; null or empty means unnamed. False, with the
// last error set, for a name that is too long or holds a backslash after its prefix.
bool ParseObjectName(LPCWSTR name, ObjectName &out);

// The live object of that name, or null (namespace lock held).
std::shared_ptr<KernelObject> FindNamedObject(const std::wstring &key);
// Enters an object under its name (namespace lock held).
void AddNamedObject(const std::wstring &key, const std::shared_ptr<KernelObject> &object);
std::unique_lock<std::mutex> LockNamedObjects();

// Checks the name given to an Open function: as ParseObjectName, and an unnamed object cannot
// be opened (ERROR_INVALID_PARAMETER).
bool ParseOpenName(LPCWSTR name, ObjectName &out);

// The Create functions of the objects that live only in this process: a handle to a new object
// from make(), or, when the name is taken by a live object of the same kind, a handle to that one
// with ERROR_ALREADY_EXISTS (the second create's own arguments are ignored); a name taken by
// another kind of object fails with ERROR_INVALID_HANDLE.
template <class T, class Make> HANDLE CreateNamedObject(LPCWSTR lpName, Make &&make)
{
  ObjectName name;
  if (!ParseObjectName(lpName, name))
    return nullptr;
  if (!name.named) {
    HANDLE handle = InsertHandle(make());
    if (handle)
      SetLastError(ERROR_SUCCESS);
    return handle;
  }
  std::unique_lock<std::mutex> names = LockNamedObjects();
  if (std::shared_ptr<KernelObject> existing = FindNamedObject(name.key)) {
    if (!std::dynamic_pointer_cast<T>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = InsertHandle(existing);
    if (handle)
      SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  std::shared_ptr<T> object = make();
  HANDLE handle = InsertHandle(object);
  if (!handle)
    return nullptr;
  AddNamedObject(name.key, object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

} // namespace aur::platform
