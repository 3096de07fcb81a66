// The resources a script defines, collected before they are laid out in the section.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace aur::rc {

struct ResourceId
{
  bool named = false;
  uint16_t id = 0;
  std::wstring name;

  static ResourceId Number(uint16_t id) { return ResourceId{false, id, {}}; }
  static ResourceId Name(std::wstring name) { return ResourceId{true, 0, std::move(name)}; }
  // Integer ids first, ascending; then names in upper-cased order.
  int Compare(const ResourceId &other) const;
  std::string Describe() const;
};

// Windows' numeric resource types.
enum : uint16_t
{
  kTypeCursor = 1,
  kTypeBitmap = 2,
  kTypeIcon = 3,
  kTypeMenu = 4,
  kTypeDialog = 5,
  kTypeString = 6,
  kTypeRcData = 10,
  kTypeMessageTable = 11,
  kTypeGroupCursor = 12,
  kTypeGroupIcon = 14,
  kTypeVersion = 16,
  kTypeHtml = 23,
  kTypeManifest = 24,
};

struct Resource
{
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  SourcePosition where;
};

class CResourceSet
{
public:
  // Two resources of the same type, name and language are an error at the second.
  void Add(Resource resource);
  void AddString(uint16_t language, uint16_t id, std::wstring text, const SourcePosition &where);
  // Ids for the images of icon (or cursor) files, unique in the module.
  uint16_t NextIconId(const SourcePosition &where);
  uint16_t NextCursorId(const SourcePosition &where);

  // Every resource, the string tables laid out in blocks, sorted as the section wants them.
  std::vector<Resource> Finish();

private:
  struct StringEntry
  {
    std::wstring text;
    SourcePosition where;
  };
  std::vector<Resource> resources_;
  std::map<uint16_t, std::map<uint16_t, StringEntry>> strings_; // language, id
  uint32_t nextIcon_ = 1;
  uint32_t nextCursor_ = 1;
};

} // namespace aur::rc
