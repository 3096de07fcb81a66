// Reading what a program under test wrote into the registry, in a form that a failed
// expectation shows in full.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

namespace aur::testing {

// The text of a value (the key's default value when name is null), without its terminator;
// "<no key>" or "<no value>" when either is missing.
inline std::wstring RegistryText(HKEY root, const std::wstring &path, const wchar_t *name = nullptr)
{
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return L"<no key>";
  DWORD size = 0;
  LSTATUS rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  std::vector<WCHAR> value(size / sizeof(WCHAR) + 1);
  if (rc == ERROR_SUCCESS)
    rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(value.data()), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    return L"<no value>";
  std::wstring text(value.data(), size / sizeof(WCHAR));
  while (!text.empty() && text.back() == 0)
    text.pop_back();
  return text;
}

inline bool RegistryKeyExists(HKEY root, const std::wstring &path)
{
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

} // namespace aur::testing
