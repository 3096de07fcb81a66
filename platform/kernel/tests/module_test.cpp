// Modules: shared objects through LoadLibraryW, the built-in system modules and their exports.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "mapped_objects.h"
#include "module_table.h"
#include "utf.h"
#include "winver.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The Windows-style name. The file behind it is libaur_kernel_test_plugin.so in the program's
// folder.
constexpr const wchar_t *kPlugin = L"aur_kernel_test_plugin.dll";

// Returns the folder with its trailing slash, so callers append a file name directly. readlink
// writes no terminator, hence the string is built from the returned length. If the link can't be
// read, rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::string ProgramFolder()
{
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string program(path, length > 0 ? size_t(length) : 0);
  return program.substr(0, program.rfind('/') + 1);
}

TEST(ModuleNames, DllNamesMapToSharedObjects)
{
  struct Case
  {
    const wchar_t *name;
    // Compared in order as well as content. The lib prefix comes before the bare name, and
    // lower-case spellings follow only when the name has capitals: MAPI32.dll gives four
    // candidates, ftd2xx.dll two. A folder is kept in front of the prefix, and a name that already
    // contains .so is left alone.
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {L"ftd2xx.dll", {"libftd2xx.so", "ftd2xx.so"}},
      {L"MAPI32.dll", {"libMAPI32.so", "MAPI32.so", "libmapi32.so", "mapi32.so"}},
      {L"SciLexer", {"libSciLexer.so", "SciLexer.so", "libscilexer.so", "scilexer.so"}},
      {L"busprobe.lang-de.dll", {"libbusprobe.lang-de.so", "busprobe.lang-de.so"}},
      {L"/opt/aurik/x.DLL", {"/opt/aurik/libx.so", "/opt/aurik/x.so"}},
      {L"libfoo.so", {"libfoo.so"}},
      {L"libfoo.so.1", {"libfoo.so.1"}},
      {L"trailing.", {"libtrailing.so", "trailing.so"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(aur::platform::ModuleFileCandidates(c.name), c.files) << aur::platform::Utf16ToUtf8(c.name);
}

TEST(Modules, SharedObjectLoadsWithItsExports)
{
  HMODULE plugin = LoadLibraryW(kPlugin);
  ASSERT_NE(plugin, nullptr) << GetLastError();
  // FARPROC is converted by way of void (*)(), which GCC's function cast warning accepts as a
  // match for every function type.
  auto answer = reinterpret_cast<int (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, "AurTestPluginAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);

  // Only the module's own symbols: not those of the libraries it depends on, and no ordinals.
  SetLastError(0);
  // A plain dlsym on a library handle also searches its dependencies, so malloc would be found in
  // the C library unless the result is checked against the module itself.
  EXPECT_EQ(GetProcAddress(plugin, "malloc"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // An ordinal is a small number carried in the pointer, here 1, and must be recognised before
  // anything reads it as a string.
  EXPECT_EQ(GetProcAddress(plugin, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(plugin, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(plugin, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  char real[PATH_MAX];
  // The expected path goes through realpath because the reported name is compared as text, and a
  // symbolic link in the folder would make the two differ.
  ASSERT_NE(realpath((ProgramFolder() + "libaur_kernel_test_plugin.so").c_str(), real), nullptr);
  EXPECT_EQ(std::wstring(path, length), aur::platform::Utf8ToUtf16(real));
  EXPECT_TRUE(FreeLibrary(plugin));
}

TEST(Modules, LoadsAreCountedUntilTheLastFree)
{
  HMODULE first = LoadLibraryW(kPlugin);
  ASSERT_NE(first, nullptr);
  // Another spelling of the same library must find the existing entry and add a reference to it,
  // not create a second module.
  HMODULE second = LoadLibraryW(L"AUR_KERNEL_TEST_PLUGIN.DLL");
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetModuleHandleW(kPlugin), first);
  EXPECT_EQ(GetModuleHandleA("aur_kernel_test_plugin.dll"), first);

  // Two loads need two frees. After the first, both the handle and the mapping must remain; after
  // the second, both must be gone, which is why the loader is asked as well as the module table.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(kPlugin), first);
  EXPECT_TRUE(kernel_test::IsMappedBySystem("libaur_kernel_test_plugin.so"));
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleW(kPlugin), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(kernel_test::IsMappedBySystem("libaur_kernel_test_plugin.so"));
}

TEST(Modules, MissingLibrariesFailWithModNotFound)
{
  // Covers bare names with and without the extension, in mixed case, and a full path whose folder
  // doesn't exist. All must report the same error, since callers use it to tell an absent library
  // from a damaged one.
  for (const wchar_t *name :
       {L"no_such_library.dll", L"uxtheme.dll", L"UxTheme", L"MsCorEE.dll", L"/nonexistent/folder/x.dll"}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr) << aur::platform::Utf16ToUtf8(name);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << aur::platform::Utf16ToUtf8(name);
    EXPECT_EQ(GetModuleHandleW(name), nullptr);
  }
}

TEST(Modules, DamagedLibraryIsRefused)
{
  const std::string path = ProgramFolder() + "libaur_kernel_test_damaged.so";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load. The file exists but has no ELF header, and the error must say so instead of reporting it
  // as not found.
  std::ofstream(path) << "not an ELF file\n";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"aur_kernel_test_damaged.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  SetLastError(0);
  // Asking for a data file only doesn't get round the format check.
  EXPECT_EQ(LoadLibraryExW(L"aur_kernel_test_damaged.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  std::remove(path.c_str());
}

TEST(Modules, BuiltinModulesAreAlwaysLoaded)
{
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"KERNEL32"), kernel32);
  EXPECT_EQ(GetModuleHandleA("Kernel32.DLL"), kernel32);
  EXPECT_EQ(LoadLibraryW(L"kernel32.dll"), kernel32);
  // Freeing a built-in module succeeds but doesn't unload it: the next lookup returns the same
  // handle.
  EXPECT_TRUE(FreeLibrary(kernel32));
  EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), kernel32);
  EXPECT_NE(GetModuleHandleA("Iphlpapi.dll"), nullptr);
  EXPECT_NE(GetModuleHandleW(L"user32.dll"), kernel32);

  // The exported address must be the very function this program links to, so that calls through
  // either route run the same code.
  EXPECT_EQ(GetProcAddress(kernel32, "GetModuleHandleW"),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetModuleHandleW)));
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(L"version"), "VerQueryValueW"),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&VerQueryValueW)));
  SetLastError(0);
  // Export names are case-sensitive, unlike the module names above.
  EXPECT_EQ(GetProcAddress(kernel32, "getmodulehandlew"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
}

TEST(Modules, ExportTableOfAStaticLibrarySurvivesTheLink)
{
  // Nothing in this program calls into the table's object file: only the link option keeps it.
  HMODULE module = GetModuleHandleW(L"aurtest.dll");
  // The module is found without a LoadLibraryW call, so its table must have been registered by the
  // time the test runs.
  ASSERT_NE(module, nullptr);
  auto exported =
      reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "AurTestExported")));
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported(), 7);
}

TEST(Modules, ProgramFileNameFollowsTheTruncationRule)
{
  char real[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  const std::wstring expected = aur::platform::Utf8ToUtf16(real);

  wchar_t buffer[MAX_PATH];
  // On success the result is the length without the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, MAX_PATH), expected.size());

  wchar_t small[6];
  SetLastError(0);
  // A truncated result returns the full buffer size instead: 6 for five characters and a
  // terminator. A return value equal to the size passed in therefore signals truncation.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 6), 6u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), expected.substr(0, 5));

  char narrow[PATH_MAX];
  // The narrow call counts UTF-8 bytes, so it is compared with the byte length of the real path.
  EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, sizeof narrow), std::string(real).size());
  EXPECT_STREQ(narrow, real);

  // The running program can be looked up by file name or by full path, and both give the handle
  // that a null name returns.
  const std::wstring programName = expected.substr(expected.rfind(L'/') + 1);
  EXPECT_EQ(GetModuleHandleW(programName.c_str()), GetModuleHandleW(nullptr));
  EXPECT_EQ(GetModuleHandleW(expected.c_str()), GetModuleHandleW(nullptr));
}

TEST(Modules, BadHandlesAreRefused)
{
  const HMODULE bogus = reinterpret_cast<HMODULE>(0x1234);
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(bogus));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(bogus, "x"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  wchar_t buffer[16];
  // Unlike the two calls above, this one reports an unknown handle as a module that was not found.
  EXPECT_EQ(GetModuleFileNameW(bogus, buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  // The second parameter is reserved and must be null. The plugin's name is valid, so only that
  // argument can cause the failure.
  EXPECT_EQ(LoadLibraryExW(kPlugin, reinterpret_cast<HANDLE>(1), 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
