// The namespace of named events, mutexes and semaphores within the process.
#pragma once

#include "kernel_object.h"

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

} // namespace aur::platform
