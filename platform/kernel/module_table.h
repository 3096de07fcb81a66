// The process's table of modules behind HMODULE: the program, shared objects loaded through
// LoadLibraryW (or found loaded by the system), files mapped as data, and the built-in system
// modules. An HMODULE is a pointer to one of its records; a handle that is not in the table is
// refused with ERROR_INVALID_HANDLE (ERROR_MOD_NOT_FOUND where Windows says so).
#pragma once

#include "minwindef.h"
#include "resource_section.h"

#include <string>
#include <string_view>
#include <vector>

namespace aur::platform {

enum class ModuleLoad
{
  Image,    // a shared object whose code may run
  DataFile, // resources only: the file is mapped and nothing of it runs
};

// The file names LoadLibraryW("name") may stand for, in the order they are tried: "x.dll" and
// "x" give "libx.so" and "x.so" (and their lower-case forms), a name ending in ".so" is used
// as it is. A folder in name stays in front of each.
std::vector<std::string> ModuleFileCandidates(std::wstring_view name);

HMODULE ProgramModule();
HMODULE LoadModule(std::wstring_view name, ModuleLoad how);
BOOL FreeModule(HMODULE module);
HMODULE FindLoadedModule(std::wstring_view name);
FARPROC FindModuleProc(HMODULE module, const char *name);
// The real path of the module's file, as UTF-8; false (last error set) for a bad handle.
bool ModulePath(HMODULE module, std::string &path);

// The module's resource section (empty when it has none); null means the program. Returns
// false and sets the last error for a handle that is no module.
bool ModuleResources(HMODULE module, ResourceSection &section);
// The resources of the loaded module (the program or a shared object) whose file has that real
// path; false when no loaded module has it.
bool LoadedModuleResources(const std::string &realPath, ResourceSection &section);

} // namespace aur::platform
