// findery's entries in the registry store: its AppID, and its class with the local server's
// path. The "LocalService" value under the AppID key makes the program start as the service.
#pragma once

#include <string>
#include <windows.h>

namespace findery {

inline constexpr const wchar_t *kAppIdText = L"{7901CDCB-BA2D-43D9-AD1D-0953E29B38C8}";
inline constexpr const wchar_t *kClsidText = L"{66847AA4-78E1-47dc-9D57-125036358C21}";
inline constexpr const wchar_t *kLibIdText = L"{2617BE34-20BF-4f32-8581-BF1ED75C1C27}";
inline constexpr const wchar_t *kServiceName = L"Findery Service";

// Machine classes go below HKEY_LOCAL_MACHINE, the user's below HKEY_CURRENT_USER
// (Software\Classes in both); a store this user may not write gives its access error.
// asService also writes "LocalService"; otherwise it is removed.
HRESULT RegisterServer(bool perUser, const std::wstring &modulePath, bool asService);
HRESULT UnregisterServer(bool perUser);
// The type library that the module carries as its resource TYPELIB 1 (or a library file),
// registered for the machine or the user with the module as its path; unregistering a library
// that is not registered is no error.
HRESULT RegisterTypeLibrary(bool perUser, const std::wstring &modulePath);
HRESULT UnregisterTypeLibrary(bool perUser);
// Whether the registered AppID names a service; the open error when findery is not registered.
LSTATUS ReadRole(bool &isService);

} // namespace findery
