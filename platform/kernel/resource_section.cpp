/*
 * Checks a resource block once and then answers lookups straight from its bytes, without copying
 * them. Attach validates the header, every entry and every name, and publishes the entry table
 * only at the end; the lookups rely on that and do no bounds checks of their own. The block must
 * therefore stay mapped and unchanged for as long as the section, its entries or its name views
 * are in use.
 */
#include "resource_section.h"

#include "libloaderapi.h"
#include "resource_language.h"
#include "utf.h"
#include "winerror.h"

#include <cstring>
#include <cwchar>

namespace aur::platform {

ResourceKey ResourceKey::From(LPCWSTR key)
{
  if (IS_INTRESOURCE(key))
    return Id(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(key)));
  std::wstring_view text(key);
  if (text.size() > 1 && text[0] == L'#') {
    DWORD value = 0;
    bool digits = true;
    for (wchar_t c : text.substr(1)) {
      // Testing value before the next digit is added keeps it at 655359 or less, so it can't wrap.
      // "#65536" gets through the loop and is turned down by the range test below, which leaves it
      // a name.
      if (c < L'0' || c > L'9' || value > 0xFFFF) {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<DWORD>(c - L'0');
    }
    if (digits && value <= 0xFFFF)
      return Id(static_cast<WORD>(value));
  }
  // IsId() recognises an id by its empty name, so an empty text can't be kept as a name and
  // becomes id 0.
  if (text.empty())
    return Id(0);
  return ResourceKey{text, 0};
}

bool ResourceSection::Attach(const void *data, size_t size)
{
  *this = ResourceSection();
  if (!data || size < sizeof(res::SectionHeader) || reinterpret_cast<uintptr_t>(data) % 8 != 0)
    return false;
  const auto *base = static_cast<const unsigned char *>(data);
  res::SectionHeader header;
  std::memcpy(&header, base, sizeof header);
  if (std::memcmp(header.magic, res::kSectionMagic, sizeof header.magic) != 0 ||
      header.version != res::kSectionVersion || header.totalSize > size || header.totalSize < sizeof header)
    return false;
  const size_t total = header.totalSize;
  // The offset is compared with total first so that the subtraction can't wrap, and dividing
  // avoids an overflowing product. With total 120 and offset 24, at most 96 / 24 = 4 entries fit.
  if (header.entriesOffset % 4 != 0 || header.entriesOffset > total ||
      header.entryCount > (total - header.entriesOffset) / sizeof(res::Entry))
    return false;
  const auto *entries = reinterpret_cast<const res::Entry *>(base + header.entriesOffset);

  base_ = base;
  size_ = total;
  auto validName = [&](uint32_t reference) {
    if (!(reference & res::kNamedFlag))
      return reference <= 0xFFFF;
    const size_t offset = reference & ~res::kNamedFlag;
    if (offset % 4 != 0 || offset > total || total - offset < sizeof(res::NameString))
      return false;
    const uint32_t length = reinterpret_cast<const res::NameString *>(base + offset)->length;
    const size_t room = (total - offset - sizeof(res::NameString)) / sizeof(wchar_t);
    // The terminator needs a unit too, so length must stay below room: 16 bytes after the length
    // field give room 4, a longest name of 3 units and the terminator at text[3].
    if (length == 0 || length >= room)
      return false;
    const auto *text = reinterpret_cast<const wchar_t *>(base + offset + sizeof(res::NameString));
    return text[length] == 0;
  };
  for (size_t i = 0; i < header.entryCount; ++i) {
    const res::Entry &entry = entries[i];
    if (!validName(entry.type) || !validName(entry.name) || entry.language > 0xFFFF ||
        entry.dataOffset % 8 != 0 || entry.dataOffset > total || entry.dataSize > total - entry.dataOffset) {
      *this = ResourceSection();
      return false;
    }
  }
  entries_ = entries;
  count_ = header.entryCount;
  return true;
}

bool ResourceSection::Owns(const void *entry) const
{
  const auto *p = static_cast<const unsigned char *>(entry);
  const auto *first = reinterpret_cast<const unsigned char *>(entries_);
  if (!entry || count_ == 0 || p < first || p >= first + count_ * sizeof(res::Entry))
    return false;
  // A pointer into the middle of an entry is refused: byte offset 48 is the third entry, 50 is
  // none.
  return (p - first) % sizeof(res::Entry) == 0;
}

std::wstring_view ResourceSection::Name(uint32_t reference) const
{
  if (!(reference & res::kNamedFlag))
    return {};
  const size_t offset = reference & ~res::kNamedFlag;
  const auto *name = reinterpret_cast<const res::NameString *>(base_ + offset);
  return {reinterpret_cast<const wchar_t *>(base_ + offset + sizeof(res::NameString)), name->length};
}

bool ResourceSection::Matches(uint32_t reference, const ResourceKey &key) const
{
  if (key.IsId())
    return !(reference & res::kNamedFlag) && reference == key.id;
  // An id key never matches a named reference, nor a name key an id, even when the name's text is
  // made of digits.
  return (reference & res::kNamedFlag) && CompareNoCase(Name(reference), key.name) == 0;
}

DWORD ResourceSection::Find(const ResourceKey &type, const ResourceKey &name, LANGID language, bool exact,
                            const res::Entry *&found) const
{
  found = nullptr;
  if (Empty())
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  bool typeSeen = false;
  const res::Entry *first = nullptr;
  const res::Entry *last = nullptr;
  for (const res::Entry &entry : *this) {
    if (!Matches(entry.type, type))
      continue;
    typeSeen = true;
    if (!Matches(entry.name, name))
      continue;
    if (!first)
      first = &entry;
    // The range ends just past the last match. Attach doesn't check the sort order, so other
    // entries may lie between, and inLanguage tests type and name again.
    last = &entry + 1;
  }
  if (!typeSeen)
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  if (!first)
    return ERROR_RESOURCE_NAME_NOT_FOUND;

  auto inLanguage = [&](LANGID wanted) -> const res::Entry * {
    for (const res::Entry *entry = first; entry != last; ++entry)
      if (entry->language == wanted && Matches(entry->type, type) && Matches(entry->name, name))
        return entry;
    return nullptr;
  };
  if (exact) {
    found = inLanguage(language);
    return found ? ERROR_SUCCESS : ERROR_RESOURCE_LANG_NOT_FOUND;
  }
  // A failed try leaves found null, so it has to be set again after the loop.
  for (LANGID candidate : ResourceLanguageOrder())
    if ((found = inLanguage(candidate)))
      return ERROR_SUCCESS;
  // Entries of one type and name are sorted by language: the lowest is the one taken.
  found = first;
  return ERROR_SUCCESS;
}

std::vector<uint32_t> ResourceSection::Names(const ResourceKey &type) const
{
  std::vector<uint32_t> names;
  // Comparing with the last name alone is enough because sorting puts the languages of a name side
  // by side: id 5 in three languages is listed once.
  for (const res::Entry &entry : *this)
    if (Matches(entry.type, type) && (names.empty() || names.back() != entry.name))
      names.push_back(entry.name);
  return names;
}

} // namespace aur::platform
