// FindResourceW and the functions that hand out a found resource's data.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_table.h"
#include "resource_section.h"
#include "winerror.h"

using namespace aur::platform;

namespace {

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language, bool exact)
{
  ResourceSection section;
  if (!ModuleResources(module, section))
    return nullptr;
  const aur::platform::res::Entry *entry = nullptr;
  if (DWORD error = section.Find(ResourceKey::From(type), ResourceKey::From(name), language, exact, entry)) {
    SetLastError(error);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<aur::platform::res::Entry *>(entry));
}

// The entry behind a handle FindResourceW gave for this module, or null.
const aur::platform::res::Entry *EntryOf(HMODULE module, HRSRC resource, ResourceSection &section)
{
  if (!ModuleResources(module, section))
    return nullptr;
  if (!section.Owns(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<const aur::platform::res::Entry *>(resource);
}

} // namespace

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
  return Find(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), false);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage)
{
  // The neutral language asks for the usual order of languages.
  return Find(hModule, lpType, lpName, wLanguage, wLanguage != MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo)
{
  ResourceSection section;
  const aur::platform::res::Entry *entry = EntryOf(hModule, hResInfo, section);
  return entry ? const_cast<void *>(section.Data(*entry)) : nullptr;
}

// Resources are read-only data of the module: "locking" is the identity.
LPVOID WINAPI LockResource(HGLOBAL hResData)
{
  return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
  ResourceSection section;
  const aur::platform::res::Entry *entry = EntryOf(hModule, hResInfo, section);
  return entry ? entry->dataSize : 0;
}

BOOL WINAPI FreeResource(HGLOBAL)
{
  return FALSE;
}
