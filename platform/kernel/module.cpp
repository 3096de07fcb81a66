// LoadLibraryW and the other module functions over the module table.
#include "builtin_modules.h"
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_table.h"
#include "utf.h"
#include "winerror.h"
#include "winver.h"

#include <cstring>
#include <string>

using namespace aur::platform;

namespace {

// Any one of these makes LoadLibraryExW map the file for its resources instead of loading it as
// code.
constexpr DWORD kDataFileFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// Windows' rule for a buffer too small: as much as fits with a terminator, the buffer's size
// as result and ERROR_INSUFFICIENT_BUFFER.
template <typename Char> DWORD CopyTruncated(const std::basic_string<Char> &text, Char *buffer, DWORD size)
{
  // There is no room even for a terminator, so the result is 0 and not the size.
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, as the terminator needs a place too: 4 characters fit a size of 5, while a size
  // of 4 keeps 3 of them and returns 4.
  if (text.size() < size) {
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(text.size());
  }
  // text[kept] is the first unit to be dropped. If it is a UTF-8 continuation byte, the cut moves
  // back to the lead byte, which is dropped as well: the bytes 61 C3 A9 with size 3 start at kept
  // = 2, go back to 1 and leave only 61.
  size_t kept = size - 1;
  if constexpr (sizeof(Char) == 1) {
    // Never leave half of a UTF-8 sequence.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80)
      --kept;
  }
  std::memcpy(buffer, text.data(), kept * sizeof(Char));
  buffer[kept] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

} // namespace

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName)
{
  return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
  // hFile is reserved in the Win32 interface and has to be null.
  if (!lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Flags outside kDataFileFlags have no effect here.
  return LoadModule(lpLibFileName, (dwFlags & kDataFileFlags) ? ModuleLoad::DataFile : ModuleLoad::Image);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
  return FreeModule(hLibModule);
}

// A null module searches the program itself, and an ordinal in place of a name fails with
// ERROR_PROC_NOT_FOUND.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
  return FindModuleProc(hModule, lpProcName);
}

// Adds no reference to the module, so the handle should not be paired with a FreeLibrary call.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName)
{
  if (!lpModuleName)
    return ProgramModule();
  return FindLoadedModule(lpModuleName);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
  if (!lpModuleName)
    return ProgramModule();
  return FindLoadedModule(Utf8ToUtf16(lpModuleName));
}

// Paths are held as UTF-8 and converted before the copy, so nSize and the result count wide
// characters. ModulePath has already set the last error when it fails.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
  std::string path;
  if (!ModulePath(hModule, path))
    return 0;
  return CopyTruncated(Utf8ToUtf16(path), lpFilename, nSize);
}

// Here nSize and the result count UTF-8 bytes, so a path with other than ASCII letters needs more
// room than it has characters.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
  std::string path;
  if (!ModulePath(hModule, path))
    return 0;
  return CopyTruncated(path, lpFilename, nSize);
}

AUR_BUILTIN_EXPORTS(kernel32_modules, "kernel32.dll", AUR_EXPORT(LoadLibraryW), AUR_EXPORT(LoadLibraryExW),
                    AUR_EXPORT(FreeLibrary), AUR_EXPORT(GetProcAddress), AUR_EXPORT(GetModuleHandleW),
                    AUR_EXPORT(GetModuleHandleA), AUR_EXPORT(GetModuleFileNameW),
                    AUR_EXPORT(GetModuleFileNameA), AUR_EXPORT(FindResourceW), AUR_EXPORT(FindResourceExW),
                    AUR_EXPORT(LoadResource), AUR_EXPORT(LockResource), AUR_EXPORT(SizeofResource),
                    AUR_EXPORT(FreeResource))
AUR_BUILTIN_EXPORTS(user32_strings, "user32.dll", AUR_EXPORT(LoadStringW), AUR_EXPORT(LoadStringA))
AUR_BUILTIN_EXPORTS(version, "version.dll", AUR_EXPORT(GetFileVersionInfoSizeW),
                    AUR_EXPORT(GetFileVersionInfoW), AUR_EXPORT(VerQueryValueW))
