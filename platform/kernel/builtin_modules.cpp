#include "builtin_modules.h"

#include "utf.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace aur::platform {

namespace {

// The Windows system modules whose interfaces the layer provides. A library that is neither
// here nor registered by a table (uxtheme.dll, for one) does not exist.
constexpr const wchar_t *kSystemModules[] = {
    L"kernel32.dll", L"user32.dll",   L"gdi32.dll",    L"advapi32.dll", L"shell32.dll", L"shlwapi.dll",
    L"ole32.dll",    L"oleaut32.dll", L"comctl32.dll", L"comdlg32.dll", L"version.dll", L"ws2_32.dll",
    L"iphlpapi.dll", L"msimg32.dll",  L"dbghelp.dll",  L"ntdll.dll",
};

struct Registry
{
  std::mutex lock;
  // Keyed by the upper-cased canonical name.
  std::map<std::wstring, std::pair<std::wstring, std::vector<BuiltinExport>>> modules;
  std::map<std::wstring, bool (*)()> presence;

  Registry()
  {
    for (const wchar_t *name : kSystemModules)
      modules[Upcase(name)].first = name;
  }
};

Registry &TheRegistry()
{
  static Registry registry;
  return registry;
}

// "KERNEL32", "kernel32.dll" and "Kernel32.DLL" all name kernel32.dll.
std::wstring Key(std::wstring_view name)
{
  std::wstring key = Upcase(name);
  if (key.find(L'.') == std::wstring::npos)
    key += L".DLL";
  return key;
}

} // namespace

void RegisterBuiltinExports(const wchar_t *module, const BuiltinExport *exports, size_t count)
{
  Registry &registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto &[name, table] = registry.modules[Key(module)];
  if (name.empty())
    name = module;
  table.insert(table.end(), exports, exports + count);
}

void SetBuiltinModulePresence(const wchar_t *module, bool (*present)())
{
  Registry &registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.presence[Key(module)] = present;
}

bool IsBuiltinModulePresent(std::wstring_view module)
{
  bool (*present)() = nullptr;
  {
    Registry &registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto found = registry.presence.find(Key(module));
    if (found != registry.presence.end())
      present = found->second;
  }
  // Asked outside the lock: the check may look at the file system.
  return !present || present();
}

std::wstring_view FindBuiltinModule(std::wstring_view name)
{
  if (name.find(L'/') != std::wstring_view::npos)
    return {};
  Registry &registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.modules.find(Key(name));
  // The names live as long as the registry, which lives as long as the process.
  return found == registry.modules.end() ? std::wstring_view() : std::wstring_view(found->second.first);
}

FARPROC FindBuiltinExport(std::wstring_view module, std::string_view name)
{
  Registry &registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.modules.find(Key(module));
  if (found == registry.modules.end())
    return nullptr;
  for (const BuiltinExport &entry : found->second.second)
    if (name == entry.name)
      return entry.proc;
  return nullptr;
}

} // namespace aur::platform
