// The system modules the layer implements itself (kernel32.dll, user32.dll, iphlpapi.dll ...).
// They are always loaded, and GetProcAddress finds the layer's functions in them by name.
//
// An area makes its functions reachable by name with one table in one of its .cpp files:
//
//   AUR_BUILTIN_EXPORTS(iphlpapi, "iphlpapi.dll",
//                       AUR_EXPORT(NotifyIpInterfaceChange),
//                       AUR_EXPORT(CancelMibChangeNotify2))
//
// and one line in its CMakeLists.txt (cmake/aur_resources.cmake):
//
//   aur_builtin_exports(aur_net iphlpapi)
//
// The table registers itself at start-up. Nothing calls into its object file, so a program
// linking the area's static library would leave it out; the CMake line makes every program or
// shared object that links the library keep it. A module named by a table becomes a built-in
// module even when it is not one of the fixed list in builtin_modules.cpp.
#pragma once

#include "minwindef.h"

#include <cstddef>
#include <string_view>

namespace aur::platform {

struct BuiltinExport
{
  const char *name;
  FARPROC proc;
};

void RegisterBuiltinExports(const wchar_t *module, const BuiltinExport *exports, size_t count);

// A built-in module that stands in for something the system may lack (MAPI32.dll for the
// desktop's mail helper) loads only while present() answers true; otherwise LoadLibraryW and
// GetModuleHandleW fail with ERROR_MOD_NOT_FOUND, as for a library that is not installed.
void SetBuiltinModulePresence(const wchar_t *module, bool (*present)());
// True unless the module has a presence check that answers false.
bool IsBuiltinModulePresent(std::wstring_view module);

// The canonical name ("kernel32.dll") of the built-in module that name ("KERNEL32",
// "Kernel32.DLL") stands for, or an empty view.
std::wstring_view FindBuiltinModule(std::wstring_view name);
// Null when the module has no export of that name (names are case-sensitive, as on Windows).
FARPROC FindBuiltinExport(std::wstring_view module, std::string_view name);

class BuiltinExportTable
{
public:
  template <size_t N> BuiltinExportTable(const wchar_t *module, const BuiltinExport (&exports)[N])
  {
    RegisterBuiltinExports(module, exports, N);
  }
  template <size_t N>
  BuiltinExportTable(const wchar_t *module, const BuiltinExport (&exports)[N], bool (*present)())
  {
    RegisterBuiltinExports(module, exports, N);
    SetBuiltinModulePresence(module, present);
  }
};

} // namespace aur::platform

#define AUR_EXPORT(function)                                                                                 \
  ::aur::platform::BuiltinExport                                                                             \
  {                                                                                                          \
#function, reinterpret_cast < FARPROC>(reinterpret_cast <void (*)()>(&function))                         \
  }

#define AUR_BUILTIN_EXPORTS_IF(tag, module, present, ...)                                                    \
  extern "C" {                                                                                               \
  extern const char aur_builtin_exports_##tag;                                                               \
  const char aur_builtin_exports_##tag = 0;                                                                  \
  }                                                                                                          \
  namespace {                                                                                                \
  const ::aur::platform::BuiltinExport aurBuiltinExports_##tag[] = {__VA_ARGS__};                            \
  const ::aur::platform::BuiltinExportTable aurBuiltinExportTable_##tag{L"" module, aurBuiltinExports_##tag, \
                                                                        present};                            \
  }

#define AUR_BUILTIN_EXPORTS(tag, module, ...)                                                                \
  extern "C" {                                                                                               \
  extern const char aur_builtin_exports_##tag;                                                               \
  const char aur_builtin_exports_##tag = 0;                                                                  \
  }                                                                                                          \
  namespace {                                                                                                \
  const ::aur::platform::BuiltinExport aurBuiltinExports_##tag[] = {__VA_ARGS__};                            \
  const ::aur::platform::BuiltinExportTable aurBuiltinExportTable_##tag{L"" module,                          \
                                                                        aurBuiltinExports_##tag};            \
  }
