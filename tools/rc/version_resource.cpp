/*
 * Lays out a version tree as nested nodes, each starting on a 4-byte boundary with its own length.
 * VersionResource packs the fixed fields into the binary value of a root node that takes a copy of
 * the children; WriteNode then recurses from that root and patches each length once the children
 * are written.
 */
#include "version_resource.h"

#include "byte_writer.h"
#include "platform/kernel/utf.h"

namespace aur::rc {

namespace {

void WriteNode(CByteWriter &out, const VersionNode &node)
{
  out.Align(4);
  const size_t start = out.Size();
  out.U16(0); // total length, patched below
  size_t valueLength = 0;
  // Text is measured in characters and binary in bytes: L"abc" gives 4, and so do four binary
  // bytes. A block leaves it at 0.
  if (!node.block)
    valueLength = node.text ? node.textValue.size() + 1 : node.binary.size(); // text counts its terminator
  if (valueLength > 0xFFFF)
    throw CompileError(node.where, "version value is too long");
  out.U16(static_cast<uint16_t>(valueLength));
  out.U16(node.text ? 1 : 0);
  out.Text(node.key);
  out.Align(4);
  if (!node.block) {
    if (node.text)
      out.Text(node.textValue);
    else
      out.Bytes(node.binary);
  }
  for (const VersionNode &child : node.children)
    WriteNode(out, child);
  // Padding between children counts here, but padding after this node is added by the next
  // sibling's Align and does not.
  const size_t length = out.Size() - start;
  if (length > 0xFFFF)
    throw CompileError(node.where,
                       "version block \"" + platform::Utf16ToUtf8(node.key) + "\" exceeds 65535 bytes");
  out.PatchU16(start, static_cast<uint16_t>(length));
}

} // namespace

std::vector<uint8_t> VersionResource(const FixedVersion &fixed, const std::vector<VersionNode> &children,
                                     const SourcePosition &where)
{
  CByteWriter value;
  for (uint32_t field :
       {0xFEEF04BDu, 0x00010000u, fixed.fileMS, fixed.fileLS, fixed.productMS, fixed.productLS,
        fixed.flagsMask, fixed.flags, fixed.os, fixed.type, fixed.subtype, 0u, 0u})
    value.U32(field);
  VersionNode root;
  root.key = L"VS_VERSION_INFO";
  root.text = false;
  root.binary = value.Data();
  root.children = children;
  root.where = where;
  CByteWriter out;
  WriteNode(out, root);
  return out.Take();
}

} // namespace aur::rc
