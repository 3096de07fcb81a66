// The compiled form of a module's resources, written by tools/rc and read by the layer.
//
// The resource compiler turns a module's script into one relocation-free byte block, the
// resource section: a header, a sorted entry table, the names, and the data of each resource.
// It is defined as `aur_resource_section` in the ELF section ".aur_resources" of the module, so
// the layer finds it in a loaded module by its symbol and in a file opened as data through the
// section headers, without running any of the file's code. Offsets are from the start of the
// block; everything is little-endian and aligned to 4 bytes (data to 8).
//
// The data of each resource keeps the Windows binary layout, text in UTF-16LE units, so that a
// resource compiled here has the bytes it has on Windows; readers widen text to WCHAR:
// - RT_STRING (block n holds ids 16(n-1) .. 16n-1): 16 entries, each a 16-bit length followed by
//   that many UTF-16 units.
// - RT_MESSAGETABLE: a block count, the blocks (lowest id, highest id, offset of the block's
//   first entry: three 32-bit values each), then per id an entry of a 16-bit length in bytes
//   (the entry's whole size, a multiple of 4), 16-bit flags (1: UTF-16 text, 0: 8-bit text)
//   and the text with a terminator, padded with zeros.
// - RT_VERSION: nodes of a 16-bit total length in bytes, a 16-bit value length (units with the
//   terminator for text, bytes for binary), a 16-bit type (1 text, 0 binary), the key in UTF-16
//   with a terminator, the value, then the children; value and children start on 4-byte
//   boundaries. The root's key is "VS_VERSION_INFO", its value VS_FIXEDFILEINFO.
// - RT_DIALOG: the extended template (DLGTEMPLATEEX and its items); see dialog_template.h.
// - RT_BITMAP: the bitmap file without its 14-byte file header (the info header, colour table
//   and pixels), byte for byte. RT_ICON: one image of an icon file, byte for byte.
//   RT_GROUP_ICON: the icon directory (reserved, type, count: 16 bits each) followed by one
//   packed 14-byte entry per image (width, height, colour count, reserved: 8 bits; planes, bit
//   count: 16 bits; bytes in the image: 32 bits; RT_ICON id: 16 bits). RT_CURSOR: the image's
//   hotspot (x, y: 16 bits each) and the image; RT_GROUP_CURSOR: the directory with type 2 and
//   entries of width, height (16 bits each), planes, bit count, bytes and the RT_CURSOR id.
// - Anything read from a file (RCDATA, custom types such as "UIFILE"): the file's bytes.
//
// The section's own directory (below) is not a Windows structure: its names keep wchar_t units.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "resource data is little-endian");
static_assert(sizeof(wchar_t) == 4, "section names are 32-bit wchar_t units");

namespace aur::platform::res {

inline constexpr char kSectionMagic[8] = {'A', 'U', 'R', 'R', 'S', 'R', 'C', '1'};
inline constexpr uint32_t kSectionVersion = 1;
inline constexpr const char *kSectionSymbol = "aur_resource_section";
inline constexpr const char *kSectionName = ".aur_resources";

struct SectionHeader
{
  char magic[8];
  uint32_t version;
  uint32_t totalSize; // bytes of the whole block
  uint32_t entryCount;
  uint32_t entriesOffset;
};
static_assert(sizeof(SectionHeader) == 24);

// A type or name is either an integer id (at most 0xFFFF) or, with kNamedFlag set, the offset
// of a NameString.
inline constexpr uint32_t kNamedFlag = 0x80000000u;

struct NameString
{
  uint32_t length; // units, without the terminator that follows them
  // wchar_t text[length + 1];
};

// Sorted by type, then name (integer ids ascending first, then names upper-cased), then
// language, so that the table never holds the same triple twice.
struct Entry
{
  uint32_t type;
  uint32_t name;
  uint32_t language;
  uint32_t dataOffset;
  uint32_t dataSize;
  uint32_t reserved;
};
static_assert(sizeof(Entry) == 24);

} // namespace aur::platform::res
