// LoadStringW over RT_STRING blocks: block n holds the texts of ids 16(n-1) to 16n-1.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_table.h"
#include "resource_section.h"
#include "resource_text.h"
#include "utf.h"
#include "winerror.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

using namespace aur::platform;

namespace {

// The entry of id as UTF-16LE units in the table; false with the last error set when the table
// lacks it.
bool FindString(HINSTANCE module, UINT id, const unsigned char *&text, size_t &length)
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
  const auto *units = static_cast<const unsigned char *>(section.Data(*entry));
  const size_t count = entry->dataSize / 2;
  size_t position = 0;
  for (UINT index = 0; index < 16 && position < count; ++index) {
    const size_t entryLength = static_cast<uint16_t>(Utf16UnitAt(units + 2 * position++));
    if (entryLength > count - position)
      break;
    if (index == (id & 15)) {
      if (entryLength == 0)
        break;
      text = units + 2 * position;
      length = entryLength;
      return true;
    }
    position += entryLength;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

// LoadStringW's read-only form hands out a pointer that stays valid while the module is loaded;
// the table holds UTF-16, so the pointer is to a widened copy kept for the process's lifetime,
// one per table entry.
const wchar_t *PersistentText(const unsigned char *units, size_t length)
{
  static std::mutex lock;
  static auto *copies = new std::unordered_map<const void *, const std::wstring *>;
  static auto *store = new std::deque<std::wstring>;
  std::wstring text = WidenUtf16(units, length);
  std::lock_guard<std::mutex> guard(lock);
  auto found = copies->find(units);
  // A module loaded again at the same address may hold other text there.
  if (found != copies->end() && *found->second == text)
    return found->second->c_str();
  store->push_back(std::move(text));
  (*copies)[units] = &store->back();
  return store->back().c_str();
}

} // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const unsigned char *text = nullptr;
  size_t length = 0;
  const bool found = FindString(hInstance, uID, text, length);
  if (cchBufferMax == 0) {
    if (!found)
      return 0;
    *reinterpret_cast<const wchar_t **>(lpBuffer) = PersistentText(text, length);
    return static_cast<int>(length);
  }
  const size_t copied = found ? std::min(length, size_t(cchBufferMax - 1)) : 0;
  for (size_t i = 0; i < copied; ++i)
    lpBuffer[i] = Utf16UnitAt(text + 2 * i);
  lpBuffer[copied] = 0;
  return static_cast<int>(copied);
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const unsigned char *text = nullptr;
  size_t length = 0;
  std::string narrow;
  if (FindString(hInstance, uID, text, length))
    narrow = Utf16ToUtf8(WidenUtf16(text, length));
  size_t copied = std::min(narrow.size(), size_t(cchBufferMax - 1));
  // Never leave half of a UTF-8 sequence.
  if (copied < narrow.size())
    while (copied > 0 && (static_cast<unsigned char>(narrow[copied]) & 0xC0) == 0x80)
      --copied;
  std::memcpy(lpBuffer, narrow.data(), copied);
  lpBuffer[copied] = 0;
  return static_cast<int>(copied);
}
