/*
 * Writes, removes and reads the registry entries that let COM start the program, below
 * Software\Classes of the machine's or the user's hive. The delete helpers count a missing key or
 * value as already deleted, so unregistering can be repeated. RegisterServer and UnregisterServer
 * chain their steps on rc: the first failure ends the work, leaves the earlier steps in place and
 * comes back as an HRESULT. ReadRole later looks for the LocalService value that RegisterServer
 * writes.
 */
#include "registration.h"

#include "discovery/discovery_service.h"

#include <oleauto.h>

namespace findery {
namespace {

constexpr const wchar_t *kExecutableName = L"findery";

HKEY Hive(bool perUser)
{
  return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring Classes(const std::wstring &path)
{
  return L"Software\\Classes\\" + path;
}

// Creates the key if needed and writes one text; a null name sets the key's default value.
LSTATUS SetText(HKEY hive, const std::wstring &path, const wchar_t *name, const std::wstring &value)
{
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS)
    return rc;
  // The size is in bytes and includes the terminating NUL: "ab" counts as three characters.
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc;
}

LSTATUS DeleteTree(HKEY hive, const std::wstring &path)
{
  const LSTATUS rc = RegDeleteTreeW(hive, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LSTATUS DeleteValue(HKEY hive, const std::wstring &path, const wchar_t *name)
{
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(hive, path.c_str(), 0, KEY_WRITE, &key);
  if (rc == ERROR_FILE_NOT_FOUND)
    return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS)
    return rc;
  rc = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Whether this hive holds findery's library (of any version).
bool Registered(bool perUser)
{
  HKEY key = nullptr;
  const std::wstring path = Classes(std::wstring(L"TypeLib\\") + kLibIdText);
  if (RegOpenKeyExW(Hive(perUser), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

HRESULT Result(LSTATUS rc)
{
  // Access denied, code 5, becomes 0x80070005.
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

} // namespace

HRESULT RegisterServer(bool perUser, const std::wstring &modulePath, bool asService)
{
  const HKEY hive = Hive(perUser);
  const std::wstring appId = Classes(std::wstring(L"AppID\\") + kAppIdText);
  const std::wstring clsid = Classes(std::wstring(L"CLSID\\") + kClsidText);
  LSTATUS rc = SetText(hive, appId, nullptr, kServiceName);
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, Classes(std::wstring(L"AppID\\") + kExecutableName), L"AppID", kAppIdText);
  if (rc == ERROR_SUCCESS)
    rc = asService ? SetText(hive, appId, L"LocalService", kServiceName)
                   : DeleteValue(hive, appId, L"LocalService");
  // The class key is written afresh, so nothing of an older registration stays.
  if (rc == ERROR_SUCCESS)
    rc = DeleteTree(hive, clsid);
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, clsid, nullptr, L"AurDiscoveryService Class");
  // Quoted, so that a path with blanks is read as one program name.
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, clsid + L"\\LocalServer32", nullptr, L"\"" + modulePath + L"\"");
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, clsid + L"\\LocalServer32", L"ThreadingModel", L"Apartment");
  if (rc == ERROR_SUCCESS)
    rc = SetText(hive, clsid + L"\\TypeLib", nullptr, kLibIdText);
  return Result(rc);
}

HRESULT UnregisterServer(bool perUser)
{
  const HKEY hive = Hive(perUser);
  LSTATUS rc = DeleteTree(hive, Classes(std::wstring(L"CLSID\\") + kClsidText));
  if (rc == ERROR_SUCCESS)
    rc = DeleteTree(hive, Classes(std::wstring(L"AppID\\") + kAppIdText));
  if (rc == ERROR_SUCCESS)
    rc = DeleteTree(hive, Classes(std::wstring(L"AppID\\") + kExecutableName));
  return Result(rc);
}

HRESULT RegisterTypeLibrary(bool perUser, const std::wstring &modulePath)
{
  ITypeLib *library = nullptr;
  // Loaded without registering, so the choice between user and machine is made below.
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr))
    return hr;
  // The per-user call takes a writable string, hence the copy.
  std::wstring path = modulePath;
  hr = perUser ? RegisterTypeLibForUser(library, path.data(), nullptr)
               : RegisterTypeLib(library, path.c_str(), nullptr);
  library->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary(bool perUser)
{
  const GUID &libid = LIBID_AurDiscoveryServiceLib;
  const HRESULT hr = perUser ? UnRegisterTypeLibForUser(libid, 1, 5, LOCALE_NEUTRAL, SYS_WIN64)
                             : UnRegisterTypeLib(libid, 1, 5, LOCALE_NEUTRAL, SYS_WIN64);
  // The registry error counts as success only if the library's key cannot be opened in this hive;
  // while some version is still there, the error is returned.
  return hr == TYPE_E_REGISTRYACCESS && !Registered(perUser) ? S_OK : hr;
}

LSTATUS ReadRole(bool &isService)
{
  isService = false;
  HKEY key = nullptr;
  // HKEY_CLASSES_ROOT merges the user's and the machine's classes, so either kind of registration
  // is found.
  const LSTATUS rc =
      RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"AppID\\") + kAppIdText).c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS)
    return rc;
  wchar_t value[261] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  // Only presence and type count, not the text. A text that does not fit the 260 characters makes
  // the query fail and reads as no service.
  isService = RegQueryValueExW(key, L"LocalService", nullptr, &type, reinterpret_cast<BYTE *>(value),
                               &size) == ERROR_SUCCESS &&
              type == REG_SZ;
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

} // namespace findery
