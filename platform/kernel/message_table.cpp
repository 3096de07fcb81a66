/*
 * Looks up the text of a numbered message in a module's message table resources. The module handle
 * is first turned into a ResourceSection by the module table, whose message tables are then listed
 * and tried one by one in the wanted language. The bytes of each table found go to a walk over its
 * blocks and entries, which converts the matching entry to a wide string. No state is kept between
 * calls.
 */
#include "message_table.h"

#include "libloaderapi.h"
#include "module_table.h"
#include "resource_section.h"
#include "resource_text.h"
#include "utf.h"
#include "winerror.h"

#include <algorithm>
#include <cstring>

namespace aur::platform {

namespace {

// Compares by subtraction once the offset is known to be within size, so a huge offset cannot wrap
// around. memcpy is used because the data need not be aligned for T.
template <typename T> bool ReadAt(const unsigned char *data, size_t size, size_t offset, T &out)
{
  if (offset > size || size - offset < sizeof(T))
    return false;
  std::memcpy(&out, data + offset, sizeof(T));
  return true;
}

// Looks id up in one message table; every offset and length is checked against its size.
bool FindInTable(const unsigned char *data, size_t size, DWORD id, std::wstring &text)
{
  uint32_t blocks = 0;
  // A 4-byte count is followed by 12 bytes per block: low id, high id, offset of the first entry.
  // A table of 28 bytes holds at most (28 - 4) / 12 = 2 blocks. The reads in the loop go unchecked
  // because of this test.
  if (!ReadAt(data, size, 0, blocks) || blocks > (size - 4) / 12)
    return false;
  for (uint32_t block = 0; block < blocks; ++block) {
    uint32_t low = 0, high = 0, offset = 0;
    ReadAt(data, size, 4 + block * 12, low);
    ReadAt(data, size, 8 + block * 12, high);
    ReadAt(data, size, 12 + block * 12, offset);
    if (id < low || id > high)
      continue;
    size_t position = offset;
    // Entries lie back to back with ids rising by one, so id 7 in a block 5..9 is reached by
    // stepping over two entries. The loop needs no upper bound, as id is within low..high.
    for (uint32_t current = low;; ++current) {
      uint16_t length = 0, flags = 0;
      // The length includes the 4 bytes of length and flags, so a smaller one is malformed.
      if (!ReadAt(data, size, position, length) || !ReadAt(data, size, position + 2, flags) || length < 4 ||
          length > size - position)
        return false;
      if (current == id) {
        const size_t textBytes = length - 4u;
        const unsigned char *start = data + position + 4;
        // Bit 0 marks UTF-16 text. Either form ends at the first zero or at the end of the entry.
        if (flags & 1) {
          size_t units = 0;
          while (2 * units + 2 <= textBytes && Utf16UnitAt(start + 2 * units) != 0)
            ++units;
          text = WidenUtf16(start, units);
        } else {
          const auto *bytes = reinterpret_cast<const char *>(start);
          text = Utf8ToUtf16(std::string_view(bytes, strnlen(bytes, textBytes)));
        }
        return true;
      }
      position += length;
    }
  }
  return false;
}

} // namespace

DWORD FindMessageText(HMODULE module, DWORD id, DWORD languageId, std::wstring &text)
{
  ResourceSection section;
  if (!ModuleResources(module, section))
    return ERROR_INVALID_HANDLE;
  const ResourceKey type = ResourceKey::From(RT_MESSAGETABLE);
  std::vector<uint32_t> names = section.Names(type);
  if (names.empty())
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // Table 1 is the one a message compiler writes; any others are searched after it.
  std::stable_partition(names.begin(), names.end(), [](uint32_t name) { return name == 1; });
  const LANGID language = LANGIDFROMLCID(languageId);
  const bool exact = language != MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  bool inLanguage = false;
  for (uint32_t name : names) {
    const ResourceKey key = (name & res::kNamedFlag) ? ResourceKey{section.Name(name), 0}
                                                     : ResourceKey::Id(static_cast<WORD>(name));
    const res::Entry *entry = nullptr;
    if (section.Find(type, key, language, exact, entry) != ERROR_SUCCESS)
      continue;
    // A table without the id does not end the search; this only decides which error is reported at
    // the end.
    inLanguage = true;
    if (FindInTable(static_cast<const unsigned char *>(section.Data(*entry)), entry->dataSize, id, text))
      return ERROR_SUCCESS;
  }
  return inLanguage ? ERROR_MR_MID_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND;
}

} // namespace aur::platform
