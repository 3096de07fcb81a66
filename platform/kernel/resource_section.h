// Read access to one module's resource section (resource_directory.h).
#pragma once

#include "minwindef.h"
#include "resource_directory.h"
#include "winnt.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace aur::platform {

// A resource type or name as callers pass it: an integer id (MAKEINTRESOURCE, or a text of the
// form "#123") or a name, compared without regard to case.
struct ResourceKey
{
  std::wstring_view name;
  WORD id = 0;

  static ResourceKey From(LPCWSTR key);
  static ResourceKey Id(WORD id) { return ResourceKey{{}, id}; }
  bool IsId() const { return name.empty(); }
};

class ResourceSection
{
public:
  ResourceSection() = default;

  // Checks the whole block (header, entries, names, data bounds) before anything is read from
  // it; false, and an empty section, when it is not well formed.
  bool Attach(const void *data, size_t size);

  bool Empty() const { return count_ == 0; }
  const res::Entry *begin() const { return entries_; }
  const res::Entry *end() const { return entries_ + count_; }
  // Whether entry points at one of this section's entries.
  bool Owns(const void *entry) const;

  const void *Data(const res::Entry &entry) const { return base_ + entry.dataOffset; }
  std::wstring_view Name(uint32_t reference) const;
  bool Matches(uint32_t reference, const ResourceKey &key) const;

  // Finds the resource: in exactly language when exact is set, otherwise in the first language
  // of the fallback order that it has. Returns ERROR_SUCCESS or the Win32 code of what is
  // missing (data, type, name or language).
  DWORD Find(const ResourceKey &type, const ResourceKey &name, LANGID language, bool exact,
             const res::Entry *&found) const;
  // The distinct names of one type, in table order.
  std::vector<uint32_t> Names(const ResourceKey &type) const;

private:
  const unsigned char *base_ = nullptr;
  size_t size_ = 0;
  const res::Entry *entries_ = nullptr;
  size_t count_ = 0;
};

} // namespace aur::platform
