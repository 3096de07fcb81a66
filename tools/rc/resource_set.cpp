/*
 * Gathers a script's resources and strings, rejects duplicates and returns one sorted list. Two
 * resources clash when type, name and language all match. Add stores complete resources and keeps
 * the icon and cursor counters above ids already taken, so ids handed out later do not repeat
 * them. Strings wait in a map per language until Finish packs them into blocks of 16. Finish works
 * on a copy and leaves the set unchanged, so it belongs after the last Add or AddString.
 */
#include "resource_set.h"

#include "byte_writer.h"
#include "platform/kernel/utf.h"

#include <algorithm>

namespace aur::rc {

int ResourceId::Compare(const ResourceId &other) const
{
  // Past this test both sides are of one kind, so only the field in use is compared.
  if (named != other.named)
    return named ? 1 : -1;
  if (!named)
    return id < other.id ? -1 : id > other.id ? 1 : 0;
  return platform::CompareNoCase(name, other.name);
}

std::string ResourceId::Describe() const
{
  return named ? "\"" + platform::Utf16ToUtf8(name) + "\"" : std::to_string(id);
}

namespace {

bool Same(const Resource &a, const Resource &b)
{
  return a.type.Compare(b.type) == 0 && a.name.Compare(b.name) == 0 && a.language == b.language;
}

} // namespace

void CResourceSet::Add(Resource resource)
{
  for (const Resource &existing : resources_)
    if (Same(existing, resource))
      throw CompileError(resource.where, "resource " + resource.name.Describe() + " of type " +
                                             resource.type.Describe() + " is defined twice (first at " +
                                             existing.where.file + ":" + std::to_string(existing.where.line) +
                                             ")");
  // An icon numbered 5 in the script moves the counter to 6. Id 65535 moves it to 65536, which
  // NextIconId reports as exhausted.
  if (resource.type.Compare(ResourceId::Number(kTypeIcon)) == 0 && !resource.name.named &&
      resource.name.id >= nextIcon_)
    nextIcon_ = resource.name.id + 1u;
  if (resource.type.Compare(ResourceId::Number(kTypeCursor)) == 0 && !resource.name.named &&
      resource.name.id >= nextCursor_)
    nextCursor_ = resource.name.id + 1u;
  resources_.push_back(std::move(resource));
}

void CResourceSet::AddString(uint16_t language, uint16_t id, std::wstring text, const SourcePosition &where)
{
  // Finish writes the length in 16 bits, so a longer text could not be stored.
  if (text.size() > 0xFFFF)
    throw CompileError(where, "string " + std::to_string(id) + " is longer than 65535 units");
  auto &table = strings_[language];
  if (auto found = table.find(id); found != table.end())
    throw CompileError(where, "string " + std::to_string(id) + " is defined twice (first at " +
                                  found->second.where.file + ":" + std::to_string(found->second.where.line) +
                                  ")");
  table[id] = StringEntry{std::move(text), where};
}

uint16_t CResourceSet::NextIconId(const SourcePosition &where)
{
  if (nextIcon_ > 0xFFFF)
    throw CompileError(where, "too many icon images");
  return static_cast<uint16_t>(nextIcon_++);
}

uint16_t CResourceSet::NextCursorId(const SourcePosition &where)
{
  if (nextCursor_ > 0xFFFF)
    throw CompileError(where, "too many cursor images");
  return static_cast<uint16_t>(nextCursor_++);
}

std::vector<Resource> CResourceSet::Finish()
{
  std::vector<Resource> all = resources_;
  for (const auto &[language, table] : strings_) {
    // Block n holds ids 16(n-1) .. 16n-1; ids missing in a block are empty entries.
    std::map<uint16_t, std::vector<const std::pair<const uint16_t, StringEntry> *>> blocks;
    // Id 100 goes to block (100 >> 4) + 1 = 7. The map runs in id order, so the entries of a block
    // are ascending too.
    for (const auto &entry : table)
      blocks[static_cast<uint16_t>((entry.first >> 4) + 1)].push_back(&entry);
    for (const auto &[block, entries] : blocks) {
      CByteWriter out;
      size_t next = 0;
      for (unsigned index = 0; index < 16; ++index) {
        // Ascending entries let one cursor fill the 16 slots: id 100 has low bits 4 and lands in
        // slot 4 of block 7.
        if (next < entries.size() && (entries[next]->first & 15u) == index) {
          const std::wstring &text = entries[next]->second.text;
          out.U16(static_cast<uint16_t>(text.size()));
          out.Units(text);
          ++next;
        } else {
          out.U16(0);
        }
      }
      Resource resource;
      resource.type = ResourceId::Number(kTypeString);
      resource.name = ResourceId::Number(block);
      resource.language = language;
      resource.data = out.Take();
      resource.where = entries.front()->second.where;
      // A script can define type 6 directly, which would clash with a generated block.
      for (const Resource &existing : resources_)
        if (Same(existing, resource))
          throw CompileError(resource.where, "string block " + std::to_string(block) +
                                                 " is also defined as a resource of its own");
      all.push_back(std::move(resource));
    }
  }
  // The checks leave no two entries equal, so the order does not depend on the script's order.
  std::stable_sort(all.begin(), all.end(), [](const Resource &a, const Resource &b) {
    if (int c = a.type.Compare(b.type))
      return c < 0;
    if (int c = a.name.Compare(b.name))
      return c < 0;
    return a.language < b.language;
  });
  return all;
}

} // namespace aur::rc
