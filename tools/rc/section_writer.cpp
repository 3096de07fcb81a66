#include "section_writer.h"

#include "byte_writer.h"
#include "platform/kernel/resource_directory.h"
#include "platform/kernel/utf.h"

#include <cstring>
#include <map>

namespace aur::rc {

namespace res = platform::res;

std::vector<uint8_t> BuildSection(const std::vector<Resource> &resources)
{
  CByteWriter out;
  const size_t entriesOffset = sizeof(res::SectionHeader);
  for (char c : res::kSectionMagic)
    out.U8(static_cast<uint8_t>(c));
  out.U32(res::kSectionVersion);
  out.U32(0); // total size, patched below
  out.U32(static_cast<uint32_t>(resources.size()));
  out.U32(static_cast<uint32_t>(entriesOffset));
  for (size_t i = 0; i < resources.size(); ++i)
    for (int field = 0; field < 6; ++field)
      out.U32(0);

  // Names, each stored once, compared as written.
  std::map<std::wstring, uint32_t> names;
  auto reference = [&](const ResourceId &id) -> uint32_t {
    if (!id.named)
      return id.id;
    auto found = names.find(id.name);
    if (found != names.end())
      return found->second;
    out.Align(4);
    const uint32_t offset = static_cast<uint32_t>(out.Size());
    // Names belong to the section's own directory, which keeps wchar_t units.
    out.U32(static_cast<uint32_t>(id.name.size()));
    for (wchar_t unit : id.name)
      out.U32(static_cast<uint32_t>(unit));
    out.U32(0);
    names[id.name] = offset | res::kNamedFlag;
    return offset | res::kNamedFlag;
  };
  std::vector<uint32_t> types, nameRefs;
  for (const Resource &resource : resources) {
    types.push_back(reference(resource.type));
    nameRefs.push_back(reference(resource.name));
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    out.Align(8);
    const size_t at = entriesOffset + i * sizeof(res::Entry);
    out.PatchU32(at, types[i]);
    out.PatchU32(at + 4, nameRefs[i]);
    out.PatchU32(at + 8, resources[i].language);
    out.PatchU32(at + 12, static_cast<uint32_t>(out.Size()));
    out.PatchU32(at + 16, static_cast<uint32_t>(resources[i].data.size()));
    out.Bytes(resources[i].data);
  }
  out.Align(8);
  if (out.Size() > 0x7FFFFFFF)
    throw CompileError({}, "the resources exceed 2 GiB");
  out.PatchU32(offsetof(res::SectionHeader, totalSize), static_cast<uint32_t>(out.Size()));
  return out.Take();
}

std::string SectionSource(const std::vector<uint8_t> &section, const std::string &script)
{
  std::string source;
  source.reserve(section.size() * 3 + 512);
  source += "// Resources of " + script + ", compiled by aur-rc. Generated: do not edit.\n";
  source += "// The data holds no pointers, so a module that holds nothing else runs no code.\n";
  source += "extern \"C\" __attribute__((visibility(\"default\"), used, section(\"";
  source += res::kSectionName;
  source += "\"), aligned(16))) const unsigned char ";
  source += res::kSectionSymbol;
  source += "[" + std::to_string(section.size() + 1) + "] =\n";
  // A string literal compiles far faster than a list of numbers; its terminator is spare.
  static const char kDigits[] = "01234567";
  size_t column = 0;
  source += "    \"";
  for (size_t i = 0; i < section.size(); ++i) {
    const uint8_t byte = section[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '?') {
      source.push_back(static_cast<char>(byte));
      column += 1;
    } else {
      source.push_back('\\');
      source.push_back(kDigits[(byte >> 6) & 7]);
      source.push_back(kDigits[(byte >> 3) & 7]);
      source.push_back(kDigits[byte & 7]);
      column += 4;
    }
    if (column >= 100 && i + 1 < section.size()) {
      source += "\"\n    \"";
      column = 0;
    }
  }
  source += "\";\n";
  return source;
}

} // namespace aur::rc
