// Any file may be opened as a data file or asked for its version: its bytes are outside input.
// Reading strings, message texts, dialogs and version values out of it must never fault.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "platform/kernel/dialog_template.h"
#include "platform/kernel/message_table.h"
#include "platform/kernel/utf.h"
#include "winver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string &ScratchPath()
{
  // The process id keeps fuzzer processes running side by side from overwriting each other's file.
  static const std::string path = "/tmp/aur_module_file_fuzz_" + std::to_string(getpid()) + ".so";
  return path;
}

void RemoveScratch()
{
  std::remove(ScratchPath().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // This call builds the path string before RemoveScratch is registered; exit work runs in reverse
  // order, so the string still exists when the handler reads it.
  static const std::string path = ScratchPath();
  static const std::wstring widePath = aur::platform::Utf8ToUtf16(path);
  // The run leaves no file behind when it ends.
  static const bool removedAtExit = std::atexit(RemoveScratch) == 0;
  (void)removedAtExit;
  // Mode "wb" truncates, so a short input keeps no tail of a longer one before it.
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  // Closing flushes the buffered bytes; the calls below reopen the file by path and would
  // otherwise miss them.
  std::fclose(file);

  if (const DWORD versionSize = GetFileVersionInfoSizeW(widePath.c_str(), nullptr)) {
    // The block has exactly the reported size, and the queries below return pointers into it.
    std::vector<unsigned char> block(versionSize);
    if (GetFileVersionInfoW(widePath.c_str(), 0, versionSize, block.data())) {
      void *value = nullptr;
      UINT length = 0;
      for (const wchar_t *query :
           {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\040904b0\\FileVersion"})
        VerQueryValueW(block.data(), query, &value, &length);
    }
  }

  HMODULE module = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module)
    return 0;
  wchar_t text[64];
  char narrow[64];
  // String tables come in blocks of 16, numbered id / 16 + 1, so ids 0 to 47 cover blocks 1 to 3.
  for (UINT id = 0; id < 48; ++id) {
    LoadStringW(module, id, text, 64);
    LoadStringA(module, id, narrow, 64);
  }
  std::wstring message;
  for (DWORD id : {0u, 1u, 2u, 0xC4600100u})
    aur::platform::FindMessageText(module, id, 0, message);
  for (WORD id = 1; id < 4; ++id) {
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCE(id), RT_DIALOG)) {
      aur::platform::DialogTemplate dialog;
      // The template bytes belong to the module, so parsing must come before FreeLibrary.
      aur::platform::ParseDialogTemplate(LockResource(LoadResource(module, found)),
                                         SizeofResource(module, found), dialog);
    }
  }
  FreeLibrary(module);
  return 0;
}
