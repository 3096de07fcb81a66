// LoadStringW over RT_STRING blocks: block n holds the texts of ids 16(n-1) to 16n-1.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_table.h"
#include "resource_section.h"
#include "utf.h"
#include "winerror.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace aur::platform;

namespace {

// The entry of id, not terminated; false with the last error set when the table lacks it.
bool FindString(HINSTANCE module, UINT id, const wchar_t *&text, size_t &length)
{
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  ResourceSection section;
  if (!ModuleResources(module, section))
    return false;
  const res::Entry *entry = nullptr;
  if (DWORD error = section.Find(ResourceKey::From(RT_STRING), ResourceKey::Id(WORD((id >> 4) + 1)),
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), false, entry)) {
    SetLastError(error);
    return false;
  }
  const auto *units = static_cast<const wchar_t *>(section.Data(*entry));
  const size_t count = entry->dataSize / sizeof(wchar_t);
  size_t position = 0;
  for (UINT index = 0; index < 16 && position < count; ++index) {
    const size_t entryLength = static_cast<uint32_t>(units[position++]);
    if (entryLength > count - position)
      break;
    if (index == (id & 15)) {
      if (entryLength == 0)
        break;
      text = units + position;
      length = entryLength;
      return true;
    }
    position += entryLength;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

} // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t *text = nullptr;
  size_t length = 0;
  const bool found = FindString(hInstance, uID, text, length);
  if (cchBufferMax == 0) {
    // The caller gets a read-only pointer into the table itself.
    if (!found)
      return 0;
    *reinterpret_cast<const wchar_t **>(lpBuffer) = text;
    return static_cast<int>(length);
  }
  const size_t copied = found ? std::min(length, size_t(cchBufferMax - 1)) : 0;
  if (copied)
    std::memcpy(lpBuffer, text, copied * sizeof(wchar_t));
  lpBuffer[copied] = 0;
  return static_cast<int>(copied);
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t *text = nullptr;
  size_t length = 0;
  std::string narrow;
  if (FindString(hInstance, uID, text, length))
    narrow = Utf16ToUtf8(std::wstring_view(text, length));
  size_t copied = std::min(narrow.size(), size_t(cchBufferMax - 1));
  // Never leave half of a UTF-8 sequence.
  if (copied < narrow.size())
    while (copied > 0 && (static_cast<unsigned char>(narrow[copied]) & 0xC0) == 0x80)
      --copied;
  std::memcpy(lpBuffer, narrow.data(), copied);
  lpBuffer[copied] = 0;
  return static_cast<int>(copied);
}
